/*
 * Keeps a row per export run in the table NM_RGINC and reads those rows back as records. Begin
 * inserts a row in state 'I' and returns its number, which together with the company identifies it
 * when Complete or Fail later closes it. The lookups all go through Select, and Blocking combines
 * two of them to find the export of a date that still stands. DigestOfFile supplies the hash and
 * line count that Complete stores when its caller has not already computed them. The constructor
 * settles first that the table is there and readable, so the other methods do not check it.
 */
#include "posting/ExportRegister.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "db/OwnTables.h"
#include "util/Exceptions.h"
#include "util/FileErrors.h"
#include "util/Format.h"

#include <openssl/evp.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace zelvar::interface {

namespace {

// Only the constructor and its messages use this name; the statements further down spell the table
// out, so a change of name has to reach both.
const QString kTable = QStringLiteral("NM_RGINC");
// Select reads its fields by name, so a column it reads must be listed here, while the order is
// free.
const QString kColumns = QStringLiteral(
    "COD_EMPR, NRO_EXPO, FEC_PROC, NOM_ARCH, HAS_ARCH, NUM_LINE, TOT_DEBI, TOT_CRED, COD_PAGI, COD_USUA, NOM_MAQU, "
    "FEC_INIC, FEC_FINA, EST_EXPO, NRO_ORIG");

void Run(data::SQuery& query, const QString& sql) {
    // Closing first lets Begin use one query object in turn for its SELECT and its INSERT.
    query.Close();
    query.SetSQLText(sql);
}

ExportState StateOf(const QString& code) {
    // Only the first character counts. An empty code is taken as 'I', and a letter not listed
    // below also reads as incomplete, so an unknown state is never mistaken for a written file.
    const QChar c = code.isEmpty() ? QChar(u'I') : code.at(0);
    switch (c.unicode()) {
        case 'E':
            return ExportState::Written;
        case 'D':
            return ExportState::Stopped;
        case 'F':
            return ExportState::Failed;
        default:
            return ExportState::Incomplete;
    }
}

// The totals go in as decimal texts; the column reads back as a number.
QString AmountText(const data::TField& field) {
    // The totals are null from Begin until Complete fills them, and stay so after Fail; they read
    // as empty texts, not as zero.
    if (field.IsNull()) return {};
    const util::Variant v = field.AsVariant();
    // A driver that hands the column back as text has it passed on unchanged; a number is written
    // with two decimals, 1234.5 as "1234.50".
    if (v.Type() == util::VarType::String) return v.AsString();
    return QString::number(v.AsDouble(), 'f', 2);
}

}  // namespace

QString ExportStateText(ExportState state) {
    switch (state) {
        case ExportState::Written:
            return QStringLiteral("escrito");
        case ExportState::Stopped:
            return QStringLiteral("detenido");
        case ExportState::Failed:
            return QStringLiteral("no escrito");
        case ExportState::Incomplete:
            break;
    }
    return QStringLiteral("incompleto");
}

