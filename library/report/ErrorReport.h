#pragma once
// RptErrores, the error report of a process run: the in-memory error list CdsRptErrores,
// then the log rows QryGnDloge of the company and session, under a header with the
// company QryGnEmpre, on Letter paper.
#include "library/report/BandedReport.h"
#include "util/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace zelvar::data {
class TDataSet;
}

namespace zelvar::report {

class ReportRenderer;

class ErrorReport {
public:
    ErrorReport(data::TDataSet& cdsRptErrores, data::TDataSet& qryGnDloge);

    // The report dataset QryGnEmpre, bound at run time to the caller's company dataset
    // (NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO of its current record).
    void SetQryGnEmpre(data::TDataSet* dataset) { m_empre = dataset; }
    data::TDataSet* QryGnEmpre() const { return m_empre; }

    // The report's value event, asked for every report variable; a variable it leaves
    // unassigned keeps its initial value.
    std::function<void(const QString& VarName, util::Variant& Value)> OnGetValue;

    struct Variable {
        QString category;
        QString name;
        QString initial;
    };
    static const std::vector<Variable>& Variables();

    // When set, ShowReport writes this PDF (replacing a file there) instead of previewing.
    QString ExportFile;

    // The report as it stands now: rows, company and variables are read at this call.
    ReportDefinition Definition() const;
    std::unique_ptr<ReportRenderer> Prepare() const;

    // Discards any report prepared before; previews it (a window of its own) or, with
    // ExportFile, writes it. Without a graphical session the preview raises.
    void ShowReport();

    // Writes the PDF through a temporary file, so a failed write leaves an earlier file.
    // Returns the number of pages.
    int ExportPdf(const QString& path) const;

private:
    QString VariableValue(const QString& name) const;
    QString CompanyText(const QString& field) const;

    data::TDataSet& m_errores;
    data::TDataSet& m_dloge;
    data::TDataSet* m_empre = nullptr;
};

// Writes the prepared pages as a PDF file, replacing one that is there; raises
// util::EInOutError with a Spanish message when the file cannot be written.
int WritePdf(ReportRenderer& renderer, const QString& path);

}  // namespace zelvar::report
