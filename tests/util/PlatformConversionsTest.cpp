/*
 * Checks the conversions between text and numbers, the ASCII text helpers and the lookup of the
 * suite's root folder. Number parsing is tested through two forms, one that raises EConvertError
 * with an exact message and a Try form that returns false and leaves its output alone. The float
 * tests pass their settings explicitly unless the session settings are the subject.
 */
#include "tests/support/Printers.h"
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/SuiteRoot.h"

#include <QDir>

using namespace zelvar::util;

TEST(StrToInt, AcceptsDecimalAndHexadecimalText) {
    struct Row {
        const char* text;
        int32_t value;
    } rows[] = {
        {"0", 0},
        {"123", 123},
        {"-123", -123},
        {"+7", 7},
        {"  42", 42},
        {"\t5", 5},
        {"007", 7},
        {"$FF", 255},
        {"0x1F", 31},
        {"0XfF", 255},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1},  // the 32-bit pattern
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.value, StrToInt(QString::fromUtf8(r.text))) << r.text;
        int32_t v = 0;
        EXPECT_TRUE(TryStrToInt(QString::fromUtf8(r.text), v)) << r.text;
    }
}

TEST(StrToInt, RejectsEverythingElse) {
    for (const char* text :
         {"", " ", "12 ", "12a", "1.5", "1e3", "2147483648", "-2147483649", "$", "0x", "$100000000", "--1", "+ 1",
          "1,000", "- 1", "0x-1", "\xef\xbc\x91\xef\xbc\x92" /* full-width digits */}) {
        const QString q = QString::fromUtf8(text);
        // The marker 99 shows that a refused text does not touch the output. Trailing blanks are
        // refused here, unlike leading ones.
        int32_t v = 99;
        EXPECT_FALSE(TryStrToInt(q, v)) << text;
        EXPECT_EQ(99, v) << "left alone on failure";
        EXPECT_EQ(zelvar::testing::MessageOf<EConvertError>([&] { StrToInt(q); }),
                  QString(QStringLiteral("'%1' is not a valid integer value").arg(q)));
    }
}

TEST(StrToInt64, CoversTheWholeRange) {
    EXPECT_EQ(INT64_MAX, StrToInt64(QStringLiteral("9223372036854775807")));
    EXPECT_EQ(INT64_MIN, StrToInt64(QStringLiteral("-9223372036854775808")));
    // Hexadecimal text fills the bit pattern of the target width, so sixteen F digits are -1.
    // Eight of them are 4294967295 here, but -1 in StrToInt.
    EXPECT_EQ(-1, StrToInt64(QStringLiteral("$FFFFFFFFFFFFFFFF")));
    EXPECT_EQ(4294967295LL, StrToInt64(QStringLiteral("$FFFFFFFF")));
    EXPECT_EQ(zelvar::testing::MessageOf<EConvertError>([&] { StrToInt64(QStringLiteral("9223372036854775808")); }),
              QString("'9223372036854775808' is not a valid integer value"));
    EXPECT_EQ(QStringLiteral("-9223372036854775808"), IntToStr(INT64_MIN));
    EXPECT_EQ(QStringLiteral("42"), IntToStr(42));
}

TEST(StrToFloat, ReadsTheDecimalSeparatorsNumbers) {
    struct Row {
        const char* text;
        long double value;
    } rows[] = {
        {"1.5", 1.5L},     {" 1.5 ", 1.5L},     {"-2", -2.0L},
        {"+3.25", 3.25L},  {".5", 0.5L},        {"5.", 5.0L},
        {"1e3", 1000.0L},  {"1.5E-3", 1.5e-3L}, {"  -0.0  ", 0.0L},
        {"2.675", 2.675L}, {"0.1", 0.1L},       {"123456789012345678901234567890", 123456789012345678901234567890.0L},
        {"1e-5000", 0.0L},
    };
    for (const Row& r : rows) EXPECT_EQ(r.value, StrToFloat(QString::fromUtf8(r.text), TFormatSettings())) << r.text;

    double d = 0;
    EXPECT_TRUE(TryStrToDouble(QStringLiteral("0.1"), d, TFormatSettings()));
    EXPECT_EQ(0.1, d);  // rounded once, straight to double
    // 2^53 + 1 lies halfway between two doubles and goes to the even one, 9007199254740992.
    EXPECT_TRUE(TryStrToDouble(QStringLiteral("9007199254740993"), d, TFormatSettings()));
    EXPECT_EQ(9007199254740992.0, d);
}

