// Every file an export or a report writes, as a script sees it: the same refusals as the
// interface file for each of them, devices and pipes written straight, two outputs never
// one file, nothing failing after the interface file is registered; and of two exports of
// one date started together, one writes and the other is told.
#include "tests/apps/ZnmincosRun.h"

#include "data/SQuery.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "tests/interface/InterfaceTestData.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zelvar {
namespace {

using interface::testdata::Detail;
using testing::ReadAll;
using testing::Result;
using testing::RunZnmincos;
using testing::UrlOf;

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Rows of the register by state, as another connection sees them; none when the table
// was never made.
int RegisterRows(testing::FreshDatabase& fresh, const char* state = nullptr) {
    const std::unique_ptr<data::SDatabase> db = fresh.Connect();
    data::SQuery query;
    query.SetConnection(db.get());
    query.SetSQLText(QStringLiteral("SELECT COUNT(*) AS N FROM NM_RGINC") +
                     (state ? QStringLiteral(" WHERE EST_EXPO = '%1'").arg(QLatin1String(state)) : QString()));
    try {
        query.Open();
    } catch (const util::EDatabaseError& e) {
        if (!e.Message().contains(QStringLiteral("NM_RGINC"), Qt::CaseInsensitive)) ADD_FAILURE() << e.what();
        return 0;
    }
    const int n = query.FieldByName(QStringLiteral("N")).AsInteger();
    query.Close();
    return n;
}

int DetailRows(testing::FreshDatabase& fresh) {
    const std::unique_ptr<data::SDatabase> db = fresh.Connect();
    data::SQuery query;
    query.SetConnection(db.get());
    query.SetSQLText(QStringLiteral("SELECT COUNT(*) AS N FROM NM_DNCMO"));
    query.Open();
    return query.FieldByName(QStringLiteral("N")).AsInteger();
}

void ClearRegister(testing::FreshDatabase& fresh) {
    if (RegisterRows(fresh) > 0) fresh.Connect()->ExecSQL(QStringLiteral("DELETE FROM NM_RGINC"));
}

mode_t TypeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Reads a pipe on a thread of its own, open before any writer comes, until told to finish.
class PipeReader {
public:
    explicit PipeReader(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        m_thread = std::thread([this] {
            char chunk[65536];
            for (;;) {
                const bool last = m_stop.load();
                pollfd wait{m_fd, POLLIN, 0};
                ::poll(&wait, 1, 20);
                ssize_t n = 0;
                while ((n = ::read(m_fd, chunk, sizeof chunk)) > 0) m_bytes.append(chunk, qsizetype(n));
                if (last) return;
            }
        });
    }
    // What came through, once the writer is gone.
    QByteArray Finish() {
        m_stop = true;
        m_thread.join();
        return m_bytes;
    }
    ~PipeReader() {
        if (m_thread.joinable()) Finish();
        ::close(m_fd);
    }

private:
    int m_fd;
    std::atomic<bool> m_stop{false};
    QByteArray m_bytes;
    std::thread m_thread;
};

enum class Outcome { Refused, Straight };

struct Target {
    const char* name;
    Outcome outcome;
    bool liteOnly;  // a file of the SQLite database
};

const Target kTargets[] = {
    {"database", Outcome::Refused, true},         {"link-to-database", Outcome::Refused, true},
    {"database-wal", Outcome::Refused, true},     {"database-shm", Outcome::Refused, true},
    {"database-journal", Outcome::Refused, true}, {"device", Outcome::Straight, false},
    {"pipe", Outcome::Straight, false},           {"link-loop", Outcome::Refused, false},
    {"folder", Outcome::Refused, false},          {"missing-folder", Outcome::Refused, false},
    {"other-output", Outcome::Refused, false},
};

const char* const kOptions[] = {"--out", "--summary-json", "--report", "report --pdf"};

class ZnmincosOutputsTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped()) return;
        interface::testdata::CreateBase(Db());
        Db().ExecSQL(
            QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) "
                           "VALUES (1, 'EMPRESA UNO', '900000001-1', 169)"));
        interface::testdata::Insert(Db(), Detail{});
        // A row the code page cannot hold: the run has errors, so --report writes.
        Detail bad;
        bad.account = QStringLiteral("2506\u4E2D");
        bad.thirdParty = QStringLiteral("22");
        interface::testdata::Insert(Db(), bad);
        m_out = m_root.filePath(QStringLiteral("interfaz.txt"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_root.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(m_root.filePath(QStringLiteral("loop-b")), m_root.filePath(QStringLiteral("loop-a"))));
        ASSERT_TRUE(QFile::link(m_root.filePath(QStringLiteral("loop-a")), m_root.filePath(QStringLiteral("loop-b"))));
        ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("carpeta")));
    }

    QString PathOf(const std::string& target) {
        const QString db = Fresh().Params().Database;
        if (target == "database") return db;
        if (target == "link-to-database") {
            const QString link = m_root.filePath(QStringLiteral("base.lnk"));
            if (!QFileInfo(link).isSymLink()) {
                EXPECT_TRUE(QFile::link(db, link));
            }
            return link;
        }
        if (target.starts_with("database-")) return db + QString::fromStdString(target.substr(8));
        if (target == "device") return Device("null", 3);
        if (target == "pipe") return m_root.filePath(QStringLiteral("pipe"));
        if (target == "link-loop") return m_root.filePath(QStringLiteral("loop-a"));
        if (target == "folder") return m_root.filePath(QStringLiteral("carpeta"));
        if (target == "missing-folder") return m_root.filePath(QStringLiteral("no/hay/salida"));
        return m_out;  // the other output of the run
    }

    Result Run(const std::string& option, const QString& target, const QStringList& extra = {}) {
        if (option == "report --pdf")
            return RunZnmincos({QStringLiteral("report"), QStringLiteral("--session=1"), QStringLiteral("--pdf"),
                                target, QStringLiteral("--db"), UrlOf(Fresh().Params())},
                               m_root.path());
        QStringList args{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"),
                         QStringLiteral("--allow-unbalanced"), QStringLiteral("--db"), UrlOf(Fresh().Params())};
        if (option == "--out")
            args << QStringLiteral("--out") << target;
        else
            args << QStringLiteral("--out") << m_out << QString::fromLatin1(option.c_str()) << target;
        if (option == "--out" && target == m_out) args << QStringLiteral("--summary-json") << target;
        return RunZnmincos(args + extra, m_root.path());
    }

    // A memory device of the system: run as root, a node of the test's own, so that a
    // writer that replaced it would not replace the system's.
    QString Device(const char* name, unsigned minor) {
        const QString system = QStringLiteral("/dev/") + QLatin1String(name);
        if (::geteuid() != 0) return system;
        const QString own = m_root.filePath(QLatin1String(name));
        if (TypeOf(own) == S_IFCHR) return own;
        QFile::remove(own);
        EXPECT_EQ(::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, makedev(1, minor)), 0);
        return own;
    }

    QTemporaryDir m_root;
    QString m_out;
};

