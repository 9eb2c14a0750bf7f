/*
 * Starts one of poppler's command-line tools for each call and turns what it writes into a count,
 * text, boxes or an image. Nothing is cached, so every call reads the PDF as it is on disk at that
 * moment. Callers count pages from 0 and the tools from 1, so a page number is shifted by one on
 * its way through. When a tool fails, the std::runtime_error thrown by the shared process helper
 * leaves through whichever method was called.
 */
#include "tests/report/PdfReader.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>
#include <stdexcept>

namespace zelvar::testing {

namespace {

// Blocks until the program ends and returns its standard output as raw bytes; decoding is left to
// the caller.
QByteArray Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The wait comes first because exit status and code mean something only once the process has
    // ended. A program that cannot be started also makes the wait return false, so a missing tool
    // throws here too, after at most two minutes.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(
            (program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()))
                .toStdString());
    return process.readAllStandardOutput();
}

}  // namespace

PdfReader::PdfReader(QString path) : m_path(std::move(path)) {}

int PdfReader::PageCount() const {
    const QString info = QString::fromUtf8(Run(QStringLiteral("pdfinfo"), {m_path}));
    // MultilineOption lets ^ match at the start of any line, since "Pages:" is not the first line
    // of the output. A line "Pages:   3" captures "3".
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString PdfReader::Text(int page) const {
    // The same number serves as first and last page, so page 0 becomes "-f 1 -l 1" and only that
    // page is extracted.
    const QString p = QString::number(page + 1);
    return QString::fromUtf8(
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), p, QStringLiteral("-l"), p, QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), m_path, QStringLiteral("-")}));
}

QString PdfReader::AllText() const {
    return QString::fromUtf8(Run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), m_path, QStringLiteral("-")}));
}

std::vector<PdfWord> PdfReader::Runs() const {
    const QByteArray xml = Run(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-stdout"),
                                                             QStringLiteral("-i"), QStringLiteral("-q"), m_path});
    std::vector<PdfWord> runs;
    // A text element carries only a font id; the family comes from the fontspec element with that
    // id, remembered here. An id not seen before yields an empty family.
    std::map<QString, QString> fonts;
    QXmlStreamReader reader(xml);
    int page = -1;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = reader.attributes();
        if (reader.name() == QLatin1String("page")) {
            page = a.value(QLatin1String("number")).toInt() - 1;
        } else if (reader.name() == QLatin1String("fontspec")) {
            fonts[a.value(QLatin1String("id")).toString()] = a.value(QLatin1String("family")).toString();
        } else if (reader.name() == QLatin1String("text")) {
            PdfWord run;
            run.page = page;
            run.font = fonts[a.value(QLatin1String("font")).toString()];
            run.box = QRectF(a.value(QLatin1String("left")).toDouble(), a.value(QLatin1String("top")).toDouble(),
                             a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble());
            // The run's pieces, split where <b> and <i> begin and end.
            int bold = 0, italic = 0;
            // Depth starts at 1 for the text element already open and reaches 0 at its end tag.
            // For "a<b>c</b>" it goes 1, 2, 1, 0 and two pieces come out: "a" plain and "c" bold.
            for (int depth = 1; depth > 0 && !reader.atEnd();) {
                const auto token = reader.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    ++depth;
                    // Counters instead of flags, so that the end of an inner tag does not switch
                    // off a style an outer one still holds.
                    bold += reader.name() == QLatin1String("b");
                    italic += reader.name() == QLatin1String("i");
                } else if (token == QXmlStreamReader::EndElement) {
                    --depth;
                    bold -= reader.name() == QLatin1String("b");
                    italic -= reader.name() == QLatin1String("i");
                } else if (token == QXmlStreamReader::Characters) {
                    // Each piece starts as a copy of the run, which gives it the page, font and
                    // box of the whole element.
                    PdfWord piece = run;
                    piece.text = reader.text().toString();
                    piece.bold = bold > 0;
                    piece.italic = italic > 0;
                    runs.push_back(piece);
                }
            }
        }
    }
    return runs;
}

std::vector<PdfWord> PdfReader::Words() const {
    const QByteArray html = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                                              QStringLiteral("UTF-8"), m_path, QStringLiteral("-")});
    std::vector<PdfWord> words;
    QXmlStreamReader reader(html);
    int page = -1;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = reader.attributes();
        if (reader.name() == QLatin1String("page")) {
            // Pages are counted as their elements go by: the first one takes the counter from -1
            // to 0.
            ++page;
        } else if (reader.name() == QLatin1String("word")) {
            PdfWord word;
            word.page = page;
            const double x1 = a.value(QLatin1String("xMin")).toDouble();
            const double y1 = a.value(QLatin1String("yMin")).toDouble();
            // QRectF wants a width and a height, not a second corner: xMin 72 and xMax 100 give a
            // width of 28.
            word.box = QRectF(x1, y1, a.value(QLatin1String("xMax")).toDouble() - x1,
                              a.value(QLatin1String("yMax")).toDouble() - y1);
            word.text = reader.readElementText();
            words.push_back(word);
        }
    }
    return words;
}

QImage PdfReader::Render(int page, int dpi) const {
    // The directory and the PNG in it are deleted on return; the image has been loaded into memory
    // by then.
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString p = QString::number(page + 1);
    // With -singlefile the tool adds no page number to the prefix, so the file is exactly
    // "page.png" and can be opened by name below.
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), p, QStringLiteral("-l"), p,
         QStringLiteral("-png"), QStringLiteral("-singlefile"), m_path, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

}  // namespace zelvar::testing
