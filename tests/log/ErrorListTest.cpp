/*
 * Tests the error list that the library keeps in memory, together with the program name, the title
 * lines of the error file and the closing time. InicLog opens the list and empties it,
 * GrabarLogCli and GrabarLogQ2Cli add entries, and CopiarErrores appends the rows of an XML
 * packet. The tests then walk the data set and compare the stored texts, in order.
 */
#include "library/TDtmGnLibre.h"
#include "library/log/ProgramName.h"
#include "util/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

namespace zelvar {
namespace {

// Collects the texts in list order. The walk moves the cursor of the data set itself and leaves it
// at the end, which is why the parameter is not const.
QStringList ListedTexts(data::SClientDataSet& list) {
    QStringList texts;
    for (list.First(); !list.Eof(); list.Next()) texts << list.FieldByName(QStringLiteral("TXT_ERRO")).AsString();
    return texts;
}

// Builds a packet with one row per text. The packet's field is TEX_EROR, while the list stores
// TXT_ERRO, so copying has to map one to the other. Escaping lets texts with tags, quotes or
// ampersands sit inside an attribute.
QString Packet(const QStringList& texts) {
    QString rows;
    for (const QString& text : texts) rows += QStringLiteral("<ROW TEX_EROR=\"%1\"/>").arg(text.toHtmlEscaped());
    return QStringLiteral(
               "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"TEX_EROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/></FIELDS><PARAMS/>"
               "</METADATA><ROWDATA>%1</ROWDATA></DATAPACKET>")
        .arg(rows);
}

TEST(InMemoryLogTest, StartsWithoutAnyDatabase) {
    TDtmGnLibre lib;
    // Set beforehand so that the check below proves InicLog clears the flag.
    lib.gBoIndErro = true;
    lib.InicLog();
    EXPECT_FALSE(lib.gBoIndErro);
    EXPECT_TRUE(lib.CdsRptErrores.Active());
    EXPECT_EQ(lib.CdsRptErrores.RecordCount(), 0);
    EXPECT_EQ(lib.CdsRptErrores.FieldByName(QStringLiteral("TXT_ERRO")).Size(), 1024);
}

// A numeric code is written as a whole number, 900123456.0 without decimals and 7.6 as 8, while a
// text code stays as given. Driver names in leading brackets and outer blanks are dropped, and a
// text of blanks still makes an entry.
TEST(InMemoryLogTest, EntriesAreCleanedTrimmedCodedAndCut) {
    TDtmGnLibre lib;
    lib.InicLog();
    lib.GrabarLogCli(util::Variant(900123456.0), QStringLiteral(" [Microsoft][ODBC]Cuenta inválida  "));
    EXPECT_TRUE(lib.gBoIndErro);
    lib.GrabarLogCli(util::Variant(QStringLiteral("A-7")), QStringLiteral("texto"));
    lib.GrabarLogQ2Cli(QStringLiteral("    "));
    lib.GrabarLogQ2Cli(QString(1500, u'z'));
    lib.GrabarLogCli(util::Variant(7.6), QString(1500, u'w'));

    const QStringList texts = ListedTexts(lib.CdsRptErrores);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0], QStringLiteral("<b>900123456:</b>  Cuenta inválida"));
    EXPECT_EQ(texts[1], QStringLiteral("<b>A-7:</b>  texto"));
    EXPECT_EQ(texts[2], QString());
    EXPECT_EQ(texts[3], QString(1024, u'z'));
    // The cut comes after the code is put in front: "<b>8:</b>  " takes 11 of the 1024 characters,
    // leaving room for 1013 of the 1500.
    EXPECT_EQ(texts[4], (QStringLiteral("<b>8:</b>  ") + QString(1500, u'w')).left(1024));
}

// A second InicLog on the same object must not carry over entries of the previous run.
TEST(InMemoryLogTest, NewRunEmptiesTheList) {
    TDtmGnLibre lib;
    lib.InicLog();
    lib.GrabarLogQ2Cli(QStringLiteral("uno"));
    lib.InicLog();
    EXPECT_EQ(lib.CdsRptErrores.RecordCount(), 0);
}

TEST(InMemoryLogTest, LimpiarMensajeErrorIsOffered) {
    TDtmGnLibre lib;
    // Successive bracketed names are all removed, not just the first.
    EXPECT_EQ(lib.LimpiarMensajeError(QStringLiteral("[Firedac][Phys]x")), QStringLiteral("x"));
}