ExportRegister::ExportRegister(data::SDatabase& db, bool create) : m_db(db) {
    data::SQuery probe;
    probe.SetConnection(&m_db);
    // The condition is false for every row, so the probe tests that the table can be read without
    // depending on what it holds.
    probe.SetSQLText(QStringLiteral("SELECT COUNT(*) AS N FROM ") + kTable + QStringLiteral(" WHERE 1 = 0"));
    try {
        probe.Open();
        probe.Close();
        return;
    } catch (const util::EDatabaseError& e) {
        // A table that is there but cannot be read is an error of its own, and so is a
        // database whose catalogue cannot be read either.
        bool exists = true;
        // If the catalogue lookup fails too, exists keeps its initial true and the probe's own
        // error is reported, rather than a claim that the table is missing.
        try {
            exists = db::TableExists(m_db, kTable);
        } catch (const util::EDatabaseError&) {
        }
        if (exists)
            throw util::EDatabaseError(QStringLiteral("No se puede leer el registro de exportaciones (tabla %1): %2")
                                           .arg(kTable, e.Message()));
    }
    const QString hint = QStringLiteral("Un administrador lo crea con «%1» (con el --alias o la --db de esta base).")
                             .arg(db::CreateTablesCommand());
    // Without create the missing table is only reported; nothing is changed in the database.
    if (!create)
        throw ERegisterMissing(
            QStringLiteral("El registro de exportaciones (tabla %1) no existe todavía en esta base de datos: ninguna "
                           "exportación ha quedado registrada en ella. %2")
                .arg(kTable, hint));
    QString reason;
    if (!db::EnsureOwnTable(m_db, kTable, &reason))
        throw ERegisterMissing(
            QStringLiteral("El registro de exportaciones (tabla %1) no existe todavía en esta base de datos y esta "
                           "cuenta no tiene permiso para crearlo. %2")
                .arg(kTable, hint));
}

// Goes from the newest run to the oldest and returns the first written export that no written
// reversal cancels. With export 3 reversed by 4 the answer is empty: 4 is itself a reversal and 3
// has one. If 5 then exports the date again, 5 is returned. A reversal that failed or stopped
// cancels nothing, because ReversalsOf counts only state 'E'.
std::optional<ExportRecord> ExportRegister::Blocking(int company, util::TDateTime processDate) {
    const std::vector<ExportRecord> rows = History(company, processDate);
    // Walking backwards yields the newest first only because Select sorts by start time.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->state != ExportState::Written || it->reverses) continue;
        if (!ReversalsOf(company, it->number).empty()) continue;
        return *it;
    }
    return std::nullopt;
}

int ExportRegister::Begin(ExportRecord record) {
    data::SQuery query;
    query.SetConnection(&m_db);
    // Two runs may take the same number; the key refuses the second, which takes the next.
    for (int attempt = 0;; ++attempt) {
        Run(query, QStringLiteral("SELECT MAX(NRO_EXPO) AS ULTIMO FROM NM_RGINC WHERE COD_EMPR = :PSM_COD_EMPR"));
        query.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(int16_t(record.company));
        query.Open();
        const data::TField& last = query.FieldByName(QStringLiteral("ULTIMO"));
        // MAX over no rows is null, so a company's first export gets 1; after a highest number of
        // 7 the next is 8. The value is taken before Close, as last refers to a field of the open
        // query.
        record.number = last.IsNull() ? 1 : last.AsInteger() + 1;
        query.Close();

        QString sql = QStringLiteral(
            "INSERT INTO NM_RGINC (COD_EMPR, NRO_EXPO, FEC_PROC, NOM_ARCH, COD_PAGI, COD_USUA, NOM_MAQU, FEC_INIC, "
            "EST_EXPO%1) VALUES (:PSM_COD_EMPR, :PIN_NRO_EXPO, :PDT_FEC_PROC, :PST_NOM_ARCH, :PST_COD_PAGI, "
            ":PST_COD_USUA, :PST_NOM_MAQU, :PDT_FEC_INIC, 'I'%2)");
        // Both placeholders are filled together, so the column and its parameter appear only for a
        // reversal. The binding of PIN_NRO_ORIG below depends on the same condition, since
        // otherwise the statement has no such parameter.
        sql = record.reverses ? sql.arg(QStringLiteral(", NRO_ORIG"), QStringLiteral(", :PIN_NRO_ORIG"))
                              : sql.arg(QString(), QString());
        Run(query, sql);
        query.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(int16_t(record.company));
        query.ParamByName(QStringLiteral("PIN_NRO_EXPO")).SetAsInteger(record.number);
        query.ParamByName(QStringLiteral("PDT_FEC_PROC")).SetAsDate(record.processDate);
        query.ParamByName(QStringLiteral("PST_NOM_ARCH")).SetAsString(record.file);
        query.ParamByName(QStringLiteral("PST_COD_PAGI")).SetAsString(record.codePage);
        // At most 30 characters of the user and 64 of the machine are stored, so longer names read
        // back shortened.
        query.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(record.user.left(30));
        query.ParamByName(QStringLiteral("PST_NOM_MAQU")).SetAsString(record.machine.left(64));
        query.ParamByName(QStringLiteral("PDT_FEC_INIC")).SetAsDateTime(record.started);
        if (record.reverses) query.ParamByName(QStringLiteral("PIN_NRO_ORIG")).SetAsInteger(*record.reverses);
        try {
            query.ExecSQL();
            return record.number;
        } catch (const util::EDatabaseError&) {
            // Attempts count from 0: the first four failures go round again with a freshly read
            // maximum, and the fifth is passed on to the caller. Any database error of the insert
            // is treated this way, not just a repeated number.
            if (attempt >= 4) throw;
        }
    }
}

