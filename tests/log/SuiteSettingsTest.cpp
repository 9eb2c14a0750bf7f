/*
 * Tests reading Textos.ini by the rules of the Windows profile functions, first through the
 * settings built on it and then value by value through ReadIniValue. An unusable version number
 * gives the default 65, whereas a date cannot be formatted without a pattern. The cases write
 * their content with WriteIni and pass the returned path to the function under test.
 */
#include "library/log/SuiteSettings.h"

#include "util/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

namespace zelvar::log {
namespace {

class SuiteSettingsTest : public ::testing::Test {
protected:
    // The name is fixed, so each call replaces what the last one wrote. The file is closed when
    // the local QFile goes, before the caller reads it.
    QString WriteIni(const QByteArray& content) const {
        const QString path = m_dir.filePath(QStringLiteral("Textos.ini"));
        QFile file(path);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    // The folder is not created either, so the path fails at its directory already.
    QString Missing() const { return m_dir.filePath(QStringLiteral("no/Textos.ini")); }

    QTemporaryDir m_dir;
};

// The value has to be a number as a whole: 2019a gives 65, not 2019. An empty value, another key,
// another section and a missing file end at the same default.
TEST_F(SuiteSettingsTest, VersionDefaultsTo65) {
    struct Row {
        const char* content;
        int16_t expected;
    };
    const Row rows[] = {
        {"[VERSION]\r\nMSSQL=2019\r\n", 2019}, {"[version]\r\nmssql=80\r\n", 80},  // profile lookups ignore case
        {"[VERSION]\r\nMSSQL=2019a\r\n", 65},  {"[VERSION]\r\nMSSQL=\r\n", 65},
        {"[VERSION]\r\nORA=10\r\n", 65},       {"[OTRA]\r\nMSSQL=90\r\n", 65},
    };
    for (const Row& row : rows) EXPECT_EQ(VersionMSSQL(WriteIni(row.content)), row.expected) << row.content;
    EXPECT_EQ(VersionMSSQL(Missing()), 65);
}

TEST_F(SuiteSettingsTest, FechaServidorFormatsWithTheConfiguredPattern) {
    // In these patterns mm is the month and nn the minute, so 14:05:09 on 7 March shows as
    // 07/03/2024 14:05.
    const util::TDateTime date(util::EncodeDate(2024, 3, 7) + util::EncodeTime(14, 5, 9, 0));
    EXPECT_EQ(FechaServidor(date, WriteIni("[FormatoFechaServidor]\r\nFormato=yyyy-mm-dd\r\n")),
              QStringLiteral("2024-03-07"));
    EXPECT_EQ(FechaServidor(date, WriteIni("[FormatoFechaServidor]\r\nFormato=dd/mm/yyyy hh:nn\r\n")),
              QStringLiteral("07/03/2024 14:05"));
}

TEST_F(SuiteSettingsTest, ValuesAreReadAsTheProfileFunctionsReadThem) {
    struct Row {
        const char* name;
        QByteArray content;
        const char16_t* expected;
    };
    // Quotes go only as a matching pair at both ends: '"'yyyy starts with a quote but ends in a
    // letter, so it stays whole. A semicolon inside a value does not start a comment. Without a
    // byte order mark, F1 is read as Windows-1252; with the UTF-8 mark, C3 B1 gives the same
    // letter.
    const Row rows[] = {
        {"InnerQuotesAndBlanksStay", "[S]\r\nK=dd \"de\" mmmm \"de\" yyyy\r\n", u"dd \"de\" mmmm \"de\" yyyy"},
        {"OneOuterPairGoes", "[S]\r\nK=\"dd/mm/yyyy\"  \r\n", u"dd/mm/yyyy"},
        {"OuterSingleQuotesGo", "[S]\r\nK='yyyymmdd'\r\n", u"yyyymmdd"},
        {"UnbalancedQuoteKeepsTheRest", "[S]\r\nK='\"'yyyy\r\nL=2\r\n", u"'\"'yyyy"},
        {"CommaAndBlankStay", "[S]\r\nK=dd, mmmm yyyy\r\n", u"dd, mmmm yyyy"},
        {"BackslashAndSemicolonStay", "[S]\r\nK=yyyy\\mm\\dd ; x\r\n", u"yyyy\\mm\\dd ; x"},
        {"BlanksAroundKeyAndSection", "[ s ]\n  k  =  v  \n", u"v"},
        {"FirstOccurrenceWins", "[S]\nK=uno\n[S]\nK=dos\n", u"uno"},
        {"OnlyTheSectionAsked", "[T]\nK=otro\n[S]\nJ=x\n", u"<none>"},
        {"AnsiFileIsWindows1252", "[S]\r\nK=A\xf1o\r\n", u"A\u00f1o"},
        {"Utf8WithMark", "\xEF\xBB\xBF[S]\r\nK=A\xc3\xb1o\r\n", u"A\u00f1o"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The default is a text that no row contains, so a key that was not found cannot pass for
        // an empty value.
        EXPECT_EQ(
            ReadIniValue(WriteIni(row.content), QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("<none>")),
            QString::fromUtf16(row.expected));
    }
    const util::TDateTime date = util::EncodeDate(2024, 3, 7);
    // The inner quotes must survive the reading because they mark literal text in the pattern;
    // without them the d of "de" would be taken as the day.
    EXPECT_EQ(FechaServidor(date, WriteIni("[FormatoFechaServidor]\r\nFormato=dd \"de\" yyyy\r\n")),
              QStringLiteral("07 de 2024"));
}

TEST_F(SuiteSettingsTest, FechaServidorWithoutPatternRaises) {
    for (const QString& path :
         {Missing(), WriteIni("[FormatoFechaServidor]\r\nFormato=\r\n"), WriteIni("[VERSION]\r\nMSSQL=80\r\n")}) {
        EXPECT_EQ(testing::MessageOf<util::Exception>([&] { FechaServidor(util::EncodeDate(2024, 3, 7), path); }),
                  QStringLiteral("No se ha configurado un formato para fecha de servidor"))
            << path.toStdString();
    }
}

}  // namespace
}  // namespace zelvar::log
