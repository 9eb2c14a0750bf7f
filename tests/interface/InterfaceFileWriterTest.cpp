/*
 * Checks what InterfaceFileWriter leaves on disk: the exact bytes of the lines, what stands at the
 * target after a commit, a dropped writer or a failure, and which targets are refused. The usual
 * path is to prepare files in a temporary directory, build a writer, write lines and commit, then
 * compare the file's bytes and the directory's entries, so that a forgotten temporary shows up.
 * Both fixtures pass a bool to detail::UseNamedTemporaryFiles before a test and set it back to
 * false afterwards, since that switch outlives the single writer. The last fixture also arms one
 * failing file step per run and accepts either the old bytes or the complete new file.
 */
#include "interface/InterfaceFileWriter.h"
#include "posting/ExportRegister.h"
#include "tests/support/Files.h"

#include "util/Exceptions.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <thread>

namespace zelvar::interface {
namespace {

using zelvar::testing::ReadAll;

// ASSERT_TRUE needs a void function and ends just this helper, so the caller goes on after a
// failed open. The bytes are flushed and the file closed when f goes out of scope, before the
// caller looks at it.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Runs with the unnamed temporary file the platform offers and with a named one.
class InterfaceFileWriterTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { detail::UseNamedTemporaryFiles(GetParam()); }
    void TearDown() override { detail::UseNamedTemporaryFiles(false); }
    QString PathOf(const QString& name) const { return m_dir.filePath(name); }
    // Hidden brings in names with a leading dot, as the temporaries have, and System brings in
    // pipes and links whose target is missing. QDir sorts by name by default, which lets the tests
    // compare the joined list with a fixed text.
    QStringList Entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // gtest builds a new fixture for each test, so every test starts in an empty directory,
    // deleted with its content at the end.
    QTemporaryDir m_dir;
};

TEST_P(InterfaceFileWriterTest, WritesAnsiLinesWithCrLfAndNoByteOrderMark) {
    const QString path = PathOf(QStringLiteral("out.txt"));
    {
        InterfaceFileWriter writer(path);
        writer.WriteLine(QStringLiteral("año|€"));
        writer.WriteLine(QString());
        writer.Commit();
        EXPECT_EQ(writer.LinesWritten(), 2);
    }
    // In windows-1252 ñ is the byte F1 and € is 80, and the second CR LF is the empty line that a
    // null QString gives. Hex keeps a mismatch readable. The escape \xF1 stops before the o
    // because o is not a hex digit.
    EXPECT_EQ(ReadAll(path).toHex().toStdString(), QByteArray("a\xF1o|\x80\r\n\r\n").toHex().toStdString());
    EXPECT_EQ(Entries().join(u',').toStdString(), "out.txt");
}

TEST_P(InterfaceFileWriterTest, UnmappableCharacterFailsTheLineAndWritesNothingOfIt) {
    const QString path = PathOf(QStringLiteral("out.txt"));
    InterfaceFileWriter writer(path);
    writer.WriteLine(QStringLiteral("uno"));
    try {
        writer.WriteLine(QStringLiteral("dos\u4E2D"));
        ADD_FAILURE() << "no error for a character outside windows-1252";
    } catch (const util::EConvertError& e) {
        EXPECT_EQ(e.Message().toStdString(), "El carácter \"\u4E2D\" no existe en la página de códigos windows-1252.");
    }
    // A conversion error does not disable the writer, unlike a disk error. The part "dos" could be
    // encoded but must not stay in the buffer, or it would run into this line as "dostres"; the
    // count of 2 covers "uno" and "tres".
    writer.WriteLine(QStringLiteral("tres"));
    writer.Commit();
    EXPECT_EQ(writer.LinesWritten(), 2);
    EXPECT_EQ(ReadAll(path).toStdString(), "uno\r\ntres\r\n");
}

TEST_P(InterfaceFileWriterTest, CharacterOutsideTheBasicPlaneFailsTheLineAndIsShownWhole) {
    InterfaceFileWriter writer(PathOf(QStringLiteral("out.txt")));
    // The emoji is two UTF-16 units and must be quoted as one character. The other two lines hold
    // half a pair, a high unit at the very end and a low unit at the very start, which cannot be
    // shown as text, so the message gives the unit's hex value.
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("2024041|25|\U0001F600"),
         "El carácter \"\U0001F600\" no existe en la página de códigos windows-1252."},
        {QStringLiteral("Q") + QChar(0xD83D), "El texto contiene un carácter incompleto (U+D83D)."},
        {QChar(0xDE00) + QStringLiteral("Q"), "El texto contiene un carácter incompleto (U+DE00)."},
    };
    for (const auto& [line, message] : cases) {
        try {
            writer.WriteLine(line);
            ADD_FAILURE() << message;
        } catch (const util::EConvertError& e) {
            EXPECT_EQ(e.Message().toStdString(), message);
        }
    }
    // Three refused lines still leave a writer that can commit; none of them counts.
    writer.Commit();
    EXPECT_EQ(writer.LinesWritten(), 0);
}

