// The error report as a user gets it: written to PDF and read back with poppler.
#include "db/DemoLogo.h"
#include "library/TDtmGnLibre.h"
#include "library/report/EntryText.h"
#include "library/report/ReportRenderer.h"
#include "tests/report/PdfReader.h"
#include "tests/report/ReportFixtures.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>

namespace zelvar {
namespace {

using testing::PdfReader;
using testing::PdfWord;

// Gives a test its own folder, an emptied error list and a company row; the test then logs entries
// through lib, exports and examines the PDF. The values set here are printed in the header and
// footer, so tests that search the text or count letters in it depend on them.
class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        lib.InicLog();
        lib.gStCodUsua = QStringLiteral("ADMIN");
        lib.gStCodProg = QStringLiteral("ZNmIncos");
        lib.gStTituloRpt = QStringLiteral("Reporte de Errores Interfaz Contable Quadrel");
        testing::FillCompany(company, QStringLiteral("EMPRESA DE PRUEBA S.A.S."), QStringLiteral("900123456-7"),
                             db::demo::CompanyLogoPng(1));
        lib.RptErrores.SetQryGnEmpre(&company);
    }

    // Exports and reads back.
    PdfReader Export(const QString& name = QStringLiteral("reporte.pdf")) {
        // The default name is the same at each call, so a second Export in one test overwrites the
        // first file.
        const QString path = dir.filePath(name);
        lib.RptErrores.ExportPdf(path);
        return PdfReader(path);
    }

    QTemporaryDir dir;
    TDtmGnLibre lib;
    data::SClientDataSet company{QStringLiteral("QryGnEmpre")};
};

