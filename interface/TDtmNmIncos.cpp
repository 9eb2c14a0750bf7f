#include "interface/TDtmNmIncos.h"

#include "interface/DetailConditions.h"
#include "interface/DetailQuery.h"
#include "interface/FileOrder.h"
#include "interface/InterfaceFileWriter.h"
#include "interface/InterfaceLine.h"
#include "library/TDtmGnLibre.h"
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/ScopeGuard.h"
#include "util/SuiteRoot.h"

#include <QDir>
#include <exception>
#include <new>

namespace zelvar::interface {

namespace {

data::TFieldType TypeOf(FieldKind kind) {
    switch (kind) {
        case FieldKind::String:
            return data::TFieldType::ftString;
        case FieldKind::FixedString:
            return data::TFieldType::ftFixedChar;
        case FieldKind::SmallInt:
            return data::TFieldType::ftSmallint;
        case FieldKind::Integer:
            return data::TFieldType::ftInteger;
        case FieldKind::Float:
            return data::TFieldType::ftFloat;
    }
    return data::TFieldType::ftUnknown;
}

void DefineFields(data::SClientDataSet& dataSet, std::span<const FieldDef> fields) {
    dataSet.FieldDefs().Clear();
    for (const FieldDef& f : fields) {
        data::TFieldDef& def = dataSet.FieldDefs().Add(QString::fromLatin1(f.name), TypeOf(f.kind), f.size);
        def.DisplayLabel = QString::fromUtf8(f.label);
    }
}

const QString kRegistros = QStringLiteral("Registros Encontrados: ");

}  // namespace

TDtmNmIncos::TDtmNmIncos(TDtmGnLibre& libre, data::SDCOMConnection* server)
    : QryNmIncos(QStringLiteral("QryNmIncos")),
      QryProceso(QStringLiteral("QryProceso")),
      m_libre(libre),
      m_codePage(DefaultCodePage()) {
    QryNmIncos.SetRemoteServer(server);
    QryNmIncos.SetProviderName(QStringLiteral("DtsPNmIncos"));
    QryNmIncos.SetCommandText(DetailCommandText());
    QryNmIncos.ParamByName(QString::fromLatin1(kParamFecProc)).SetDataType(data::TFieldType::ftDate);
    DefineFields(QryNmIncos, DetailFields());
    QryNmIncos.AfterOpen = [this](data::TDataSet& ds) { QryNmIncosAfterOpen(ds); };
    QryNmIncos.AfterClose = [this](data::TDataSet& ds) { QryNmIncosAfterClose(ds); };

    QryProceso.SetRemoteServer(server);
    QryProceso.SetProviderName(QStringLiteral("DtsPProceso"));
    DefineFields(QryProceso, SummedFields());

    SetCodigoEmpresa(m_codigoEmpresa);
}

TDtmNmIncos::~TDtmNmIncos() {
    gTxArchivo.reset();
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
    if (m_form) m_form->SetRecordCountText(kRegistros + QString::number(DataSet.RecordCount()));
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
    for (const QString& line : SummedStatementLines(m_libre.SentenciaWhere(QryNmIncos))) QryProceso.SQL().Add(line);
    // The detail's own parameters (company, query-by-example values) carry over.
    QryProceso.Params().AssignValues(QryNmIncos.Params());
    QryProceso.ParamByName(QString::fromLatin1(kParamFecProc)).SetAsDate(util::StrToDate(form.ProcessDateText()));
    QryProceso.ParamByName(QString::fromLatin1(kParamCodEmpr)).SetAsSmallInt(m_codigoEmpresa);
    QryProceso.Open();

    progress::ProgressSink& progress = form.Progress();
    std::exception_ptr failure;
    try {
        WriteRows(writer, progress);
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
            writer.Commit();
            m_lastRun.lines = writer.LinesWritten();
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    progress.Finalizar();
    if (failure) std::rethrow_exception(failure);
}

void TDtmNmIncos::WriteRows(InterfaceFileWriter& writer, progress::ProgressSink& progress) {
    // Settled before the first row so that every database gives the same file.
    const std::vector<uint32_t> order = FileOrder(QryProceso);
    QryProceso.First();
    m_lastRun.rows = QryProceso.RecordCount();
    progress.Inicializar(m_lastRun.rows, true);
    progress.MensajeDelProceso(QStringLiteral("Iniciando Proceso..."));

    const data::TField& codIpro = QryProceso.FieldByName(QStringLiteral("COD_IPRO"));
    const data::TField& codCuen = QryProceso.FieldByName(QStringLiteral("COD_CUEN"));
    const data::TField& codCcos = QryProceso.FieldByName(QStringLiteral("COD_CCOS"));
    const data::TField& natTran = QryProceso.FieldByName(QStringLiteral("NAT_TRAN"));
    const data::TField& valTran = QryProceso.FieldByName(QStringLiteral("VAL_TRAN"));
    const data::TField& camAdi3 = QryProceso.FieldByName(QStringLiteral("CAM_ADI3"));
    const data::TField& nomTnom = QryProceso.FieldByName(QStringLiteral("NOM_TNOM"));
    const data::TField& codTerc = QryProceso.FieldByName(QStringLiteral("COD_TERC"));
    const QString periodo = InterfacePeriod(m_form->ProcessDate());

    int next = 0;
    while (next < m_lastRun.rows && progress.ContinuarProceso()) {
        if (!order.empty()) QryProceso.SetRecNo(int(order[size_t(next)]) + 1);
        bool failed = false;
        QString message;
        try {
            progress.EmpleadoActual(codTerc.AsFloat(), QString());
            SummedRow row;
            row.COD_IPRO = codIpro.AsVariant();
            row.COD_CUEN = codCuen.AsString();
            row.COD_CCOS = codCcos.AsVariant();
            row.NAT_TRAN = natTran.AsString();
            row.VAL_TRAN = valTran.AsVariant();
            row.CAM_ADI3 = camAdi3.AsString();
            row.NOM_TNOM = nomTnom.AsString();
            row.COD_TERC = codTerc.AsVariant();
            writer.WriteLine(InterfaceLineText(periodo, row));
        } catch (const util::EInOutError&) {
            throw;  // the disk failed, not the row: no later line could be written either
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const util::Exception& e) {
            failed = true;
            message = e.Message();
        } catch (const std::exception& e) {
            failed = true;
            message = QString::fromUtf8(e.what());
        }
        if (failed) {
            util::Variant code(codTerc.AsFloat());
            m_libre.GrabarLogCli(code, QStringLiteral(" ") + message);
            progress.UltimoError(message);
            ++m_lastRun.failed;
        }
        ++m_lastRun.handled;
        progress.EmpleadoActualTerminado();
        if (++next < m_lastRun.rows && order.empty()) QryProceso.Next();
    }
    m_lastRun.stopped = next < m_lastRun.rows;
}

}  // namespace zelvar::interface
