#pragma once
// The host's application object: the owner of the module's forms and data modules, the
// session company in the low 16 bits of Tag, and the handler that shows what a failed
// event raised.
#include "framework/FrameworkExport.h"
#include "framework/TComponent.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

class QWidget;

namespace zelvar::framework {

class ZELVAR_FRAMEWORK_EXPORT TApplication : public TComponent {
public:
    TApplication();

    // The host's value; its low 16 bits are the session company.
    int64_t Tag = 0;
    int16_t CodigoEmpresa() const { return static_cast<int16_t>(Tag & 0xFFFF); }

    // Shows the message of the exception being handled in a message box; call it from a
    // catch block. OnException, when set, receives the message instead (hosts without a
    // screen, tests).
    void HandleException(QWidget* parent = nullptr);
    void ShowException(const QString& message, QWidget* parent = nullptr);
    std::function<void(const QString&)> OnException;

    // A plain message box; OnMessage, when set, receives the text instead.
    void ShowMessage(const QString& text, QWidget* parent = nullptr);
    std::function<void(const QString&)> OnMessage;

    // A yes/no question, "No" by default; OnQuestion, when set, answers instead.
    bool AskYesNo(const QString& question, QWidget* parent = nullptr);
    std::function<bool(const QString&)> OnQuestion;
};

// The one application object of the process.
ZELVAR_FRAMEWORK_EXPORT TApplication& Application();

// The text of an exception: the message of the platform's exceptions, what() otherwise.
ZELVAR_FRAMEWORK_EXPORT QString ExceptionMessage(std::exception_ptr error);

// Runs an event handler; what it raises goes to the application's exception handler, as
// the event loop cannot carry exceptions.
template <class Handler>
void Guarded(QWidget* parent, Handler&& handler) {
    try {
        handler();
    } catch (...) {
        Application().HandleException(parent);
    }
}

}  // namespace zelvar::framework
