/*
 * Tests how the text of a log entry is built: a message loses its driver tags and owner prefixes,
 * a code of any variant type becomes text, and the two are joined with the code in bold.
 */
#include "library/log/MessageText.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

namespace zelvar::log {
namespace {

struct CleaningCase {
    // Becomes the last part of the test's name, so it must be unique and hold letters, digits or
    // underscores only.
    const char* name;
    const char16_t* message;
    const char16_t* expected;
};

class LimpiarMensajeErrorTest : public ::testing::TestWithParam<CleaningCase> {};

TEST_P(LimpiarMensajeErrorTest, RemovesDriverPrefixes) {
    EXPECT_EQ(LimpiarMensajeError(QString::fromUtf16(GetParam().message)), QString::fromUtf16(GetParam().expected));
}

// Tags are matched whatever their case and wherever they stand, and the text around them is
// untouched. In NotTrimmed the two blanks before the tag and the one after it remain, which gives
// three.
INSTANTIATE_TEST_SUITE_P(
    Fragments, LimpiarMensajeErrorTest,
    ::testing::Values(
        CleaningCase{"MicrosoftOdbcSqlServer", u"[Microsoft][ODBC][SQL Server]Violación de clave",
                     u"Violación de clave"},
        CleaningCase{"NativeClientBeforeSqlServer", u"[Microsoft][SQL Server Native Client 11.0][SQL Server]Error",
                     u"Error"},
        CleaningCase{
            "AllNativeClients",
            u"[SQL Server Native Client 10.0]a[SQL Server Native Client 12.0]b[sql server native client 11.0]c",
            u"abc"},
        CleaningCase{"OwnerPrefixAnyCase", u"Tabla DBO.GN_DLOGE y dbo.GN_PROGR", u"Tabla GN_DLOGE y GN_PROGR"},
        CleaningCase{"PhysAndKitPrefixIgnoringCase", u"[PHYS][Firedac]fallo", u"fallo"},
        CleaningCase{"EveryOccurrence", u"[ODBC]x[ODBC]y", u"xy"},
        CleaningCase{"NotTrimmed", u"  [ODBC] mensaje  ", u"   mensaje  "},
        CleaningCase{"PlainTextUnchanged", u"Campo requerido", u"Campo requerido"}),
    [](const auto& info) { return std::string(info.param.name); });

// Halves round away from zero, so -2.5 gives -3. A large double is written out in full without an
// exponent, and null gives an empty text.
TEST(CodeTextTest, NumbersRoundToWholeTextStaysAsIs) {
    EXPECT_EQ(CodeText(util::Variant(7.6)), QStringLiteral("8"));
    EXPECT_EQ(CodeText(util::Variant(900123456.0)), QStringLiteral("900123456"));
    EXPECT_EQ(CodeText(util::Variant(-2.5)), QStringLiteral("-3"));
    EXPECT_EQ(CodeText(util::Variant(42)), QStringLiteral("42"));
    EXPECT_EQ(CodeText(util::Variant(QStringLiteral("ABC-1"))), QStringLiteral("ABC-1"));
    EXPECT_EQ(CodeText(util::Variant::Null()), QString());
}

TEST(EntryTextTest, CodeInBoldWithTwoBlanks) {
    EXPECT_EQ(EntryTextWithCode(util::Variant(7.6), QStringLiteral("Falla")), QStringLiteral("<b>8:</b>  Falla"));
}

}  // namespace
}  // namespace zelvar::log
