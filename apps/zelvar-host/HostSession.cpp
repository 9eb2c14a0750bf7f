/*
 * Clears the session's password on request and keeps the last sign-in in an ini file under the
 * suite root, which saving and loading reach through the same path and keys.
 */
#include "apps/zelvar-host/HostSession.h"

#include "module/SecureText.h"
#include "util/SuiteRoot.h"

#include <QSettings>

namespace zelvar::apps {

void HostSession::WipePassword() {
    module::WipeString(password);
}

QString RememberedSignInPath() {
    return util::SuitePath(QStringLiteral("Version/zelvar-host.ini"));
}

RememberedSignIn LoadRememberedSignIn() {
    // Keys not yet stored read as empty strings, so a first run yields three empty fields.
    const QSettings settings(RememberedSignInPath(), QSettings::IniFormat);
    return {settings.value(QStringLiteral("conexion")).toString(), settings.value(QStringLiteral("usuario")).toString(),
            settings.value(QStringLiteral("empresa")).toString()};
}

void RememberSignIn(const HostSession& session) {
    QSettings settings(RememberedSignInPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("conexion"), session.connection);
    settings.setValue(QStringLiteral("usuario"), session.user);
    // Company 1 is stored as an integer and read back as the text "1".
    settings.setValue(QStringLiteral("empresa"), int(session.company));
}

}  // namespace zelvar::apps
