/*
 * Tests that opening a file for writing in a folder that does not exist gives a clear message.
 */
#include "library/log/TextFile.h"

#include "tests/support/Printers.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

namespace zelvar::log {
namespace {

TEST(TextFileTest, AFileInAMissingFolderSaysSoInSpanish) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("no-esta/errores.txt"));
    TextFile file;
    file.AssignFile(path);
    // AssignFile accepts the path without an error; Rewrite is the call that raises, naming the
    // full path, and the file stays closed.
    EXPECT_EQ(testing::MessageOf<util::EInOutError>([&] { file.Rewrite(); }),
              QStringLiteral("No se puede abrir el archivo \"%1\": la carpeta no existe").arg(path));
    EXPECT_FALSE(file.IsOpen());
}

}  // namespace
}  // namespace zelvar::log