void ExportRegister::Complete(int company, int number, ExportState state, const QString& path, const QString& debits,
                              const QString& credits, const FileDigest* written) {
    // The digest comes before the update, so if the file has to be read and cannot be, the
    // exception leaves the row as it was. With written given, the file is not opened at all.
    const FileDigest digest = written ? *written : DigestOfFile(path);
    data::SQuery query;
    query.SetConnection(&m_db);
    query.SetSQLText(QStringLiteral(
        "UPDATE NM_RGINC SET HAS_ARCH = :PST_HAS_ARCH, NUM_LINE = :PIN_NUM_LINE, TOT_DEBI = :PST_TOT_DEBI, "
        "TOT_CRED = :PST_TOT_CRED, FEC_FINA = :PDT_FEC_FINA, EST_EXPO = :PST_EST_EXPO "
        "WHERE COD_EMPR = :PSM_COD_EMPR AND NRO_EXPO = :PIN_NRO_EXPO"));
    query.ParamByName(QStringLiteral("PST_HAS_ARCH")).SetAsString(digest.sha256);
    query.ParamByName(QStringLiteral("PIN_NUM_LINE")).SetAsInteger(int32_t(digest.lines));
    query.ParamByName(QStringLiteral("PST_TOT_DEBI")).SetAsString(debits);
    query.ParamByName(QStringLiteral("PST_TOT_CRED")).SetAsString(credits);
    query.ParamByName(QStringLiteral("PDT_FEC_FINA")).SetAsDateTime(util::Now());
    // The enumerator's own value is stored as the letter, so the values of ExportState have to
    // agree with the letters StateOf recognises.
    query.ParamByName(QStringLiteral("PST_EST_EXPO")).SetAsString(QString(QChar(char16_t(state))));
    query.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(int16_t(company));
    query.ParamByName(QStringLiteral("PIN_NRO_EXPO")).SetAsInteger(number);
    query.ExecSQL();
}

void ExportRegister::Fail(int company, int number) {
    data::SQuery query;
    query.SetConnection(&m_db);
    // The condition on 'I' makes this harmless for a run already closed: a row that Complete has
    // marked keeps its state and end time. Hash and totals are left untouched.
    query.SetSQLText(
        QStringLiteral("UPDATE NM_RGINC SET FEC_FINA = :PDT_FEC_FINA, EST_EXPO = 'F' "
                       "WHERE COD_EMPR = :PSM_COD_EMPR AND NRO_EXPO = :PIN_NRO_EXPO AND EST_EXPO = 'I'"));
    query.ParamByName(QStringLiteral("PDT_FEC_FINA")).SetAsDateTime(util::Now());
    query.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(int16_t(company));
    query.ParamByName(QStringLiteral("PIN_NRO_EXPO")).SetAsInteger(number);
    query.ExecSQL();
}

std::vector<ExportRecord> ExportRegister::History(int company, std::optional<util::TDateTime> processDate) {
    // Without a date the company's whole history is returned.
    return Select(QString(), {}, company, processDate);
}