TEST_P(ZnmincosOutputsTest, EveryOutputRefusesWhatTheInterfaceFileRefusesAndWritesDevicesAndPipesStraight) {
    for (const std::string option : kOptions) {
        for (const Target& t : kTargets) {
            const std::string name = t.name;
            if (t.liteOnly && IsPostgres()) continue;
            if (name == "other-output" && option == "report --pdf") continue;  // a report has one output
            SCOPED_TRACE(option + " onto " + name);
            QFile::remove(m_out);
            ClearRegister(Fresh());
            const QString target = PathOf(name);
            const bool export_ = option != "report --pdf";

            std::unique_ptr<PipeReader> reader;
            if (name == "pipe") reader = std::make_unique<PipeReader>(target);
            const Result r = Run(option, target);
            const QByteArray piped = reader ? reader->Finish() : QByteArray();

            if (t.outcome == Outcome::Refused) {
                EXPECT_EQ(r.exitCode, 2) << r.err;
                EXPECT_TRUE(Has(r.err, "No se puede crear el archivo") || Has(r.err, "nombran el mismo archivo") ||
                            Has(r.err, "El reporte no puede reemplazar a"))
                    << r.err;
                // Refused before the run: no query, no interface file, no register row.
                EXPECT_FALSE(Has(r.err, "Consultando")) << r.err;
                EXPECT_FALSE(QFile::exists(m_out));
                EXPECT_EQ(RegisterRows(Fresh()), 0);
            } else {
                EXPECT_EQ(r.exitCode, export_ ? 1 : 0) << r.err;
                if (export_) {
                    EXPECT_EQ(RegisterRows(Fresh(), "E"), 1);
                }
            }
            // Whatever the target was, it still is.
            // (Read as a database: a file of its own opened and closed here would let go the
            // engine's locks of this process.)
            EXPECT_EQ(DetailRows(Fresh()), 2);
            EXPECT_EQ(TypeOf(PathOf("device")), mode_t(S_IFCHR));
            EXPECT_EQ(TypeOf(PathOf("pipe")), mode_t(S_IFIFO));
            EXPECT_EQ(TypeOf(PathOf("link-loop")), mode_t(S_IFLNK));
            EXPECT_EQ(TypeOf(PathOf("folder")), mode_t(S_IFDIR));
            EXPECT_TRUE(QDir(PathOf("folder")).isEmpty());
            if (name == "pipe") {
                const QByteArray expected = option == "--out"            ? QByteArray("2024041|2505|")
                                            : option == "--summary-json" ? QByteArray("{")
                                                                         : QByteArray("%PDF");
                EXPECT_TRUE(piped.startsWith(expected)) << piped.left(40).toStdString();
            }
        }
    }
    // A dry run writes no interface file, and no summary onto the database either.
    if (!IsPostgres()) {
        const Result dry = Run("--summary-json", PathOf("link-to-database"), {QStringLiteral("--dry-run")});
        EXPECT_EQ(dry.exitCode, 2) << dry.err;
        EXPECT_EQ(DetailRows(Fresh()), 2);
    }
}