TEST_P(InterfaceFileWriterTest, OtherCodePagesAreHonoured) {
    // The line end goes through the chosen page too: in UTF-16LE "a|" plus CR LF is four units,
    // hence 8 bytes, with no byte order mark in front. That length is passed explicitly because
    // QByteArray would otherwise stop at the first zero byte.
    const std::tuple<const char*, QString, QByteArray> cases[] = {
        {"UTF-8", QStringLiteral("añ"), QByteArray("a\xC3\xB1\r\n")},
        {"ISO-8859-15", QStringLiteral("€|a"), QByteArray("\xA4|a\r\n")},
        {"UTF-16LE", QStringLiteral("a|"), QByteArray("a\0|\0\r\0\n\0", 8)},
    };
    for (const auto& [page, line, bytes] : cases) {
        SCOPED_TRACE(page);
        const QString path = PathOf(QString::fromLatin1(page));
        InterfaceFileWriter writer(path, QString::fromLatin1(page));
        writer.WriteLine(line);
        writer.Commit();
        EXPECT_EQ(ReadAll(path).toHex().toStdString(), bytes.toHex().toStdString());
    }
}

// Bytes around a line feed that a word-wide count could mistake for one, at every offset and
// length, against a plain count.
TEST(LineFeedCountTest, CountsEveryLineFeedAndNothingElse) {
    // 0B and 8A differ from the line feed 0A in a single bit, which makes them the likeliest false
    // hits. The length 12 is given because of the zero byte in the middle.
    const QByteArray neighbours("\n\x0B\x09\x00\x8A\x0A\xFF\x01\x0A\x0A\x8B\x7F", 12);
    QByteArray data;
    // Pieces of changing length shift the pattern against word boundaries: i = 8 adds the last 4
    // bytes and the first 1, 5 in all.
    for (int i = 0; i < 40; ++i) data += neighbours.mid(i % 12) + neighbours.left(i % 7);
    // Sixteen consecutive starts cover every alignment within a 16-byte block, wherever the array
    // itself begins.
    for (qsizetype from = 0; from < 16; ++from) {
        // Sizes run 0, 1, 2, 3, 5, 7, 10, 14 and so on: dense where a count has no whole word to
        // work on, sparse later to keep the test quick.
        for (qsizetype size = 0; from + size <= data.size(); size += 1 + size / 3) {
            const char* p = data.constData() + from;
            ASSERT_EQ(detail::CountLineFeeds(p, size), std::count(p, p + size, '\n')) << from << " " << size;
        }
    }
}

