/*
 * Checks the Spanish reasons that ReadFailureText and WriteFailureText give for a path and the
 * QFile that failed to open. Each test works in a fresh temporary folder and first asserts that
 * the open fails, so the QFile already holds a real error when the text is asked for.
 */
#include "util/FileErrors.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zelvar::util {
namespace {

TEST(FileErrors, ReadFailureSaysWhatIsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("no-esta.txt"));
    QFile file(missing);
    ASSERT_FALSE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadFailureText(missing, file), QStringLiteral("el archivo no existe"));

    const QString noFolder = dir.filePath(QStringLiteral("no-esta/archivo.txt"));
    QFile inMissing(noFolder);
    ASSERT_FALSE(inMissing.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadFailureText(noFolder, inMissing), QStringLiteral("la carpeta no existe"));
}

TEST(FileErrors, WriteFailureSaysWhatIsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString noFolder = dir.filePath(QStringLiteral("no-esta/archivo.txt"));
    QFile file(noFolder);
    ASSERT_FALSE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(WriteFailureText(noFolder, file), QStringLiteral("la carpeta no existe"));
    // The same failed file gives another reason here, so the path argument decides it.
    EXPECT_EQ(WriteFailureText(dir.path(), file), QStringLiteral("es una carpeta"));
}

}  // namespace
}  // namespace zelvar::util