TEST(StrToFloat, RejectsMalformedText) {
    for (const char* text : {"", "   ", "1,5", "1.5.3", "e3", "1e", "1e+", "abc", "1 000", "--1", ".", "1e5000", "0x10",
                             "1.5x", "INF", "NAN"}) {
        const QString q = QString::fromUtf8(text);
        long double v = 7;
        EXPECT_FALSE(TryStrToFloat(q, v, TFormatSettings())) << text;
        EXPECT_EQ(7.0L, v);
        EXPECT_EQ(zelvar::testing::MessageOf<EConvertError>([&] { StrToFloat(q, TFormatSettings()); }),
                  QString(QStringLiteral("'%1' is not a valid floating point value").arg(q)));
    }
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    EXPECT_EQ(1.5L, StrToFloat(QStringLiteral("1,5"), comma));
    // With a comma as the separator the point is no longer accepted as an alternative.
    long double v = 0;
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), v, comma));
}

TEST(StrToFloat, UsesTheSessionSettingsByDefault) {
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    // From here to the end of the test, calls without a settings argument read and write the
    // comma.
    ScopedFormatSettings scope(comma);
    EXPECT_EQ(2.25L, StrToFloat(QStringLiteral("2,25")));
    EXPECT_EQ(QStringLiteral("2,25"), FloatToStr(2.25L));
}

TEST(TextCase, TrimsControlCharactersAndChangesAsciiLettersOnly) {
    EXPECT_EQ(QStringLiteral("abc"), Trim(QStringLiteral(" \t abc \r\n")));
    EXPECT_EQ(QStringLiteral("abc "), TrimLeft(QStringLiteral("  abc ")));
    // Control characters such as \x01 are trimmed like spaces.
    EXPECT_EQ(QStringLiteral("  abc"), TrimRight(QStringLiteral("  abc \x01")));
    EXPECT_EQ(QString(), Trim(QStringLiteral("   ")));
    // Only a to z change, so ñ keeps its case.
    EXPECT_EQ(QString::fromUtf8("AñB-Ç"), UpperCaseAscii(QString::fromUtf8("añb-Ç")));
    EXPECT_EQ(QString::fromUtf8("dd/mm/yyyy Ñ"), LowerCaseAscii(QString::fromUtf8("DD/MM/YYYY Ñ")));
}

// Saves ZELVAR_ROOT before each test and puts it back afterwards, because the environment is
// shared by the whole process and a changed root would reach later tests.
class SuiteRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = qgetenv("ZELVAR_ROOT");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so this
        // flag is needed to tell TearDown which state to restore.
        m_wasSet = qEnvironmentVariableIsSet("ZELVAR_ROOT");
    }
    void TearDown() override {
        if (m_wasSet)
            qputenv("ZELVAR_ROOT", m_saved);
        else
            qunsetenv("ZELVAR_ROOT");
    }

private:
    QByteArray m_saved;
    bool m_wasSet = false;
};

TEST_F(SuiteRootTest, FollowsTheEnvironmentOrDefaultsToTheHomeFolder) {
    qputenv("ZELVAR_ROOT", "/srv/zelvar");
    // The variable is read again on later calls, so each change below takes effect at once.
    EXPECT_EQ(QStringLiteral("/srv/zelvar"), SuiteRoot());
    EXPECT_EQ(QStringLiteral("/srv/zelvar/Version/Textos.ini"), SuitePath(QStringLiteral("Version/Textos.ini")));
    // A slash at the end of the root and one at the start of the relative path must still give a
    // single slash between them.
    qputenv("ZELVAR_ROOT", "/srv/zelvar/");
    EXPECT_EQ(QStringLiteral("/srv/zelvar/Zadi/nm/wrk"), SuitePath(QStringLiteral("/Zadi/nm/wrk")));
    qunsetenv("ZELVAR_ROOT");
    EXPECT_EQ(QDir::homePath() + QStringLiteral("/Zelvar"), SuiteRoot());
    EXPECT_EQ(QDir::homePath() + QStringLiteral("/Zelvar/Zadi/nm/wrk"), SuitePath(QStringLiteral("Zadi/nm/wrk")));
}