// The digest the register keeps is that of the bytes written, over several flushes and
// both ways of writing a line, whatever the code page: the same as reading the file back.
TEST_P(InterfaceFileWriterTest, DigestOfTheBytesWrittenIsThatOfTheFile) {
    for (const char* page : {"windows-1252", "UTF-16LE"}) {
        SCOPED_TRACE(page);
        const QString path = PathOf(QString::fromLatin1(page));
        InterfaceFileWriter writer(path, QString::fromLatin1(page));
        LineEncoder encoder(QString::fromLatin1(page));
        for (int i = 0; i < 60000; ++i) {
            const QString line = QStringLiteral("2024041|25%1|0012|90|NOMINA|1|%2||||0|0|N|ñ7|Q").arg(i).arg(i * 7);
            // Odd lines go in as text and even ones already encoded, so the digest has to take in
            // both kinds in the order they were written.
            if (i % 2) {
                writer.WriteLine(line);
            } else {
                QByteArray bytes;
                encoder.Append(line, bytes);
                writer.WriteEncodedLine(bytes.constData(), bytes.size());
            }
        }
        writer.Commit();
        const FileDigest read = DigestOfFile(path);
        EXPECT_EQ(writer.Digest().sha256.toStdString(), read.sha256.toStdString());
        EXPECT_EQ(writer.Digest().lines, read.lines);
        // Two digests that agree could both be of an empty file; the lower bound rules that out.
        EXPECT_GE(read.lines, 60000);
    }
}

// The system's own page, by its name or as code page 0, is written as the error and flag
// files are: the system encoder on Windows, windows-1252 elsewhere.
TEST_P(InterfaceFileWriterTest, TheSystemCodePageUsesTheSystemsEncoder) {
#ifdef _WIN32
    QStringEncoder system(QStringEncoder::System);
#else
    QStringEncoder system("windows-1252");
#endif
    // The line end is encoded together with the text, so this is the whole expected file and not
    // just its line.
    const QByteArray expected = QByteArray(system.encode(QStringLiteral("añ|\r\n")));
    for (const QString& page : {DefaultCodePage(), QStringLiteral("0")}) {
        SCOPED_TRACE(page.toStdString());
        const QString path = PathOf(QStringLiteral("sistema.txt"));
        InterfaceFileWriter writer(path, page);
        writer.WriteLine(QStringLiteral("añ|"));
        writer.Commit();
        EXPECT_EQ(ReadAll(path).toHex().toStdString(), expected.toHex().toStdString());
    }
}

TEST_P(InterfaceFileWriterTest, UnknownCodePageIsRefusedBeforeAnyFileExists) {
    EXPECT_THROW(InterfaceFileWriter(PathOf(QStringLiteral("out.txt")), QStringLiteral("no-such-page")),
                 util::Exception);
    // The constructor threw, so no destructor of the writer runs; an entry here would be a
    // temporary or an empty target left by the constructor itself.
    EXPECT_EQ(Entries().size(), 0);
}

TEST_P(InterfaceFileWriterTest, WriterDroppedWithoutCommitLeavesOldFileAndNoTemporary) {
    const QString path = PathOf(QStringLiteral("ZNmIncos30042024.txt"));
    WriteFile(path, "previous\r\n");
    {
        InterfaceFileWriter writer(path);
        for (int i = 0; i < 200000; ++i)  // past the write buffer, so bytes reach the disk
            writer.WriteLine(QStringLiteral("line %1").arg(i));
    }
    // Bytes have reached the disk by now, so this holds only if they went somewhere other than the
    // target before the commit.
    EXPECT_EQ(ReadAll(path).toStdString(), "previous\r\n");
    EXPECT_EQ(Entries().join(u',').toStdString(), "ZNmIncos30042024.txt");
}

TEST_P(InterfaceFileWriterTest, CommitReplacesOldFileAndKeepsItsPermissions) {
    const QString path = PathOf(QStringLiteral("out.txt"));
    // The old text is longer than the new one, so writing over it without truncation would leave a
    // visible tail.
    WriteFile(path, "previous content that is longer\r\n");
    // 0640 is neither the 0600 usual for a private temporary nor the 0644 that a umask of 022
    // gives, so under that umask a match shows that the mode was taken from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    {
        InterfaceFileWriter writer(path);
        writer.WriteLine(QStringLiteral("new"));
        writer.Commit();
    }
    EXPECT_EQ(ReadAll(path).toStdString(), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // st_mode also holds the file type; the mask keeps the permission bits alone.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries().join(u',').toStdString(), "out.txt");
}

