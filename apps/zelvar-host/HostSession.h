#pragma once
// What the host knows of the signed-in user: where the data is, who, which company, and
// what it hands the module when it loads it.
#include <QString>
#include <cstdint>

namespace zelvar::apps {

struct HostSession {
    QString protocolo = QStringLiteral("LOCAL");  // LOCAL (in-process server) or HTTP
    QString connection;                           // connection alias or database URL
    QString server;                               // application server (HTTP)
    QString user;
    QString password;  // asked in the sign-in dialog only; never from an argument
    int16_t company = 1;
    QString startupParameters;  // the module's extra start-up parameters
    QString clientVersion;
    QString clientDate;  // dd/mm/yyyy

    // Overwrites the password in memory.
    void WipePassword();
};

// The last sign-in: connection, user and company, never the password. Kept with the
// suite's files ($ZELVAR_ROOT/Version/zelvar-host.ini), so that another suite root does
// not offer this one's database.
struct RememberedSignIn {
    QString connection;
    QString user;
    QString company;  // as typed; empty when none was kept
};
QString RememberedSignInPath();
RememberedSignIn LoadRememberedSignIn();
void RememberSignIn(const HostSession& session);

}  // namespace zelvar::apps