TEST_P(ZnmincosOutputsTest, AnOutputThatFailsAfterTheFileIsInPlaceSaysItWasWrittenAndRegistered) {
    // The full device takes the open and refuses the bytes: only the writing can tell.
    const Result r = Run("--summary-json", Device("full", 7));

    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_TRUE(Has(r.err, "No se puede escribir el resumen")) << r.err;
    EXPECT_TRUE(Has(r.err, "sí se escribió y quedó en el registro de exportaciones")) << r.err;
    EXPECT_EQ(RegisterRows(Fresh(), "E"), 1);
    const Result verify =
        RunZnmincos({QStringLiteral("verify"), m_out, QStringLiteral("--db"), UrlOf(Fresh().Params())}, m_root.path());
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
}

TEST_P(ZnmincosOutputsTest, PipeWithoutReaderGivesWayToTheFirstInterrupt) {
    QProcess process;
    process.setProcessEnvironment(testing::Environment(m_root.path()));
    process.start(QStringLiteral(ZNMINCOS_PATH),
                  {QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--allow-unbalanced"),
                   QStringLiteral("--db"), UrlOf(Fresh().Params()), QStringLiteral("--out"), PathOf("pipe")});
    ASSERT_TRUE(process.waitForStarted());
    // Long enough to be waiting on the pipe, whatever the machine.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 130) << err;
    EXPECT_TRUE(Has(err, "esperaba quien la leyera")) << err;
    EXPECT_EQ(RegisterRows(Fresh()), 0);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ZnmincosOutputsTest);

// Two exports of one company and date started together: the check of the register and
// the claim of the date are one step, so one writes and the other exits 4.
class ZnmincosClaimTest : public testing::DatabaseTest {};

TEST_P(ZnmincosClaimTest, TwoExportsStartedTogetherWriteTheDateOnce) {
    db::CreateSchema(Db().SqlDatabase(), Db().Kind());
    db::DemoOptions options;
    options.companies = 1;
    options.employeesPerCompany = 100;
    options.processDates = {QDate(2024, 4, 30)};
    options.detailRowsPerDate = 4000;
    db::GenerateDemoData(Db().SqlDatabase(), Db().Kind(), options);
    QTemporaryDir root;
    const QString url = UrlOf(Fresh().Params());
    const QProcessEnvironment env = testing::Environment(root.path());

    constexpr int kTrials = 20;
    int bothWrote = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        ClearRegister(Fresh());
        QProcess runs[2];
        for (int i = 0; i < 2; ++i) {
            runs[i].setProcessEnvironment(env);
            runs[i].setStandardInputFile(QProcess::nullDevice());
            runs[i].start(QStringLiteral(ZNMINCOS_PATH),
                          {QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--db"), url,
                           QStringLiteral("--jobs=1"), QStringLiteral("--out"),
                           root.filePath(QStringLiteral("run%1-%2.txt").arg(trial).arg(i))});
        }
        int codes[2];
        std::string errors;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(runs[i].waitForFinished(60000));
            codes[i] = runs[i].exitCode();
            errors += runs[i].readAllStandardError().toStdString();
        }
        std::sort(std::begin(codes), std::end(codes));
        bothWrote += codes[0] == 0 && codes[1] == 0;
        EXPECT_EQ(codes[0], 0) << errors;
        EXPECT_EQ(codes[1], 4) << errors;
        EXPECT_TRUE(Has(errors, "ya se exportó")) << errors;
        EXPECT_EQ(RegisterRows(Fresh(), "E"), 1);
    }
    EXPECT_EQ(bothWrote, 0);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ZnmincosClaimTest);

}  // namespace
}  // namespace zelvar
