/*
 * Limits what a client's SQL may do, before, during and after it runs. RefusedStatement examines
 * the text first: one statement only, then patterns chosen by database. On SQLite,
 * GuardSuiteConnection makes the connection consult Authorize as statements are compiled. On
 * PostgreSQL, UserScope opens a transaction under the user's role and company; the caller runs the
 * statement and then calls Finish, which commits only if both are unchanged. A scope destroyed
 * without Finish is rolled back.
 */
#include "server/http/StatementGuard.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "util/Exceptions.h"

#include <QRegularExpression>
#include <QSqlDriver>

#include <sqlite3.h>

namespace zelvar::server {

namespace {

bool IdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Whether the text holds more than one statement: a semicolon outside quotes, quoted
// identifiers, dollar quotes (PostgreSQL) and comments, with anything but blanks after it.
bool SeveralStatements(const QString& sql, bool postgres) {
    const qsizetype n = sql.size();
    static const QRegularExpression dollarTag(QStringLiteral("\\$([A-Za-z_][A-Za-z0-9_]*)?\\$"));
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // In PostgreSQL '[' is an array subscript, not a quote, so it is skipped as ordinary text
        // there.
        if (c == u'\'' || c == u'"' || c == u'`' || (c == u'[' && !postgres)) {
            const QChar close = c == u'[' ? QChar(u']') : c;
            // E'...' strings of PostgreSQL take backslash escapes.
            const bool escapes = postgres && c == u'\'' && i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e') &&
                                 (i < 2 || !IdentifierChar(sql[i - 2]));
            // Stops on the closing quote, which the outer loop then steps over. An unterminated
            // quote runs to the end of the text.
            for (++i; i < n; ++i) {
                if (escapes && sql[i] == u'\\') {
                    // Skips the escaped character, so that the quote in E'a\'b' does not end the
                    // string.
                    ++i;
                } else if (sql[i] == close) {
                    if (i + 1 < n && sql[i + 1] == close && close != u']') {
                        ++i;  // a doubled quote stands for itself
                        continue;
                    }
                    break;
                }
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int depth = 1;  // PostgreSQL nests block comments
            for (i += 2; i < n && depth > 0; ++i) {
                if (sql[i] == u'*' && i + 1 < n && sql[i + 1] == u'/') {
                    --depth;
                    ++i;
                } else if (postgres && sql[i] == u'/' && i + 1 < n && sql[i + 1] == u'*') {
                    ++depth;
                    ++i;
                }
            }
            // The loop ends one past the comment, and the outer loop advances again; without this
            // step a semicolon right after the comment would be missed.
            --i;
        } else if (postgres && c == u'$' && (i == 0 || !IdentifierChar(sql[i - 1]))) {
            // A '$' after an identifier character belongs to the name, as in a$b$c, and does not
            // get here. The match is anchored at i so that a tag further on is not taken for this
            // one.
            const auto m =
                dollarTag.match(sql, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch()) continue;
            // Only the same tag closes the text: "$a$ ; $b$ ; $a$" is a single literal.
            const qsizetype end = sql.indexOf(m.captured(0), i + m.capturedLength());
            if (end < 0) return true;  // unterminated: not a text to run
            i = end + m.capturedLength() - 1;
        } else if (c == u';') {
            // A final semicolon followed by blanks passes, so "SELECT 1; " is one statement.
            // Anything else after it counts as another, even a comment or a second semicolon.
            for (qsizetype j = i + 1; j < n; ++j)
                if (!sql[j].isSpace()) return true;
        }
    }
    return false;
}

// With both flags false a pattern applies to every database. It is searched, ignoring case, in the
// whole text, literals and comments included.
struct Refusal {
    const char* pattern;
    bool postgresOnly;
    bool sqliteOnly;
    const char* message;
};

// Texts the module never sends; the database refuses most of them anyway.
const Refusal kRefusals[] = {
    {"GN_SESAP|GN_USUAP", false, false,
     "Las tablas de sesiones y usuarios del servidor de aplicaciones no se leen ni se cambian desde un cliente."},
    {"^\\s*(DO|CALL)\\b|\\bCREATE\\s+(OR\\s+REPLACE\\s+)?(FUNCTION|PROCEDURE|TRIGGER|RULE)\\b", true, false,
     "El servidor de aplicaciones no ejecuta ni crea bloques de código, funciones o procedimientos enviados por "
     "un cliente."},
    {"\\bROLE\\b|\\bAUTHORIZATION\\b|\\bset_config\\b|\\bzelvar\\s*\\.\\s*empresa\\b|_to_xml", true, false,
     "Una sentencia de un cliente no cambia el usuario ni la empresa con que la ejecuta el servidor de "
     "aplicaciones."},
    {"\\b(ATTACH|DETACH|VACUUM|PRAGMA|load_extension)\\b|\\bCREATE\\s+(TEMP\\s+|TEMPORARY\\s+)?(TRIGGER|VIEW)\\b",
     false, true,
     "El servidor de aplicaciones no ejecuta sentencias que abren otros archivos o cambian el esquema de la base."},
};

int Authorize(void*, int action, const char* a1, const char* a2, const char*, const char*) {
    // Writes to the schema table itself are refused by the defensive mode.
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE:
            return SQLITE_DENY;
        case SQLITE_FUNCTION:
            return a2 && sqlite3_stricmp(a2, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_PRAGMA: {
            // Only pragmas that read the layout of a table, and without a value to set.
            static const char* const kReadOnly[] = {"table_info",  "table_xinfo",      "index_list", "index_info",
                                                    "index_xinfo", "foreign_key_list", "encoding"};
            for (const char* name : kReadOnly)
                if (a1 && sqlite3_stricmp(a1, name) == 0)
                    return sqlite3_stricmp(name, "encoding") == 0 && a2 ? SQLITE_DENY : SQLITE_OK;
            return SQLITE_DENY;
        }
        default:
            return SQLITE_OK;
    }
}

// Qt wraps the native handle in a QVariant; checking the type name before the cast gives null for
// other drivers instead of a wrongly typed pointer.
sqlite3* SqliteHandle(data::SDatabase& db) {
    const QVariant h = db.SqlDatabase().driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) return *static_cast<sqlite3* const*>(h.constData());
    return nullptr;
}

}  // namespace

