#pragma once
// The interface data module: the detail dataset that the grid shows, the summed dataset
// that feeds the file, and Procesar, which writes the interface file of a process date.
#include "data/ConnectionSettings.h"
#include "data/SClientDataSet.h"
#include "interface/InterfaceFormView.h"
#include "interface/RunSummary.h"
#include "util/Variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zelvar {
class TDtmGnLibre;
namespace data {
class SDCOMConnection;
}
}  // namespace zelvar

namespace zelvar::interface {

struct DetailCondition;
class InterfaceFileWriter;
class LineSource;
class ParallelSummary;

class TDtmNmIncos {
public:
    // libre is the module's library instance; server the form's remote connection.
    TDtmNmIncos(TDtmGnLibre& libre, data::SDCOMConnection* server);
    ~TDtmNmIncos();
    TDtmNmIncos(const TDtmNmIncos&) = delete;
    TDtmNmIncos& operator=(const TDtmNmIncos&) = delete;

    data::SClientDataSet QryNmIncos;
    data::SClientDataSet QryProceso;
    // The output file, open only during Procesar; it replaces the chosen file when the run
    // ends and is dropped, leaving that file as it was, when the run fails.
    std::unique_ptr<InterfaceFileWriter> gTxArchivo;

    // The remote server both datasets read through (the form's connection).
    void SetRemoteServer(data::SDCOMConnection* server);

    // The form is created after this module; it attaches itself here.
    void SetForm(InterfaceFormView* form) { m_form = form; }
    InterfaceFormView* Form() const { return m_form; }

    // The session's company, which both statements are restricted to.
    int16_t CodigoEmpresa() const { return m_codigoEmpresa; }
    void SetCodigoEmpresa(int16_t company);

    // The code page the file is written in; the system's ANSI code page by default.
    const QString& CodePage() const { return m_codePage; }
    void SetCodePage(const QString& codePage) { m_codePage = codePage; }

    // Connections that read and sum the detail at once when the module reaches the
    // database directly (1 to 64; by default the cores, at most 8); 0 reads through the
    // summed dataset, as with a remote server. The file is the same for every value.
    int Jobs() const { return m_jobs; }
    void SetJobs(int jobs);

    // A round-off line at the end of the file (none by default: the file as the accounting
    // system defines it). See RoundOffOutcome in the run's summary for what became of it.
    const std::optional<RoundOffRule>& RoundOff() const { return m_roundOff; }
    void SetRoundOff(std::optional<RoundOffRule> rule) { m_roundOff = std::move(rule); }

    // Adds conditions to the detail statement after its WHERE, each value bound as a
    // parameter, as the query-by-example does with the user's conditions.
    void AddDetailConditions(const std::vector<DetailCondition>& conditions);

    // Rows of the detail read at its open when a grid shows it; the rest follow as fetched.
    static constexpr int kFirstRows = 4096;

    void QryNmIncosAfterOpen(data::TDataSet& DataSet);
    void QryNmIncosAfterClose(data::TDataSet& DataSet);

    // Writes the interface file of the form's process date; see RunSummary for the outcome.
    void Procesar();
    const RunSummary& LastRun() const { return m_lastRun; }
    // Called with each row whose line was just written, in file order.
    std::function<void(const SummedRow&)> LineWritten;

    // <suite root>/Zadi/nm/wrk
    static QString WorkingDirectory();
    // "ZNmIncos" + DDMMYYYY + ".txt"
    static QString ProposedFileName(util::TDateTime fecProc);

private:
    class SummedRows;
    class DataSetRows;
    class DirectRows;
    void WriteRows(SummedRows& rows, InterfaceFileWriter& writer, progress::ProgressSink& progress);
    void WriteBuiltRows(const LineSource& source, const QString& periodo, int builders, InterfaceFileWriter& writer,
                        progress::ProgressSink& progress);
    // The direct connection behind the in-process server, when the summed rows can be read
    // on connections of their own.
    const data::ConnectionParams* DirectConnection() const;
    // After the detail's lines of a run that had a round-off rule.
    void AddRoundOffLine(InterfaceFileWriter& writer);

    TDtmGnLibre& m_libre;
    InterfaceFormView* m_form = nullptr;
    int16_t m_codigoEmpresa = 1;
    QString m_codePage;
    int m_conditionCount = 0;
    int m_detailEvents = 0;  // the count of a detail still fetching follows its rows
    int m_jobs;
    std::optional<RoundOffRule> m_roundOff;
    RunSummary m_lastRun;
};

}  // namespace zelvar::interface
