/*
 * Gathers the SQL texts for one database kind into a single list without repeats. Texts that a
 * function can build are asked for directly; those written at the point of sending are caught by a
 * SQLite trace while the real code runs on scratch databases. Both ways end in one Catalogue,
 * which turns named parameters into '?' marks or marks a text as running as it stands. A trace
 * must be alive before the code it watches runs, and its texts must be copied out before it ends.
 * Only one trace may be active at a time, since a static pointer leads new connections to it.
 */
#include "tests/dialects/ProductStatements.h"

#include "apps/znmincos/CommandLine.h"
#include "apps/znmincos/Commands.h"
#include "apps/znmincos/CompanyCheck.h"
#include "data/ConnectionSettings.h"
#include "data/NativeReader.h"
#include "data/SqlText.h"
#include "data/TParam.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "db/SchemaScript.h"
#include "framework/TFrmFormaProcesos.h"
#include "interface/DetailConditions.h"
#include "interface/DetailQuery.h"
#include "interface/DetailSplit.h"
#include "interface/ParallelSummary.h"
#include "library/bookkeeping/ProcessFlags.h"
#include "library/bookkeeping/QueryConditions.h"
#include "library/bookkeeping/SequenceNumbers.h"
#include "library/bookkeeping/SequenceStatements.h"
#include "library/bookkeeping/SqlText.h"
#include "library/log/LogCache.h"
#include "library/log/LogStatements.h"
#include "library/log/SessionSetup.h"
#include "posting/ExportRegister.h"
#include "server/ServerServices.h"
#include "server/http/SessionStore.h"
#include "tests/support/TestDatabases.h"
#include "util/Exceptions.h"
#include "util/TDateTime.h"
#include "util/Text.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <mutex>
#include <stdexcept>

namespace zelvar::dialects {

namespace {

using data::DriverKind;

// The statements prepared while it lives on a SQLite connection and on every SQLite
// connection opened meanwhile (the direct readers open their own), in order, once each.
class PreparedStatements {
public:
    // Traces the given connection, then has SQLite call Opened for each connection made from now
    // on. gActive is set before that registration, so Opened finds its target from the first call.
    // The cast is the form SQLite's interface asks for.
    explicit PreparedStatements(data::SDatabase& db) : m_handle(Handle(db)) {
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &PreparedStatements::Seen, this);
        gActive = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&PreparedStatements::Opened));
    }
    // Undoes the constructor in reverse, so that no new connection is led to an object about to
    // go. Connections opened meanwhile carry this object's address in their trace and must be
    // closed before it is destroyed.
    ~PreparedStatements() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&PreparedStatements::Opened));
        gActive = nullptr;
        sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
    }
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    // Without what only SQLite is sent or what another builder gives for every kind:
    // pragmas, schema statements and transaction control.
    QStringList Texts() const {
        // The \b asks for a whole word after optional blanks, in either case: "  create table X"
        // is left out, while a SELECT or INSERT stays. Built once, on first use.
        static const QRegularExpression ownOrElsewhere(
            QStringLiteral(R"(^\s*(PRAGMA|CREATE|DROP|BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        // Seen takes the same mutex, so a statement traced on another thread cannot change the
        // list while it is being copied.
        const std::lock_guard<std::mutex> lock(m_mutex);
        QStringList texts;
        for (const QString& text : m_texts)
            if (!ownOrElsewhere.match(text).hasMatch()) texts.append(text);
        return texts;
    }

private:
    // Qt hands out the native handle inside a QVariant. The type name is checked first because the
    // cast below is unchecked; constData() points at the stored pointer, so one more dereference
    // gives the connection itself.
    static sqlite3* Handle(data::SDatabase& db) {
        const QVariant h = db.SqlDatabase().driver()->handle();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
            throw std::runtime_error("the scratch database is not SQLite");
        return *static_cast<sqlite3* const*>(h.constData());
    }
    // SQLite runs this while it opens a connection, before the caller can send anything, so the
    // first statement is seen too. Any result other than SQLITE_OK would make the open fail.
    static int Opened(sqlite3* db, const char**, const sqlite3_api_routines*) {
        if (gActive) sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &PreparedStatements::Seen, gActive);
        return SQLITE_OK;
    }
    // SQLite calls this when a statement starts to run, not when it is prepared: one that is
    // prepared but never executed is missing from the list. self is the object given to
    // sqlite3_trace_v2.
    static int Seen(unsigned, void* self, void* statement, void*) {
        auto* me = static_cast<PreparedStatements*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!sql || sql[0] == '-') return 0;  // a trigger's own statements
        // Qt hands SQLite the data layer's '?' marks as :0, :1...; they go back to '?'.
        const QString text = data::ParseStatement(QString::fromUtf8(sql)).Positional;
        const std::lock_guard<std::mutex> lock(me->m_mutex);
        // A text that runs again, say one insert for many rows, keeps its first place and is
        // listed once. The comparison is exact, blanks included.
        if (!me->m_texts.contains(text)) me->m_texts.append(text);
        return 0;
    }

    // The auto-extension callback gets no context argument, so the live object is reached through
    // this static pointer. A second object alive at the same time would overwrite it.
    static inline PreparedStatements* gActive = nullptr;
    sqlite3* m_handle;
    mutable std::mutex m_mutex;
    QStringList m_texts;
};

