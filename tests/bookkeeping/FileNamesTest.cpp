/*
 * Exercises the two forms of GenerarSecuenciaArchivo, one that numbers files upwards from 001 and
 * one that picks a random name from 000 to 099, together with ArchivoenUso, which tells whether a
 * file is taken. Each test works in its own temporary folder and makes files unusable in one of
 * three ways: read-only permissions, an flock() held through HeldFile, or a record lock held by a
 * child process. The expected names follow from which files exist and which are taken.
 */
#include "library/bookkeeping/FileNames.h"

#include "util/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvar::bookkeeping {
namespace {

class FileNamesTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // The file is created empty and closed again when the local QFile goes out of scope, so it is
    // left free for others.
    void Touch(const QString& name) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }

    // Taking away the write permission is the cheapest way to make a file count as in use, with no
    // lock to keep open.
    void MakeReadOnly(const QString& name) const {
        Touch(name);
        ASSERT_TRUE(QFile::setPermissions(Path(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    QTemporaryDir m_dir;
};

// Holds an exclusive flock() on a file for the fixture's lifetime, as a writer that keeps
// its output locked does.
class HeldFile {
public:
    // Without O_CREAT the file must already exist, so call Touch first. LOCK_NB makes a lock held
    // elsewhere fail at once instead of blocking the test. An flock() belongs to the open file
    // description, so it conflicts even with another open in this same process.
    explicit HeldFile(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR)) {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Closing the only descriptor releases the lock, so the end of the scope frees the file.
    ~HeldFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

TEST_F(FileNamesTest, NumberedFormStartsAtOneWithThreeDigits) {
    EXPECT_EQ(GenerarSecuenciaArchivo(Path("datos.txt"), true), Path("datos_001.txt"));
    EXPECT_EQ(GenerarSecuenciaArchivo(Path("datos"), false), Path("datos_001"));
}

// With true, an existing but free datos_001.txt is offered again; with false, its mere existence
// moves the number on to 002.
TEST_F(FileNamesTest, NumberedFormReusesAFreeFileOnlyWhenAllowed) {
    Touch("datos_001.txt");
    EXPECT_EQ(GenerarSecuenciaArchivo(Path("datos.txt"), true), Path("datos_001.txt"));
    EXPECT_EQ(GenerarSecuenciaArchivo(Path("datos.txt"), false), Path("datos_002.txt"));
}

TEST_F(FileNamesTest, NumberedFormSkipsAFileHeldByAnother) {
    Touch("datos_001.txt");
    HeldFile held(Path("datos_001.txt"));
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(GenerarSecuenciaArchivo(Path("datos.txt"), true), Path("datos_002.txt"));
}

// The three digits are a minimum width: with 001 to 999 all present the next name is
// datos_1000.txt.
TEST_F(FileNamesTest, NumberedFormGoesPast999WithFourDigits) {
    for (int i = 1; i <= 999; ++i) Touch(QStringLiteral("datos_%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(GenerarSecuenciaArchivo(Path("datos.txt"), false), Path("datos_1000.txt"));
}

// Only the last extension moves behind the number: datos.2024.csv keeps .2024 in its stem and
// becomes datos.2024_001.csv.
TEST_F(FileNamesTest, NumberedFormRemovesOnlyTheTrailingExtension) {
    EXPECT_EQ(GenerarSecuenciaArchivo(Path("copia.txt.txt"), false), Path("copia.txt_001.txt"));
    EXPECT_EQ(GenerarSecuenciaArchivo(Path("datos.2024.csv"), false), Path("datos.2024_001.csv"));
}

TEST_F(FileNamesTest, ArchivoenUsoSeesMissingFreeReadOnlyAndLockedFiles) {
    EXPECT_FALSE(ArchivoenUso(Path("no_existe.txt")));
    Touch("libre.txt");
    EXPECT_FALSE(ArchivoenUso(Path("libre.txt")));
    MakeReadOnly("solo_lectura.txt");
    EXPECT_TRUE(ArchivoenUso(Path("solo_lectura.txt")));
    Touch("tomado.txt");
    {
        HeldFile held(Path("tomado.txt"));
        ASSERT_TRUE(held.Held());
        EXPECT_TRUE(ArchivoenUso(Path("tomado.txt")));
    }
    EXPECT_FALSE(ArchivoenUso(Path("tomado.txt")));
    EXPECT_FALSE(ArchivoenUso(m_dir.path()));  // a folder is no file
}

// Record locks belong to a process and do not conflict within it, so a forked child has to hold
// this one. The ready pipe reports that the lock is in place, and the release pipe tells the child
// to end.
TEST_F(FileNamesTest, ArchivoenUsoSeesARecordLockOfAnotherProcess) {
    Touch("registro.txt");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Encoded before the fork, so the child only needs plain system calls.
    const QByteArray path = QFile::encodeName(Path("registro.txt"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        // Zeroed start and length, counted from SEEK_SET, cover the file from its first byte to
        // its end.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        // The child waits here with the lock held. It then leaves through _exit, which skips
        // destructors and exit handlers, so it does not remove the parent's temporary folder.
        char byte;
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char ok = '0';
    // Blocks until the child has tried the lock, so the check below cannot run too early.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_TRUE(ArchivoenUso(Path("registro.txt")));
    (void)!::write(release[1], "x", 1);
    // Waiting for the child to end guarantees that its lock is gone before the file is checked
    // again.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(ArchivoenUso(Path("registro.txt")));
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(FileNamesTest, RandomFormGivesThreeDigitsBetweenStemAndDot) {
    // The first digit is fixed at 0, which limits the names to 000 through 099. The folder path is
    // escaped because it may hold characters with a meaning in a pattern.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QRegularExpression::escape(Path("Errores")) +
                                                                         QStringLiteral("0[0-9]{2}\\.txt")));
    for (int i = 0; i < 50; ++i) {
        QString name;
        GenerarSecuenciaArchivo(Path("Errores"), QStringLiteral("txt"), name);
        EXPECT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
    }
}

// With 99 of the 100 names read-only, only 042 can be returned. It already exists, so this form
// accepts an existing file as long as it is free.
TEST_F(FileNamesTest, RandomFormFindsTheOneUsableName) {
    for (int i = 0; i < 100; ++i)
        if (i != 42) MakeReadOnly(QStringLiteral("Errores%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    Touch("Errores042.txt");
    QString name;
    GenerarSecuenciaArchivo(Path("Errores"), QStringLiteral("txt"), name);
    EXPECT_EQ(name, Path("Errores042.txt"));
}

// The search must end with an error, not go on drawing names, and the message gives the first and
// last name tried.
TEST_F(FileNamesTest, RandomFormEndsWithAnErrorWhenEveryNameIsHeld) {
    for (int i = 0; i < 100; ++i) MakeReadOnly(QStringLiteral("Errores%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    QString name;
    try {
        GenerarSecuenciaArchivo(Path("Errores"), QStringLiteral("txt"), name);
        FAIL() << "no exception";
    } catch (const util::EInOutError& e) {
        const QString stem = Path("Errores");
        EXPECT_EQ(e.Message(), QStringLiteral("No hay un nombre de archivo libre para ") + stem +
                                   QStringLiteral(": los 100 nombres de ") + stem + QStringLiteral("000.txt a ") +
                                   stem + QStringLiteral("099.txt están en uso"));
    }
}

}  // namespace
}  // namespace zelvar::bookkeeping
