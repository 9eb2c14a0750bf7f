#include "library/log/SuiteSettings.h"

#include "library/util/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include "tests/log/Printers.h"

#include <gtest/gtest.h>

namespace zelvar::log {
namespace {

class SuiteSettingsTest : public ::testing::Test {
protected:
    QString WriteIni(const QByteArray& content) const
    {
        const QString path = m_dir.filePath(QStringLiteral("Textos.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    QString Missing() const { return m_dir.filePath(QStringLiteral("no/Textos.ini")); }

    QTemporaryDir m_dir;
};

TEST_F(SuiteSettingsTest, VersionDefaultsTo65)
{
    struct Row {
        const char* content;
        int16_t expected;
    };
    const Row rows[] = {
        {"[VERSION]\r\nMSSQL=2019\r\n", 2019},
        {"[version]\r\nmssql=80\r\n", 80},           // profile lookups ignore case
        {"[VERSION]\r\nMSSQL=2019a\r\n", 65},
        {"[VERSION]\r\nMSSQL=\r\n", 65},
        {"[VERSION]\r\nORA=10\r\n", 65},
        {"[OTRA]\r\nMSSQL=90\r\n", 65},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VersionMSSQL(WriteIni(row.content)), row.expected) << row.content;
    EXPECT_EQ(VersionMSSQL(Missing()), 65);
}

TEST_F(SuiteSettingsTest, FechaServidorFormatsWithTheConfiguredPattern)
{
    const util::TDateTime date(util::EncodeDate(2024, 3, 7) + util::EncodeTime(14, 5, 9, 0));
    EXPECT_EQ(FechaServidor(date, WriteIni("[FormatoFechaServidor]\r\nFormato=yyyy-mm-dd\r\n")), QStringLiteral("2024-03-07"));
    EXPECT_EQ(FechaServidor(date, WriteIni("[FormatoFechaServidor]\r\nFormato=dd/mm/yyyy hh:nn\r\n")),
              QStringLiteral("07/03/2024 14:05"));
}

TEST_F(SuiteSettingsTest, FechaServidorWithoutPatternRaises)
{
    for (const QString& path : {Missing(), WriteIni("[FormatoFechaServidor]\r\nFormato=\r\n"), WriteIni("[VERSION]\r\nMSSQL=80\r\n")}) {
        try {
            FechaServidor(util::EncodeDate(2024, 3, 7), path);
            ADD_FAILURE() << "no exception for " << path.toStdString();
        } catch (const util::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("No se ha configurado un formato para fecha de servidor"));
        }
    }
}

}  // namespace
}  // namespace zelvar::log