// Collects the statements under the origin that sends them. The adding method used decides the
// form of the text and its bound flag, which the parser check receives along with it.
class Catalogue {
public:
    explicit Catalogue(DriverKind kind) : m_kind(kind) {}

    // A text sent through a query: its :NAME parameters go as '?' marks.
    void Query(const QString& origin, const QString& text) { Add(origin, data::ParseStatement(text).Positional, true); }
    void Query(const QString& origin, const QStringList& lines) { Query(origin, util::JoinCrLf(lines)); }
    // Seen has already put these texts in positional form, so they are not parsed again.
    void Prepared(const QString& origin, const QStringList& texts) {
        for (const QString& text : texts) Add(origin, text, true);
    }
    // For texts without parameters. A blank one stands for nothing to send and is skipped, so
    // callers need not test what a builder returned.
    void AsItStands(const QString& origin, const QString& text) {
        if (!text.trimmed().isEmpty()) Add(origin, text, false);
    }

    DriverKind Kind() const { return m_kind; }
    // Moves the list out, so it is to be called last, once everything has been added.
    std::vector<SentStatement> Take() { return std::move(m_statements); }

private:
    // Once each: several senders share some texts.
    void Add(const QString& origin, const QString& text, bool bound) {
        // The first sender's origin stays and later ones are dropped. The order of the Add calls
        // therefore decides which origin a shared text is reported under. The same text with the
        // other bound flag is kept as a separate entry.
        for (const SentStatement& s : m_statements)
            if (s.bound == bound && s.text == text) return;
        m_statements.push_back({origin, text, bound});
    }

    DriverKind m_kind;
    std::vector<SentStatement> m_statements;
};