TEST_P(InterfaceFileWriterTest, ReadOnlyEarlierFileIsRefusedAndKeptAsItWas) {
    const QString path = PathOf(QStringLiteral("out.txt"));
    WriteFile(path, "imported\r\n");
    // Renaming over a file needs write permission on the folder, not on the file, so the system by
    // itself would allow the replacement. The refusal has to come from the writer, and already
    // from its constructor.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    try {
        InterfaceFileWriter writer(path);
        ADD_FAILURE() << "a read-only file was accepted";
    } catch (const util::EInOutError& e) {
        EXPECT_EQ(e.Message().toStdString(), "No se puede crear el archivo " +
                                                 QDir::toNativeSeparators(path).toStdString() +
                                                 ": el archivo es de sólo lectura");
    }
    EXPECT_EQ(ReadAll(path).toStdString(), "imported\r\n");
    EXPECT_EQ(Entries().join(u',').toStdString(), "out.txt");
}

TEST_P(InterfaceFileWriterTest, LinkIsWrittenThroughAndStaysALink) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("import")));
    const QString real = PathOf(QStringLiteral("import/quadrel.txt"));
    WriteFile(real, "previous\r\n");
    const QString link = PathOf(QStringLiteral("out.txt"));
    ASSERT_TRUE(QFile::link(real, link));
    // This link points to a file that does not exist yet; the commit has to create it where the
    // link points.
    const QString dangling = PathOf(QStringLiteral("next.txt"));
    ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("import/next.txt")), dangling));

    // A rename onto the link's own path would put a plain file in its place and leave the real
    // file with the old bytes.
    for (const QString& path : {link, dangling}) {
        InterfaceFileWriter writer(path);
        writer.WriteLine(QStringLiteral("new"));
        writer.Commit();
    }

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(ReadAll(real).toStdString(), "new\r\n");
    EXPECT_EQ(ReadAll(PathOf(QStringLiteral("import/next.txt"))).toStdString(), "new\r\n");
    EXPECT_EQ(Entries().join(u',').toStdString(), "import,next.txt,out.txt");
    // Entries() lists the top directory alone, so a temporary left beside the real files would
    // show up just here.
    EXPECT_EQ(QDir(PathOf(QStringLiteral("import"))).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString(),
              "next.txt,quadrel.txt");
}

TEST_P(InterfaceFileWriterTest, CommitWithoutLinesGivesAnEmptyFile) {
    const QString path = PathOf(QStringLiteral("out.txt"));
    // An untouched target would still hold these 10 bytes, which makes the size of 0 below proof
    // of a replacement.
    WriteFile(path, "previous\r\n");
    InterfaceFileWriter writer(path);
    writer.Commit();
    EXPECT_EQ(ReadAll(path).size(), 0);
}

TEST_P(InterfaceFileWriterTest, MissingFolderOrFolderAsTargetIsAnInputOutputError) {
    const QString missing = PathOf(QStringLiteral("no/such/folder/out.txt"));
    try {
        InterfaceFileWriter writer(missing);
        ADD_FAILURE() << "a file in a missing folder was accepted";
    } catch (const util::EInOutError& e) {
        EXPECT_EQ(e.Message().toStdString(), "No se puede crear el archivo " +
                                                 QDir::toNativeSeparators(missing).toStdString() +
                                                 ": la carpeta no existe");
    }
    // A folder cannot be replaced by a file. Here the exception's type is fixed but not its text.
    QDir(m_dir.path()).mkdir(QStringLiteral("sub"));
    EXPECT_THROW(InterfaceFileWriter(PathOf(QStringLiteral("sub"))), util::EInOutError);
}

TEST_P(InterfaceFileWriterTest, SignalHookLeavesNoTemporaryBehind) {
    const QString path = PathOf(QStringLiteral("out.txt"));
    WriteFile(path, "previous\r\n");
    InterfaceFileWriter writer(path);
    writer.WriteLine(QStringLiteral("new"));

    // Called directly instead of through a signal, so that the process lives on to look at the
    // directory. It takes no argument and so finds the pending file through state kept outside the
    // writer. The writer is still alive during the checks below, so the clean-up they see is not
    // its destructor's.
    DiscardPendingFileOnSignal();

    EXPECT_EQ(Entries().join(u',').toStdString(), "out.txt");
    EXPECT_EQ(ReadAll(path).toStdString(), "previous\r\n");
}

