// The habits a script expects of znmincos: --quiet, --json answers, "--", --password-file.
#include "tests/apps/ZnmincosRun.h"

#include "tests/interface/InterfaceTestData.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace zelvar {
namespace {

using interface::testdata::Detail;
using testing::ReadAll;
using testing::Result;
using testing::RunZnmincos;
using testing::UrlOf;

// Parses standard output alone, so a stray message there fails the test. On a parse error the
// document returned is null, and its empty array or object makes the caller's checks fail instead
// of crashing.
QJsonDocument Json(const Result& r) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out << r.err;
    return doc;
}

// The permissions are set after the bytes are written, so the mode does not depend on the umask
// and may even deny writing. A failed ASSERT returns from this helper only; the calling test goes
// on.
void WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_TRUE(f.setPermissions(permissions));
}

// Starts each test from one credit and one debit of 100.25, a balanced date that export accepts
// without further options.
class ZnmincosHabitsTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A skip in the base SetUp only returns to here, so without this line the inserts would
        // run with the test already skipped.
        if (IsSkipped()) return;
        interface::testdata::CreateBase(Db());
        Detail credit;
        credit.amount = QStringLiteral("100.25");
        interface::testdata::Insert(Db(), credit);
        // Copied from the credit so that both sides keep the same amount; only the account and the
        // nature differ.
        Detail debit = credit;
        debit.account = QStringLiteral("5105");
        debit.nature = QStringLiteral("D");
        interface::testdata::Insert(Db(), debit);
        // Only names the file; the export has to create it.
        m_out = m_root.filePath(QStringLiteral("out.txt"));
    }

    // Puts --db last, so whatever follows a "--" in the arguments would swallow it too. Tests that
    // need both build their own list.
    Result Run(const QStringList& args) {
        return RunZnmincos(args + QStringList{QStringLiteral("--db"), UrlOf(Fresh().Params())}, m_root.path());
    }

    QTemporaryDir m_root;
    QString m_out;
};

