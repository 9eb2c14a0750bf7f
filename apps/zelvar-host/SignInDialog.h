#pragma once
// The sign-in dialog: connection alias or database URL, user, password and company. An
// in-process session is checked by connecting to the database before the dialog closes.
#include "apps/zelvar-host/HostSession.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class SignInDialog;
}

namespace zelvar::apps {

class SignInDialog : public QDialog {
    Q_OBJECT
public:
    // session: the values shown at first (the password is never among them).
    explicit SignInDialog(const HostSession& session, QWidget* parent = nullptr);
    ~SignInDialog() override;

    // The session as entered; the password moves out of the dialog's field.
    HostSession TakeSession();

    // Checks the entered session; raises util::Exception with the reason. Connects to the
    // database by default; tests may replace it.
    std::function<void(const HostSession&)> Check;

    void accept() override;

private:
    HostSession Entered() const;
    void ClearPasswordField();

    std::unique_ptr<Ui::SignInDialog> m_ui;
    HostSession m_session;
};

// Connects to the session's database (LOCAL) and disconnects at once; raises
// util::Exception with the database's message, never the password.
void CheckDatabaseSignIn(const HostSession& session);

}  // namespace zelvar::apps