// Adds the detail statement bare and with three conditions, then the summed statements derived
// from each of the two.
void AddDetail(Catalogue& c) {
    const QString detail = interface::DetailCommandText();
    c.Query(QStringLiteral("detalle contable"), detail);

    // Conditions as the command line (--where) and the query by example add them.
    const interface::DetailCondition like = interface::ParseDetailCondition(QStringLiteral("NOM_TNOM LIKE Q%"));
    const interface::DetailCondition account = interface::ParseDetailCondition(QStringLiteral("COD_CUEN=250505"));
    // The numbers 1, 2 and 3 given to the name builders keep the parameters apart, as the second
    // and third conditions are both on COD_CUEN. The middle one comes from BindCondition, whose
    // text gets its AND and line end here.
    const QString withConditions =
        detail + interface::ConditionLine(like, interface::ConditionParamName(1, like)) + QStringLiteral("\r\n") +
        QStringLiteral("   AND ") +
        bookkeeping::BindCondition(QStringLiteral("A.COD_CUEN"), QStringLiteral(">="),
                                   bookkeeping::ConditionParamName(2, QStringLiteral("COD_CUEN")),
                                   util::Variant(QStringLiteral("2505")), true)
            .text +
        QStringLiteral("\r\n") + interface::ConditionLine(account, interface::ConditionParamName(3, account)) +
        QStringLiteral("\r\n");
    c.Query(QStringLiteral("detalle contable con condiciones"), withConditions);

    // The summed statements take over only the WHERE part, so running both texts covers them with
    // and without extra conditions.
    for (const QString& text : {detail, withConditions}) {
        const QString where = bookkeeping::SentenciaWhere(text);
        c.Query(QStringLiteral("detalle sumado"), interface::SummedStatementLines(where));
        // Nothing is opened with these parameters; they only let Supports judge the kind.
        data::ConnectionParams params;
        params.DriverID = c.Kind();
        params.Database = QStringLiteral("zelvar");
        // Partial sums go only where the detail is read straight from the database.
        if (interface::ParallelSummary::Supports(params)) {
            c.Query(QStringLiteral("detalle sumado por partes"),
                    interface::PartialStatementLines(where, c.Kind(), interface::DetailSplit::None, 1));
            // Asked with the kind's own split and a count of 4, against no split and a count of 1
            // above. Should both give the same text, Catalogue keeps the first.
            c.Query(QStringLiteral("detalle sumado por partes, una parte"),
                    interface::PartialStatementLines(where, c.Kind(), interface::SplitOf(c.Kind()), 4));
        }
    }
}

// Adds the texts that builders return, with no database involved. Builders that take the kind are
// given the one being checked, not that of a scratch database.
void AddLibrary(Catalogue& c) {
    const DriverKind kind = c.Kind();
    c.Query(QStringLiteral("registro de errores: programa"), log::ProgramLookupSql());
    c.Query(QStringLiteral("registro de errores: conteo"), log::RunRowCountSql());
    c.Query(QStringLiteral("registro de errores: agregar texto"), log::AppendEntrySql(kind));
    c.Query(QStringLiteral("registro de errores: insertar"), log::InsertRunRowSql(kind));
    c.Query(QStringLiteral("registro de errores en caché: lectura"), log::CachedInsertSelectSql());
    c.Query(QStringLiteral("limpieza del registro de errores"), log::DeleteLogDetailSql());
    c.Query(QStringLiteral("limpieza del registro de errores"), log::DeleteLogHeaderSql());
    c.Query(QStringLiteral("limpieza del registro de procesos"), log::DeleteProcessRecordSql());
    c.Query(QStringLiteral("banderas de proceso"), bookkeeping::InsertFlagSql());
    c.Query(QStringLiteral("consecutivos: lectura"), bookkeeping::ReadSequenceSql());
    c.Query(QStringLiteral("consecutivos: lectura con bloqueo"), bookkeeping::LockingReadSequenceSql(kind));
    // The table and column are only an example pair that fills in the builder's text.
    c.Query(QStringLiteral("consecutivos: máximo"),
            bookkeeping::MaximumSql(QStringLiteral("GN_DLOGF"), QStringLiteral("RMT_FLAG")));
    c.Query(QStringLiteral("consecutivos: insertar"), bookkeeping::InsertSequenceSql());
    c.Query(QStringLiteral("consecutivos: actualizar"), bookkeeping::UpdateSequenceSql());
    c.Query(QStringLiteral("servidor: registro de errores"), server::GnDlogeStatement());
    // The form is a temporary that lives to the end of this statement, long enough to read its
    // query's text.
    c.Query(QStringLiteral("forma de proceso: empresa"),
            framework::TFrmFormaProcesos(QStringLiteral("FrmCatalogo")).QryGnEmpre.CommandText());
    // Session set-up goes to the driver without parameters, so it is not searched for :NAME marks.
    for (const QString& statement : log::AfterConnectStatements(kind))
        c.AsItStands(QStringLiteral("inicio de la conexión"), statement);
    // The three texts share one name, as undoing or releasing must name the savepoint that was
    // set. A kind for which a builder returns an empty text adds nothing, through AsItStands.
    const QString savepoint = QStringLiteral("zelvar_apply_row");
    c.AsItStands(QStringLiteral("punto de guardado"), data::SavepointSql(kind, savepoint));
    c.AsItStands(QStringLiteral("punto de guardado: deshacer"), data::UndoSavepointSql(kind, savepoint));
    c.AsItStands(QStringLiteral("punto de guardado: liberar"), data::ReleaseSavepointSql(kind, savepoint));
    c.AsItStands(QStringLiteral("transacción inmediata"), QString::fromLatin1(data::DialectOf(kind).ImmediateBegin));
}

