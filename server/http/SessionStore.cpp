/*
 * Checks passwords, issues session tokens and resolves them again, with the sessions held as
 * database rows and not in memory. SignIn goes through CheckPassword, clears expired rows and
 * stores the hash of a fresh random token with its expiry. Find hashes the presented token the
 * same way to reach that row, and SignOut deletes it by the hash that Find returned. On a SQLite
 * or PostgreSQL base without the tables, EnsureTables has to run before these; AddUser calls it
 * itself. The rows AddUser writes are read by CheckPassword on SQLite, while other databases
 * decide through a trial connection.
 */
#include "server/http/SessionStore.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "db/Schema.h"
#include "util/Exceptions.h"

#include <QAtomicInteger>
#include <QDateTime>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace zelvar::server {

namespace {

// Applies to newly stored passwords. Each user row keeps its own count, so a change here leaves
// existing users able to sign in.
constexpr int kPbkdf2Iterations = 120000;
// 32 bytes are 256 bits, which become 43 characters of unpadded base64url in SignIn.
constexpr int kTokenBytes = 32;

int64_t NowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

// Raises when OpenSSL cannot deliver, so a token or salt is never built from the zero bytes that
// the buffer starts with.
QByteArray RandomBytes(int n) {
    QByteArray bytes(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1)
        throw util::EDatabaseError(QStringLiteral("No se pudieron generar bytes aleatorios para la sesión."));
    return bytes;
}

// Derives a 32-byte key with HMAC-SHA-256 over the UTF-8 form of the password. The same password,
// salt and count give the same key, which is what CheckPassword relies on to repeat the work of
// AddUser.
QByteArray Pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    QByteArray utf8 = password.toUtf8();
    QByteArray key(32, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(
        utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
        iterations, EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char*>(key.data()));
    // The UTF-8 copy is overwritten before the result is looked at, so the failure path clears it
    // too.
    utf8.fill('\0');
    if (ok != 1) throw util::EDatabaseError(QStringLiteral("No se pudo derivar la clave de la contraseña del usuario."));
    return key;
}

// The schema's own statement for the table, made harmless when the table is there.
QString CreateStatement(data::DriverKind kind, const QString& table) {
    for (const QString& statement : db::SchemaStatements(kind)) {
        const QString s = statement.trimmed();
        // The search ignores case and the statement is cut from the match on, which drops whatever
        // precedes CREATE TABLE in it.
        const int at = s.indexOf(QStringLiteral("CREATE TABLE ") + table, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            QString create = s.mid(at);
            // The 12 characters replaced are exactly "CREATE TABLE"; the space and the table name
            // after them stay, giving "CREATE TABLE IF NOT EXISTS GN_SESAP ...".
            create.replace(0, 12, QStringLiteral("CREATE TABLE IF NOT EXISTS"));
            return create;
        }
    }
    // An empty result means that the schema has no such table, and EnsureTables then skips it.
    return {};
}

bool IsSqlite(const data::SDatabase& db) {
    return db.Kind() == data::DriverKind::SQLite;
}

}  // namespace

// Hashes the token's characters as sent, not the random bytes they encode, so no base64 decoding
// is needed and the result is 64 hex digits.
QByteArray TokenHash(const QByteArray& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.constData()), size_t(token.size()), digest);
    return QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex();
}

// The size test comes first because CRYPTO_memcmp reads the same number of bytes from both sides.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

SessionStore::SessionStore(data::SDatabase& db, const data::ConnectionParams& server, int sessionMinutes)
    : m_db(db), m_server(server), m_sessionMinutes(sessionMinutes) {}

void SessionStore::EnsureTables(data::SDatabase& db) {
    const data::DriverKind kind = db.Kind();
    if (kind != data::DriverKind::SQLite && kind != data::DriverKind::PostgreSQL) return;  // created with the schema
    QStringList tables{QStringLiteral("GN_SESAP")};
    if (kind == data::DriverKind::SQLite) tables << QStringLiteral("GN_USUAP");
    for (const QString& table : tables) {
        const QString create = CreateStatement(kind, table);
        if (!create.isEmpty()) db.ExecSQL(create);
    }
}

bool SessionStore::CheckPassword(const QString& user, const QString& password) {
    if (IsSqlite(m_db)) {
        data::SQuery q(QStringLiteral("QryUsuAp"));
        q.SetConnection(&m_db);
        q.SetSQLText(QStringLiteral(
            "SELECT SAL_CLAV, HSH_CLAV, NUM_ITER FROM GN_USUAP WHERE UPPER(COD_USUA) = UPPER(:PST_COD_USUA)"));
        q.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(user.trimmed());
        q.Open();
        if (q.IsEmpty()) {
            // The same work as for a known user, so that timing does not tell them apart.
            Pbkdf2(password, QByteArray(16, 'x'), kPbkdf2Iterations);
            return false;
        }
        // The salt is decoded from hex because AddUser derived the key from the raw 16 bytes,
        // while the hash below stays in hex and is compared in that form.
        const QByteArray salt = QByteArray::fromHex(q.FieldByName(QStringLiteral("SAL_CLAV")).AsString().toLatin1());
        const QByteArray stored = q.FieldByName(QStringLiteral("HSH_CLAV")).AsString().toLatin1();
        const int iterations = q.FieldByName(QStringLiteral("NUM_ITER")).AsInteger();
        q.Close();
        // A count below 1 is no usable derivation, so the row admits nobody.
        if (iterations < 1) return false;
        return ConstantTimeEquals(Pbkdf2(password, salt, iterations).toHex(), stored);
    }
    // The suite's users are database users: the database itself checks the password.
    static QAtomicInteger<int> counter;
    // The copy keeps the server's host and database settings and replaces the account alone, so
    // m_server is left untouched for the next sign-in.
    data::ConnectionParams params = m_server;
    params.UserName = user.trimmed();
    params.Password = password;
    // The atomic counter gives each trial connection its own name, such as ZelvarSignIn0 and then
    // ZelvarSignIn1, even when several threads sign users in at once.
    data::SDatabase probe(QStringLiteral("ZelvarSignIn%1").arg(counter.fetchAndAddRelaxed(1)));
    probe.SetParams(params);
    try {
        probe.Open();
    } catch (const util::EDatabaseError&) {
        return false;
    }
    // The connection served just to test the password; the session itself is written through m_db.
    probe.Close();
    return true;
}

