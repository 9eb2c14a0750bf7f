#pragma once
// Reads a PDF back the way a user's reader does, with poppler's tools: the text of each
// page, the words with their boxes and fonts, and a page rendered to pixels.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace zelvar::testing {

struct PdfWord {
    int page = 0;  // from 0
    QString text;
    QRectF box;    // in points from the page's top-left corner
    QString font;  // the font's family, e.g. "LiberationSans"
    bool bold = false;
    bool italic = false;
};

class PdfReader {
public:
    explicit PdfReader(QString path);

    int PageCount() const;
    QString Text(int page) const;  // from 0; reading order
    QString AllText() const;       // every page, form feeds between them
    // Every text run with its style (pdftohtml), split where bold or italics begin or end;
    // the box is that of the whole line the piece belongs to.
    std::vector<PdfWord> Runs() const;
    // Every word with its box (pdftotext -bbox).
    std::vector<PdfWord> Words() const;
    QImage Render(int page, int dpi) const;

private:
    QString m_path;
};

}  // namespace zelvar::testing
