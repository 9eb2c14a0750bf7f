/*
 * Checks passwords and keeps sessions as database rows keyed by the hash of their token. The
 * tables must exist before the other methods query them, which EnsureTables sees to on SQLite and
 * PostgreSQL. A sign-in runs CheckPassword and then CreateSession, which hands out the token;
 * later requests pass that token to Find, and SignOut takes the hash Find returned. The password
 * check depends on the database: a key derived from GN_USUAP's salt on SQLite, a trial connection
 * elsewhere. Session queries all run on the connection given to the constructor, with its schema
 * prefix before the table name.
 */
#include "server/http/SessionStore.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "util/Exceptions.h"

#include <QAtomicInteger>
#include <QDateTime>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace zelvar::server {

namespace {

// Applies to newly stored passwords and to the dummy derivation for unknown users. Each row keeps
// its own count in NUM_ITER, so changing this value leaves existing passwords verifiable.
constexpr int kPbkdf2Iterations = 120000;
constexpr int kTokenBytes = 32;

int64_t NowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray RandomBytes(int n) {
    QByteArray bytes(n, '\0');
    // Anything but 1 means the buffer may still hold its zeros, so failure raises rather than
    // yielding a predictable token or salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1)
        throw util::EDatabaseError(QStringLiteral("No se pudieron generar bytes aleatorios para la sesión."));
    return bytes;
}

// Derives a 32-byte key with HMAC-SHA256. The salt is raw bytes, so a caller that reads it from
// the table decodes its hex first.
QByteArray Pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    QByteArray utf8 = password.toUtf8();
    QByteArray key(32, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(
        utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
        iterations, EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char*>(key.data()));
    // The UTF-8 copy of the password is overwritten before the result is tested, so that the
    // failing path wipes it too.
    utf8.fill('\0');
    if (ok != 1)
        throw util::EDatabaseError(QStringLiteral("No se pudo derivar la clave de la contraseña del usuario."));
    return key;
}

QString QuotedSchema(const QString& schema) {
    QString q = schema;
    // Doubling inner quotes keeps the name a single identifier: a"b becomes "a""b".
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

// The dot is part of the result, so a table name can follow directly; an empty schema gives an
// empty prefix and an unqualified name.
QString Prefix(const QString& schema) {
    return schema.isEmpty() ? QString() : QuotedSchema(schema) + u'.';
}

bool IsSqlite(const data::SDatabase& db) {
    return db.Kind() == data::DriverKind::SQLite;
}

}  // namespace

// The 32-byte digest becomes 64 hex characters, exactly the width of HSH_TOKE.
QByteArray TokenHash(const QByteArray& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.constData()), size_t(token.size()), digest);
    return QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex();
}

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b) {
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both buffers.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QStringList ServerTableStatements(data::DriverKind kind, const QString& schema) {
    const QString p = Prefix(schema);
    const bool pg = kind == data::DriverKind::PostgreSQL;
    QStringList out;
    // The order of the list matters: the schema has to exist before its rights are revoked and
    // before the table is created in it.
    if (pg && !schema.isEmpty()) {
        out << QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(QuotedSchema(schema));
        // Only the server's account, its owner, reaches it.
        out << QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(QuotedSchema(schema));
    }
    out << QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1GN_SESAP (HSH_TOKE VARCHAR(64) NOT NULL, COD_USUA VARCHAR(30) NOT NULL, "
               "COD_EMPR SMALLINT NOT NULL, SEG_CREA BIGINT NOT NULL, SEG_EXPI BIGINT NOT NULL, "
               "CONSTRAINT PK_GN_SESAP PRIMARY KEY (HSH_TOKE))")
               .arg(p);
    // GN_USUAP carries no prefix, since on SQLite the schema is empty. The hex texts fit their
    // columns: a 16-byte salt takes 32 characters and a 32-byte key takes 64.
    if (kind == data::DriverKind::SQLite)
        out << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS GN_USUAP (COD_USUA VARCHAR(30) NOT NULL, SAL_CLAV VARCHAR(64) NOT NULL, "
            "HSH_CLAV VARCHAR(128) NOT NULL, NUM_ITER INTEGER NOT NULL, ACT_HORA TIMESTAMP, "
            "CONSTRAINT PK_GN_USUAP PRIMARY KEY (COD_USUA))");
    return out;
}

SessionStore::SessionStore(data::SDatabase& store, const QString& schema, const data::ConnectionParams& server,
                           int sessionMinutes)
    : m_db(store), m_prefix(Prefix(schema)), m_server(server), m_sessionMinutes(sessionMinutes) {}

void SessionStore::EnsureTables(data::SDatabase& store, const QString& schema) {
    const data::DriverKind kind = store.Kind();
    if (kind != data::DriverKind::SQLite && kind != data::DriverKind::PostgreSQL) return;  // created by the DBA
    // The condition is false for every row, so the probe reads no data and only tests that the
    // name resolves. Any database error counts as absent, a missing right to read the table
    // included.
    auto present = [&store](const QString& table) {
        try {
            store.ExecSQL(QStringLiteral("SELECT 1 FROM %1 WHERE 1 = 0").arg(table));
            return true;
        } catch (const util::EDatabaseError&) {
            return false;
        }
    };
    // On SQLite both tables have to be there; if one is missing, the IF NOT EXISTS statements
    // below add it and leave the other alone.
    if (present(Prefix(schema) + QStringLiteral("GN_SESAP")) &&
        (kind != data::DriverKind::SQLite || present(QStringLiteral("GN_USUAP"))))
        return;
    // A schema an administrator made is used as it is: making it again needs rights on the
    // database even when it is there.
    bool schemaThere = schema.isEmpty();
    // pg_namespace exists only in PostgreSQL, so callers must pass an empty schema for SQLite,
    // which skips this query.
    if (!schemaThere) {
        data::SQuery q(QStringLiteral("QryEsquema"));
        q.SetConnection(&store);
        q.SetSQLText(QStringLiteral("SELECT COUNT(*) AS N FROM pg_namespace WHERE nspname = :PST_ESQUEMA"));
        // The plain name is bound, not the quoted one, because nspname holds names without quotes.
        q.ParamByName(QStringLiteral("PST_ESQUEMA")).SetAsString(schema);
        q.Open();
        schemaThere = q.FieldByName(QStringLiteral("N")).AsInteger() > 0;
        q.Close();
    }
    try {
        // When the schema is there, the prefix test skips CREATE SCHEMA and REVOKE. A statement
        // added to the list that must run in an existing schema has to begin with CREATE TABLE.
        for (const QString& statement : ServerTableStatements(kind, schema))
            if (!schemaThere || statement.startsWith(QLatin1String("CREATE TABLE"))) store.ExecSQL(statement);
    } catch (const util::EDatabaseError& e) {
        throw util::EDatabaseError(
            QStringLiteral("La cuenta %1 no puede crear las tablas del servidor de aplicaciones en %2 (%3). Un "
                           "administrador de la base las crea con las sentencias de «zelvar-appserver "
                           "--schema-sql», o da a esa cuenta el derecho de crearlas; el servidor no arranca sin "
                           "ellas.")
                .arg(store.Params().UserName.isEmpty() ? QStringLiteral("del servidor") : store.Params().UserName,
                     schema.isEmpty() ? store.Params().Describe() : QStringLiteral("el esquema ") + schema,
                     e.Message()));
    }
}

bool SessionStore::CheckPassword(const QString& user, const QString& password) {
    if (user.trimmed().isEmpty()) return false;
    if (IsSqlite(m_db)) {
        data::SQuery q(QStringLiteral("QryUsuAp"));
        q.SetConnection(&m_db);
        // Case is ignored on both sides, the same rule by which AddUser replaces a user, so "ana"
        // finds a row stored as "ANA".
        q.SetSQLText(QStringLiteral(
            "SELECT SAL_CLAV, HSH_CLAV, NUM_ITER FROM GN_USUAP WHERE UPPER(COD_USUA) = UPPER(:PST_COD_USUA)"));
        q.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(user.trimmed());
        q.Open();
        if (q.IsEmpty()) {
            // The same work as for a known user, so that timing does not tell them apart.
            Pbkdf2(password, QByteArray(16, 'x'), kPbkdf2Iterations);
            return false;
        }
        // Only the salt is decoded to bytes. The stored key stays hex text, because the derived
        // key is turned into lower-case hex, as AddUser writes it, before the comparison.
        const QByteArray salt = QByteArray::fromHex(q.FieldByName(QStringLiteral("SAL_CLAV")).AsString().toLatin1());
        const QByteArray stored = q.FieldByName(QStringLiteral("HSH_CLAV")).AsString().toLatin1();
        const int iterations = q.FieldByName(QStringLiteral("NUM_ITER")).AsInteger();
        q.Close();
        // No key can be derived with fewer than one iteration, so such a row refuses the sign-in
        // instead of raising from Pbkdf2.
        if (iterations < 1) return false;
        return ConstantTimeEquals(Pbkdf2(password, salt, iterations).toHex(), stored);
    }
    // The suite's users are database users: the database itself checks the password.
    static QAtomicInteger<int> counter;
    // The copy keeps the server's other connection parameters and changes the user and password
    // only, so m_server stays as it is for the next sign-in.
    data::ConnectionParams params = m_server;
    params.UserName = user.trimmed();
    params.Password = password;
    // The atomic counter gives sign-ins running at once on several threads different connection
    // names.
    data::SDatabase probe(QStringLiteral("ZelvarSignIn%1").arg(counter.fetchAndAddRelaxed(1)));
    probe.SetParams(params);
    try {
        probe.Open();
    } catch (const util::EDatabaseError&) {
        return false;
    }
    // The probe serves the check alone; the session itself is written through m_db, under the
    // server's account.
    probe.Close();
    return true;
}

QByteArray SessionStore::CreateSession(const QString& user, int16_t company) {
    // 32 bytes give 43 characters from letters, digits, '-' and '_', which fit in a header without
    // escaping. The text leaves only as the return value; the table gets its hash, so a lost token
    // cannot be read back.
    const QByteArray token =
        RandomBytes(kTokenBytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const int64_t now = NowSeconds();
    data::SQuery q(QStringLiteral("QrySesAp"));
    q.SetConnection(&m_db);
    // Each sign-in also clears the expired sessions of all users. Find checks the expiry itself,
    // so rows that linger until the next sign-in are not accepted.
    q.SetSQLText(QStringLiteral("DELETE FROM %1 WHERE SEG_EXPI < :PIN_AHORA").arg(Table("GN_SESAP")));
    q.ParamByName(QStringLiteral("PIN_AHORA")).SetAsLargeInt(now);
    q.ExecSQL();
    q.SetSQLText(QStringLiteral("INSERT INTO %1 (HSH_TOKE, COD_USUA, COD_EMPR, SEG_CREA, SEG_EXPI) "
                                "VALUES (:PST_HSH_TOKE, :PST_COD_USUA, :PSM_COD_EMPR, :PIN_SEG_CREA, :PIN_SEG_EXPI)")
                     .arg(Table("GN_SESAP")));
    q.ParamByName(QStringLiteral("PST_HSH_TOKE")).SetAsString(QString::fromLatin1(TokenHash(token)));
    q.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(user.trimmed());
    q.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(company);
    q.ParamByName(QStringLiteral("PIN_SEG_CREA")).SetAsLargeInt(now);
    // Widening before the multiplication keeps it out of int range limits. With 480 minutes the
    // session ends 28800 seconds from now; Find does not extend it.
    q.ParamByName(QStringLiteral("PIN_SEG_EXPI")).SetAsLargeInt(now + int64_t(m_sessionMinutes) * 60);
    q.ExecSQL();
    return token;
}

std::optional<SessionInfo> SessionStore::Find(const QByteArray& token) {
    // Tokens made here have 43 characters; the limit bounds the hashing work and spares the query
    // for oversized input.
    if (token.isEmpty() || token.size() > 256) return std::nullopt;
    const QByteArray hash = TokenHash(token);
    data::SQuery q(QStringLiteral("QrySesAp"));
    q.SetConnection(&m_db);
    q.SetSQLText(QStringLiteral("SELECT HSH_TOKE, COD_USUA, COD_EMPR, SEG_EXPI FROM %1 WHERE HSH_TOKE = :PST_HSH_TOKE")
                     .arg(Table("GN_SESAP")));
    q.ParamByName(QStringLiteral("PST_HSH_TOKE")).SetAsString(QString::fromLatin1(hash));
    q.Open();
    if (q.IsEmpty()) return std::nullopt;
    SessionInfo s;
    s.tokenHash = q.FieldByName(QStringLiteral("HSH_TOKE")).AsString().toLatin1();
    s.user = q.FieldByName(QStringLiteral("COD_USUA")).AsString();
    s.company = int16_t(q.FieldByName(QStringLiteral("COD_EMPR")).AsInteger());
    // A double holds whole numbers exactly up to 2^53, so seconds since 1970 survive the
    // conversion.
    s.expiresAt = int64_t(q.FieldByName(QStringLiteral("SEG_EXPI")).AsFloat());
    q.Close();
    // The hash is compared again byte for byte, so a looser text comparison in the database would
    // not be enough. A session is already over in the second it expires: with expiresAt 1000 it is
    // refused at 1000.
    if (!ConstantTimeEquals(s.tokenHash, hash) || s.expiresAt <= NowSeconds()) return std::nullopt;
    return s;
}

// Takes the stored hash, as in SessionInfo::tokenHash, not the token. A hash with no row deletes
// nothing and raises nothing.
void SessionStore::SignOut(const QByteArray& tokenHash) {
    data::SQuery q(QStringLiteral("QrySesAp"));
    q.SetConnection(&m_db);
    q.SetSQLText(QStringLiteral("DELETE FROM %1 WHERE HSH_TOKE = :PST_HSH_TOKE").arg(Table("GN_SESAP")));
    q.ParamByName(QStringLiteral("PST_HSH_TOKE")).SetAsString(QString::fromLatin1(tokenHash));
    q.ExecSQL();
}

void SessionStore::AddUser(data::SDatabase& db, const QString& user, const QString& password) {
    if (!IsSqlite(db))
        throw util::EDatabaseError(QStringLiteral(
            "Los usuarios del servidor de aplicaciones sólo se guardan en SQLite; en esta base los usuarios "
            "son los de la base de datos."));
    if (user.trimmed().isEmpty()) throw util::EDatabaseError(QStringLiteral("Falta el usuario."));
    if (password.isEmpty()) throw util::EDatabaseError(QStringLiteral("La contraseña no puede quedar vacía."));
    EnsureTables(db, QString());
    const QByteArray salt = RandomBytes(16);
    // The delete and the insert are committed together, so no committed state lacks the user while
    // a password is being replaced.
    data::Transaction tx(db);
    data::SQuery q(QStringLiteral("QryUsuAp"));
    q.SetConnection(&db);
    // The primary key tells "ana" from "ANA", but CheckPassword does not. Deleting without regard
    // to case keeps one row per user.
    q.SetSQLText(QStringLiteral("DELETE FROM GN_USUAP WHERE UPPER(COD_USUA) = UPPER(:PST_COD_USUA)"));
    q.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(user.trimmed());
    q.ExecSQL();
    q.SetSQLText(
        QStringLiteral("INSERT INTO GN_USUAP (COD_USUA, SAL_CLAV, HSH_CLAV, NUM_ITER, ACT_HORA) "
                       "VALUES (:PST_COD_USUA, :PST_SAL_CLAV, :PST_HSH_CLAV, :PIN_NUM_ITER, :PDT_ACT_HORA)"));
    q.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(user.trimmed());
    q.ParamByName(QStringLiteral("PST_SAL_CLAV")).SetAsString(QString::fromLatin1(salt.toHex()));
    q.ParamByName(QStringLiteral("PST_HSH_CLAV"))
        .SetAsString(QString::fromLatin1(Pbkdf2(password, salt, kPbkdf2Iterations).toHex()));
    q.ParamByName(QStringLiteral("PIN_NUM_ITER")).SetAsInteger(kPbkdf2Iterations);
    q.ParamByName(QStringLiteral("PDT_ACT_HORA")).SetAsDateTime(util::Now());
    q.ExecSQL();
    tx.Commit();
}

int SessionStore::CopyEarlierUsers(data::SDatabase& suite, data::SDatabase& store) {
    if (!IsSqlite(store) || !IsSqlite(suite)) return 0;
    data::SQuery mine(QStringLiteral("QryUsuAp"));
    mine.SetConnection(&store);
    mine.SetSQLText(QStringLiteral("SELECT COUNT(*) AS N FROM GN_USUAP"));
    mine.Open();
    // Any user already in the store stops the copy, so later runs neither hit duplicate keys nor
    // overwrite newer passwords. GN_USUAP must already exist in the store, as this query is not
    // caught.
    if (mine.FieldByName(QStringLiteral("N")).AsInteger() > 0) return 0;
    mine.Close();
    data::SQuery earlier(QStringLiteral("QryUsuApAnterior"));
    earlier.SetConnection(&suite);
    earlier.SetSQLText(QStringLiteral("SELECT COD_USUA, SAL_CLAV, HSH_CLAV, NUM_ITER, ACT_HORA FROM GN_USUAP"));
    try {
        earlier.Open();
    } catch (const util::EDatabaseError&) {
        return 0;  // a database that never had them
    }
    int copied = 0;
    data::Transaction tx(store);
    data::SQuery insert(QStringLiteral("QryUsuAp"));
    insert.SetConnection(&store);
    insert.SetSQLText(
        QStringLiteral("INSERT INTO GN_USUAP (COD_USUA, SAL_CLAV, HSH_CLAV, NUM_ITER, ACT_HORA) "
                       "VALUES (:PST_COD_USUA, :PST_SAL_CLAV, :PST_HSH_CLAV, :PIN_NUM_ITER, :PDT_ACT_HORA)"));
    for (earlier.First(); !earlier.Eof(); earlier.Next()) {
        // The parameters are named after their columns with PST_ in front. Salt and key travel as
        // stored, along with their iteration count, so the same passwords keep working.
        for (const char* field : {"COD_USUA", "SAL_CLAV", "HSH_CLAV"})
            insert.ParamByName(QStringLiteral("PST_") + QLatin1String(field))
                .SetAsString(earlier.FieldByName(QLatin1String(field)).AsString());
        insert.ParamByName(QStringLiteral("PIN_NUM_ITER"))
            .SetAsInteger(earlier.FieldByName(QStringLiteral("NUM_ITER")).AsInteger());
        insert.ParamByName(QStringLiteral("PDT_ACT_HORA"))
            .SetAsVariant(earlier.FieldByName(QStringLiteral("ACT_HORA")).AsVariant());
        insert.ExecSQL();
        ++copied;
    }
    // One commit covers all rows. A partial copy would leave the store non-empty, and the count
    // above would then keep the remaining users from ever being copied.
    tx.Commit();
    return copied;
}

}  // namespace zelvar::server
