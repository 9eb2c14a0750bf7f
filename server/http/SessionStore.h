#pragma once
// Sign-in and the sessions of the application servers, kept in GN_SESAP so that every
// server on the same database accepts them. A token is 256 random bits; only its
// SHA-256 is stored. On SQLite, which has no users of its own, GN_USUAP holds a salted
// PBKDF2 of each user's password; on the other databases the check is a connection as
// that user.
#include "data/ConnectionSettings.h"

#include <QByteArray>
#include <QString>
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

class SessionStore {
public:
    // db: the server's own connection (the thread's); server: its parameters, for the
    // sign-in connection as the user.
    SessionStore(data::SDatabase& db, const data::ConnectionParams& server, int sessionMinutes);

    // Creates GN_SESAP (and GN_USUAP on SQLite) when the database lacks them.
    static void EnsureTables(data::SDatabase& db);

    // The new session's token, or nothing when user or password are wrong. Database
    // failures raise.
    std::optional<QByteArray> SignIn(const QString& user, const QString& password, int16_t company);
    // The live session of the token, or nothing (unknown, expired or signed out).
    std::optional<SessionInfo> Find(const QByteArray& token);
    void SignOut(const QByteArray& tokenHash);

    // GN_USUAP: adds or replaces the user.
    static void AddUser(data::SDatabase& db, const QString& user, const QString& password);

private:
    bool CheckPassword(const QString& user, const QString& password);

    data::SDatabase& m_db;
    data::ConnectionParams m_server;
    int m_sessionMinutes;
};

}  // namespace zelvar::server