std::optional<QString> RefusedStatement(const QString& sql, data::DriverKind kind) {
    const bool postgres = kind == data::DriverKind::PostgreSQL;
    const bool sqlite = kind == data::DriverKind::SQLite;
    if (SeveralStatements(sql, postgres))
        return QStringLiteral("El servidor de aplicaciones ejecuta una sola sentencia por solicitud.");
    for (const Refusal& r : kRefusals) {
        if ((r.postgresOnly && !postgres) || (r.sqliteOnly && !sqlite)) continue;
        const QRegularExpression re(QString::fromLatin1(r.pattern), QRegularExpression::CaseInsensitiveOption);
        if (re.match(sql).hasMatch()) return QString::fromUtf8(r.message);
    }
    return std::nullopt;
}

// The settings and the authorizer belong to one connection, so each needs this call once it is
// open. Connections of other databases are left alone.
void GuardSuiteConnection(data::SDatabase& db) {
    sqlite3* h = SqliteHandle(db);
    if (!h) return;
    int previous = 0;
    // Defensive mode blocks SQL that could corrupt the file. With the trusted schema off, views,
    // triggers and defaults cannot call functions that are not marked harmless.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, &previous);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &previous);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &previous);
    if (sqlite3_set_authorizer(h, Authorize, nullptr) != SQLITE_OK)
        throw util::EDatabaseError(QStringLiteral("No se pudo proteger la conexión de la base SQLite: %1")
                                       .arg(QString::fromUtf8(sqlite3_errmsg(h))));
}

QString RoleChangedMessage() {
    return QStringLiteral(
        "La sentencia cambió el usuario o la empresa con que la ejecuta el servidor de aplicaciones; se "
        "deshizo.");
}

UserScope::UserScope(data::SDatabase& db, const QString& user, int16_t company)
    : m_db(db), m_user(user), m_company(company) {
    // On other databases m_open stays false, which turns Finish and the destructor into no-ops.
    if (db.Kind() != data::DriverKind::PostgreSQL) return;
    db.StartTransaction();
    m_open = true;
    data::SQuery q(QStringLiteral("QryRolUsuario"));
    q.SetConnection(&db);
    // The last argument, true, limits both settings to this transaction, so its end gives the
    // connection back its own role before the next user's request.
    q.SetSQLText(QStringLiteral("SELECT set_config('role', :PST_ROL, true), set_config('%1', :PST_EMPR, true)")
                     .arg(QString::fromLatin1(kCompanySetting)));
    q.ParamByName(QStringLiteral("PST_ROL")).SetAsString(user);
    q.ParamByName(QStringLiteral("PST_EMPR")).SetAsString(QString::number(company));
    try {
        q.Open();
    } catch (const util::EDatabaseError& e) {
        // The destructor does not run for an object whose constructor throws, so the transaction
        // has to be undone here.
        db.Rollback();
        m_open = false;
        throw util::EDatabaseError(
            QStringLiteral("La cuenta del servidor de aplicaciones no puede actuar como el usuario %1 en la base "
                           "(un administrador la hace miembro de su rol: GRANT %1 TO <cuenta del servidor>): %2")
                .arg(user, e.Message()));
    }
    q.Close();
}

UserScope::~UserScope() {
    if (!m_open) return;
    // This may run while another exception unwinds the stack, where a second one escaping would
    // end the process.
    try {
        m_db.Rollback();
    } catch (const util::Exception&) {
    }
}

void UserScope::Finish() {
    if (!m_open) return;
    // Cleared first, so that the destructor does not roll back again, whichever way this method
    // ends.
    m_open = false;
    QString role;
    QString company;
    try {
        data::SQuery q(QStringLiteral("QryRolUsuario"));
        q.SetConnection(&m_db);
        q.SetSQLText(QStringLiteral("SELECT current_user AS ROL, current_setting('%1', true) AS EMPR")
                         .arg(QString::fromLatin1(kCompanySetting)));
        q.Open();
        role = q.FieldByName(QStringLiteral("ROL")).AsString();
        company = q.FieldByName(QStringLiteral("EMPR")).AsString();
        q.Close();
    } catch (const util::Exception&) {
        // A statement that failed left the transaction unusable: nothing of it stays.
        m_db.Rollback();
        return;
    }
    // The company is compared as the text the constructor set: 7 as "7". A difference undoes the
    // statement's changes before the error is raised.
    if (role != m_user || company != QString::number(m_company)) {
        m_db.Rollback();
        throw util::EDatabaseError(RoleChangedMessage());
    }
    m_db.Commit();
}

}  // namespace zelvar::server
