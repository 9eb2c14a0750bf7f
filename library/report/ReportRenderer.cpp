/*
 * Breaks a report definition into pages and paints them, working in report dots counted from the
 * top-left corner of the printable area. One routine, Paginate, decides where rows split. Prepare
 * uses it to record fragments in m_pages, while Print uses it to paint each fragment as it is
 * found. PaintPage and Find read the recorded fragments, so Prepare must run before them, and
 * again after SetPage. Both lay the rows out anew from the definition's callbacks. Header and
 * footer items go through PlaceBand for painting and searching alike, which keeps found rectangles
 * on the drawn text.
 */
#include "library/report/ReportRenderer.h"

#include "util/Exceptions.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <climits>
#include <map>

namespace zelvar::report {

// Chosen once, on the first call, and kept for the life of the process. The call needs a running
// GUI application, because it queries the font database.
QString ReportFontFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"Arial", "Liberation Sans"})
            if (installed.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) return QString::fromLatin1(name);
        return QStringLiteral("Liberation Sans");  // the font database maps it to the nearest sans
    }();
    return family;
}

namespace {

// Answers font metrics at the report's own resolution; nothing is ever painted on it.
class ReferenceDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    // Width and height in dots describe the same 216 by 280 mm sheet as the millimetre values, and
    // all four resolutions are equal. Point sizes therefore turn into the same number of dots
    // whatever screen or printer the page ends up on.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return int(216 * kDotsPerMm);
            case PdmHeight:
                return int(280 * kDotsPerMm);
            case PdmWidthMM:
                return 216;
            case PdmHeightMM:
                return 280;
            case PdmNumColors:
                return INT_MAX;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return int(kDotsPerInch);
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(m);
        }
    }
};

// Fonts and layouts are given this device's address, so it has to outlive them. A static object
// does.
ReferenceDevice& Reference() {
    static ReferenceDevice device;
    return device;
}

double Dots(double mm) {
    return mm * kDotsPerMm;
}
QRectF Dots(const QRectF& mm) {
    return QRectF(Dots(mm.x()), Dots(mm.y()), Dots(mm.width()), Dots(mm.height()));
}

Qt::Alignment AlignmentOf(HAlign align) {
    switch (align) {
        case HAlign::Center:
            return Qt::AlignHCenter;
        case HAlign::Right:
            return Qt::AlignRight;
        case HAlign::Left:
            break;
    }
    return Qt::AlignLeft;
}

// A line break of a row starts a new line of its layout; positions stay as they are.
QString LayoutText(const QString& text) {
    // One character replaces one character, so the bold ranges of a row still point at the right
    // letters.
    QString out = text;
    for (QChar& c : out)
        if (c == u'\n' || c == u'\r') c = QChar::LineSeparator;
    return out;
}

