#include "interface/TDtmNmIncos.h"

#include "data/InProcessAppServer.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "interface/DetailConditions.h"
#include "interface/DetailQuery.h"
#include "interface/FileOrder.h"
#include "interface/InterfaceFileWriter.h"
#include "interface/InterfaceLine.h"
#include "interface/LineBuilders.h"
#include "interface/ParallelSummary.h"
#include "library/TDtmGnLibre.h"
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/ScopeGuard.h"
#include "util/SuiteRoot.h"

#include <QDir>
#include <exception>
#include <optional>

namespace zelvar::interface {

namespace {

void DefineFields(data::SClientDataSet& dataSet, std::span<const FieldDef> fields) {
    dataSet.FieldDefs().Clear();
    for (const FieldDef& f : fields) {
        data::TFieldDef& def = dataSet.FieldDefs().Add(QString::fromLatin1(f.name), FieldTypeOf(f.kind), f.size);
        def.DisplayLabel = QString::fromUtf8(f.label);
    }
}

const QString kRegistros = QStringLiteral("Registros Encontrados: ");

// While the detail's rows are still being read.
QString Consultando(int fetched) {
    return fetched > 0 ? QStringLiteral("Consultando… %1 registros").arg(fetched) : QStringLiteral("Consultando…");
}

}  // namespace

// The summed rows of a run in file order, visited once from the first.
class TDtmNmIncos::SummedRows {
public:
    virtual ~SummedRows() = default;
    virtual int Count() const = 0;
    // Moves to row `next` (0, 1, 2 ... in turn).
    virtual void Seek(int next) = 0;
    virtual double ThirdParty() const = 0;
    virtual void Fill(SummedRow& row) const = 0;
    // The rows for threads of their own, when they can be read from any row on.
    virtual std::unique_ptr<LineSource> Source() const = 0;
};

// Through QryProceso, as the provider delivered it.
class TDtmNmIncos::DataSetRows : public SummedRows {
public:
    explicit DataSetRows(data::SClientDataSet& ds)
        : m_ds(ds),
          m_order(FileOrder(ds)),
          codIpro(ds.FieldByName(QStringLiteral("COD_IPRO"))),
          codCuen(ds.FieldByName(QStringLiteral("COD_CUEN"))),
          codCcos(ds.FieldByName(QStringLiteral("COD_CCOS"))),
          natTran(ds.FieldByName(QStringLiteral("NAT_TRAN"))),
          valTran(ds.FieldByName(QStringLiteral("VAL_TRAN"))),
          camAdi3(ds.FieldByName(QStringLiteral("CAM_ADI3"))),
          nomTnom(ds.FieldByName(QStringLiteral("NOM_TNOM"))),
          codTerc(ds.FieldByName(QStringLiteral("COD_TERC"))) {
        m_ds.First();
    }
    int Count() const override { return m_ds.RecordCount(); }
    void Seek(int next) override {
        if (!m_order.empty())
            m_ds.SetRecNo(int(m_order[size_t(next)]) + 1);
        else if (next > 0)
            m_ds.Next();
    }
    double ThirdParty() const override { return codTerc.AsFloat(); }
    std::unique_ptr<LineSource> Source() const override { return DataSetSource(m_ds, m_order); }
    void Fill(SummedRow& row) const override {
        row.COD_IPRO = codIpro.AsVariant();
        row.COD_CUEN = codCuen.AsString();
        row.COD_CCOS = codCcos.AsVariant();
        row.NAT_TRAN = natTran.AsString();
        // An amount its field could not hold goes on as its text: the line refuses it and the
        // totals of the failed rows know it counted as 0, as on the direct read.
        const QString* bad = m_ds.CellInvalidText(m_ds.RecNo() - 1, valTran.Index());
        row.VAL_TRAN = bad ? util::Variant(*bad) : valTran.AsVariant();
        row.CAM_ADI3 = camAdi3.AsString();
        row.NOM_TNOM = nomTnom.AsString();
        row.COD_TERC = codTerc.AsVariant();
    }

private:
    data::SClientDataSet& m_ds;
    // Settled before the first row so that every database gives the same file.
    const std::vector<uint32_t> m_order;
    const data::TField &codIpro, &codCuen, &codCcos, &natTran, &valTran, &camAdi3, &nomTnom, &codTerc;
};

// Read and summed on connections of their own, merged in file order.
class TDtmNmIncos::DirectRows : public SummedRows {
public:
    explicit DirectRows(ParallelSummary& summary) : m_summary(summary) {}
    int Count() const override { return m_summary.Count(); }
    void Seek(int) override { m_summary.Next(m_row); }
    double ThirdParty() const override { return DirectThirdParty(m_row); }
    void Fill(SummedRow& row) const override { row = m_row; }
    std::unique_ptr<LineSource> Source() const override { return SummarySource(m_summary); }

private:
    ParallelSummary& m_summary;
    SummedRow m_row;
};

TDtmNmIncos::TDtmNmIncos(TDtmGnLibre& libre, data::SDCOMConnection* server)
    : QryNmIncos(QStringLiteral("QryNmIncos")),
      QryProceso(QStringLiteral("QryProceso")),
      m_libre(libre),
      m_codePage(DefaultCodePage()),
      m_jobs(DefaultJobs()) {
    QryNmIncos.SetRemoteServer(server);
    QryNmIncos.SetProviderName(QStringLiteral("DtsPNmIncos"));
    QryNmIncos.SetCommandText(DetailCommandText());
    QryNmIncos.ParamByName(QString::fromLatin1(kParamFecProc)).SetDataType(data::TFieldType::ftDate);
    DefineFields(QryNmIncos, DetailFields());
    QryNmIncos.AfterOpen = [this](data::TDataSet& ds) { QryNmIncosAfterOpen(ds); };
    QryNmIncos.AfterClose = [this](data::TDataSet& ds) { QryNmIncosAfterClose(ds); };
    QryNmIncos.BeforeOpen = [this](data::TDataSet&) {
        if (m_form) m_form->SetRecordCountText(Consultando(0));
    };
    m_detailEvents = QryNmIncos.Subscribe([this](data::TDataSet& ds, data::TDataSetEvent event) {
        if (!m_form) return;
        // A query that failed leaves no status of one still running.
        if (event == data::TDataSetEvent::OpenFailed) m_form->SetRecordCountText(kRegistros + QStringLiteral("0"));
        if (!ds.Active()) return;
        if (event == data::TDataSetEvent::FetchEnded)
            QryNmIncosAfterOpen(ds);
        else if (event == data::TDataSetEvent::RowsAppended && !ds.AllFetched())
            m_form->SetRecordCountText(Consultando(ds.FetchedCount()));
    });

    QryProceso.SetRemoteServer(server);
    QryProceso.SetProviderName(QStringLiteral("DtsPProceso"));
    DefineFields(QryProceso, SummedFields());

    SetCodigoEmpresa(m_codigoEmpresa);
}

TDtmNmIncos::~TDtmNmIncos() {
    gTxArchivo.reset();
    QryNmIncos.Unsubscribe(m_detailEvents);
    QryNmIncos.BeforeOpen = nullptr;
    QryNmIncos.AfterOpen = nullptr;
    QryNmIncos.AfterClose = nullptr;
}

void TDtmNmIncos::SetRemoteServer(data::SDCOMConnection* server) {
    QryNmIncos.SetRemoteServer(server);
    QryProceso.SetRemoteServer(server);
}

void TDtmNmIncos::SetCodigoEmpresa(int16_t company) {
    m_codigoEmpresa = company;
    QryNmIncos.SetCompany(company);
    QryProceso.SetCompany(company);
    QryNmIncos.ParamByName(QString::fromLatin1(kParamCodEmpr)).SetAsSmallInt(company);
}

void TDtmNmIncos::SetJobs(int jobs) {
    if (jobs < 0 || jobs > kMaxJobs)
        throw util::Exception(
            QStringLiteral("Número de conexiones no válido: %1 (de 0 a %2).").arg(jobs).arg(kMaxJobs));
    m_jobs = jobs;
}

const data::ConnectionParams* TDtmNmIncos::DirectConnection() const {
    if (m_jobs < 1 || !QryProceso.RemoteServer() || !QryProceso.RemoteServer()->Connected()) return nullptr;
    const auto* local = dynamic_cast<const data::InProcessAppServer*>(&QryProceso.RemoteServer()->AppServer());
    if (!local) return nullptr;
    const data::SDatabase& db = local->Database();
    // Rows of a transaction still open on that connection are not seen by others.
    if (!db.Connected() || db.InTransaction() || !ParallelSummary::Supports(db.Params())) return nullptr;
    return &db.Params();
}

void TDtmNmIncos::AddDetailConditions(const std::vector<DetailCondition>& conditions) {
    if (conditions.empty()) return;
    QString text = QryNmIncos.CommandText();
    std::vector<std::pair<QString, util::Variant>> values;
    for (const DetailCondition& condition : conditions) {
        const QString name = ConditionParamName(++m_conditionCount, condition);
        text += ConditionLine(condition, name) + QStringLiteral("\r\n");
        values.emplace_back(name, condition.value);
    }
    QryNmIncos.SetCommandText(text);
    for (const auto& [name, value] : values) QryNmIncos.ParamByName(name).SetAsVariant(value);
}

void TDtmNmIncos::QryNmIncosAfterOpen(data::TDataSet& DataSet) {
    if (!m_form) return;
    // A detail still fetching is counted when its last rows arrive.
    m_form->SetRecordCountText(DataSet.AllFetched() ? kRegistros + QString::number(DataSet.RecordCount())
                                                    : Consultando(DataSet.FetchedCount()));
}

void TDtmNmIncos::QryNmIncosAfterClose(data::TDataSet&) {
    if (m_form) m_form->SetRecordCountText(kRegistros + QStringLiteral("0"));
}

QString TDtmNmIncos::WorkingDirectory() {
    return QDir::cleanPath(QDir(util::SuiteRoot()).filePath(QStringLiteral("Zadi/nm/wrk")));
}

QString TDtmNmIncos::ProposedFileName(util::TDateTime fecProc) {
    return QStringLiteral("ZNmIncos") + util::FormatDateTime(QStringLiteral("ddmmyyyy"), fecProc) +
           QStringLiteral(".txt");
}

void TDtmNmIncos::Procesar() {
    if (!m_form) throw util::Exception(QStringLiteral("El proceso no tiene forma asignada."));
    InterfaceFormView& form = *m_form;
    m_lastRun = RunSummary{};

    const QString workDir = WorkingDirectory();
    if (!QDir().mkpath(workDir))
        throw util::EInOutError(
            QStringLiteral("No se pudo crear la carpeta %1").arg(QDir::toNativeSeparators(workDir)));

    m_libre.InicLog();

    const std::optional<QString> chosen =
        form.ChooseOutputFile(QDir(workDir).filePath(ProposedFileName(form.ProcessDate())));
    if (!chosen) {
        m_lastRun.cancelled = true;
        return;
    }
    m_lastRun.path = *chosen;

    // Until Commit the lines go to a file of their own: a run that fails leaves any
    // earlier file of that name as it was.
    gTxArchivo = std::make_unique<InterfaceFileWriter>(*chosen, m_codePage);
    // The file is open only during the run, whichever way the run ends.
    const util::ScopeGuard closeOnExit([this] { gTxArchivo.reset(); });
    InterfaceFileWriter& writer = *gTxArchivo;

    QryProceso.Close();
    QryProceso.SQL().Clear();
    const QString where = m_libre.SentenciaWhere(QryNmIncos);
    for (const QString& line : SummedStatementLines(where)) QryProceso.SQL().Add(line);
    // The detail's own parameters (company, query-by-example values) carry over.
    QryProceso.Params().AssignValues(QryNmIncos.Params());
    QryProceso.ParamByName(QString::fromLatin1(kParamFecProc))
        .SetAsDate(util::StrToDate(form.ProcessDateText(), form.DateFormat()));
    QryProceso.ParamByName(QString::fromLatin1(kParamCodEmpr)).SetAsSmallInt(m_codigoEmpresa);
    std::unique_ptr<SummedRows> rows;
    ParallelSummary summary;
    if (const data::ConnectionParams* direct = DirectConnection()) {
        summary.Read(*direct, where, QryProceso.Params(), m_jobs);
        rows = std::make_unique<DirectRows>(summary);
    } else {
        QryProceso.Open();
    }

    progress::ProgressSink& progress = form.Progress();
    std::exception_ptr failure;
    try {
        if (!rows) rows = std::make_unique<DataSetRows>(QryProceso);
        WriteRows(*rows, writer, progress);
        if (m_roundOff) AddRoundOffLine(writer);
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        QryProceso.Close();
        QryNmIncos.Close();
        // A stop before the first line leaves the earlier file as it was: an empty file in
        // its place would be taken for a date without rows.
        if (!failure && m_lastRun.stopped && writer.LinesWritten() == 0) {
            m_lastRun.kept = true;
        } else if (!failure) {
            // A declined file is dropped, leaving any earlier one as it was.
            m_lastRun.declined = !form.ConfirmWrite(m_lastRun);
            if (!m_lastRun.declined) {
                writer.Commit();
                m_lastRun.lines = writer.LinesWritten();
                m_lastRun.digest = writer.Digest();
            }
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    progress.Finalizar();
    if (failure) std::rethrow_exception(failure);
}

void TDtmNmIncos::AddRoundOffLine(InterfaceFileWriter& writer) {
    RoundOffOutcome outcome;
    outcome.rule = *m_roundOff;
    outcome.difference = m_lastRun.totals.FileDifference();
    outcome.limit = RoundOffLimit(outcome.rule, m_lastRun.totals.Lines());
    // Only the rounding is taken up: not a missing line's amount, nor a date that does not
    // balance, nor the lines of a stopped run.
    if (m_lastRun.stopped || m_lastRun.failed > 0 || !m_lastRun.DataTotals().Balanced()) {
        outcome.notApplicable = true;
    } else if (outcome.difference != 0) {
        const qint64 units = outcome.difference < 0 ? -outcome.difference : outcome.difference;
        if (units > outcome.limit) {
            outcome.refused = true;
        } else {
            const SummedRow row = RoundOffRow(outcome.rule.account, outcome.difference);
            writer.WriteLine(InterfaceLineText(InterfacePeriod(m_form->ProcessDate()), row));
            outcome.row = row;
        }
    }
    m_lastRun.roundOff = outcome;
}

void TDtmNmIncos::WriteRows(SummedRows& rows, InterfaceFileWriter& writer, progress::ProgressSink& progress) {
    m_lastRun.rows = rows.Count();
    progress.Inicializar(m_lastRun.rows, true);
    progress.MensajeDelProceso(QStringLiteral("Iniciando Proceso..."));
    const QString periodo = InterfacePeriod(m_form->ProcessDate());

    const int builders = DefaultJobs();
    if (!LineWritten && builders > 1 && m_lastRun.rows > LineBuilders::kChunk) {
        if (const std::unique_ptr<LineSource> source = rows.Source()) {
            WriteBuiltRows(*source, periodo, builders, writer, progress);
            return;
        }
    }

    int next = 0;
    while (next < m_lastRun.rows && progress.ContinuarProceso()) {
        rows.Seek(next);
        QString message;
        SummedRow row;
        const bool failed = RowFails(
            [&] {
                progress.EmpleadoActual(rows.ThirdParty(), QString());
                rows.Fill(row);
                writer.WriteLine(InterfaceLineText(periodo, row));
                m_lastRun.totals.Add(row);
                if (LineWritten) LineWritten(row);
            },
            message);
        if (failed) {
            // The third party itself may be the value that did not read.
            util::Variant code = util::Variant::Null();
            try {
                code = util::Variant(rows.ThirdParty());
            } catch (const util::Exception&) {
            }
            m_libre.GrabarLogCli(code, QStringLiteral(" ") + message);
            progress.UltimoError(message);
            ++m_lastRun.failed;
            m_lastRun.failedTotals.Add(row);
        }
        ++m_lastRun.handled;
        progress.EmpleadoActualTerminado();
        ++next;
    }
    m_lastRun.stopped = next < m_lastRun.rows;
}

// The same loop over lines built ahead: the same calls in the same order, the same file.
void TDtmNmIncos::WriteBuiltRows(const LineSource& source, const QString& periodo, int builders,
                                 InterfaceFileWriter& writer, progress::ProgressSink& progress) {
    LineBuilders built(source, periodo, writer.CodePage(), builders);
    LineBuilders::Chunk* chunk = nullptr;
    // Rows whose showing raised: they fail unread, as in the loop above.
    std::vector<int> unshown;
    // The totals of rows [chunk->first, upTo) from the rows themselves, for a chunk the loop
    // left before its end or whose outcomes it changed.
    const auto addPart = [&](int upTo) {
        const std::unique_ptr<LineSource::Reader> reader = source.NewReader(false);
        reader->Seek(chunk->first);
        size_t c = 0;
        for (int r = chunk->first; r < upTo; ++r) {
            SummedRow row;
            double thirdParty = 0;
            reader->Next(row, thirdParty);
            while (c < unshown.size() && unshown[c] < r) ++c;
            if (c < unshown.size() && unshown[c] == r)
                m_lastRun.failedTotals.Add(SummedRow{});
            else
                (chunk->failed[size_t(r - chunk->first)] ? m_lastRun.failedTotals : m_lastRun.totals).Add(row);
        }
    };

    // The lines of a chunk lie one after the other, a failed row adding none: they go to the
    // file together, up to the row the loop reached, when the loop leaves the chunk.
    uint32_t unwritten = 0;  // where the chunk's bytes not yet written start
    qint64 pending = 0;      // lines among them
    const auto writePending = [&](size_t upTo) {
        const uint32_t end = upTo ? chunk->ends[upTo - 1] : 0;
        if (pending > 0) writer.WriteEncodedLines(chunk->bytes.constData() + unwritten, end - unwritten, pending);
        unwritten = end;
        pending = 0;
    };

    int next = 0;
    try {
        while (next < m_lastRun.rows && progress.ContinuarProceso()) {
            if (!chunk || next >= chunk->first + chunk->count) {
                if (chunk) {
                    writePending(size_t(chunk->count));
                    if (unshown.empty()) {
                        m_lastRun.totals.Merge(chunk->totals);
                        m_lastRun.failedTotals.Merge(chunk->failedTotals);
                    } else {
                        addPart(chunk->first + chunk->count);
                    }
                    unshown.clear();
                    built.Release(size_t(chunk->first / LineBuilders::kChunk));
                }
                chunk = &built.Wait(next);
                unwritten = 0;
            }
            const size_t i = size_t(next - chunk->first);
            if (chunk->fatal && next == chunk->fatalAt) {
                writePending(i);
                std::rethrow_exception(chunk->fatal);
            }
            bool shown = false;
            QString message = chunk->failed[i] ? chunk->FailureOf(i) : QString();
            bool failed = RowFails(
                [&] {
                    progress.EmpleadoActual(chunk->thirdParty[i], QString());
                    shown = true;
                    if (!chunk->failed[i]) ++pending;
                },
                message);
            if (!shown) {
                // Its line, built, stays out of the file.
                unshown.push_back(next);
                writePending(i);
                unwritten = chunk->ends[i];
            }
            failed = failed || chunk->failed[i];
            if (failed) {
                m_libre.GrabarLogCli(util::Variant(chunk->thirdParty[i]), QStringLiteral(" ") + message);
                progress.UltimoError(message);
                ++m_lastRun.failed;
            }
            ++m_lastRun.handled;
            progress.EmpleadoActualTerminado();
            ++next;
        }
        if (chunk) writePending(size_t(next - chunk->first));
    } catch (...) {
        if (chunk) addPart(next);
        throw;
    }
    if (chunk) {
        if (next == chunk->first + chunk->count && unshown.empty()) {
            m_lastRun.totals.Merge(chunk->totals);
            m_lastRun.failedTotals.Merge(chunk->failedTotals);
        } else {
            addPart(next);
        }
    }
    m_lastRun.stopped = next < m_lastRun.rows;
}

}  // namespace zelvar::interface