// The steps depend on their order: the export creates the register row and the file, history and
// verify then read them, and the last step spoils the file.
TEST_P(ZnmincosHabitsTest, QuietExportThenJsonAnswersOfTheRegister) {
    const QString passwordFile = m_root.filePath(QStringLiteral("clave"));
    // The file ends in a newline and only its owner can read or write it, the form the program
    // accepts.
    WriteFile(passwordFile, "secreto\n", QFile::ReadOwner | QFile::WriteOwner);
    const Result exported =
        Run({QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("30/04/2024"), QStringLiteral("--out"),
             m_out, QStringLiteral("--quiet"), QStringLiteral("--password-file"), passwordFile});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(exported.err, "");
    // One line for each of the two detail rows, the same number history gives below as "lines".
    EXPECT_EQ(ReadAll(m_out).count('\n'), 2);

    // Being quiet does not silence the answer itself: the JSON is still expected on standard
    // output.
    const Result history = Run({QStringLiteral("history"), QStringLiteral("--json"), QStringLiteral("-q")});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    const QJsonArray entries = Json(history).array();
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject entry = entries.at(0).toObject();
    EXPECT_EQ(entry[QStringLiteral("state")].toString(), QStringLiteral("written"));
    EXPECT_EQ(entry[QStringLiteral("processDate")].toString(), QStringLiteral("30/04/2024"));
    // Amounts travel as text, so the cents arrive exactly and not through a floating-point number.
    EXPECT_EQ(entry[QStringLiteral("debits")].toString(), QStringLiteral("100.25"));
    EXPECT_EQ(entry[QStringLiteral("credits")].toString(), QStringLiteral("100.25"));
    EXPECT_EQ(entry[QStringLiteral("lines")].toInt(), 2);
    EXPECT_EQ(entry[QStringLiteral("file")].toString(), m_out);
    EXPECT_TRUE(entry[QStringLiteral("reverses")].isNull());

    const Result verified = Run({QStringLiteral("verify"), QStringLiteral("--json"), m_out});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    const QJsonObject verdict = Json(verified).object();
    EXPECT_EQ(verdict[QStringLiteral("result")].toString(), QStringLiteral("registered"));
    // Ties the two answers together: verify must find the same register entry that history listed.
    EXPECT_EQ(verdict[QStringLiteral("export")].toObject()[QStringLiteral("number")].toInt(),
              entry[QStringLiteral("number")].toInt());

    const Result explained = Run({QStringLiteral("explain"), QStringLiteral("--date"), QStringLiteral("30/04/2024"),
                                  QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--json")});
    ASSERT_EQ(explained.exitCode, 0) << explained.err;
    const QJsonObject rows = Json(explained).object();
    EXPECT_EQ(rows[QStringLiteral("line")].toInt(), 1);
    EXPECT_EQ(rows[QStringLiteral("count")].toInt(), 1);
    EXPECT_EQ(rows[QStringLiteral("sum")].toString(), QStringLiteral("100.25"));
    // The row keeps 100.25 while the file carries 100, so explain has to report both the exact sum
    // and the amount as written.
    EXPECT_EQ(rows[QStringLiteral("fileAmount")].toString(), QStringLiteral("100"));
    EXPECT_EQ(rows[QStringLiteral("rows")].toArray().at(0).toObject()[QStringLiteral("VAL_TRAN")].toString(),
              QStringLiteral("100.25"));
    EXPECT_TRUE(rows[QStringLiteral("lineText")].toString().startsWith(QStringLiteral("2024041|")));

    {
        // The inner block closes the file, which flushes the added byte before the next process
        // reads it.
        QFile changed(m_out);
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write("x");
    }
    const Result changed = Run({QStringLiteral("verify"), QStringLiteral("--json"), m_out});
    // A changed file gives exit code 1, yet the JSON verdict is still printed.
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(Json(changed).object()[QStringLiteral("result")].toString(), QStringLiteral("changed"));
}

// After "--" a file may start with "-"; a command without a FILE takes nothing more.
TEST_P(ZnmincosHabitsTest, DoubleDashEndsTheOptions) {
    // The file really exists in the directory the program runs in, so the second run below cannot
    // be failing for want of it.
    WriteFile(m_root.filePath(QStringLiteral("--x.txt")), "x\r\n", QFile::ReadOwner | QFile::WriteOwner);
    // Placed before the "--" by hand, since after it --db would count as an argument.
    const QStringList db{QStringLiteral("--db"), UrlOf(Fresh().Params())};
    const Result named = RunZnmincos(
        QStringList{QStringLiteral("verify")} + db + QStringList{QStringLiteral("--"), QStringLiteral("--x.txt")},
        m_root.path(), m_root.path());
    // Exit code 1 with this message shows the name was taken as a file and looked up; the same
    // name without "--" gives 2, a usage error.
    EXPECT_EQ(named.exitCode, 1) << named.err;
    EXPECT_NE(named.out.find("no está en el registro"), std::string::npos) << named.out << named.err;
    const Result asOption =
        RunZnmincos(QStringList{QStringLiteral("verify")} + db + QStringList{QStringLiteral("--x.txt")}, m_root.path(),
                    m_root.path());
    EXPECT_EQ(asOption.exitCode, 2);

    // Run adds --db after the "--", so there are three surplus arguments here; the message must
    // name the first, -x.
    const Result extra = Run({QStringLiteral("history"), QStringLiteral("--"), QStringLiteral("-x")});
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_NE(extra.err.find("Argumento de más para history: -x"), std::string::npos) << extra.err;
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ZnmincosHabitsTest);

// Needs no database: the commands name none, and what is checked is the complaint about the
// password file.
TEST(ZnmincosPasswordFileTest, OnlyAFileOfItsOwnerIsRead) {
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("clave"));
    struct Case {
        const char* name;
        QByteArray contents;
        QFile::Permissions permissions;
        // A part of the expected error, searched for anywhere in standard error.
        const char* message;
    };
    // Owner read and write plus others' read is 604; owner and group read is 440. A file holding
    // only a line end counts as empty.
    const Case cases[] = {
        {"others may read it", "secreto\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther,
         "lo pueden leer otros usuarios (permisos 604)"},
        {"the group may read it", "secreto\n", QFile::ReadOwner | QFile::ReadGroup, "permisos 440"},
        {"empty", "\n", QFile::ReadOwner | QFile::WriteOwner, "está vacío"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 440 file of the case before cannot be reopened for writing by an ordinary owner, so
        // it is removed first.
        QFile::remove(path);
        WriteFile(path, c.contents, c.permissions);
        const Result r = RunZnmincos({QStringLiteral("history"), QStringLiteral("--password-file"), path}, root.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The refusal must not repeat the password it found in the file.
        EXPECT_EQ(r.err.find("secreto"), std::string::npos) << r.err;
    }
    const Result missing =
        RunZnmincos({QStringLiteral("history"), QStringLiteral("--password-file"), root.filePath(QStringLiteral("no"))},
                    root.path());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("No se puede leer el archivo de contraseña"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace zelvar