// Lays the text out in lines of the given width from y = 0; returns its height.
double LayOut(QTextLayout& layout, double width) {
    // Lines are stacked without gaps, each starting where the one above ends. Paginate relies on
    // this when it adds up line heights, and RowOrigin when it shifts by a line's y.
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// A word longer than the line is split inside the word instead of running past the box or the page
// edge.
QTextOption WrappingOption(Qt::Alignment align) {
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

}  // namespace

class ReportRenderer::Impl {
public:
    // The GUI check comes before the family is chosen, since ReportFontFamily already touches the
    // font database. The family is fixed here for the life of the object.
    explicit Impl(const ReportDefinition& def, const QDateTime& printedAt) : m_def(def), m_printedAt(printedAt) {
        // Fonts exist only in a GUI application (offscreen will do); without one Qt aborts.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throw util::Exception(QStringLiteral("El reporte sólo puede dibujarse en una aplicación gráfica."));
        m_family = def.fontFamily.isEmpty() ? ReportFontFamily() : def.fontFamily;
    }

    // Binding the font to the reference device makes its metrics independent of the paint target.
    // Without hinting, glyph widths are not fitted to a pixel grid, so line breaks found here
    // still hold when the painter is scaled.
    QFont Font(const FontStyle& style) const {
        QFont font(m_family);
        font.setPointSizeF(style.pointSize);
        font.setBold(style.bold);
        font.setItalic(style.italic);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setKerning(true);
        return QFont(font, &Reference());
    }

    double Width() const { return Dots(m_def.pageMm.width() - m_def.marginsMm.left() - m_def.marginsMm.right()); }
    double Height() const { return Dots(m_def.pageMm.height() - m_def.marginsMm.top() - m_def.marginsMm.bottom()); }
    // An item's box on this page, from the box it was placed in.
    QRectF Anchored(QRectF box, Anchor anchor) const {
        // The difference between the present printable width and the one the report was designed
        // for. With a design of 190 mm and a printable 200 mm, a Right item moves 10 mm and a
        // Stretch item widens by 10 mm. On narrower paper the difference is negative, and a
        // stretched width stops at 0. A design width of 0 leaves the boxes alone.
        const double delta = m_def.designWidthMm > 0 ? Width() - Dots(m_def.designWidthMm) : 0;
        if (anchor == Anchor::Right) box.translate(delta, 0);
        if (anchor == Anchor::Stretch) box.setWidth(qMax(0.0, box.width() + delta));
        return box;
    }
    double DataTop() const { return Dots(m_def.pageHeader.heightMm); }
    double DataBottom() const { return Height() - Dots(m_def.pageFooter.heightMm); }
    double FooterTop() const { return DataBottom(); }

    // The text of an item with its [names] filled in for a page.
    QString Expand(const QString& text, int page) const {
        // Matches a non-empty name with no bracket inside, so "[]" stays as literal text. For page
        // 0, "Hoja [PAGE#]" becomes "Hoja 1". Inserted values are not scanned again, so brackets
        // in them are kept.
        static const QRegularExpression name(QStringLiteral("\\[([^\\[\\]]+)\\]"));
        QString out;
        qsizetype from = 0;
        for (auto it = name.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += text.mid(from, m.capturedStart() - from);
            out += Value(m.captured(1), page);
            from = m.capturedEnd();
        }
        out += text.mid(from);
        return out;
    }

    // The three built-in names win over the definition's own callback and are matched with case.
    // Date and time come from the moment given at construction, so they agree on every page. With
    // no callback, other names give an empty text.
    QString Value(const QString& name, int page) const {
        if (name == QLatin1String("PAGE#")) return QString::number(page + 1);
        if (name == QLatin1String("DATE")) return m_printedAt.date().toString(QStringLiteral("dd/MM/yyyy"));
        if (name == QLatin1String("TIME")) return m_printedAt.time().toString(QStringLiteral("hh:mm:ss"));
        return m_def.value ? m_def.value(name) : QString();
    }

    // Each name is asked for once. A missing or unreadable picture is cached too, as a null image,
    // so a failing name is not loaded again for every page. The returned reference stays valid as
    // the map grows.
    const QImage& Picture(const QString& name) const {
        auto it = m_pictures.find(name);
        if (it == m_pictures.end()) {
            QImage image;
            if (m_def.picture) {
                const QByteArray bytes = m_def.picture(name);
                if (!bytes.isEmpty()) image = QImage::fromData(bytes);  // unreadable bytes: a null image
            }
            it = m_pictures.emplace(name, std::move(image)).first;
        }
        return it->second;
    }

    // The laid-out text items of a band for a page, at their final places.
    struct PlacedText {
        std::unique_ptr<QTextLayout> layout;
        QPointF origin;
        QRectF clip;
    };
    // Items are handled in order, and a follower takes its movement only from an item with a lower
    // index; other values of follows are ignored. If item 0 is 5 mm high and its text needs 9, it
    // grows by 4, and item 1 following it starts 4 lower. Should item 1 grow by 2 itself, its own
    // followers move by 6. The band keeps its height, so growth beyond it is clipped.
    std::vector<PlacedText> PlaceBand(const Band& band, double top, int page) const {
        std::vector<PlacedText> placed;
        // How far each item's bottom moved down: its own growth and that of what it follows.
        std::vector<double> moved(band.texts.size(), 0);
        const QRectF bandRect(0, top, Width(), Dots(band.heightMm));
        for (size_t i = 0; i < band.texts.size(); ++i) {
            const TextItem& item = band.texts[i];
            QRectF box = Anchored(Dots(item.mm), item.anchor).translated(0, top);
            if (item.follows >= 0 && size_t(item.follows) < i) moved[i] = moved[size_t(item.follows)];
            box.translate(0, moved[i]);
            auto layout = std::make_unique<QTextLayout>(Expand(item.text, page), Font(item.font), &Reference());
            layout->setTextOption(WrappingOption(AlignmentOf(item.align)));
            const double height = LayOut(*layout, box.width());
            if (item.growDown && height > box.height()) {
                moved[i] += height - box.height();
                box.setHeight(height);
            }
            placed.push_back({std::move(layout), box.topLeft(), box.intersected(bandRect)});
        }
        return placed;
    }

    // Pictures are drawn first, then rules, then texts, so later kinds lie on top of earlier ones.
    // Pictures keep their place whatever the paper width, as no anchor is applied to them.
    void PaintBand(QPainter& painter, const Band& band, double top, int page) const {
        for (const PictureItem& item : band.pictures) {
            const QImage& image = Picture(item.name);
            if (image.isNull()) continue;
            const QRectF box = Dots(item.mm).translated(0, top);
            QSizeF size = image.size().toSizeF();
            // The picture keeps its proportions and is centred in the box: an image of 200 by 100
            // in a box of 100 by 100 is drawn 100 by 50, with 25 free above and below.
            size.scale(box.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), size);
            target.moveCenter(box.center());
            painter.drawImage(target, image);
        }
        if (!band.rules.empty()) {
            painter.setPen(QPen(Qt::black, Dots(0.2)));
            for (const Band::Rule& rule : band.rules) {
                const QRectF span = Anchored(Dots(QRectF(rule.mm.p1(), rule.mm.p2())), rule.anchor);
                painter.drawLine(QLineF(span.left(), top + span.top(), span.right(), top + span.bottom()));
            }
        }
        painter.setPen(Qt::black);
        for (const PlacedText& text : PlaceBand(band, top, page)) {
            painter.save();
            // Intersecting keeps a clip the caller may have set on the painter, and the restore
            // below removes this item's clip before the next one is drawn.
            painter.setClipRect(text.clip, Qt::IntersectClip);
            text.layout->draw(&painter, text.origin);
            painter.restore();
        }
    }

    void PaintFrame(QPainter& painter, int page) const {
        PaintBand(painter, m_def.pageHeader, 0, page);
        PaintBand(painter, m_def.pageFooter, FooterTop(), page);
    }

    // A row laid out across the band's width, less its inner margins.
    std::unique_ptr<QTextLayout> LayoutRow(const DataBand& band, int row) const {
        // The result must be repeatable: fragments store line numbers only, so a row laid out
        // again for painting or searching has to break into the same lines as during pagination.
        const RowText content = band.row(row);
        auto layout = std::make_unique<QTextLayout>(LayoutText(content.text), Font(band.font), &Reference());
        layout->setTextOption(WrappingOption(Qt::AlignLeft));
        if (!content.bold.empty()) {
            QList<QTextLayout::FormatRange> formats;
            for (const auto& [start, length] : content.bold) {
                QTextLayout::FormatRange range;
                range.start = start;
                range.length = length;
                range.format.setFontWeight(QFont::Bold);
                formats.append(range);
            }
            layout->setFormats(formats);
        }
        // The inset is taken off on both sides, so a printable width of 190 mm gives lines of 188
        // mm. RowOrigin adds the left one back when drawing.
        LayOut(*layout, Width() - 2 * Dots(kRowInsetMm));
        return layout;
    }

    double Padding(const DataBand& band) const { return Dots(band.paddingMm); }

    // Where the fragment's first line is drawn from.
    QPointF RowOrigin(const QTextLayout& layout, const DataBand& band, const Fragment& f) const {
        // Subtracting the first line's own y brings a continued row up to the top of its fragment.
        // If the fragment starts with a line at y 120 in the layout, the origin lies 120 above,
        // and that line lands at f.y. Only a row's first fragment has the top padding.
        const double top = f.y + (f.first ? Padding(band) : 0);
        return QPointF(Dots(kRowInsetMm), top - layout.lineAt(f.firstLine).y());
    }

    // The highlight is filled before the text so that it does not cover it, and it includes the
    // paddings. Lines are drawn one by one because drawing the whole layout would also show those
    // belonging to other pages.
    void PaintFragment(QPainter& painter, const QTextLayout& layout, const Fragment& f) const {
        const DataBand& band = m_def.dataBands[size_t(f.band)];
        if (f.highlight) painter.fillRect(QRectF(0, f.y, Width(), f.height), band.highlightColour);
        painter.setPen(Qt::black);
        const QPointF origin = RowOrigin(layout, band, f);
        for (int i = f.firstLine; i < f.firstLine + f.lineCount; ++i) layout.lineAt(i).draw(&painter, origin);
    }

    // Runs the rows down the pages. begin(page) before a page's rows (false stops),
    // row(layout, fragment) for every piece of a row on its page.
    template <typename Begin, typename Row>
    int Paginate(Begin&& begin, Row&& row) const {
        // Returns the number of pages begun and accepted. A report without rows still has one
        // page, with its header and footer. Bands follow one another on the same page; a new band
        // does not force a page break.
        const double top = DataTop();
        const double bottom = DataBottom();
        int page = 0;
        if (!begin(page)) return 0;
        double y = top;
        for (size_t b = 0; b < m_def.dataBands.size(); ++b) {
            const DataBand& band = m_def.dataBands[b];
            const int rows = band.rowCount ? band.rowCount() : 0;
            const double pad = Padding(band);
            for (int r = 0; r < rows; ++r) {
                const std::unique_ptr<QTextLayout> layout = LayoutRow(band, r);
                const int lines = layout->lineCount();
                // The highlight callback counts rows from 1, while row() counts from 0.
                const bool highlight = band.highlight && band.highlight(r + 1);
                int first = 0;
                do {
                    // As many lines as fit below y, with the paddings that go with them.
                    double height = first == 0 ? pad : 0;
                    int count = 0;
                    while (first + count < lines) {
                        const double line = layout->lineAt(first + count).height();
                        // The last line must fit together with the bottom padding, or it moves on.
                        // With top 0, bottom 99, padding 5 and three lines of 30, two lines use
                        // 65; the third would need 65 + 30 + 5 = 100, so it goes to the next page,
                        // where its fragment is 35 high.
                        const double closing = first + count + 1 == lines ? pad : 0;
                        if (y + height + line + closing > bottom) break;
                        height += line;
                        ++count;
                    }
                    if (lines == 0 && y + 2 * pad <= bottom) height = 2 * pad;
                    const bool fitsNothing = lines > 0 ? count == 0 : y + 2 * pad > bottom;
                    // A new page helps only if something already stands on this one. At the top of
                    // a page the code goes on instead and places one line by force, otherwise it
                    // would open pages without end.
                    if (fitsNothing && y > top) {
                        // The index has already been raised, so on a stop it equals the number of
                        // pages finished: refusing page index 2 returns 2.
                        if (!begin(++page)) return page;
                        y = top;
                        continue;
                    }
                    if (count == 0 && lines > 0) {  // a line taller than the page: shown cut, never looping
                        count = 1;
                        height += layout->lineAt(first).height();
                    }
                    const bool last = first + count == lines;
                    // The bottom padding was only tested for in the loop above, not counted, so it
                    // is added here, once, to the fragment that ends the row.
                    if (last && lines > 0) height += pad;
                    Fragment f;
                    f.band = int(b);
                    f.row = r;
                    f.firstLine = first;
                    f.lineCount = count;
                    f.y = y;
                    f.height = height;
                    f.first = first == 0;
                    f.last = last;
                    f.highlight = highlight;
                    row(*layout, f);
                    y += height;
                    first += count;
                    // The rest of a split row continues at the top of the next page, without top
                    // padding, since first is no longer 0.
                    if (!last) {
                        if (!begin(++page)) return page;
                        y = top;
                    }
                } while (first < lines);
            }
        }
        return page + 1;
    }

    static constexpr double kRowInsetMm = 1.0;

private:
    // These refer to the renderer's own members, so a page size changed by SetPage takes effect
    // here at once. The renderer's members must outlive this object and keep their addresses.
    const ReportDefinition& m_def;
    const QDateTime& m_printedAt;
    QString m_family;
    mutable std::map<QString, QImage> m_pictures;
};

