#pragma once
// Sign-in and the sessions of the application servers, kept in GN_SESAP so that every
// server on the same database accepts them. A token is 256 random bits; only its
// SHA-256 is stored. On SQLite, which has no users of its own, GN_USUAP holds a salted
// PBKDF2 of each user's password; on the other databases the check is a connection as
// that user. The tables are out of the clients' reach: on SQLite in a database file of
// the server's own (owner-only), on the other databases in a schema of its own that the
// users' roles have no right on.
#include "data/ConnectionSettings.h"
#include "data/DriverKind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::server {

struct SessionInfo {
    QString user;
    int16_t company = 0;
    QByteArray tokenHash;   // hex SHA-256
    int64_t expiresAt = 0;  // seconds since 1970 UTC
};

// hex SHA-256 of the token text.
QByteArray TokenHash(const QByteArray& token);
// Equal length and content, in time that does not depend on where they differ.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b);

// The statements that create the server's tables in schema (PostgreSQL) or in its own
// file (SQLite, schema empty), for an administrator who runs them by hand.
QStringList ServerTableStatements(data::DriverKind kind, const QString& schema);

class SessionStore {
public:
    // store: the connection that holds the server's tables (the thread's), in schema
    // when not empty; server: the database's parameters, for the sign-in connection as
    // the user.
    SessionStore(data::SDatabase& store, const QString& schema, const data::ConnectionParams& server,
                 int sessionMinutes);

    // Creates GN_SESAP (and GN_USUAP on SQLite) when they are missing. Raises in
    // Spanish when the account may not create them and they are not there.
    static void EnsureTables(data::SDatabase& store, const QString& schema);

    // Whether the password is the user's. Database failures raise.
    bool CheckPassword(const QString& user, const QString& password);
    // A new session of a user whose password was checked: its token.
    QByteArray CreateSession(const QString& user, int16_t company);
    // The live session of the token, or nothing (unknown, expired or signed out).
    std::optional<SessionInfo> Find(const QByteArray& token);
    void SignOut(const QByteArray& tokenHash);

    // GN_USUAP of the server's own file: adds or replaces the user.
    static void AddUser(data::SDatabase& store, const QString& user, const QString& password);

    // SQLite: the users that an earlier release kept in the suite's database, copied into
    // the server's own file when it has none yet, so that they go on signing in. The count.
    static int CopyEarlierUsers(data::SDatabase& suite, data::SDatabase& store);

private:
    QString Table(const char* name) const { return m_prefix + QString::fromLatin1(name); }

    data::SDatabase& m_db;
    QString m_prefix;
    data::ConnectionParams m_server;
    int m_sessionMinutes;
};

}  // namespace zelvar::server