TEST_P(InterfaceFileWriterTest, DiskFailureIsStickyAndLeavesTheEarlierFile) {
    const QString path = PathOf(QStringLiteral("out.txt"));
    WriteFile(path, "previous\r\n");
    {
        InterfaceFileWriter writer(path);
        // Files may not grow past 4 KiB from here: the first flush fails as a full disk would.
        const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit fails with an error; by default the
        // signal would end the process.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered. The hard one stays as it was, so the process may raise
        // the soft limit again without privileges.
        rlimit small = saved;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        bool failed = false;
        // The error appears when buffered bytes reach the disk, not at the line that passes 4096
        // bytes, so any call may be the one that throws. All 200000 lines would come to about 2.49
        // million bytes.
        for (int i = 0; i < 200000 && !failed; ++i) {
            try {
                writer.WriteLine(QStringLiteral("line %1").arg(i));
            } catch (const util::EInOutError&) {
                failed = true;
            }
        }
        EXPECT_TRUE(failed);
        // The failure has to persist: a writer that took more lines or committed after losing
        // bytes would replace the old file with one that has a gap.
        EXPECT_THROW(writer.WriteLine(QStringLiteral("later")), util::EInOutError);
        EXPECT_THROW(writer.Commit(), util::EInOutError);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Limit and handler belong to the whole process, so both are put back before any other
        // test runs.
        std::signal(SIGXFSZ, savedHandler);
    }
    EXPECT_EQ(ReadAll(path).toStdString(), "previous\r\n");
    EXPECT_EQ(Entries().join(u',').toStdString(), "out.txt");
}

TEST_P(InterfaceFileWriterTest, OpenDatabaseAndItsJournalsAreRefusedAlsoThroughLinks) {
    const QString db = PathOf(QStringLiteral("x.db"));
    WriteFile(db, "SQLite format 3");
    // The handle stays open until the test ends and plays the part of the database connection, as
    // the refusal concerns a database that is open.
    QFile open(db);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QFile::link(db, PathOf(QStringLiteral("link.db"))));
    // A hard link has no target to follow: it is a second name for the same inode. Comparing
    // resolved paths cannot reveal it, comparing device and inode can.
    ASSERT_EQ(
        ::link(QFile::encodeName(db).constData(), QFile::encodeName(PathOf(QStringLiteral("hard.db"))).constData()), 0);
    // The two journal names have no file in the directory, so they can be recognised only by their
    // name next to the open database.
    for (const char* name : {"x.db", "link.db", "hard.db", "x.db-journal", "x.db-wal"}) {
        const QString path = PathOf(QString::fromLatin1(name));
        try {
            InterfaceFileWriter writer(path);
            ADD_FAILURE() << name << " was accepted";
        } catch (const util::EInOutError& e) {
            EXPECT_EQ(e.Message().toStdString(), "No se puede crear el archivo " +
                                                     QDir::toNativeSeparators(path).toStdString() +
                                                     ": es la base de datos abierta o uno de sus archivos");
        }
    }
    EXPECT_EQ(ReadAll(db).toStdString(), "SQLite format 3");
    // Neither journal was created by the attempt to open it.
    EXPECT_EQ(Entries().join(u',').toStdString(), "hard.db,link.db,x.db");
}