// Members are initialised in the order of their declaration, and Impl's constructor reads the
// definition. m_def and m_printedAt must therefore be declared before m_impl.
ReportRenderer::ReportRenderer(ReportDefinition definition, QDateTime printedAt)
    : m_def(std::move(definition)),
      m_printedAt(std::move(printedAt)),
      m_impl(std::make_unique<Impl>(m_def, m_printedAt)) {}

// Defined here because the unique_ptr needs the complete Impl type to delete it.
ReportRenderer::~ReportRenderer() = default;

// Recorded fragments hold positions and line numbers for the old width and height, so they are
// dropped. Prepare has to run again before pages can be painted or searched.
void ReportRenderer::SetPage(const QSizeF& pageMm, const QMarginsF& marginsMm) {
    m_def.pageMm = pageMm;
    m_def.marginsMm = marginsMm;
    m_pages.clear();
}

QSizeF ReportRenderer::PageSizeDots() const {
    return QSizeF(Dots(m_def.pageMm.width()), Dots(m_def.pageMm.height()));
}

// PaintPage and Find count from this rectangle's top-left corner, not from the paper's. A caller
// showing the whole sheet must shift by the margins.
QRectF ReportRenderer::PrintableDots() const {
    return QRectF(Dots(m_def.marginsMm.left()), Dots(m_def.marginsMm.top()), m_impl->Width(), m_impl->Height());
}

