#pragma once
// What a load function receives, and how it goes into the host's session globals.
#include <QString>

namespace zelvar::module {

// Arguments 2 to 9 of the load functions (argument 1 is the host's and not read).
struct LoadArguments {
    QString protocolo;     // 2
    QString aliasCnx;      // 3: a connection alias, or a database URL (sqlite:PATH, postgresql://...)
    QString parSrv;        // 4
    QString parUsu;        // 5
    QString parPas;        // 6
    QString parEmp;        // 7
    QString parHpv;        // 8
    QString versionFecha;  // 9: "version;date"
};

// Load steps 1 to 5: the connection values, the start-up parameters (parsed only when
// argument 8 is not blank; a new list replaces the old one), the protocol, the fixed
// identities and the client version and date.
void StoreSessionGlobals(const LoadArguments& args);

// Unload: the password is overwritten in memory and cleared.
void WipeSessionPassword();

// A host that cannot reach the application object or the session globals (one not
// written with Qt) passes its session through the load's arguments. Where the
// application object carries no company, the company of argument 7 is taken (a text that
// is not a company code in 1..32767 raises); where the host kept no user, the user of
// argument 5; where it kept no session number, the start-up parameter SESION=N, else the
// process id. What was taken is given back at unload, so the next load reads its own.
void TakeSessionFromArguments();
void GiveBackSessionFromArguments();

}  // namespace zelvar::module
