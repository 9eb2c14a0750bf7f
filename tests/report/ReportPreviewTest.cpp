// The preview window, driven as a user drives it (offscreen).
#include "db/DemoLogo.h"
#include "library/TDtmGnLibre.h"
#include "library/report/ReportPreview.h"
#include "tests/report/PdfReader.h"
#include "tests/report/ReportFixtures.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace zelvar {
namespace {

// Opens the window on a report of 301 log rows, 300 numbered ones and a last one with a word of
// its own, so tests know what stands on the first and the last page.
class ReportPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib.InicLog();
        lib.gStCodUsua = QStringLiteral("ADMIN");
        lib.gStCodProg = QStringLiteral("ZNmIncos");
        testing::FillCompany(company, QStringLiteral("EMPRESA DE PRUEBA S.A.S."), QStringLiteral("900123456-7"),
                             db::demo::CompanyLogoPng(1));
        lib.RptErrores.SetQryGnEmpre(&company);
        // Enough rows for more than three pages, which the navigation test asserts before it
        // starts.
        for (int i = 1; i <= 300; ++i) lib.GrabarLogCli(util::Variant(i), QStringLiteral("Falla número %1").arg(i));
        // The only row with "aguja", added last so that a search for it has to leave the first
        // page.
        lib.GrabarLogQ2Cli(QStringLiteral("La aguja del pajar"));
        preview = std::make_unique<report::ReportPreview>(lib.RptErrores.Prepare());
        // Messages are collected in a list, so a test can count them and read their text.
        preview->ShowError = [this](const QString& message) { errors << message; };
        preview->show();
    }

    // Looks an action up by its object name. The result is null when no child has that name, so
    // the names used in the tests must match those set in the window.
    QAction* Action(const char* name) { return preview->findChild<QAction*>(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    TDtmGnLibre lib;
    data::SClientDataSet company{QStringLiteral("QryGnEmpre")};
    std::unique_ptr<report::ReportPreview> preview;
    QStringList errors;
};

// Walks forward, to the end, to a typed page and back to the start. The button for a direction
// must be disabled where no page is left that way.
TEST_F(ReportPreviewTest, NavigatesThePages) {
    const int pages = preview->PageCount();
    ASSERT_GT(pages, 3);
    EXPECT_EQ(preview->CurrentPage(), 0);
    EXPECT_FALSE(Action("ActAnterior")->isEnabled());
    Action("ActSiguiente")->trigger();
    EXPECT_EQ(preview->CurrentPage(), 1);
    Action("ActUltima")->trigger();
    EXPECT_EQ(preview->CurrentPage(), pages - 1);
    EXPECT_FALSE(Action("ActSiguiente")->isEnabled());
    auto* box = preview->findChild<QSpinBox*>(QStringLiteral("SpnPagina"));
    // The box shows pages from 1 and CurrentPage() counts from 0, so 2 here means page 1 there.
    box->setValue(2);
    EXPECT_EQ(preview->CurrentPage(), 1);
    Action("ActPrimera")->trigger();
    EXPECT_EQ(preview->CurrentPage(), 0);
}

TEST_F(ReportPreviewTest, ZoomChangesTheShownPageSize) {
    QWidget* view = preview->findChild<QWidget*>(QStringLiteral("PageView"));
    const int width = view->width();
    Action("ActAcercar")->trigger();
    EXPECT_DOUBLE_EQ(preview->Zoom(), 1.25);
    EXPECT_GT(view->width(), width);
    preview->SetZoom(0.5);
    EXPECT_LT(view->width(), width);

    // An angle of 120 is one notch of an ordinary wheel, turned away from the user with Ctrl held
    // down.
    QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    // A notch multiplies the zoom by 1.25: 0.5 x 1.25 = 0.625. Adding a fixed 0.25 would have
    // given 0.75.
    EXPECT_DOUBLE_EQ(preview->Zoom(), 0.625);
}

TEST_F(ReportPreviewTest, FindShowsTheMatchOnItsPage) {
    auto* edit = preview->findChild<QLineEdit*>(QStringLiteral("EdtBuscar"));
    edit->setText(QStringLiteral("aguja"));
    // The search starts with Return in the box, so this covers the key handling as well as the
    // search itself.
    QTest::keyClick(edit, Qt::Key_Return);
    const int last = preview->PageCount() - 1;
    EXPECT_EQ(preview->MatchPage(), last);
    EXPECT_EQ(preview->CurrentPage(), last);
    const QRectF match = preview->MatchRect();
    EXPECT_FALSE(match.isEmpty());

    // The marked box lies over the word on the page drawn: its pixels are the mark's colour.
    QWidget* view = preview->findChild<QWidget*>(QStringLiteral("PageView"));
    // The widget is painted into an image, so the check sees what a user would see, mark included.
    const QImage shot = view->grab().toImage();
    int marked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Each pixel adds 0 or 1. The ranges accept yellow to orange: white paper fails on
            // green and blue, and black text fails on red.
            marked += c.red() > 200 && c.green() > 100 && c.green() < 230 && c.blue() < 150;
        }
    EXPECT_GT(marked, 20);
    // scripts/report-screenshots keeps the window as shown (under Xvfb).
    const QString shots = qEnvironmentVariable("ZELVAR_SCREENSHOT_DIR");
    if (!shots.isEmpty()) preview->grab().save(shots + QStringLiteral("/report-preview-find.png"));

    // The next occurrences run across the pages and round to the first.
    EXPECT_TRUE(preview->FindNext(QStringLiteral("Falla número 1")));
    // The last match was on the final page, so a match on page 0 shows that the search went round
    // the end.
    EXPECT_EQ(preview->MatchPage(), 0);
    const QRectF first = preview->MatchRect();
    EXPECT_TRUE(preview->FindNext(QStringLiteral("Falla número 1")));  // "... 10"
    // Rows 2 to 9 do not contain the text, so the next match is the beginning of "Falla número
    // 10", further down.
    EXPECT_GT(preview->MatchRect().top(), first.top());
    EXPECT_FALSE(preview->FindNext(QStringLiteral("no aparece en ninguna parte")));
    // A search without a result also clears the earlier mark.
    EXPECT_TRUE(preview->MatchRect().isEmpty());
}