// The schema the library carries, and every script of db/schema for the kind (sqlite.sql,
// pg.sql, mssql.sql, ora.sql in any folder), so that a script added later is checked too.
void AddSchema(Catalogue& c) {
    // Labels a statement with its script and the first 60 characters of its first line, which is
    // enough to find it. The leading "esquema" up to the colon is what the test looks for.
    const auto add = [&c](const QString& where, const QString& statement) {
        c.AsItStands(QStringLiteral("esquema: ") + where + statement.section(u'\n', 0, 0).left(60), statement);
    };
    // The library's own statements go first, so a script statement with exactly the same text is
    // not listed again.
    for (const QString& statement : db::SchemaStatements(c.Kind())) add(QString(), statement);
    static const std::pair<DriverKind, const char*> kFiles[] = {{DriverKind::SQLite, "sqlite.sql"},
                                                                {DriverKind::PostgreSQL, "pg.sql"},
                                                                {DriverKind::SqlServer, "mssql.sql"},
                                                                {DriverKind::Oracle, "ora.sql"}};
    QString fileName;
    for (const auto& [kind, name] : kFiles)
        if (kind == c.Kind()) fileName = QLatin1String(name);
    for (const QString& path : QStringLiteral(ZELVAR_SCHEMA_SCRIPTS).split(u'|', Qt::SkipEmptyParts)) {
        // The whole file name has to match, whatever the folder, which passes over the scripts of
        // the other kinds.
        if (QFileInfo(path).fileName() != fileName) continue;
        QFile file(path);
        // Raising stops the gathering; skipping the file would leave its statements unchecked
        // without a word.
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
        const QString where = QDir(QStringLiteral(ZELVAR_SOURCE_DIR)).relativeFilePath(path) + QStringLiteral(": ");
        for (const QString& statement :
             db::SplitSqlScript(QString::fromUtf8(file.readAll()), c.Kind() == DriverKind::Oracle))
            add(where, statement);
    }
}

