// The error report of 10,000 log entries of one session written as PDF, beside its anchor
// measured in the same run: the same texts (codes in bold) laid out by a plain
// QTextDocument and printed with QTextDocument::print to a QPdfWriter. Prints pages per
// second and the peak memory of each, and the report's time over the anchor's (target
// <= 1.5).
#include "data/SClientDataSet.h"
#include "db/DemoLogo.h"
#include "library/report/EntryText.h"
#include "library/report/ErrorReport.h"
#include "library/report/ReportRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zelvar;

namespace {

constexpr int kEntries = 10'000;
constexpr int kRounds = 3;

// Messages of the lengths a run logs: short, a sentence, and now and then a long one.
QString Message(int i) {
    static const char* const kTexts[] = {
        "El tercero no existe en el maestro de terceros.",
        "La cuenta contable no tiene centro de costo asignado para el período de proceso (valor < 0 en "
        "<COD_CCOS>).",
        "Registro duplicado: la clave contable ya fue escrita en el archivo de la interfaz & no se repite.",
        "El carácter no existe en la página de códigos windows-1252.",
    };
    QString text = QString::fromUtf8(kTexts[i % 4]);
    if (i % 25 == 0)
        text += QStringLiteral(
            " Detalle: el registro de nómina del empleado trae un valor de transacción que no "
            "cuadra con la suma de sus conceptos, revise la liquidación y vuelva a procesar.");
    return text;
}

QString Entry(int i) {
    return QStringLiteral("<b>%1:</b>  %2").arg(800000 + i).arg(Message(i));
}

// The process's peak resident memory since the last reset, in MiB (Linux).
void ResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in MiB.
double StatusMiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}
double PeakMiB() {
    return StatusMiB("VmHWM:");
}
double CurrentMiB() {
    return StatusMiB("VmRSS:");
}

struct Figures {
    double seconds = 0;  // best of the rounds
    int pages = 0;
    double peakMiB = 0;  // above the memory held before the run
};

Figures Measure(const std::function<int()>& run) {
    Figures f;
    f.seconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const double before = CurrentMiB();
        ResetPeak();
        QElapsedTimer timer;
        timer.start();
        f.pages = run();
        f.seconds = std::min(f.seconds, timer.nsecsElapsed() / 1e9);
        f.peakMiB = std::max(f.peakMiB, PeakMiB() - before);
    }
    return f;
}

int AnchorPrint(const std::vector<QString>& entries, const QString& path) {
    QTextDocument doc;
    QFont font(report::ReportFontFamily());
    font.setPointSizeF(8);
    doc.setDefaultFont(font);
    QTextCursor cursor(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat plain;
    bool firstBlock = true;
    for (const QString& stored : entries) {
        const report::RowText row = report::EntryText(stored);
        if (!firstBlock) cursor.insertBlock();
        firstBlock = false;
        int at = 0;
        for (const auto& [start, length] : row.bold) {
            cursor.insertText(row.text.mid(at, start - at), plain);
            cursor.insertText(row.text.mid(start, length), bold);
            at = start + length;
        }
        cursor.insertText(row.text.mid(at), plain);
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    writer.setResolution(1200);
    doc.print(&writer);
    return -1;  // counted in the file
}

// The pages of a PDF as a reader counts them: its page objects.
int PdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>") + bytes.count("/Type /Page "));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;

    std::vector<QString> entries;
    entries.reserve(kEntries);
    for (int i = 1; i <= kEntries; ++i) entries.push_back(Entry(i));

    // The session's log rows as the report reads them, under a company with its logo.
    data::SClientDataSet list(QStringLiteral("CdsRptErrores")), log(QStringLiteral("QryGnDloge")),
        company(QStringLiteral("QryGnEmpre"));
    log.FieldDefs().Add(QStringLiteral("TXT_ERRO"), data::TFieldType::ftMemo);
    log.CreateDataSet();
    for (const QString& entry : entries) {
        log.Append();
        log.FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(entry);
        log.Post();
    }
    company.FieldDefs().Add(QStringLiteral("NOM_EMPR"), data::TFieldType::ftString, 60);
    company.FieldDefs().Add(QStringLiteral("NIT_EMPR"), data::TFieldType::ftString, 20);
    company.FieldDefs().Add(QStringLiteral("BMP_REPO"), data::TFieldType::ftBlob);
    company.CreateDataSet();
    company.Append();
    company.FieldByName(QStringLiteral("NOM_EMPR")).SetAsString(QStringLiteral("INDUSTRIAS ANDINAS DEL VALLE S.A.S."));
    company.FieldByName(QStringLiteral("NIT_EMPR")).SetAsString(QStringLiteral("900123456-7"));
    company.FieldByName(QStringLiteral("BMP_REPO")).SetAsString(QString::fromLatin1(db::demo::CompanyLogoPng(1)));
    company.Post();
    report::ErrorReport rpt(list, log);
    rpt.SetQryGnEmpre(&company);
    rpt.OnGetValue = [](const QString& name, util::Variant& value) {
        if (name == QLatin1String("gStTituloReporte")) value = util::Variant(QStringLiteral("Reporte de Errores"));
    };

    const QString ours = dir.filePath(QStringLiteral("report.pdf"));
    const QString anchor = dir.filePath(QStringLiteral("anchor.pdf"));
    // Warm the font caches once, so neither side pays for them.
    AnchorPrint({entries.begin(), entries.begin() + 50}, anchor);

    Figures a = Measure([&] { return AnchorPrint(entries, anchor); });
    a.pages = PdfPages(anchor);
    const Figures r = Measure([&] { return rpt.ExportPdf(ours); });

    // What the preview does before it shows a page: split the rows into pages, paint one.
    const Figures p = Measure([&] {
        const auto renderer = rpt.Prepare();
        QImage page(850, 1100, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.scale(100 / report::kDotsPerInch, 100 / report::kDotsPerInch);
        renderer->PaintPage(painter, renderer->PageCount() - 1);
        return renderer->PageCount();
    });

    std::printf("report_bench: %d log entries of one session to PDF (best of %d)\n", kEntries, kRounds);
    std::printf("  %-34s %6d pages  %7.3f s  %8.1f pages/s  peak +%6.1f MiB  %6.1f KiB\n",
                "error report (banded renderer)", r.pages, r.seconds, r.pages / r.seconds, r.peakMiB,
                QFile(ours).size() / 1024.0);
    std::printf("  %-34s %6d pages  %7.3f s  %8.1f pages/s  peak +%6.1f MiB  %6.1f KiB\n",
                "anchor: QTextDocument::print", a.pages, a.seconds, a.pages / a.seconds, a.peakMiB,
                QFile(anchor).size() / 1024.0);
    std::printf("  time report / anchor: %.2f (target <= 1.5)\n", r.seconds / a.seconds);
    std::printf("  preview: %d pages prepared and the last one painted in %.3f s, peak +%.1f MiB\n", p.pages, p.seconds,
                p.peakMiB);
    return 0;
}
