#pragma once
// A banded page report: a page header and a page footer on every page, and data bands
// whose rows run down the pages between them, each row as tall as its text and split
// across pages when it does not fit. Measures are millimetres from the top-left corner
// of the printable area; texts hold [names] filled in when a page is drawn.
#include <QByteArray>
#include <QColor>
#include <QLineF>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace zelvar::report {

struct FontStyle {
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
};

enum class HAlign { Left, Center, Right };

// What an item does when the printable width is not the one it was placed for (another
// paper or margins): keep its left edge, keep its distance to the right edge, or widen.
enum class Anchor { Left, Right, Stretch };

struct TextItem {
    QRectF mm;
    QString text;  // "Página: [PAGE#]"; shown as plain text, never as mark-up
    FontStyle font;
    HAlign align = HAlign::Left;
    bool growDown = false;  // the box grows with its wrapped text (within the band)
    int follows = -1;       // index of a growing text above: moves down by its growth
    Anchor anchor = Anchor::Left;
};

// A picture from the bytes of a [name]; kept to its aspect ratio and centred in its box.
// Bytes that are missing or no picture leave the box empty.
struct PictureItem {
    QRectF mm;
    QString name;
};

struct Band {
    double heightMm = 0;
    std::vector<TextItem> texts;
    std::vector<PictureItem> pictures;
    struct Rule {
        QLineF mm;
        Anchor anchor = Anchor::Stretch;
    };
    std::vector<Rule> rules;
};

// The content of one row: plain text, with the ranges (start, length) shown in bold.
// Line breaks in the text start a new line of the row.
struct RowText {
    QString text;
    std::vector<std::pair<int, int>> bold;
};

struct DataBand {
    QString name;
    std::function<int()> rowCount;
    std::function<RowText(int row)> row;  // row from 0
    FontStyle font;
    double paddingMm = 0.6;
    // line: the row's number in its band, from 1; true paints the row's background.
    std::function<bool(int line)> highlight;
    QColor highlightColour;
};

struct ReportDefinition {
    QString title;                // of the document (PDF metadata, window)
    QSizeF pageMm{215.9, 279.4};  // Letter
    QMarginsF marginsMm{10, 10, 10, 10};
    double designWidthMm = 0;  // the printable width the items were placed for; 0: always the page's
    QString fontFamily;        // empty: ReportFontFamily()
    Band pageHeader;
    Band pageFooter;
    std::vector<DataBand> dataBands;
    // [name] of a text that is not built in (PAGE#, DATE, TIME); the name without brackets.
    std::function<QString(const QString& name)> value;
    std::function<QByteArray(const QString& name)> picture;
};

// Arial where it is installed, otherwise the metric-compatible Liberation Sans.
QString ReportFontFamily();

}  // namespace zelvar::report