std::vector<ExportRecord> ExportRegister::WithHash(const QString& sha256) {
    // DigestOfFile writes its hash in lower case, so a hash typed in capitals is lowered to match.
    // Company 0 searches across all companies.
    return Select(QStringLiteral("HAS_ARCH = :PST_HAS_ARCH"), {{QStringLiteral("PST_HAS_ARCH"), sha256.toLower()}}, 0,
                  std::nullopt);
}

std::vector<ExportRecord> ExportRegister::WithFile(const QString& absolutePath) {
    // The stored text is compared as it is, so the path has to be written the same way as the one
    // given to Begin.
    return Select(QStringLiteral("NOM_ARCH = :PST_NOM_ARCH"), {{QStringLiteral("PST_NOM_ARCH"), absolutePath}}, 0,
                  std::nullopt);
}

std::vector<ExportRecord> ExportRegister::ReversalsOf(int company, int number) {
    std::vector<ExportRecord> result;
    // The number travels as text because Select takes its extra parameters as texts; the PIN_
    // prefix has it bound as an integer again.
    for (ExportRecord& r : Select(QStringLiteral("NRO_ORIG = :PIN_NRO_ORIG AND EST_EXPO = 'E'"),
                                  {{QStringLiteral("PIN_NRO_ORIG"), QString::number(number)}}, company, std::nullopt))
        result.push_back(std::move(r));
    return result;
}

// The where text becomes part of the statement as it stands, so callers pass fixed conditions and
// put values in texts, to be bound as parameters. A company of 0 or less and an absent date each
// drop their condition.
std::vector<ExportRecord> ExportRegister::Select(const QString& where,
                                                 const std::vector<std::pair<QString, QString>>& texts, int company,
                                                 std::optional<util::TDateTime> processDate) {
    QStringList conditions;
    if (!where.isEmpty()) conditions << where;
    if (company > 0) conditions << QStringLiteral("COD_EMPR = :PSM_COD_EMPR");
    if (processDate) conditions << QStringLiteral("FEC_PROC = :PDT_FEC_PROC");
    QString sql = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM NM_RGINC");
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Blocking relies on this order; company and number settle ties between runs started at the
    // same time.
    sql += QStringLiteral(" ORDER BY FEC_INIC, COD_EMPR, NRO_EXPO");

    data::SQuery query;
    query.SetConnection(&m_db);
    query.SetSQLText(sql);
    for (const auto& [name, value] : texts) {
        if (name.startsWith(QStringLiteral("PIN_")))
            query.ParamByName(name).SetAsInteger(value.toInt());
        else
            query.ParamByName(name).SetAsString(value);
    }
    if (company > 0) query.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(int16_t(company));
    if (processDate) query.ParamByName(QStringLiteral("PDT_FEC_PROC")).SetAsDate(*processDate);
    query.Open();

    std::vector<ExportRecord> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        ExportRecord r;
        r.company = query.FieldByName(QStringLiteral("COD_EMPR")).AsInteger();
        r.number = query.FieldByName(QStringLiteral("NRO_EXPO")).AsInteger();
        r.processDate = query.FieldByName(QStringLiteral("FEC_PROC")).AsDateTime();
        r.file = query.FieldByName(QStringLiteral("NOM_ARCH")).AsString();
        r.sha256 = query.FieldByName(QStringLiteral("HAS_ARCH")).AsString();
        const data::TField& lines = query.FieldByName(QStringLiteral("NUM_LINE"));
        // A run that has not been completed has no line count, which reads as 0.
        r.lines = lines.IsNull() ? 0 : lines.AsLargeInt();
        r.debits = AmountText(query.FieldByName(QStringLiteral("TOT_DEBI")));
        r.credits = AmountText(query.FieldByName(QStringLiteral("TOT_CRED")));
        r.codePage = query.FieldByName(QStringLiteral("COD_PAGI")).AsString();
        r.user = query.FieldByName(QStringLiteral("COD_USUA")).AsString();
        r.machine = query.FieldByName(QStringLiteral("NOM_MAQU")).AsString();
        r.started = query.FieldByName(QStringLiteral("FEC_INIC")).AsDateTime();
        const data::TField& ended = query.FieldByName(QStringLiteral("FEC_FINA"));
        // The end time stays unset for a run still in state 'I', and so does reverses for an
        // ordinary export, which is how Blocking tells the two kinds apart.
        if (!ended.IsNull()) r.ended = ended.AsDateTime();
        r.state = StateOf(query.FieldByName(QStringLiteral("EST_EXPO")).AsString());
        const data::TField& original = query.FieldByName(QStringLiteral("NRO_ORIG"));
        if (!original.IsNull()) r.reverses = original.AsInteger();
        rows.push_back(std::move(r));
    }
    query.Close();
    return rows;
}

