/*
 * Shows a prepared report one page at a time, with zoom, paging, search, printing, page setup and
 * PDF export. ReportPreview owns the renderer and the state (page, zoom, current match), and
 * PageView reads these back through it whenever it paints. Toolbar actions change that state
 * through methods such as SetCurrentPage and SetZoom, which then refresh both controls and view.
 * Page indexes start at 0 inside and are shown from 1. A new page setup lays the report out again,
 * so matches found earlier are dropped.
 */
#include "library/report/ReportPreview.h"

#include "library/report/ErrorReport.h"
#include "util/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zelvar::report {

namespace {
constexpr int kGap = 16;  // grey border around the page, in screen pixels
}

// Paints the current page at the preview's zoom, with the match marked.
class PageView : public QWidget {
public:
    explicit PageView(ReportPreview& preview) : m_preview(preview) {
        setObjectName(QStringLiteral("PageView"));
        // Tells Qt not to clear the background, so paintEvent has to fill the whole exposed area
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Screen pixels per report dot. At zoom 1 on a 96 dpi screen a Letter page, 8.5 inches wide,
    // takes about 816 pixels.
    double Scale() const { return m_preview.Zoom() * logicalDpiX() / kDotsPerInch; }
    QPointF PageOrigin() const { return QPointF(kGap, kGap); }
    // Takes dots counted from the corner of the printable area, not of the paper. Page contents
    // and match boxes both go through here, which keeps them aligned.
    QPointF ToWidget(QPointF dots) const {
        const QRectF printable = m_preview.Renderer().PrintableDots();
        return PageOrigin() + (printable.topLeft() + dots) * Scale();
    }
    void UpdateSize() {
        const QSizeF page = m_preview.Renderer().PageSizeDots() * Scale();
        // The fixed size is what the scroll area takes its scroll range from, so this must run
        // after any change of zoom or paper.
        setFixedSize(int(page.width()) + 2 * kGap, int(page.height()) + 2 * kGap);
        update();
    }

protected:
    // Ctrl and the wheel zoom, as in other viewers; the wheel alone scrolls the page.
    void wheelEvent(QWheelEvent* event) override {
        // An ignored event passes on to the scroll area, which does the scrolling.
        if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
            event->ignore();
            return;
        }
        // 1.25 and 0.8 are reciprocals, so one step in and one step out return to the same zoom
        // within the limits.
        m_preview.SetZoom(m_preview.Zoom() * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(128, 128, 128));
        ReportRenderer& renderer = m_preview.Renderer();
        const QRectF page(PageOrigin(), renderer.PageSizeDots() * Scale());
        // The shadow goes first, shifted by 3 pixels; the white page then covers all but its right
        // and bottom edges.
        painter.fillRect(page.translated(3, 3), QColor(70, 70, 70));
        painter.fillRect(page, Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.save();
        // Translation comes before scaling because ToWidget already gives screen pixels; the other
        // way round the offset would be scaled as well.
        painter.translate(ToWidget(QPointF(0, 0)));
        painter.scale(Scale(), Scale());
        renderer.PaintPage(painter, m_preview.CurrentPage());
        // Back to screen pixels: the match box below is converted by ToWidget, and its margin and
        // pen should not grow with the zoom.
        painter.restore();
        if (m_preview.MatchPage() == m_preview.CurrentPage()) {
            const QRectF match = m_preview.MatchRect();
            if (!match.isEmpty()) {
                const QRectF box(ToWidget(match.topLeft()), match.size() * Scale());
                painter.fillRect(box.adjusted(-1, -1, 1, 1), QColor(255, 200, 0, 110));
                painter.setPen(QPen(QColor(230, 120, 0), 1.5));
                painter.drawRect(box.adjusted(-1, -1, 1, 1));
            }
        }
    }

private:
    ReportPreview& m_preview;
};

ReportPreview::ReportPreview(std::unique_ptr<ReportRenderer> renderer, QWidget* parent)
    : QWidget(parent), m_renderer(std::move(renderer)) {
    setObjectName(QStringLiteral("FrmRptPreview"));
    setWindowTitle(QStringLiteral("Vista previa - %1").arg(m_renderer->Definition().title));
    // A renderer that already has pages is used as it is, which avoids a second layout.
    if (m_renderer->PageCount() == 0) m_renderer->Prepare();
    const ReportDefinition& def = m_renderer->Definition();
    // Gives the printer the report's own paper and margins, so the page setup dialog opens with
    // them.
    m_printer.setPageLayout(QPageLayout(QPageSize(def.pageMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                        def.marginsMm, QPageLayout::Millimeter));
    m_printer.setDocName(def.title);

    // This hook and the two below are tested before use. Without ConfirmReplace an existing file
    // is left alone, without ChooseExportFile nothing is exported, and without ShowError a failure
    // opens no message box.
    ConfirmReplace = [this](const QString& path) {
        return QMessageBox::question(
                   this, windowTitle(),
                   QStringLiteral("El archivo %1 ya existe.\n¿Desea reemplazarlo?").arg(QDir::toNativeSeparators(path)),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    ChooseExportFile = [this] {
        // The replace question is ours, asked once, after the name is chosen.
        return QFileDialog::getSaveFileName(this, QStringLiteral("Exportar a PDF"), QString(),
                                            QStringLiteral("Documento PDF (*.pdf)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    ShowError = [this](const QString& message) { QMessageBox::critical(this, windowTitle(), message); };

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("TbrPreview"));
    auto add = [&](const QString& name, const QString& text, const QKeySequence& key, auto slot) {
        QAction* action = bar->addAction(text);
        action->setObjectName(name);
        if (!key.isEmpty()) action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("ActImprimir"), QStringLiteral("Imprimir"), QKeySequence::Print, [this] { Print(); });
    add(QStringLiteral("ActPagina"), QStringLiteral("Configurar página"), QKeySequence(), [this] { PageSetup(); });
    add(QStringLiteral("ActPdf"), QStringLiteral("Exportar a PDF"), QKeySequence::Save, [this] { ExportPdf(); });
    bar->addSeparator();
    add(QStringLiteral("ActAlejar"), QStringLiteral("−"), QKeySequence::ZoomOut, [this] { SetZoom(m_zoom / 1.25); });
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("CbxZoom"));
    m_zoomBox->setEditable(false);
    // The value 0 stands for fit to width. SetZoom and FitWidth rely on this entry being at index
    // 0.
    m_zoomBox->addItem(QStringLiteral("Ancho de página"), 0.0);
    for (int percent : {50, 75, 100, 125, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
    bar->addWidget(m_zoomBox);
    // activated fires on a user's choice only, so the setCurrentIndex calls in SetZoom and
    // FitWidth do not lead back here.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        const double zoom = m_zoomBox->itemData(index).toDouble();
        if (zoom <= 0)
            FitWidth();
        else
            SetZoom(zoom);
    });
    add(QStringLiteral("ActAcercar"), QStringLiteral("+"), QKeySequence::ZoomIn, [this] { SetZoom(m_zoom * 1.25); });
    bar->addSeparator();
    m_first = add(QStringLiteral("ActPrimera"), QStringLiteral("|◀"), QKeySequence(Qt::CTRL | Qt::Key_Home),
                  [this] { SetCurrentPage(0); });
    m_prior = add(QStringLiteral("ActAnterior"), QStringLiteral("◀"), QKeySequence(Qt::Key_PageUp),
                  [this] { SetCurrentPage(m_page - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("SpnPagina"));
    bar->addWidget(m_pageBox);
    m_pageTotal = new QLabel(bar);
    bar->addWidget(m_pageTotal);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int value) { SetCurrentPage(value - 1); });
    m_next = add(QStringLiteral("ActSiguiente"), QStringLiteral("▶"), QKeySequence(Qt::Key_PageDown),
                 [this] { SetCurrentPage(m_page + 1); });
    m_last = add(QStringLiteral("ActUltima"), QStringLiteral("▶|"), QKeySequence(Qt::CTRL | Qt::Key_End),
                 [this] { SetCurrentPage(PageCount() - 1); });
    bar->addSeparator();
    m_findEdit = new QLineEdit(bar);
    m_findEdit->setObjectName(QStringLiteral("EdtBuscar"));
    m_findEdit->setPlaceholderText(QStringLiteral("Buscar"));
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->setMaximumWidth(220);
    bar->addWidget(m_findEdit);
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { FindNext(m_findEdit->text()); });
    add(QStringLiteral("ActBuscar"), QStringLiteral("Buscar siguiente"), QKeySequence::FindNext,
        [this] { FindNext(m_findEdit->text()); });
    auto* findShortcut = new QAction(this);
    findShortcut->setShortcut(QKeySequence::Find);
    connect(findShortcut, &QAction::triggered, this, [this] {
        m_findEdit->setFocus();
        m_findEdit->selectAll();
    });
    // Find has no toolbar button; adding the action to the window is what makes its shortcut work.
    addAction(findShortcut);
    bar->addSeparator();
    add(QStringLiteral("ActCerrar"), QStringLiteral("Cerrar"), QKeySequence(Qt::Key_Escape), [this] { close(); });

    m_view = new PageView(*this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScbPaginas"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setWidget(m_view);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblEstado"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_status);
    resize(980, 860);
    // Comes last because SetZoom and UpdateControls use the view, the zoom box and the page
    // controls created above.
    SetZoom(1);
    UpdateControls();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::SetCurrentPage(int page) {
    // Clamping here lets the toolbar pass m_page - 1 or m_page + 1 without checking the ends.
    page = qBound(0, page, PageCount() - 1);
    // On the same page the scroll position stays, but the controls are still refreshed.
    if (page == m_page) {
        UpdateControls();
        return;
    }
    m_page = page;
    m_scroll->verticalScrollBar()->setValue(0);
    UpdateControls();
    m_view->update();
}

void ReportPreview::SetZoom(double zoom) {
    m_zoom = qBound(0.1, zoom, 8.0);
    m_view->UpdateSize();
    // Compares whole percentages, as zooms reached by steps are not exact. 1.25 selects "125 %",
    // while 1.5625 gives 156, matches no entry and leaves the box blank with the figure in its
    // tooltip.
    const int percent = int(m_zoom * 100 + 0.5);
    m_zoomBox->setCurrentIndex(-1);
    for (int i = 1; i < m_zoomBox->count(); ++i)
        if (int(m_zoomBox->itemData(i).toDouble() * 100 + 0.5) == percent) m_zoomBox->setCurrentIndex(i);
    m_zoomBox->setToolTip(QStringLiteral("%1 %").arg(percent));
}

void ReportPreview::FitWidth() {
    // Leaves out the grey border on both sides and 4 spare pixels. In a very narrow window the
    // result may fall to zero or below, and SetZoom raises it to 0.1.
    const double available = m_scroll->viewport()->width() - 2 * kGap - 4;
    const double page = m_renderer->PageSizeDots().width() * logicalDpiX() / kDotsPerInch;
    if (page > 0) SetZoom(available / page);
    // Must follow SetZoom, which sets the box to a percentage or to blank.
    m_zoomBox->setCurrentIndex(0);
}

void ReportPreview::UpdateControls() {
    const int pages = PageCount();
    // Without the blocker, setRange and setValue would emit valueChanged and call SetCurrentPage
    // from inside this update.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setRange(1, qMax(pages, 1));
    m_pageBox->setValue(m_page + 1);
    m_pageTotal->setText(QStringLiteral(" de %1 ").arg(pages));
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pages);
    m_last->setEnabled(m_page + 1 < pages);
}

QRectF ReportPreview::MatchRect() const {
    if (m_matchIndex < 0 || size_t(m_matchIndex) >= m_matches.size()) return QRectF();
    return m_matches[size_t(m_matchIndex)];
}

bool ReportPreview::FindNext(const QString& text) {
    if (text.isEmpty()) return false;
    // A new text forgets the old matches, so its search begins on the page being shown.
    if (text != m_findText) {
        m_findText = text;
        m_matchPage = -1;
        m_matchIndex = -1;
        m_matches.clear();
    }
    const int pages = PageCount();
    // Repeating the same text goes on after the last match, even if the user has paged elsewhere
    // since.
    int page = m_matchPage >= 0 ? m_matchPage : m_page;
    int next = m_matchPage >= 0 ? m_matchIndex + 1 : 0;
    // One step more than there are pages, to come back to the starting page and reach the matches
    // before the last one. With 3 pages, starting at index 1, the visits are 1, 2, 0, 1, so a sole
    // match is found again.
    for (int step = 0; step <= pages; ++step) {
        // The first step reuses the list kept from the last match when it belongs to this page.
        if (step > 0 || m_matchPage != page) m_matches = m_renderer->Find(page, text);
        if (size_t(next) < m_matches.size()) {
            m_matchPage = page;
            m_matchIndex = next;
            ShowMatch();
            m_status->setText(QStringLiteral("«%1»: página %2.").arg(text).arg(page + 1));
            return true;
        }
        page = (page + 1) % pages;
        next = 0;
    }
    m_matchPage = -1;
    m_matchIndex = -1;
    m_matches.clear();
    m_status->setText(QStringLiteral("No se encontró «%1».").arg(text));
    m_view->update();
    return false;
}

void ReportPreview::ShowMatch() {
    // The page change must come first: it scrolls to the top, which would undo ensureVisible.
    SetCurrentPage(m_matchPage);
    const QRectF match = MatchRect();
    const QPointF at = m_view->ToWidget(match.center());
    m_scroll->ensureVisible(int(at.x()), int(at.y()), 60, 80);
    // Needed when the match is on the page already shown, since SetCurrentPage does not repaint
    // then.
    m_view->update();
}

// Returns true only when the file was written. An empty path or a refused replacement returns
// false without a message; a util::Exception is shown and its text left in the status line.
bool ReportPreview::ExportPdfTo(const QString& path) {
    if (path.isEmpty()) return false;
    if (QFileInfo::exists(path) && !(ConfirmReplace && ConfirmReplace(path))) return false;
    try {
        const int pages = WritePdf(*m_renderer, path);
        m_status->setText(
            QStringLiteral("Reporte exportado a %1 (%2 páginas).").arg(QDir::toNativeSeparators(path)).arg(pages));
        return true;
    } catch (const util::Exception& e) {
        if (ShowError) ShowError(e.Message());
        m_status->setText(e.Message());
    }
    return false;
}

void ReportPreview::ExportPdf() {
    QString path = ChooseExportFile ? ChooseExportFile() : QString();
    if (path.isEmpty()) return;
    // "informe" becomes "informe.pdf" after the dialog has closed, so the replace question in
    // ExportPdfTo is asked about the final name.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    ExportPdfTo(path);
}

void ReportPreview::Print() {
    // Print and PageSetup share m_printer, so the paper chosen in page setup is the one this
    // dialog starts from.
    QPrintDialog dialog(&m_printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        m_renderer->Print(m_printer);
    } catch (const util::Exception& e) {
        if (ShowError) ShowError(e.Message());
    }
}

void ReportPreview::PageSetup() {
    QPageSetupDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    Rebuild(m_printer.pageLayout());
}

void ReportPreview::Rebuild(const QPageLayout& layout) {
    // The full sheet including margins, in millimetres; the margins are passed separately.
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    m_renderer->SetPage(full.size(), layout.margins(QPageLayout::Millimeter));
    m_renderer->Prepare();
    // The stored rectangles belong to the old layout and would mark the wrong place. m_findText
    // stays, so the next search for it starts from the current page.
    m_matchPage = -1;
    m_matchIndex = -1;
    m_matches.clear();
    // The new layout may have fewer pages than the old one.
    m_page = qMin(m_page, PageCount() - 1);
    m_view->UpdateSize();
    UpdateControls();
}

ReportPreview* ShowPreview(std::unique_ptr<ReportRenderer> renderer) {
    // The cast fails both when there is no application object and when it is a plain
    // QCoreApplication; widgets need a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw util::Exception(
            QStringLiteral("La vista previa del reporte necesita una sesión gráfica; expórtelo a PDF."));
    auto* preview = new ReportPreview(std::move(renderer));
    // The window deletes itself and its renderer when closed, so a caller must not delete the
    // returned pointer or use it after that.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
    preview->raise();
    preview->activateWindow();
    return preview;
}

}  // namespace zelvar::report