// Statements written where they are sent, run once on a scratch SQLite database.
void AddInlineStatements(Catalogue& c) {
    // The scratch database is SQLite whatever kind is being checked. The kind only reaches code
    // that takes it as an argument, such as the log cache and the demo data. Each block below
    // holds its own trace, so that its statements get their own origin and no two traces overlap.
    testing::FreshDatabase scratch(DriverKind::SQLite);
    data::SDatabase& db = scratch.Db();
    db::CreateSchema(db.SqlDatabase(), DriverKind::SQLite);
    const util::TDateTime date = util::EncodeDate(2024, 4, 30);

    try {
        {
            PreparedStatements seen(db);
            log::LogCache cache;
            cache.Query().SetConnection(&db);
            // The cached log's insert names RMT_ERRO only where the cache numbers it.
            cache.PrepareFor(c.Kind());
            log::LogState state;
            state.gSmCodigoEmpresa = 1;
            state.gStCodUsua = QStringLiteral("ADMIN");
            state.gStCodProg = QStringLiteral("ZNmIncos");
            state.gDtFecProc = date;
            state.gInRmtLogP = 7;
            state.gInRmtThrd = 1;
            // The entry has to be written before Apply, which then has a row to send while the
            // trace is on.
            cache.Write(state, QStringLiteral("primera"));
            cache.Apply();
            c.Prepared(QStringLiteral("registro de errores en caché"), seen.Texts());
        }
        {
            PreparedStatements seen(db);
            interface::ExportRegister exports(db);
            (void)exports.Blocking(1, date);
            interface::ExportRecord record;
            record.company = 1;
            record.processDate = date;
            record.file = scratch.Params().Database + QStringLiteral(".txt");
            record.codePage = QStringLiteral("windows-1252");
            record.user = QStringLiteral("ana");
            record.machine = QStringLiteral("pc-nomina");
            record.started = date;
            // The register's number for this export is needed by Complete below, and then as the
            // number that the second record reverses.
            const int number = exports.Begin(record);
            // 64 characters is the length of a SHA-256 value in hexadecimal; WithHash below looks
            // up the same value.
            const interface::FileDigest digest { QString(64, u'a'), 3 };
            exports.Complete(1, number, interface::ExportState::Written, record.file, QStringLiteral("1.00"),
                             QStringLiteral("1.00"), &digest);
            // The same record is begun again, now as a reversal of the first export, and ended
            // with Fail, so the statements of both endings run.
            record.reverses = number;
            exports.Fail(1, exports.Begin(record));
            (void)exports.History(1, date);
            (void)exports.History();
            (void)exports.WithHash(digest.sha256);
            (void)exports.WithFile(record.file);
            (void)exports.ReversalsOf(1, number);
            c.Prepared(QStringLiteral("registro de exportaciones"), seen.Texts());
        }
        {
            PreparedStatements seen(db);
            // The tables must exist before the user is added, and the user before the sign-in. The
            // CREATE statements traced here are left out by Texts.
            server::SessionStore::EnsureTables(db, QString());
            server::SessionStore::AddUser(db, QStringLiteral("ana"), QStringLiteral("clave-de-prueba"));
            server::SessionStore sessions(db, QString(), scratch.Params(), 30);
            // A refused sign-in means the set-up went wrong, so it stops the run instead of giving
            // a shorter list.
            if (!sessions.CheckPassword(QStringLiteral("ana"), QStringLiteral("clave-de-prueba")))
                throw std::runtime_error("the scratch sign-in failed");
            const QByteArray token = sessions.CreateSession(QStringLiteral("ana"), 1);
            (void)sessions.Find(token);
            // SignOut takes the token's hash, while Find above takes the token itself.
            sessions.SignOut(server::TokenHash(token));
            c.Prepared(QStringLiteral("servidor: sesiones"), seen.Texts());
        }
        {
            // The demo data's inserts: rows per statement and the form of VALUES follow the kind.
            testing::FreshDatabase demo(DriverKind::SQLite);
            // A database of its own keeps the demo company out of the scratch one, which the
            // company check further down expects to be empty. The schema is created before the
            // trace starts.
            db::CreateSchema(demo.Db().SqlDatabase(), DriverKind::SQLite);
            PreparedStatements seen(demo.Db());
            db::DemoOptions options;
            options.companies = 1;
            options.processDates = {QDate(2024, 4, 30)};
            options.employeesPerCompany = 3;
            options.detailRowsPerDate = 10;
            // The kind passed is the one being checked, but SQLite executes the inserts, so it has
            // to accept the form written for each kind.
            db::GenerateDemoData(demo.Db().SqlDatabase(), c.Kind(), options);
            c.Prepared(QStringLiteral("datos de demostración"), seen.Texts());
        }
        if (c.Kind() == DriverKind::SQLite) {
            // The direct read of the summed detail bounds the ranges of its connections.
            testing::FreshDatabase demo(DriverKind::SQLite);
            db::CreateSchema(demo.Db().SqlDatabase(), DriverKind::SQLite);
            db::DemoOptions options;
            options.companies = 1;
            options.processDates = {QDate(2024, 4, 30)};
            options.employeesPerCompany = 3;
            options.detailRowsPerDate = 10;
            db::GenerateDemoData(demo.Db().SqlDatabase(), DriverKind::SQLite, options);
            // Started only after the demo data is in, so the inserts do not appear under this
            // origin.
            PreparedStatements seen(demo.Db());
            data::TParams params;
            // The date is the one the demo rows were generated for, 30 April 2024.
            params.CreateParam(data::TFieldType::ftDate, QLatin1String(interface::kParamFecProc))
                .SetAsDate(util::EncodeDate(2024, 4, 30));
            params.CreateParam(data::TFieldType::ftSmallint, QLatin1String(interface::kParamCodEmpr)).SetAsSmallInt(1);
            interface::ParallelSummary summary;
            // Read gets connection parameters and not an open connection, so its statements reach
            // the trace through Opened.
            summary.Read(demo.Params(), bookkeeping::SentenciaWhere(interface::DetailCommandText()), params, 2);
            c.Prepared(QStringLiteral("detalle sumado por partes"), seen.Texts());
        }
        {
            PreparedStatements seen(db);
            // The provider gets one argument, which is itself an array of four values; hence the
            // vector inside a vector.
            std::vector<util::Variant> args{util::Variant(
                std::vector<util::Variant>{util::Variant(169), util::Variant(5), util::Variant(1), util::Variant(1)})};
            (void)server::DiviPol(db, args);
            data::TParams params;
            params.CreateParam(data::TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(1);
            params.CreateParam(data::TFieldType::ftInteger, QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(7);
            (void)server::RunGnDloge(db, params);
            // Only this call may fail. An exception from the provider statements above goes on to
            // the outer handler and ends the gathering.
            try {
                apps::CheckCompanyExists(db, 1);
            } catch (const util::Exception&) {
                // An empty scratch database has no company: the statements ran all the same.
            }
            c.Prepared(QStringLiteral("servidor y línea de comandos"), seen.Texts());
        }
        {
            // The error report of a session, as the command line writes it, on a connection of its own.
            QTemporaryDir root;
            // The root folder is pointed at a temporary one for the report's run and put back
            // afterwards, since the variable belongs to the whole process and later code would
            // read it.
            const QByteArray previousRoot = qgetenv("ZELVAR_ROOT");
            qputenv("ZELVAR_ROOT", root.path().toLocal8Bit());
            {
                // The report opens the scratch file on a new connection, which the trace picks up
                // through Opened. Session 7 is the number set in gInRmtLogP for the log entry
                // written in the first block.
                PreparedStatements seen(db);
                (void)apps::RunReport(apps::ParseCommandLine(
                    {QStringLiteral("report"), QStringLiteral("--db"),
                     QStringLiteral("sqlite:") + scratch.Params().Database, QStringLiteral("--session"),
                     QStringLiteral("7"), QStringLiteral("--pdf"), root.filePath(QStringLiteral("errores.pdf"))}));
                c.Prepared(QStringLiteral("reporte de errores"), seen.Texts());
            }
            // A null value means the variable was not set at all, so it is removed; one that was
            // set but empty is not null and is put back as empty.
            if (previousRoot.isNull())
                qunsetenv("ZELVAR_ROOT");
            else
                qputenv("ZELVAR_ROOT", previousRoot);
        }
    } catch (const util::Exception& e) {
        // Passed on as a std::runtime_error, which the test's handler for std::exception catches
        // and reports with the message.
        throw std::runtime_error(e.what());
    }
}

}  // namespace

// The order matters for shared texts: the first part to add one gives it its origin, so the detail
// and the library builders come before the traced statements, and the schema comes last.
std::vector<SentStatement> ProductStatements(DriverKind kind) {
    Catalogue c(kind);
    AddDetail(c);
    AddLibrary(c);
    AddInlineStatements(c);
    AddSchema(c);
    return c.Take();
}

}  // namespace zelvar::dialects