// Packet rows go after the existing entry and keep their order. Their text is unescaped, gets no
// further code in front and is cut at 1024 like a direct entry.
TEST(CopiarErroresTest, AddsEveryPacketRowAfterThoseListed) {
    TDtmGnLibre lib;
    lib.InicLog();
    lib.GrabarLogQ2Cli(QStringLiteral("propio"));
    lib.CopiarErrores(Packet({QStringLiteral("uno"), QStringLiteral("<b>2:</b>  dos & más"), QString(1500, u'q')}));

    const QStringList texts = ListedTexts(lib.CdsRptErrores);
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], QStringLiteral("propio"));
    EXPECT_EQ(texts[1], QStringLiteral("uno"));
    EXPECT_EQ(texts[2], QStringLiteral("<b>2:</b>  dos & más"));
    EXPECT_EQ(texts[3], QString(1024, u'q'));
}

// The broken packet must be refused before it touches the list, so the entry made earlier is still
// the only one.
TEST(CopiarErroresTest, MalformedPacketRaisesAndAddsNothing) {
    TDtmGnLibre lib;
    lib.InicLog();
    lib.GrabarLogQ2Cli(QStringLiteral("propio"));
    EXPECT_THROW(lib.CopiarErrores(QStringLiteral("<DATAPACKET><ROWDATA><ROW")), util::EDatabaseError);
    EXPECT_EQ(ListedTexts(lib.CdsRptErrores), QStringList{QStringLiteral("propio")});
}

// Both path separators are understood, and the name keeps its own case. The extension is removed
// repeatedly, so "a.exe.EXE" ends as "a".
TEST(ProgramNameTest, ExecutableNameWithoutItsExtensionInAnyCase) {
    EXPECT_EQ(log::ProgramNameFromExecutable(QStringLiteral("C:\\Zelvar\\Bin\\ZNMINCOS.EXE")),
              QStringLiteral("ZNMINCOS"));
    EXPECT_EQ(log::ProgramNameFromExecutable(QStringLiteral("/opt/zelvar/znmincos.Exe")), QStringLiteral("znmincos"));
    EXPECT_EQ(log::ProgramNameFromExecutable(QStringLiteral("/usr/bin/znmincos")), QStringLiteral("znmincos"));
    EXPECT_EQ(log::ProgramNameFromExecutable(QStringLiteral("a.exe.EXE")), QStringLiteral("a"));
    EXPECT_FALSE(log::RunningProgramName().isEmpty());
}

TEST(GrabarTituloTest, WritesTheTextAndOneBlankAsALine) {
    TDtmGnLibre lib;
    // Writing a title before the file has been assigned and opened is an input/output error.
    EXPECT_THROW(lib.GrabarTitulo(QStringLiteral("sin abrir")), util::EInOutError);

    // The process id in the name keeps test runs at the same time from sharing a file.
    const QString path =
        QDir::temp().filePath(QStringLiteral("zelvar_titulo_%1.txt").arg(QCoreApplication::applicationPid()));
    lib.gTxArcErro.AssignFile(path);
    lib.gTxArcErro.Rewrite();
    lib.GrabarTitulo(QStringLiteral("Errores del proceso"));
    lib.GrabarTitulo(QStringLiteral("Año"));
    // Closing comes before the file is read back, so that all written text has reached it.
    lib.gTxArcErro.CloseFile();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read without text mode, so the line ends show as the bytes written, CR and LF. The ñ is the
    // single byte F1, not the two bytes of UTF-8.
    EXPECT_EQ(file.readAll(), QByteArray("Errores del proceso \r\nA\xf1o \r\n"));
    file.remove();
}

// The end time comes back through the second argument. It must lie between the moments before and
// after the call, whatever start is given, here zero.
TEST(CerrarLogTest, GivesTheEndTime) {
    TDtmGnLibre lib;
    const util::TDateTime before = util::Now();
    util::TDateTime end;
    lib.CerrarLog(util::TDateTime(0.0), end);
    EXPECT_GE(end.Value, before.Value);
    EXPECT_LE(end.Value, util::Now().Value);
}

}  // namespace
}  // namespace zelvar