std::optional<QByteArray> SessionStore::SignIn(const QString& user, const QString& password, int16_t company) {
    if (user.trimmed().isEmpty() || !CheckPassword(user, password)) return std::nullopt;
    const QByteArray token =
        RandomBytes(kTokenBytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const int64_t now = NowSeconds();
    data::SQuery q(QStringLiteral("QrySesAp"));
    q.SetConnection(&m_db);
    // Each successful sign-in also clears out expired sessions, which keeps the table from growing
    // with rows that Find would refuse anyway.
    q.SetSQLText(QStringLiteral("DELETE FROM GN_SESAP WHERE SEG_EXPI < :PIN_AHORA"));
    q.ParamByName(QStringLiteral("PIN_AHORA")).SetAsLargeInt(now);
    q.ExecSQL();
    q.SetSQLText(
        QStringLiteral("INSERT INTO GN_SESAP (HSH_TOKE, COD_USUA, COD_EMPR, SEG_CREA, SEG_EXPI) "
                       "VALUES (:PST_HSH_TOKE, :PST_COD_USUA, :PSM_COD_EMPR, :PIN_SEG_CREA, :PIN_SEG_EXPI)"));
    q.ParamByName(QStringLiteral("PST_HSH_TOKE")).SetAsString(QString::fromLatin1(TokenHash(token)));
    q.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(user.trimmed());
    q.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(company);
    q.ParamByName(QStringLiteral("PIN_SEG_CREA")).SetAsLargeInt(now);
    // Widening before the multiplication keeps the product out of int range limits. With 30
    // minutes the session ends 1800 seconds after now, and Find does not extend it.
    q.ParamByName(QStringLiteral("PIN_SEG_EXPI")).SetAsLargeInt(now + int64_t(m_sessionMinutes) * 60);
    q.ExecSQL();
    // The caller gets the plain token here and at no later time, since the row holds its hash
    // alone.
    return token;
}

std::optional<SessionInfo> SessionStore::Find(const QByteArray& token) {
    // The bound rejects oversized input before any hashing or database work; tokens from SignIn
    // have 43 characters.
    if (token.isEmpty() || token.size() > 256) return std::nullopt;
    const QByteArray hash = TokenHash(token);
    data::SQuery q(QStringLiteral("QrySesAp"));
    q.SetConnection(&m_db);
    q.SetSQLText(
        QStringLiteral("SELECT HSH_TOKE, COD_USUA, COD_EMPR, SEG_EXPI FROM GN_SESAP WHERE HSH_TOKE = :PST_HSH_TOKE"));
    q.ParamByName(QStringLiteral("PST_HSH_TOKE")).SetAsString(QString::fromLatin1(hash));
    q.Open();
    if (q.IsEmpty()) return std::nullopt;
    SessionInfo s;
    s.tokenHash = q.FieldByName(QStringLiteral("HSH_TOKE")).AsString().toLatin1();
    s.user = q.FieldByName(QStringLiteral("COD_USUA")).AsString();
    s.company = int16_t(q.FieldByName(QStringLiteral("COD_EMPR")).AsInteger());
    // Read as a double, which holds whole seconds exactly far beyond any real expiry date.
    s.expiresAt = int64_t(q.FieldByName(QStringLiteral("SEG_EXPI")).AsFloat());
    q.Close();
    // A session is already dead in the second it expires: with expiresAt equal to the current time
    // the answer is nothing.
    if (!ConstantTimeEquals(s.tokenHash, hash) || s.expiresAt <= NowSeconds()) return std::nullopt;
    return s;
}

void SessionStore::SignOut(const QByteArray& tokenHash) {
    data::SQuery q(QStringLiteral("QrySesAp"));
    q.SetConnection(&m_db);
    q.SetSQLText(QStringLiteral("DELETE FROM GN_SESAP WHERE HSH_TOKE = :PST_HSH_TOKE"));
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
    // Runs ahead of the transaction below, so creating the tables is not part of it.
    EnsureTables(db);
    const QByteArray salt = RandomBytes(16);
    // Removing the old row and inserting the new one share a transaction, so a failed insert is
    // not committed as a deleted user.
    data::Transaction tx(db);
    data::SQuery q(QStringLiteral("QryUsuAp"));
    q.SetConnection(&db);
    // The match ignores case like the lookup in CheckPassword, so adding "ANA" replaces "ana" and
    // does not leave two rows for one sign-in name.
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

}  // namespace zelvar::server