TEST_F(ErrorReportTest, RunWithoutErrorsGivesOnePageWithHeaderAndFooterAndNoRows) {
    const PdfReader pdf = Export();
    ASSERT_EQ(pdf.PageCount(), 1);
    const QString text = pdf.Text(0);
    for (const char* expected :
         {"EMPRESA DE PRUEBA S.A.S.", "NIT: 900123456-7", "Reporte de Errores Interfaz Contable Quadrel", "Página: 1",
          "Fecha: ", "Hora: ", "Zelvar: ZNmIncos", "Usuario: ADMIN", "Zelvar Nómina y Gestión Humana",
          "Hecho por el equipo Zelvar"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Nothing is painted between the header and the footer: no row, no grey line.
    const QImage page = pdf.Render(0, 72);
    // Pixels per millimetre: 72 dots per inch over 25.4 mm, about 2.83. The scan thus covers rows
    // 99 to 730 and columns 28 to 582, a little inside the two rules so that neither is counted.
    const double px = 72 / 25.4;
    int inked = 0;
    // From below the header's rule (10 + 24.4 mm) to above the footer's (279.4 - 10 - 12 + 0.8 mm).
    for (int y = int((10 + 25) * px); y < int((279.4 - 22 + 0.5) * px); ++y)
        for (int x = int(10 * px); x < int((215.9 - 10) * px); ++x)
            if (page.pixelColor(x, y) != QColor(Qt::white)) ++inked;
    EXPECT_EQ(inked, 0);
}

// The numeric code 7.6 must print rounded, as 8, followed by a colon. An entry logged without a
// code gets neither a code nor bold text.
TEST_F(ErrorReportTest, CodeIsBoldThenColonAndMessage) {
    lib.GrabarLogCli(util::Variant(7.6), QStringLiteral("El tercero no existe"));
    lib.GrabarLogQ2Cli(QStringLiteral("Sin código"));
    const std::vector<PdfWord> runs = Export().Runs();
    // Returns a pointer into runs, so runs must stay unchanged while the results are in use; the
    // pointer differences at the end, which compare positions in the vector, rely on it too.
    auto find = [&](const QString& text) -> const PdfWord* {
        for (const PdfWord& run : runs)
            if (run.text.trimmed() == text) return &run;
        return nullptr;
    };
    const PdfWord* code = find(QStringLiteral("8:"));
    const PdfWord* message = find(QStringLiteral("El tercero no existe"));
    const PdfWord* plain = find(QStringLiteral("Sin código"));
    std::string listed;
    for (const PdfWord& run : runs) listed += run.text.toStdString() + (run.bold ? " [bold]\n" : "\n");
    ASSERT_NE(code, nullptr) << listed;
    ASSERT_NE(message, nullptr) << listed;
    ASSERT_NE(plain, nullptr);
    for (const PdfWord& run : runs)  // Arial, or the metric-compatible Liberation Sans where it is absent
        EXPECT_TRUE(run.font.startsWith(QStringLiteral("Arial")) ||
                    run.font.startsWith(QStringLiteral("LiberationSans")))
            << run.font.toStdString();
    EXPECT_TRUE(code->bold);
    EXPECT_FALSE(message->bold);
    EXPECT_FALSE(plain->bold);
    EXPECT_EQ(code->box, message->box);  // one line: the code, then the message
    EXPECT_LT(code - &runs.front(), message - &runs.front());
}

TEST_F(ErrorReportTest, OddLinesOfEachBandAreGrey) {
    // Line 2 is a message of blanks: an empty row that still counts and takes its place.
    for (int i = 1; i <= 5; ++i)
        lib.GrabarLogQ2Cli(i == 2 ? QStringLiteral("   ") : QStringLiteral("Renglón%1").arg(i));
    const PdfReader pdf = Export();
    constexpr int kDpi = 144;
    const QImage page = pdf.Render(0, kDpi);
    // Word boxes are in points and the image in pixels, two per point at 144 dpi. The sampled
    // column is int(10.4 / 25.4 * 144) = 58, where no letter covers the background.
    const double scale = kDpi / 72.0;
    const int x = int((10 + 0.4) / 25.4 * kDpi);  // inside the row, left of its text
    std::map<int, double> tops;
    for (const PdfWord& word : pdf.Words()) {
        if (!word.text.startsWith(QStringLiteral("Renglón"))) continue;
        const int line = word.text.mid(7).toInt();
        const QColor colour = page.pixelColor(x, int(word.box.center().y() * scale));
        SCOPED_TRACE(word.text.toStdString());
        if (line % 2 != 0)
            EXPECT_EQ(colour, QColor(233, 233, 233));
        else
            EXPECT_EQ(colour, QColor(Qt::white));
        tops[line] = word.box.top();
    }
    // Four and not five, because the blank line has no word. The check is fatal since tops[...]
    // below would quietly add a missing line with the value 0.
    ASSERT_EQ(tops.size(), 4u);
    const double row = tops[4] - tops[3];
    EXPECT_GT(row, 5.0);
    EXPECT_NEAR(tops[3] - tops[1], 2 * row, 0.5);
    EXPECT_NEAR(tops[5] - tops[4], row, 0.5);
}

// The checks go down the header: the end of the name, then the NIT, the title and the definition.
// Tops are in points and grow downwards, so a later text must have the larger value. The header
// ends at 34.4 mm, about 97.5 points.
TEST_F(ErrorReportTest, LongCompanyNameGrowsDownAndPushesTheTextsBelowIt) {
    testing::FillCompany(company,
                         QStringLiteral("COOPERATIVA MULTIACTIVA DE TRABAJADORES DE LA INDUSTRIA TEXTIL DEL VALLE "
                                        "DEL CAUCA LIMITADA"),
                         QStringLiteral("800999"), QByteArray());
    lib.gStRptDefinicion = QStringLiteral("Descripción");
    const std::vector<PdfWord> words = Export().Words();
    // Gives the top of the first word that equals the text whole. A missing word is recorded as a
    // failure but returns 0, so the later comparisons still run.
    auto top = [&](const QString& text) {
        for (const PdfWord& w : words)
            if (w.text == text) return w.box.top();
        ADD_FAILURE() << text.toStdString();
        return 0.0;
    };
    const double first = top(QStringLiteral("COOPERATIVA"));
    const double second = top(QStringLiteral("LIMITADA"));
    EXPECT_GT(second, first + 5);  // the name wrapped to a second line
    EXPECT_GT(top(QStringLiteral("800999")), second + 5);
    EXPECT_GT(top(QStringLiteral("Reporte")), top(QStringLiteral("800999")));
    EXPECT_GT(top(QStringLiteral("Descripción")), top(QStringLiteral("Reporte")));
    EXPECT_LT(top(QStringLiteral("Descripción")), (10 + 24.4) / 25.4 * 72);  // still inside the header
}

TEST_F(ErrorReportTest, ManyEntriesRunOverNumberedPagesInOrder) {
    constexpr int kEntries = 2000;
    for (int i = 1; i <= kEntries; ++i)
        lib.GrabarLogCli(util::Variant(i), QStringLiteral("Entrada%1 del proceso").arg(i, 4, 10, QLatin1Char('0')));
    const PdfReader pdf = Export();
    const int pages = pdf.PageCount();
    // A second layout of the same definition must come to as many pages as the exported file has.
    report::ReportRenderer renderer(lib.RptErrores.Definition());
    EXPECT_EQ(pages, renderer.Prepare());
    EXPECT_GT(pages, 20);
    int next = 1;
    for (int p = 0; p < pages; ++p) {
        const QString text = pdf.Text(p);
        // The line break in the pattern keeps page 1 from matching Página: 10 and the like.
        EXPECT_TRUE(text.contains(QStringLiteral("Página: %1\n").arg(p + 1))) << p;
        for (qsizetype at = text.indexOf(QStringLiteral("Entrada")); at >= 0;
             at = text.indexOf(QStringLiteral("Entrada"), at + 1)) {
            // Padding to four digits lets the number be cut at a fixed place after the seven
            // letters of Entrada. The counter runs on across pages, so an entry lost, repeated or
            // swapped at a page break stops the test here.
            ASSERT_EQ(text.mid(at + 7, 4).toInt(), next) << "page " << p + 1;
            ++next;
        }
    }
    EXPECT_EQ(next, kEntries + 1);
}

TEST_F(ErrorReportTest, LongMessageWrapsWhole) {
    QString message;
    // The message reaches at least 1100 characters, so it is longer than the 1024 that are kept.
    for (int i = 0; message.size() < 1100; ++i) message += QStringLiteral("palabra%1 ").arg(i);
    lib.GrabarLogQ2Cli(message);
    lib.GrabarLogQ2Cli(QString(1024, u'x'));  // no blank to break at
    const QString text = Export().AllText();
    const QString kept = message.left(1024).trimmed();
    // Wrapping puts line breaks where the message had blanks, so both sides are reduced to single
    // blanks before they are compared.
    QString words = text;
    words.replace(u'\n', u' ');
    EXPECT_TRUE(words.simplified().contains(kept.simplified())) << text.toStdString();
    QString xs = text;
    // Counting letters ignores where the unbroken run was split. It works as long as no other text
    // in the report has a lowercase x.
    xs.remove(QRegularExpression(QStringLiteral("[^x]")));
    EXPECT_EQ(xs.size(), 1024);
}

TEST_F(ErrorReportTest, EntryTallerThanAPageBreaksAcrossPages) {
    // A log row grows by a line per entry; this one is taller than a page.
    data::SClientDataSet log(QStringLiteral("QryGnDloge"));
    QStringList lines;
    for (int i = 1; i <= 400; ++i)
        lines << QStringLiteral("<b>%1:</b>  Línea%2").arg(i).arg(i, 3, 10, QLatin1Char('0'));
    // The 400 lines form one field of one row, so the page break must fall inside that row. The
    // second row shows that printing resumes after it.
    testing::FillLog(log, {lines.join(QStringLiteral("\r\n")), QStringLiteral("Después")});
    // This report reads its own log dataset instead of the one in lib, so the value callback and
    // the company have to be connected again.
    report::ErrorReport rpt(lib.CdsRptErrores, log);
    rpt.OnGetValue = [this](const QString& name, util::Variant& value) { lib.RptErroresGetValue(name, value); };
    rpt.SetQryGnEmpre(&company);
    const QString path = dir.filePath(QStringLiteral("alto.pdf"));
    rpt.ExportPdf(path);
    const PdfReader pdf(path);
    ASSERT_GE(pdf.PageCount(), 3);
    const QString text = pdf.AllText();
    int next = 1;
    // Línea has five letters, then three padded digits. Reading 1 to 400 without a gap shows that
    // no line was lost or printed twice where the row breaks.
    for (qsizetype at = text.indexOf(QStringLiteral("Línea")); at >= 0;
         at = text.indexOf(QStringLiteral("Línea"), at + 1))
        EXPECT_EQ(text.mid(at + 5, 3).toInt(), next++);
    EXPECT_EQ(next, 401);
    EXPECT_GT(text.indexOf(QStringLiteral("Después")), text.indexOf(QStringLiteral("Línea400")));
}

// Messages are plain text: tags must come out letter by letter and an escaped ampersand must not
// be unescaped. The code, which the writers wrap in bold tags of their own, gets the same check
// with angle brackets and an ampersand.
TEST_F(ErrorReportTest, MarkupInMessagesPrintsAsWritten) {
    const QStringList messages{QStringLiteral("valor < 0 en <COD_CUEN>"), QStringLiteral("A & B &amp; C"),
                               QStringLiteral("<b>negrita</b> <i>no</i> <br> <table><tr><td>x</td></tr></table>"),
                               QStringLiteral("<h1>ENORME</h1>")};
    for (const QString& m : messages) lib.GrabarLogQ2Cli(m);
    lib.GrabarLogCli(util::Variant(QStringLiteral("<X&Y>")), QStringLiteral("<font size=7>texto</font>"));
    const PdfReader pdf = Export();
    ASSERT_EQ(pdf.PageCount(), 1);
    const QString text = pdf.Text(0);
    for (const QString& m : messages) EXPECT_TRUE(text.contains(m)) << m.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<X&Y>: <font size=7>texto</font>"))) << text.toStdString();
    // Only the writers' code is bold; the tags of messages change no font.
    for (const PdfWord& run : pdf.Runs())
        if (run.text.contains(QStringLiteral("negrita")) || run.text.contains(QStringLiteral("ENORME"))) {
            EXPECT_FALSE(run.bold) << run.text.toStdString();
        }
}

struct TitleCase {
    const char* name;
    QString title;
    QString printed;
};

// The parameter comes through WithParamInterface because the fixture already derives from Test;
// TestWithParam would add a second Test base.
class TitleRuleTest : public ErrorReportTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleRuleTest, TitleVariable) {
    lib.gStTituloRpt = GetParam().title;
    lib.gStRptDefinicion = QStringLiteral("Descripción del reporte");
    util::Variant value;
    lib.RptErroresGetValue(QStringLiteral("gStTituloReporte"), value);
    EXPECT_EQ(value.ToString(), GetParam().printed);
    const QString text = Export().Text(0);
    // A blank title cannot be looked for in the page, since the empty string is contained in any
    // text.
    if (!GetParam().printed.trimmed().isEmpty()) {
        EXPECT_TRUE(text.contains(GetParam().printed)) << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Reporte Errores")) &&
                 GetParam().printed != QStringLiteral("Reporte Errores"));
    EXPECT_TRUE(text.contains(QStringLiteral("Descripción del reporte")));
}

// Exactly one blank selects the default title. An empty title stays empty and two blanks stay two
// blanks, so the rule is an exact comparison and not a trim.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleRuleTest,
    ::testing::Values(TitleCase{"Empty", QString(), QString()},
                      TitleCase{"OneBlank", QStringLiteral(" "), QStringLiteral("Reporte Errores")},
                      TitleCase{"TwoBlanks", QStringLiteral("  "), QStringLiteral("  ")},
                      TitleCase{"Given", QStringLiteral("Reporte de Errores Interfaz Contable Quadrel"),
                                QStringLiteral("Reporte de Errores Interfaz Contable Quadrel")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorReportTest, VariablesAndTheirValues) {
    QStringList listed;
    for (const auto& v : report::ErrorReport::Variables()) listed << v.category + u'/' + v.name;
    EXPECT_EQ(listed, (QStringList{" Globales/gStCodUsua", " Globales/gStDateFormat", " Globales/gStNomProg",
                                   " Globales/gStRptDefinicion", " Globales/gStTituloReporte", " Reporte/gSmCodEmpr"}));
    lib.gStRptDefinicion = QStringLiteral("Definición");
    // gStNomProg yields the program code that SetUp put in gStCodProg.
    const std::pair<const char*, const char*> rows[] = {
        {"gStCodUsua", "ADMIN"}, {"gStNomProg", "ZNmIncos"}, {"gStRptDefinicion", "Definición"}};
    for (const auto& [name, expected] : rows) {
        util::Variant value;
        lib.RptErroresGetValue(QString::fromUtf8(name), value);
        EXPECT_EQ(value.ToString(), QString::fromUtf8(expected)) << name;
    }
    // The first two are listed variables that the callback leaves unset; the third differs from
    // gStTituloReporte just in its capitals, which shows that names are matched case-sensitively.
    for (const char* unassigned : {"gStDateFormat", "gSmCodEmpr", "gsttituloreporte"}) {
        util::Variant value;
        lib.RptErroresGetValue(QString::fromUtf8(unassigned), value);
        EXPECT_TRUE(value.IsEmpty()) << unassigned;
    }
}

TEST_F(ErrorReportTest, CopiedErrorsFollowTheListedOnes) {
    lib.GrabarLogQ2Cli(QStringLiteral("Primero"));
    lib.GrabarLogQ2Cli(QStringLiteral("Segundo"));
    lib.CopiarErrores(
        testing::ErrorPacket({QStringLiteral("Copiado uno"), QStringLiteral("Copiado dos"),
                              QStringLiteral("Copiado tres"), QStringLiteral("Copiado largo ") + QString(1500, u'w')}));
    const QString text = Export().Text(0);
    qsizetype at = -1;
    for (const char* entry : {"Primero", "Segundo", "Copiado uno", "Copiado dos", "Copiado tres"}) {
        // indexOf gives -1 for a missing entry, which is never greater than at, so absence fails
        // as well as wrong order.
        const qsizetype next = text.indexOf(QString::fromUtf8(entry));
        EXPECT_GT(next, at) << entry;
        at = next;
    }
    QString ws = Export().AllText();
    ws.remove(QRegularExpression(QStringLiteral("[^w]")));
    // The words Copiado largo with their blanks take 14 of the 1024 characters, which leaves room
    // for 1010 of the 1500 letters.
    EXPECT_EQ(ws.size(), 1024 - 14);  // the text keeps its first 1024 characters
}

struct LogoCase {
    const char* name;
    QByteArray bytes;
};

class LogoTest : public ErrorReportTest, public ::testing::WithParamInterface<LogoCase> {};

TEST_P(LogoTest, MissingOrUnreadableLogoLeavesItsBoxEmpty) {
    testing::FillCompany(company, QStringLiteral("SIN LOGO LTDA."), QStringLiteral("800"), GetParam().bytes);
    lib.GrabarLogQ2Cli(QStringLiteral("Un error"));
    const PdfReader pdf = Export();
    ASSERT_EQ(pdf.PageCount(), 1);
    EXPECT_TRUE(pdf.Text(0).contains(QStringLiteral("SIN LOGO LTDA.")));
    EXPECT_TRUE(pdf.Text(0).contains(QStringLiteral("Un error")));
    const QImage page = pdf.Render(0, 72);
    // The box in pixels at 72 dpi: 28 from the left and top, 113 wide and 65 high, that is 40 by
    // 23 mm inside the 10 mm margins. A non-white pixel counts whatever drew it, so a placeholder
    // or frame would fail too.
    const QRect logoBox(int(10 / 25.4 * 72), int(10 / 25.4 * 72), int(40 / 25.4 * 72), int(23 / 25.4 * 72));
    int inked = 0;
    for (int y = logoBox.top(); y < logoBox.bottom(); ++y)
        for (int x = logoBox.left(); x < logoBox.right(); ++x)
            if (page.pixelColor(x, y) != QColor(Qt::white)) ++inked;
    EXPECT_EQ(inked, 0);
}

// The cases differ in how the picture is unusable: no bytes, bytes that are no picture, and the
// first 60 bytes of a logo, which starts well and ends early.
INSTANTIATE_TEST_SUITE_P(Logos, LogoTest,
                         ::testing::Values(LogoCase{"Missing", QByteArray()},
                                           LogoCase{"NotAPicture", QByteArray("esto no es una imagen")},
                                           LogoCase{"CutPng", db::demo::CompanyLogoPng(1).left(60)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorReportTest, LogoIsDrawnCentredInItsBox) {
    const QImage page = Export().Render(0, 72);
    const double px = 72 / 25.4;
    // Both start values lie outside the page on purpose: the first inked pixel replaces them, and
    // right stays -1 if nothing is drawn.
    int left = page.width(), right = -1;
    for (int y = int(10 * px); y < int(33 * px); ++y)
        for (int x = int(10 * px); x < int(50 * px); ++x)
            if (page.pixelColor(x, y) != QColor(Qt::white)) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    ASSERT_GE(right, 0) << "no logo drawn";
    EXPECT_NEAR((left + right) / 2.0, 30 * px, 2.0);  // the centre of the 40 mm box
}

// The old file holds 200000 bytes so that leftovers could show if the export wrote over its start
// without cutting off the rest.
TEST_F(ErrorReportTest, ExportReplacesAnEarlierFileWhole) {
    const QString path = dir.filePath(QStringLiteral("reporte.pdf"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(200000, 'z'));
    old.close();
    lib.GrabarLogQ2Cli(QStringLiteral("Nuevo"));
    lib.RptErrores.ExportPdf(path);
    EXPECT_TRUE(PdfReader(path).Text(0).contains(QStringLiteral("Nuevo")));
    // A folder as the target and a file in a folder that does not exist both raise EInOutError;
    // the export does not create the path.
    EXPECT_THROW(lib.RptErrores.ExportPdf(dir.path()), util::EInOutError);
    EXPECT_THROW(lib.RptErrores.ExportPdf(dir.filePath(QStringLiteral("no/existe/r.pdf"))), util::EInOutError);
}

TEST_F(ErrorReportTest, PrinterGetsTheSamePagesAsThePdfAndPaperCanChange) {
    for (int i = 1; i <= 300; ++i) lib.GrabarLogCli(util::Variant(i), QStringLiteral("Fila%1").arg(i));
    const PdfReader pdf = Export();
    report::ReportRenderer renderer(lib.RptErrores.Definition());
    // The printer writes to a PDF file, so no device is needed and the result can be read back
    // like the export.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = dir.filePath(QStringLiteral("impreso.pdf"));
    printer.setOutputFileName(printed);
    EXPECT_EQ(renderer.Print(printer), pdf.PageCount());
    const PdfReader paper(printed);
    ASSERT_EQ(paper.PageCount(), pdf.PageCount());
    for (int p = 0; p < pdf.PageCount(); ++p) {
        const QString text = paper.Text(p);
        EXPECT_EQ(text.count(QStringLiteral("Fila")), pdf.Text(p).count(QStringLiteral("Fila"))) << p;
    }

    // Page set-up: legal paper holds more rows a page, so fewer pages.
    const int letterPages = renderer.Prepare();
    renderer.SetPage(QSizeF(215.9, 355.6), QMarginsF(10, 10, 10, 10));
    EXPECT_LT(renderer.Prepare(), letterPages);

    // The right column keeps to the right edge of whatever paper: its texts end there.
    for (const auto& [paper, width] : {std::pair{QSizeF(215.9, 279.4), 195.9}, std::pair{QSizeF(210, 297), 190.0},
                                       std::pair{QSizeF(279.4, 215.9), 259.4}}) {
        // The layout is redone by Prepare, so it must run between a change of paper and Find.
        renderer.SetPage(paper, QMarginsF(10, 10, 10, 10));
        renderer.Prepare();
        for (const char* text : {"Hora", "Hecho por el equipo Zelvar", "Zelvar: ZNmIncos"}) {
            const std::vector<QRectF> found = renderer.Find(0, QString::fromUtf8(text));
            ASSERT_EQ(found.size(), 1u) << text;
            // Find gives positions in dots from the left margin. The expected right edge is
            // therefore the paper width less both margins, for example 215.9 - 20 = 195.9 mm.
            const double right = found.front().right() / report::kDotsPerMm;
            SCOPED_TRACE(text);
            if (QByteArray(text) == "Hora")  // "Hora: hh:mm:ss" goes on past the word
                EXPECT_LT(right, width - 5);
            else
                EXPECT_NEAR(right, width, 0.5);
            EXPECT_GT(right, width - 25);
        }
    }
}

// Bold tags count as markup when they open a line and are closed after a colon; otherwise they
// stay as text. Bold parts are pairs of start and length in the resulting text: in the third row,
// the first line and its break take six places, so 22: is bold from 6 for 3. In the sixth the code
// itself holds a tag, which is kept and makes the bold part five long. The different line breaks
// become a single newline.
TEST(EntryTextTest, OnlyTheWritersCodeIsMarkup) {
    struct Row {
        const char* stored;
        const char* text;
        std::vector<std::pair<int, int>> bold;
    };
    const Row rows[] = {
        {"<b>90:</b>  falla", "90:  falla", {{0, 3}}},
        {"sin código", "sin código", {}},
        {"<b>1:</b>  a\r\n<b>22:</b>  b", "1:  a\n22:  b", {{0, 2}, {6, 3}}},
        {"x <b>1:</b> y", "x <b>1:</b> y", {}},
        {"<b>sin cierre", "<b>sin cierre", {}},
        {"<b>a<b>:</b>  c", "a<b>:  c", {{0, 5}}},
        {"uno\rdos\ntres", "uno\ndos\ntres", {}},
    };
    for (const Row& row : rows) {
        const report::RowText out = report::EntryText(QString::fromUtf8(row.stored));
        EXPECT_EQ(out.text, QString::fromUtf8(row.text)) << row.stored;
        EXPECT_EQ(out.bold, row.bold) << row.stored;
    }
}

}  // namespace
}  // namespace zelvar
