#pragma once
// The preview of a prepared report: page navigation, zoom, find (the match is shown
// marked on its page), print, page set-up and export to PDF. Nothing in it edits.
#include "library/report/ReportRenderer.h"

#include <QPrinter>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

namespace zelvar::report {

class PageView;

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(std::unique_ptr<ReportRenderer> renderer, QWidget* parent = nullptr);
    ~ReportPreview() override;

    ReportRenderer& Renderer() { return *m_renderer; }
    int PageCount() const { return m_renderer->PageCount(); }
    int CurrentPage() const { return m_page; }  // from 0
    void SetCurrentPage(int page);
    double Zoom() const { return m_zoom; }  // 1: the paper's size on screen
    void SetZoom(double zoom);
    void FitWidth();

    // Finds the next occurrence from the match shown (or from the current page), across
    // the pages and round to the first; shows its page with the match marked.
    bool FindNext(const QString& text);
    int MatchPage() const { return m_matchPage; }
    QRectF MatchRect() const;  // in report dots; empty when nothing is marked

    // Writes the report to path; an existing file is replaced only when ConfirmReplace
    // agrees. Returns false when nothing was written; shows a failure to the user.
    bool ExportPdfTo(const QString& path);
    void ExportPdf();  // asks where
    void Print();
    void PageSetup();

    // Dialog hooks, so the questions can be answered without a person.
    std::function<bool(const QString& path)> ConfirmReplace;
    std::function<QString()> ChooseExportFile;
    std::function<void(const QString& message)> ShowError;

private:
    void Rebuild(const QPageLayout& layout);
    void UpdateControls();
    void ShowMatch();

    std::unique_ptr<ReportRenderer> m_renderer;
    QPrinter m_printer;
    int m_page = 0;
    double m_zoom = 1;
    QString m_findText;
    int m_matchPage = -1;
    int m_matchIndex = -1;
    std::vector<QRectF> m_matches;

    PageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageTotal = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_first = nullptr;
    QAction* m_prior = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
};

// Opens a preview window of its own (deleted when closed) and returns it. Without a
// graphical session (no QApplication) it raises util::Exception.
ReportPreview* ShowPreview(std::unique_ptr<ReportRenderer> renderer);

}  // namespace zelvar::report
