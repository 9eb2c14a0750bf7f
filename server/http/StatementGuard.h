#pragma once
// What keeps a client's SQL text inside the rights of the user who signed in. The
// database decides: on PostgreSQL each request runs in a transaction of its own as the
// user's role (SET LOCAL ROLE, the server's account a NOINHERIT member of the users'
// roles) with the session's company in the setting zelvar.empresa; on SQLite, which has
// no users, the suite's connection answers to an authorizer that refuses what could reach
// another file or the schema itself. The checks on the text only give a clearer message.
#include "data/DriverKind.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::server {

// The setting that row-level-security policies of the suite's company tables read.
inline constexpr char kCompanySetting[] = "zelvar.empresa";

// The reason to refuse a client's statement before it runs, or nothing.
std::optional<QString> RefusedStatement(const QString& sql, data::DriverKind kind);

// SQLite: from now on the connection refuses ATTACH and DETACH (and so VACUUM INTO),
// load_extension, every PRAGMA but a few that only read, and creating triggers, views or
// virtual tables; changes to the schema table are refused as well (defensive mode).
void GuardSuiteConnection(data::SDatabase& db);

// The request's statements as the signed-in user: on PostgreSQL a transaction with the
// user's role and company, committed by Finish after it checks that the role is still
// the user's, rolled back otherwise; on other databases it does nothing.
class UserScope {
public:
    UserScope(data::SDatabase& db, const QString& user, int16_t company);
    ~UserScope();
    UserScope(const UserScope&) = delete;
    UserScope& operator=(const UserScope&) = delete;

    // Raises util::EDatabaseError (and rolls back) when a statement left the user's role.
    void Finish();

private:
    data::SDatabase& m_db;
    QString m_user;
    int16_t m_company;
    bool m_open = false;
};

// The message for a statement that tried to leave the user's role.
QString RoleChangedMessage();

}  // namespace zelvar::server