TEST_F(ReportPreviewTest, ExportAsksBeforeReplacingAFile) {
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    QStringList asked;
    bool replace = false;
    // The callback reads the flag by reference, so changing it later changes the answer without
    // setting a new callback.
    preview->ConfirmReplace = [&](const QString& p) {
        asked << p;
        return replace;
    };
    EXPECT_TRUE(preview->ExportPdfTo(path));  // a new file: no question
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(testing::PdfReader(path).PageCount(), preview->PageCount());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Known content that is no PDF, so it is plain afterwards whether the file was kept or
    // replaced.
    file.write("anterior");
    file.close();
    EXPECT_FALSE(preview->ExportPdfTo(path));  // the user says no: the file stays
    // Exactly one question, about this path; the first export added none.
    EXPECT_EQ(asked, QStringList{path});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("anterior"));
    file.close();

    replace = true;
    EXPECT_TRUE(preview->ExportPdfTo(path));
    EXPECT_TRUE(testing::PdfReader(path).Text(0).contains(QStringLiteral("Falla número 1")));

    // The chosen name has no extension, and the file must appear with ".pdf" added.
    preview->ChooseExportFile = [&] { return dir.filePath(QStringLiteral("sin-extension")); };
    Action("ActPdf")->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sin-extension.pdf"))));

    EXPECT_FALSE(preview->ExportPdfTo(dir.filePath(QStringLiteral("no/existe.pdf"))));
    // One message in the whole test: the missing folder is reported, while the user's refusal
    // above was not treated as an error.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(QStringLiteral("No se pudo escribir el reporte")))
        << errors.front().toStdString();
}

// The second report has no logo and another company name, and it must open beside the fixture's
// window, not in it.
TEST_F(ReportPreviewTest, GenerarRptErrorOpensAWindowOfItsOwn) {
    data::SClientDataSet empty(QStringLiteral("QryGnEmpre"));
    testing::FillCompany(empty, QStringLiteral("X"), QString(), QByteArray());
    lib.RptErrores.SetQryGnEmpre(&empty);
    lib.RptErrores.ShowReport();
    report::ReportPreview* shown = nullptr;
    // The new window is found among the application's top-level widgets by its object name,
    // leaving out the fixture's own. The cast relies on that name being used only by preview
    // windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FrmRptPreview") && w != preview.get() && w->isVisible())
            shown = static_cast<report::ReportPreview*>(w);
    ASSERT_NE(shown, nullptr);
    // The window deletes itself once closed, so the pointer must not be used after close().
    EXPECT_TRUE(shown->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(shown->PageCount(), preview->PageCount());
    shown->close();
}

}  // namespace
}  // namespace zelvar
