/*
 * Installs Qt's Spanish translation on the application and checks that standard message box
 * buttons then show Spanish texts.
 */
#include "framework/QtTexts.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace zelvar::framework {
namespace {

TEST(QtTexts, MessageBoxButtonsReadSpanish) {
    ASSERT_TRUE(InstallQtSpanishTexts()) << "Qt's Spanish translation (qt6-translations-l10n) is missing";
    // A repeated call must also report success without adding a second translator, hence the count
    // of children of that name below.
    EXPECT_TRUE(InstallQtSpanishTexts());
    EXPECT_EQ(qApp->findChildren<QTranslator*>(QStringLiteral("QtSpanishTexts")).size(), 1);
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "&Sí");
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "Cancelar");
    }
    // The other tests of this program see Qt's own texts.
    QTranslator* translator = qApp->findChild<QTranslator*>(QStringLiteral("QtSpanishTexts"));
    // The translator is a child of qApp, so without this it would stay installed after the test
    // ends.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

}  // namespace
}  // namespace zelvar::framework
