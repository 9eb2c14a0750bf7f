/*
 * Checks that a text file refuses to open where it must not write: in a folder that does not
 * exist, and over a database this process holds open. Both refusals arrive as EInOutError and
 * leave the file closed.
 */
#include "library/log/TextFile.h"

#include "tests/support/Printers.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace zelvar::log {
namespace {

TEST(TextFileTest, AFileInAMissingFolderSaysSoInSpanish) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("no-esta/errores.txt"));
    TextFile file;
    file.AssignFile(path);
    EXPECT_EQ(testing::MessageOf<util::EInOutError>([&] { file.Rewrite(); }),
              QStringLiteral("No se puede abrir el archivo \"%1\": la carpeta no existe").arg(path));
    EXPECT_FALSE(file.IsOpen());
}

// An error or flag file set to the database being read, or to one of its journals, would
// write log lines into it.
TEST(TextFileTest, TheOpenDatabaseAndItsJournalsAreRefused) {
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("nomina.sqlite"));
    {
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A 16-byte header and 100 zero bytes make the 116 bytes that the size check at the end
        // expects.
        file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0'));
    }
    // This descriptor is what makes the database count as open, so it stays held until both paths
    // have been tried.
    const int held = ::open(QFile::encodeName(database).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    for (const QString& path : {database, database + QStringLiteral("-journal")}) {
        SCOPED_TRACE(path.toStdString());
        TextFile file;
        file.AssignFile(path);
        EXPECT_TRUE(testing::MessageOf<util::EInOutError>([&] {
                        file.Append();
                    }).endsWith(QStringLiteral("es la base de datos abierta o uno de sus archivos")));
        EXPECT_FALSE(file.IsOpen());
    }
    // The journal did not exist beforehand; the refusal must come before Append could create it.
    EXPECT_FALSE(QFile::exists(database + QStringLiteral("-journal")));
    EXPECT_EQ(QFileInfo(database).size(), 116);
    ::close(held);
}

}  // namespace
}  // namespace zelvar::log