QString ExportRegister::ConnectionUser() {
    const QString user = db::ConnectionUserName(m_db);
    return user.isEmpty() ? CurrentUserName() : user;  // SQLite without a user: the login
}

FileDigest DigestOfFile(const QString& path) {
    // A device or a pipe may never end, or wait for a writer: only files are read.
    const QFileInfo info(path);
    // A path that does not exist passes this test and fails at the open below, where the message
    // can give the reason.
    if (info.exists() && !info.isFile())
        throw util::EInOutError(QStringLiteral("No se puede leer el archivo %1: no es un archivo regular")
                                    .arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw util::EInOutError(QStringLiteral("No se puede leer el archivo %1: %2")
                                    .arg(QDir::toNativeSeparators(path), util::ReadFailureText(path, file)));
    // libcrypto's SHA-256 uses the processor's own instructions: a file of a million detail
    // rows is read back and hashed in a few hundredths of a second.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        throw util::Exception(QStringLiteral("No se pudo iniciar el cálculo SHA-256 del archivo."));
    FileDigest digest;
    // The file is read in pieces of 1,048,576 bytes, so memory use does not depend on its size.
    std::vector<char> chunk(size_t(1) << 20);
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        // A negative count is a read error and 0 is the end of the file; taking the first for the
        // second would give a digest of part of the file.
        if (n < 0)
            throw util::EInOutError(QStringLiteral("No se puede leer el archivo %1: %2")
                                        .arg(QDir::toNativeSeparators(path), file.errorString()));
        if (n == 0) break;
        EVP_DigestUpdate(hash.get(), chunk.data(), size_t(n));
        // Lines are added up in the same pass as the hash, so the file is read once.
        digest.lines += detail::CountLineFeeds(chunk.data(), qsizetype(n));
    }
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(hash.get(), bytes, &size);
    // The 32 bytes of a SHA-256 become 64 lower-case hexadecimal digits, the form WithHash
    // searches for.
    digest.sha256 = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), int(size)).toHex());
    return digest;
}

QString DescribeExport(const ExportRecord& record) {
    // The number is filled in on its own and the four texts in a single call, which does not look
    // for placeholders in the texts it inserts. Chained calls would take a "%5" inside a user or
    // machine name for one.
    return QStringLiteral("exportación %1 del %2 por %3 en %4, archivo %5")
        .arg(record.number)
        .arg(util::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), record.started), record.user, record.machine,
             QDir::toNativeSeparators(record.file));
}

QString CurrentUserName() {
    // The first variable that is not empty wins, so the environment goes before the system's
    // account entry, which is asked only when all three are unset or empty.
    for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
#ifndef _WIN32
    if (const passwd* entry = ::getpwuid(::getuid())) return QString::fromLocal8Bit(entry->pw_name);
#endif
    return QStringLiteral("?");
}

QString MachineName() {
    return QSysInfo::machineHostName();
}

}  // namespace zelvar::interface