TEST_P(InterfaceFileWriterTest, DeviceAndPipeAreWrittenThroughAndStayWhatTheyAre) {
    {
        // A rename over a device would, given the rights, turn it into a plain file for the whole
        // system, hence the check of its type afterwards.
        InterfaceFileWriter writer(QStringLiteral("/dev/null"));
        writer.WriteLine(QStringLiteral("line"));
        writer.Commit();
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const QString fifo = PathOf(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    // Opening a pipe blocks until the other end is opened too, so reading needs a thread of its
    // own. Its loop ends when read returns 0, once no writer holds the pipe; the block below makes
    // sure of that before join. The main thread touches received only after join.
    std::thread reader([&] {
        const int in = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
        char chunk[256];
        for (ssize_t n; in >= 0 && (n = ::read(in, chunk, sizeof chunk)) > 0;) received.append(chunk, n);
        if (in >= 0) ::close(in);
    });
    {
        InterfaceFileWriter writer(fifo);
        writer.WriteLine(QStringLiteral("uno"));
        writer.WriteLine(QStringLiteral("dos"));
        writer.Commit();
    }
    reader.join();
    EXPECT_EQ(received.toStdString(), "uno\r\ndos\r\n");
    // lstat judges the entry itself, without following a link that might have taken its place.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries().join(u',').toStdString(), "pipe");

    // Writing to /dev/full fails for lack of space. One short line stays in the buffer, so
    // WriteLine passes and the error comes out of Commit, which must not swallow it.
    InterfaceFileWriter full(QStringLiteral("/dev/full"));
    full.WriteLine(QStringLiteral("line"));
    try {
        full.Commit();
        ADD_FAILURE() << "a full device reported success";
    } catch (const util::EInOutError& e) {
        EXPECT_EQ(e.Message().toStdString(), "Error al escribir el archivo /dev/full: no queda espacio en el disco");
    }
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_P(InterfaceFileWriterTest, LinkLoopIsRefusedAndStaysALink) {
    const QString a = PathOf(QStringLiteral("a.txt"));
    const QString b = PathOf(QStringLiteral("b.txt"));
    // QFile::link takes the target first, so a.txt points to b.txt and b.txt back to a.txt;
    // following them never arrives at a file.
    ASSERT_TRUE(QFile::link(b, a));
    ASSERT_TRUE(QFile::link(a, b));
    try {
        InterfaceFileWriter writer(a);
        ADD_FAILURE() << "a link loop was accepted";
    } catch (const util::EInOutError& e) {
        EXPECT_EQ(e.Message().toStdString(), "No se puede crear el archivo " +
                                                 QDir::toNativeSeparators(a).toStdString() +
                                                 ": los enlaces simbólicos forman un ciclo");
    }
    EXPECT_TRUE(QFileInfo(a).isSymLink());
    EXPECT_TRUE(QFileInfo(b).isSymLink());
}

TEST_P(InterfaceFileWriterTest, ReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    const QString path = PathOf(QStringLiteral("out.txt"));
    WriteFile(path, "previous\r\n");
    // The two ids differ from each other and from root's 0, so both a swapped pair and a file left
    // to root would be noticed.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4321, 4322), 0);
    {
        InterfaceFileWriter writer(path);
        writer.WriteLine(QStringLiteral("new"));
        writer.Commit();
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(ReadAll(path).toStdString(), "new\r\n");
}

TEST_P(InterfaceFileWriterTest, StaleTemporariesOfKilledRunsAreRemovedAndLiveOnesKept) {
    // The first two names carry the ".zelvar-" mark, the third does not. The second belongs to
    // another target than the one written below.
    const QString stale = PathOf(QStringLiteral(".out.txt.zelvar-Ab12Cd"));
    const QString live = PathOf(QStringLiteral(".other.txt.zelvar-Zz99Yy"));
    const QString foreign = PathOf(QStringLiteral(".out.txt.Ab12Cd"));
    WriteFile(stale, "half");
    WriteFile(live, "half");
    WriteFile(foreign, "not ours");
    const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    // An flock belongs to the open file description, so a second open of the same file conflicts
    // with it even within one process. That is how a single process can play both runs.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a run that is still writing
    {
        InterfaceFileWriter writer(PathOf(QStringLiteral("out.txt")));
        writer.WriteLine(QStringLiteral("new"));
        writer.Commit();
    }
    ::close(held);
    // Of the three files just the unlocked one with the mark is gone; the locked one and the one
    // without the mark remain.
    EXPECT_EQ(Entries().join(u',').toStdString(), ".other.txt.zelvar-Zz99Yy,.out.txt.Ab12Cd,out.txt");
}

// Each call of the file system fails in turn: the target keeps its old bytes, or holds the
// whole new file, and no temporary stays behind.
struct FileFault {
    const char* name;
    detail::FileStep step;
    // Which call of the step fails, counted from 1. An unnamed temporary first gets a name by a
    // link, which counts as Rename call 1, and is then renamed as call 2.
    int nth;
};

class InterfaceFileFaultTest : public ::testing::TestWithParam<std::tuple<FileFault, bool>> {
protected:
    void SetUp() override { detail::UseNamedTemporaryFiles(std::get<1>(GetParam())); }
    void TearDown() override {
        // The armed fault is kept outside the writer. One that was never reached, as in
        // RenameAfterLinkNamed, would otherwise strike a later test; no test makes 1 << 30 calls.
        detail::FailFileStep(detail::FileStep::Create, 1 << 30);  // disarmed
        detail::UseNamedTemporaryFiles(false);
    }
    QTemporaryDir m_dir;
};

TEST_P(InterfaceFileFaultTest, TargetIsOldOrCompleteAndNoTemporaryIsLeft) {
    const FileFault fault = std::get<0>(GetParam());
    const QString path = m_dir.filePath(QStringLiteral("out.txt"));
    WriteFile(path, "previous\r\n");
    // The expected content, 1838890 bytes, is compared by size alone when the commit succeeds.
    QByteArray complete;
    for (int i = 0; i < 150000; ++i) complete += "line " + QByteArray::number(i) + "\r\n";  // past the buffer

    bool failed = false;
    try {
        // Armed right before the constructor and inside the try, because the Create step may
        // already throw there, while other steps fail during a write or the commit.
        detail::FailFileStep(fault.step, fault.nth, EIO);
        InterfaceFileWriter writer(path);
        for (int i = 0; i < 150000; ++i) writer.WriteLine(QStringLiteral("line %1").arg(i));
        writer.Commit();
    } catch (const util::EInOutError& e) {
        failed = true;
        EXPECT_TRUE(e.Message().contains(QStringLiteral("out.txt"))) << e.Message().toStdString();
    }
    // Leaving the try block has destroyed the writer, so its clean-up is done before the file and
    // the folder are examined.
    const QByteArray now = ReadAll(path);
    if (failed)
        EXPECT_EQ(now.toStdString(), "previous\r\n");
    else
        EXPECT_EQ(now.size(), complete.size());
    // A named temporary is renamed without a link first.
    const bool applies = !(fault.nth == 2 && std::get<1>(GetParam()));
    // With 7 faults and 2 kinds of temporary there are 14 runs. In 13 the fault must strike; in
    // RenameAfterLinkNamed there is no second call, so the commit must succeed and give the
    // complete file.
    EXPECT_EQ(failed, applies) << fault.name;
    EXPECT_EQ(
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u',').toStdString(),
        "out.txt");
}

INSTANTIATE_TEST_SUITE_P(EachCall, InterfaceFileFaultTest,
                         ::testing::Combine(::testing::Values(FileFault{"Create", detail::FileStep::Create, 1},
                                                              FileFault{"Write", detail::FileStep::Write, 1},
                                                              FileFault{"Flush", detail::FileStep::Flush, 1},
                                                              FileFault{"Sync", detail::FileStep::Sync, 1},
                                                              FileFault{"Rename", detail::FileStep::Rename, 1},
                                                              FileFault{"RenameAfterLink", detail::FileStep::Rename, 2},
                                                              FileFault{"Close", detail::FileStep::Close, 1}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             // gtest wants unique names made of letters, digits and underscores,
                             // so the two parts are simply joined, as in SyncUnnamed.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Named" : "Unnamed");
                         });

// Runs each test of this fixture twice, false being the unnamed temporary. LineFeedCountTest
// writes no file and, as a plain TEST, runs once.
INSTANTIATE_TEST_SUITE_P(TemporaryFiles, InterfaceFileWriterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

}  // namespace
}  // namespace zelvar::interface
