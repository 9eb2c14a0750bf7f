/*
 * Collects the sign-in values, checks them and hands them over once. The widgets hold the input
 * until accept gathers it with Entered and passes it to Check; only a session that passes replaces
 * m_session and closes the dialog. The caller then fetches it with TakeSession. Password copies
 * are wiped on failure and in the destructor.
 */
#include "apps/zelvar-host/SignInDialog.h"

#include "data/ConnectionSettings.h"
#include "data/SDatabase.h"
#include "module/SecureText.h"
#include "ui_SignInDialog.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace zelvar::apps {

SignInDialog::SignInDialog(const HostSession& session, QWidget* parent)
    : QDialog(parent), Check(CheckDatabaseSignIn), m_ui(std::make_unique<Ui::SignInDialog>()), m_session(session) {
    m_ui->setupUi(this);
    // Drops any password that came with the caller's session, so only a typed one can be used.
    m_session.password = QString();
    m_ui->EdtConexion->setText(session.connection);
    m_ui->EdtUsuario->setText(session.user);
    m_ui->SpnEmpresa->setValue(session.company);
    m_ui->BtnBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Aceptar"));
    m_ui->BtnBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    connect(m_ui->BtnBox, &QDialogButtonBox::accepted, this, &SignInDialog::accept);
    connect(m_ui->BtnBox, &QDialogButtonBox::rejected, this, &SignInDialog::reject);
    // The first empty field gets the focus.
    if (session.connection.isEmpty())
        m_ui->EdtConexion->setFocus();
    else if (session.user.isEmpty())
        m_ui->EdtUsuario->setFocus();
    else
        m_ui->EdtClave->setFocus();
}

SignInDialog::~SignInDialog() {
    m_session.WipePassword();
    ClearPasswordField();
}

void SignInDialog::ClearPasswordField() {
    // QString shares its buffer between copies. Clearing the field first leaves this copy alone
    // with it, so the wipe hits the real characters; while shared, a write would detach and change
    // only a new copy.
    QString typed = m_ui->EdtClave->text();
    m_ui->EdtClave->clear();
    module::WipeString(typed);  // now the only holder of the field's old text
}

HostSession SignInDialog::Entered() const {
    // Starts from the stored session so that values with no field here, such as the server and
    // start-up parameters, are kept.
    HostSession session = m_session;
    session.connection = util::Trim(m_ui->EdtConexion->text());
    session.user = util::Trim(m_ui->EdtUsuario->text());
    const QString typed = m_ui->EdtClave->text();
    session.password = QString(typed.constData(), typed.size());  // a buffer of the session's own
    session.company = int16_t(m_ui->SpnEmpresa->value());
    return session;
}

void SignInDialog::accept() {
    HostSession session = Entered();
    // Case and outer spaces don't matter: " http " counts as HTTP, for which the connection may
    // stay empty.
    const bool http = util::UpperCaseAscii(util::Trim(session.protocolo)) == QLatin1String("HTTP");
    if (session.connection.isEmpty() && !http) {
        m_ui->LblError->setText(QStringLiteral("Indique el alias de conexión o la URL de la base de datos."));
        m_ui->EdtConexion->setFocus();
        return;
    }
    try {
        if (Check) Check(session);
    } catch (const std::exception& e) {
        // Only this copy is wiped; the field keeps its text, selected, so the user can retype or
        // correct it.
        session.WipePassword();
        const auto* error = dynamic_cast<const util::Exception*>(&e);
        m_ui->LblError->setText(error ? error->Message() : QString::fromUtf8(e.what()));
        m_ui->EdtClave->selectAll();
        m_ui->EdtClave->setFocus();
        return;
    }
    m_session = std::move(session);
    ClearPasswordField();
    QDialog::accept();
}

HostSession SignInDialog::TakeSession() {
    HostSession session = std::move(m_session);
    // Back to the defaults, so a second call yields no credentials.
    m_session = HostSession();
    return session;
}

void CheckDatabaseSignIn(const HostSession& session) {
    if (util::UpperCaseAscii(util::Trim(session.protocolo)) == QLatin1String("HTTP")) return;  // the server checks
    // A colon decides: "sqlite:/tmp/a.db" is read as a URL, "NOMINA" as an alias.
    data::ConnectionParams params = session.connection.contains(u':') ? data::ParseConnectionUrl(session.connection)
                                                                      : data::LoadConnectionAlias(session.connection);
    // A blank user leaves the one named by the alias or URL; the password is replaced even when
    // blank.
    if (!session.user.isEmpty()) params.UserName = session.user;
    params.Password = session.password;
    // SQLite by default creates a missing file on opening, so a mistyped path would otherwise pass
    // the check.
    if (params.DriverID == data::kDriverSQLite && !QFileInfo::exists(params.Database))
        throw util::EDatabaseError(
            QStringLiteral("La base de datos %1 no existe.").arg(QDir::toNativeSeparators(params.Database)));
    data::SDatabase database(QStringLiteral("DBIngreso"));
    database.SetParams(params);
    database.Open();
    database.Close();
}

}  // namespace zelvar::apps