// Only the fragments are kept, not the layouts. The row callbacks must go on giving the same text
// until the next Prepare, or the stored line numbers no longer fit. Each page is added before its
// rows arrive, so back() is the page being filled.
int ReportRenderer::Prepare() {
    m_pages.clear();
    m_impl->Paginate(
        [this](int) {
            m_pages.emplace_back();
            return true;
        },
        [this](const QTextLayout&, const Fragment& f) { m_pages.back().push_back(f); });
    return PageCount();
}

// A page number out of range paints nothing.
void ReportRenderer::PaintPage(QPainter& painter, int page) const {
    if (page < 0 || page >= PageCount()) return;
    m_impl->PaintFrame(painter, page);
    for (const Fragment& f : m_pages[size_t(page)]) {
        const auto layout = m_impl->LayoutRow(m_def.dataBands[size_t(f.band)], f.row);
        m_impl->PaintFragment(painter, *layout, f);
    }
}

// Paginates afresh and paints in the same pass, so it needs no Prepare. Progress is told the
// number of finished pages before each further page and may stop the run by returning false. For
// three pages it receives 1, 2 and 3; the last call comes after painting has ended, and its answer
// is ignored.
int ReportRenderer::Print(QPagedPaintDevice& device, const std::function<bool(int)>& progress) {
    // The layout has to be set before the painter begins, as that opens the first page. Portrait
    // keeps the width and height as given, so a sheet wider than high is not turned.
    device.setPageLayout(QPageLayout(QPageSize(m_def.pageMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                     m_def.marginsMm, QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw util::EInOutError(QStringLiteral("No se pudo iniciar la impresión del reporte."));
    painter.setRenderHint(QPainter::Antialiasing);
    // Painting stays in report dots; a device with twice the report's resolution gets a scale of
    // 2.
    const double scale = device.logicalDpiX() / kDotsPerInch;
    painter.scale(scale, scale);
    const int pages = m_impl->Paginate(
        [&](int page) {
            if (page > 0) {
                if (progress && !progress(page)) return false;
                // The painter's start already opened page 0, so only later pages are asked for,
                // and before their header and footer are drawn.
                device.newPage();
            }
            m_impl->PaintFrame(painter, page);
            return true;
        },
        [&](const QTextLayout& layout, const Fragment& f) { m_impl->PaintFragment(painter, layout, f); });
    painter.end();
    if (progress) progress(pages);
    return pages;
}

// Matches come in the order header, footer, then rows down the page. Header and footer are
// searched with their names filled in, so a page number can be found on its own page.
std::vector<QRectF> ReportRenderer::Find(int page, const QString& text, Qt::CaseSensitivity cs) const {
    std::vector<QRectF> found;
    if (text.isEmpty() || page < 0 || page >= PageCount()) return found;
    // Every occurrence within the lines [first, first + count) of a layout drawn at origin.
    auto collect = [&](const QTextLayout& layout, int firstLine, int count, QPointF origin, const QRectF& clip) {
        const QString& content = layout.text();
        // The search goes on one character after each hit, so overlapping matches count: "ana" is
        // found twice in "banana".
        for (qsizetype at = content.indexOf(text, 0, cs); at >= 0; at = content.indexOf(text, at + 1, cs)) {
            const int end = int(at + text.size());
            for (int i = firstLine; i < firstLine + count; ++i) {
                const QTextLine line = layout.lineAt(i);
                // A match that wraps gives one rectangle per line. Characters 10 to 16 over lines
                // split at 12 yield one box for 10 to 12 and another for 12 to 16.
                const int from = qMax(int(at), line.textStart());
                const int to = qMin(end, line.textStart() + line.textLength());
                if (from >= to) continue;
                const double x1 = line.cursorToX(from);
                const double x2 = line.cursorToX(to);
                // In right-to-left text the later cursor position lies further left, hence the
                // minimum and the absolute width.
                QRectF box(origin.x() + line.x() + qMin(x1, x2), origin.y() + line.y(), qAbs(x2 - x1), line.height());
                if (!clip.isNull()) box = box.intersected(clip);
                if (!box.isEmpty()) found.push_back(box);
            }
        }
    };
    for (const auto& [band, top] :
         {std::pair{&m_def.pageHeader, 0.0}, std::pair{&m_def.pageFooter, m_impl->FooterTop()}})
        for (const auto& placed : m_impl->PlaceBand(*band, top, page))
            collect(*placed.layout, 0, placed.layout->lineCount(), placed.origin, placed.clip);
    for (const Fragment& f : m_pages[size_t(page)]) {
        const DataBand& band = m_def.dataBands[size_t(f.band)];
        // Testing the plain text first avoids laying out rows that cannot match.
        if (!band.row(f.row).text.contains(text, cs)) continue;
        const auto layout = m_impl->LayoutRow(band, f.row);
        // Only this fragment's lines are searched, so a row split over two pages reports on each
        // page just the part shown there.
        collect(*layout, f.firstLine, f.lineCount, m_impl->RowOrigin(*layout, band, f), QRectF());
    }
    return found;
}

}  // namespace zelvar::report
