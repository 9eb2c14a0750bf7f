/*
 * Holds the process's application object and the dialogs through which it speaks to the user. A
 * failed event goes from HandleException through ExceptionMessage to ShowException. Each dialog
 * first offers its text to a callback and opens a window only when none is set.
 */
#include "framework/TApplication.h"

#include "util/Exceptions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace zelvar::framework {

TApplication::TApplication() : TComponent(QStringLiteral("Application")) {}

TApplication& Application() {
    static TApplication application;
    return application;
}

// Rethrowing is the way to reach the type behind an exception_ptr. A null pointer skips every
// handler and gives an empty string, which is what HandleException passes on when called outside a
// catch block.
QString ExceptionMessage(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const util::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Error desconocido.");
    }
    return {};
}

void TApplication::HandleException(QWidget* parent) {
    ShowException(ExceptionMessage(std::current_exception()), parent);
}

void TApplication::ShowException(const QString& message, QWidget* parent) {
    if (OnException) {
        OnException(message);
        return;
    }
    // Attached to the top-level window of the parent, so the box blocks and centres on the whole
    // form rather than on one control.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message, QMessageBox::Ok,
                    parent ? parent->window() : nullptr);
    box.exec();
}

void TApplication::ShowMessage(const QString& text, QWidget* parent) {
    if (OnMessage) {
        OnMessage(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    parent ? parent->window() : nullptr);
    box.exec();
}

}  // namespace zelvar::framework

namespace zelvar::framework {

bool TApplication::AskYesNo(const QString& question, QWidget* parent) {
    if (OnQuestion) return OnQuestion(question);
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent ? parent->window() : nullptr);
    box.setDefaultButton(QMessageBox::No);
    // The captions are set by hand, so they are Spanish even without Qt's translation. Closing the
    // box with Esc counts as No.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sí"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    return box.exec() == QMessageBox::Yes;
}

}  // namespace zelvar::framework
