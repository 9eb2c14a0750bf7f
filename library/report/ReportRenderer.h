#pragma once
// Lays a banded report out into pages and paints them with QPainter, so the preview,
// a printer and a PDF writer show the same pages. Layout works at a fixed resolution of
// its own (1200 dots per inch, hinting off) whatever the device, so line breaks and page
// breaks never depend on where the page is shown.
#include "library/report/BandedReport.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace zelvar::report {

inline constexpr double kDotsPerInch = 1200;
inline constexpr double kDotsPerMm = kDotsPerInch / 25.4;

class ReportRenderer {
public:
    explicit ReportRenderer(ReportDefinition definition, QDateTime printedAt = QDateTime::currentDateTime());
    ~ReportRenderer();
    ReportRenderer(const ReportRenderer&) = delete;
    ReportRenderer& operator=(const ReportRenderer&) = delete;

    const ReportDefinition& Definition() const { return m_def; }
    const QDateTime& PrintedAt() const { return m_printedAt; }
    // Another paper or margins (page set-up); Prepare again afterwards.
    void SetPage(const QSizeF& pageMm, const QMarginsF& marginsMm);

    // Splits the rows into pages and keeps only where each page starts; PageCount and
    // PaintPage need it. Returns the number of pages (at least one).
    int Prepare();
    int PageCount() const { return int(m_pages.size()); }

    // Paints a page (from 0) in report dots: the caller scales the painter to its device.
    // The origin is the corner of the printable area.
    void PaintPage(QPainter& painter, int page) const;

    // Lays out and paints every page on the device in one pass (no Prepare needed): the
    // device's page layout becomes the report's page and margins. progress(page) after
    // each page; returning false stops. Returns the number of pages painted.
    int Print(QPagedPaintDevice& device, const std::function<bool(int)>& progress = {});

    // Where the text occurs on a prepared page, in report dots.
    std::vector<QRectF> Find(int page, const QString& text, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    // The page's size and its printable area, in report dots.
    QSizeF PageSizeDots() const;
    QRectF PrintableDots() const;

    // A run of lines of one row on one page.
    struct Fragment {
        int band = 0;
        int row = 0;
        int firstLine = 0;
        int lineCount = 0;
        double y = 0;  // top, in dots from the printable area's top
        double height = 0;
        bool first = true;  // carries the row's top padding
        bool last = true;   // carries its bottom padding
        bool highlight = false;
    };

private:
    class Impl;
    ReportDefinition m_def;
    QDateTime m_printedAt;
    std::vector<std::vector<Fragment>> m_pages;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zelvar::report
