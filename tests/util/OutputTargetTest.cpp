/*
 * Tests the rules for output files: when two paths mean one file, which targets are refused and
 * with what message, and how a file's whole content is replaced. Each test gets a temporary folder
 * of its own with files, symbolic and hard links, a cycle of links and two files held open through
 * raw descriptors. One of these has a SQLite header and plays the open database, which the checks
 * must recognise although they are given only the path to test. The descriptors are closed before
 * the folder is removed.
 */
#include "util/OutputTarget.h"

#include "tests/support/Printers.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar::util {
namespace {

class OutputTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Write(QStringLiteral("a.txt"), "a");
        Write(QStringLiteral("b.txt"), "b");
        ASSERT_TRUE(QFile::link(Path("a.txt"), Path("link-a.txt")));
        // A hard link is a second name of the same file with nothing to resolve, so comparing
        // resolved paths would not find the match.
        ASSERT_EQ(::link(Name("a.txt").constData(), Name("hard-a.txt").constData()), 0);
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub")));
        ASSERT_TRUE(QFile::link(Path("sub"), Path("link-sub")));
        // The two links point at each other; a symbolic link may be made before its target exists.
        ASSERT_TRUE(QFile::link(Path("loop-2"), Path("loop-1")));
        ASSERT_TRUE(QFile::link(Path("loop-1"), Path("loop-2")));
        // Held open as the engine holds its database: the header says what it is.
        Write(QStringLiteral("base.sqlite"), QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0'));
        m_database = ::open(Name("base.sqlite").constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(m_database, 0);
        Write(QStringLiteral("held.log"), "log");
        // Also held open but without the SQLite header: CheckOutputTarget refuses it, while
        // RefuseUnsafeTarget lets it pass.
        m_held = ::open(Name("held.log").constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(m_held, 0);
    }
    void TearDown() override {
        ::close(m_database);
        ::close(m_held);
    }

    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QByteArray Name(const char* name) const { return QFile::encodeName(Path(name)); }
    // A failed ASSERT returns from this helper only; the caller goes on with the failure recorded.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
    // TearDown also runs when SetUp stops early, and close(-1) then merely fails.
    int m_database = -1;
    int m_held = -1;
};

// A file that does not exist yet is judged by its folder and its name. The links of the cycle lead
// to no file and count as different.
TEST_F(OutputTargetTest, TwoPathsAreOneTargetThroughLinksSpellingsAndHardLinks) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"a.txt", "a.txt", true},
        {"a.txt", "sub/../a.txt", true},
        {"a.txt", "link-a.txt", true},
        {"a.txt", "hard-a.txt", true},
        {"sub/new.txt", "link-sub/new.txt", true},  // not created yet, one folder
        {"sub/new.txt", "sub/other.txt", false},
        {"a.txt", "b.txt", false},
        {"loop-1", "loop-2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(SameOutputTarget(Path(c.a), Path(c.b)), c.same);
    }
}

TEST_F(OutputTargetTest, TargetIsCheckedWithoutBeingTouched) {
    // Opening a pipe for writing normally blocks until a reader comes, so a check that opened its
    // target could hang here.
    ASSERT_EQ(::mkfifo(Name("pipe").constData(), 0600), 0);
    Write(QStringLiteral("locked.txt"), "x");
    ASSERT_EQ(::chmod(Name("locked.txt").constData(), 0444), 0);
    struct Case {
        QString path;
        const char* why;  // empty: accepted
    };
    // base.sqlite-wal is not on the disk in this test; it is refused for its name beside the open
    // database.
    const Case cases[] = {
        {Path("sub/new.txt"), ""},
        {Path("link-a.txt"), ""},
        {Path("pipe"), ""},  // no reader needed to be checked
        {QStringLiteral("/dev/null"), ""},
        {Path("sub"), "es una carpeta"},
        {Path("loop-1"), "los enlaces simbólicos forman un ciclo"},
        {Path("no-hay/x.txt"), "la carpeta no existe"},
        {Path("a.txt/x.txt"), "una parte de la ruta no es una carpeta"},
        {Path("base.sqlite"), "es la base de datos abierta o uno de sus archivos"},
        {Path("base.sqlite-wal"), "es la base de datos abierta o uno de sus archivos"},
        {Path("held.log"), "es la base de datos abierta o uno de sus archivos"},
        {Path("locked.txt"), "el archivo es de sólo lectura"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (*c.why == '\0') {
            EXPECT_NO_THROW(CheckOutputTarget(c.path));
            continue;
        }
        if (::geteuid() == 0 && QByteArray(c.why).contains("lectura")) continue;  // root writes anyway
        const QString message = testing::MessageOf<EInOutError>([&] { CheckOutputTarget(c.path); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("No se puede crear el archivo %1: ").arg(c.path)))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(QString::fromUtf8(c.why))) << message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path("sub/new.txt")));
    // The checks leave no working file behind. QDir::Hidden is needed because names that start
    // with a dot are not listed otherwise.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Hidden | QDir::Files | QDir::System).filter(u".zelvar-").size(), 0);
}

// The error and flag files are opened where they are and may be held open twice; only the
// database and its journals are refused.
TEST_F(OutputTargetTest, FilesOpenedInPlaceRefuseTheDatabaseOnly) {
    EXPECT_NO_THROW(RefuseUnsafeTarget(Path("held.log")));
    EXPECT_NO_THROW(RefuseUnsafeTarget(Path("sub")));  // the open itself says it is a folder
    EXPECT_TRUE(testing::MessageOf<EInOutError>([&] {
                    RefuseUnsafeTarget(Path("base.sqlite-journal"));
                }).endsWith(QStringLiteral("es la base de datos abierta o uno de sus archivos")));
    EXPECT_TRUE(testing::MessageOf<EInOutError>([&] {
                    RefuseUnsafeTarget(Path("loop-2"));
                }).endsWith(QStringLiteral("los enlaces simbólicos forman un ciclo")));
}

// The new text has to arrive in a.txt while link-a.txt stays a link. Renaming a new file over the
// link's own path would break both.
TEST_F(OutputTargetTest, WholeContentReplacesThroughTheLinkAndLeavesTheLink) {
    WriteOutputFile(Path("link-a.txt"), "nuevo");
    QFile a(Path("a.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("nuevo"));
    EXPECT_TRUE(QFileInfo(Path("link-a.txt")).isSymLink());
    // The refusal has to come before anything is written, so the SQLite header must still be
    // readable afterwards.
    EXPECT_THROW(WriteOutputFile(Path("base.sqlite"), "{}"), EInOutError);
    QFile base(Path("base.sqlite"));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    EXPECT_TRUE(base.read(16).startsWith("SQLite format 3"));
}

}  // namespace
}  // namespace zelvar::util
