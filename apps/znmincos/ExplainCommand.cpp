// znmincos explain: the detail rows behind a line of the interface file, with their sum.
#include "apps/znmincos/Commands.h"
#include "server/ServerServices.h"

#include "apps/znmincos/CommandSupport.h"
#include "apps/znmincos/ExportPosting.h"
#include "data/SDCOMConnection.h"
#include "interface/DetailConditions.h"
#include "interface/DetailQuery.h"
#include "interface/TDtmNmIncos.h"
#include "library/TDtmGnLibre.h"
#include "posting/Drillback.h"
#include "progress/ProgressSink.h"
#include "util/Exceptions.h"

#include <QTemporaryDir>

namespace zelvar::apps {

namespace {

// Swallows all progress, since explain prints only its result. ContinuarProceso answers true, so a
// run is never stopped through this sink.
class QuietProgress : public progress::ProgressSink {
public:
    void Inicializar(int, bool) override {}
    void MensajeDelProceso(const QString&) override {}
    void EmpleadoActual(double, const QString&) override {}
    void UltimoError(const QString&) override {}
    void EmpleadoActualTerminado() override {}
    void Finalizar() override {}
    bool ContinuarProceso() const override { return true; }
};

// Runs the lines of the file without writing it, to learn the key of one line.
class LineFinder : public interface::InterfaceFormView {
public:
    LineFinder(util::TDateTime date, QString dateText) : m_date(date), m_dateText(std::move(dateText)) {}
    util::TDateTime ProcessDate() const override { return m_date; }
    QString ProcessDateText() const override { return m_dateText; }
    // The run wants an output path even though its file is refused later. A path inside the
    // temporary folder keeps it away from real exports, and the folder goes away with this object.
    std::optional<QString> ChooseOutputFile(const QString&) override {
        return m_dir.filePath(QStringLiteral("lineas.txt"));
    }
    void SetRecordCountText(const QString&) override {}
    progress::ProgressSink& Progress() override { return m_progress; }
    // The refusal that makes this a trial run: the lines have been worked out by then, and the
    // file is not accepted.
    bool ConfirmWrite(const interface::RunSummary&) override { return false; }

private:
    util::TDateTime m_date;
    QString m_dateText;
    QTemporaryDir m_dir;
    QuietProgress m_progress;
};

// Columns in print order. The header and RowText both walk this list, so adding or moving a name
// here keeps titles and cells aligned.
const char* const kShown[] = {"NRO_CONT", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_IPRO", "TIP_CONT", "COD_CUEN",
                              "COD_CCOS", "NAT_TRAN", "VAL_TRAN", "CAM_ADI3", "NOM_TNOM", "COD_TERC"};

// Formats the row the dataset stands on, so the caller must position it first. VAL_TRAN goes
// through PostingAmount, the type the sum is kept in, so cells and sum read alike; in the other
// columns a null becomes an empty cell.
QString RowText(const data::TDataSet& detail) {
    QStringList cells;
    for (const char* name : kShown) {
        const data::TField& field = detail.FieldByName(QString::fromLatin1(name));
        if (QLatin1String(name) == QLatin1String("VAL_TRAN"))
            cells << interface::PostingAmount::FromVariant(field.AsVariant()).ToText();
        else
            cells << (field.IsNull() ? QString() : field.AsString());
    }
    return QStringLiteral("  ") + cells.join(QStringLiteral(" | "));
}

// What rounding one line of the file to whole units added, debits minus credits.
struct Rounding {
    qint64 line = 0;
    QString key;
    interface::PostingAmount exact;
    qint64 whole = 0;
    bool debit = false;
    // A credit counts with the opposite sign, because the result is debits minus credits. A debit
    // of 10.60 written as 11 gives 0.40; a credit of 10.60 written as 11 gives -0.40.
    interface::PostingAmount Added() const {
        const interface::PostingAmount added = interface::PostingAmount::FromWhole(whole) - exact;
        return debit ? added : -added;
    }
};

// Keeps the exact amount beside the rounded one, as the file shows only the latter. Any NAT_TRAN
// other than D counts as a credit.
Rounding RoundingOf(qint64 line, const interface::SummedRow& row) {
    Rounding r;
    r.line = line;
    r.key = interface::KeyText(row);
    r.exact = interface::PostingAmount::FromVariant(row.VAL_TRAN);
    r.whole = r.exact.RoundedWhole();
    r.debit = row.NAT_TRAN == QStringLiteral("D");
    return r;
}

// Explains the one line that has no detail rows behind it: it lists what rounding added to each of
// the other lines and the total that this line cancels.
void PrintRoundOffLine(qint64 number, const QString& text, const interface::RoundOffOutcome& outcome,
                       const std::vector<Rounding>& roundings) {
    // The sign of the difference only picks the side, so the amount is shown without it: 3 reads
    // as 3 units on the credit, -2 as 2 units on the debit.
    const qint64 units = outcome.difference < 0 ? -outcome.difference : outcome.difference;
    Print(stdout, QStringLiteral("Línea %1 del archivo: %2").arg(number).arg(text));
    Print(stdout, QStringLiteral("Es la línea de redondeo: cuenta %1, %2 unidades %3 (límite %4), lo que suman las "
                                 "diferencias de redondear cada línea a unidades enteras.")
                      .arg(outcome.rule.account)
                      .arg(units)
                      .arg(outcome.difference > 0 ? QStringLiteral("al crédito") : QStringLiteral("al débito"))
                      .arg(outcome.limit));
    Print(stdout, QStringLiteral("Redondeo de cada línea (importe exacto, en el archivo, diferencia débitos menos "
                                 "créditos):"));
    interface::PostingAmount total;
    for (const Rounding& r : roundings) {
        const interface::PostingAmount added = r.Added();
        // Lines that were already whole add nothing to the total and would only lengthen the list.
        if (added.IsZero()) continue;
        total += added;
        Print(stdout, QStringLiteral("  línea %1, %2: %3 -> %4, %5%6")
                          .arg(r.line)
                          .arg(r.key, r.exact.ToText())
                          .arg(r.whole)
                          .arg(added.Sign() > 0 ? QStringLiteral("+") : QString(), added.ToText()));
    }
    Print(stdout, QStringLiteral("Suma del redondeo: %1 (la línea de redondeo la lleva a 0).").arg(total.ToText()));
}

}  // namespace

// A line can be named by its number or by its key. A number needs a trial run first, because only
// the run knows which key falls on that line; a key goes straight to the detail. Both ways then
// meet in MatchDetail, which picks the rows and sums them.
int RunExplain(const Options& options) {
    try {
        const util::TDateTime date = DateOption(options.date);
        const int16_t company = CompanyOption(options.company);
        // Stays 0 when a key is given, and the test further down relies on that to skip the trial
        // run. Numbers below 1 are refused, so a given line can never look like a missing one.
        qint64 wantedLine = 0;
        std::optional<interface::FileKey> fileKey;
        if (!options.line.isEmpty()) {
            bool ok = false;
            wantedLine = options.line.toLongLong(&ok);
            if (!ok || wantedLine < 1) throw UsageError(QStringLiteral("Línea no válida: %1").arg(options.line));
        } else {
            fileKey = interface::ParseFileKey(options.key);
        }
        // Parsed before the database is opened, so a mistyped condition fails without a
        // connection.
        std::vector<interface::DetailCondition> conditions;
        for (const QString& text : options.where) conditions.push_back(interface::ParseDetailCondition(text));

        // Declared before the server connection and the module that work on it, so it is destroyed
        // after them.
        const std::unique_ptr<data::SDatabase> database = OpenCommandDatabase(options);
        data::SDCOMConnection server(QStringLiteral("DCOMCnction"));
        zelvar::server::ConnectInProcess(server, *database);
        TDtmGnLibre libre;
        interface::TDtmNmIncos dtm(libre, &server);
        dtm.SetCodigoEmpresa(company);
        dtm.AddDetailConditions(conditions);
        dtm.SetRoundOff(RoundOffRuleFor(options, company));
        // Through QryProceso, whose current row also gives the accounting type of the line.
        dtm.SetJobs(0);

        std::optional<interface::SummedKey> lineKey;
        QString lineText;
        if (wantedLine > 0) {
            LineFinder finder(date, options.date);
            dtm.SetForm(&finder);
            const QString periodo = interface::InterfacePeriod(date);
            qint64 seen = 0;
            std::vector<Rounding> roundings;
            // Called during Procesar for each line. The row is copied into the key at once, and
            // TIP_CONT is read now because QryProceso moves on with the next line. Counting goes
            // on past the wanted line, so that seen ends as the number of lines reported and
            // roundings covers all of them.
            dtm.LineWritten = [&](const interface::SummedRow& row) {
                ++seen;
                if (dtm.RoundOff()) roundings.push_back(RoundingOf(seen, row));
                if (seen != wantedLine) return;
                lineKey = interface::SummedKey {
                    row, dtm.QryProceso.FieldByName(QStringLiteral("TIP_CONT")).AsString()
                };
                lineText = interface::InterfaceLineText(periodo, row);
            };
            dtm.Procesar();
            // The finder lives only in this block, while the module lives on. The pointer must be
            // cleared before the block ends.
            dtm.SetForm(nullptr);
            const std::optional<interface::RoundOffOutcome>& roundOff = dtm.LastRun().roundOff;
            if (!lineKey && roundOff && roundOff->row && wantedLine == seen + 1) {
                PrintRoundOffLine(wantedLine, interface::InterfaceLineText(periodo, *roundOff->row), *roundOff,
                                  roundings);
                return kExitOk;
            }
            // The number lies past the end of the file. The message gives the real count so that
            // the user can choose again.
            if (!lineKey) {
                Print(stderr, QStringLiteral("El archivo de la fecha %1 (empresa %2) tiene %3 líneas; no hay línea %4.")
                                  .arg(options.date)
                                  .arg(company)
                                  .arg(seen)
                                  .arg(wantedLine));
                return kExitFailure;
            }
            Print(stdout, QStringLiteral("Línea %1 del archivo: %2").arg(wantedLine).arg(lineText));
        }

        data::SClientDataSet& detail = dtm.QryNmIncos;
        // The trial run works on the same module, so the dataset is closed before its date
        // parameter is set and the query is run afresh.
        detail.Close();
        detail.ParamByName(QString::fromLatin1(interface::kParamFecProc)).SetAsDate(date);
        detail.Open();
        // Exactly one of the two keys is set here: without a line number fileKey was parsed at the
        // start, and a line number that found no key has already returned.
        const interface::DetailMatch match =
            lineKey ? interface::MatchDetail(detail, *lineKey) : interface::MatchDetail(detail, *fileKey);
        QStringList header;
        for (const char* name : kShown) header << QString::fromLatin1(name);
        Print(stdout, QStringLiteral("Registros del detalle: %1").arg(match.recNos.size()));
        Print(stdout, QStringLiteral("  ") + header.join(QStringLiteral(" | ")));
        // The record numbers are positions in the open dataset, so it must not be closed or
        // reopened between the match and this loop.
        for (const int recNo : match.recNos) {
            detail.SetRecNo(recNo);
            Print(stdout, RowText(detail));
        }
        // With a line number the sum can be compared with the amount before rounding and with the
        // one in the file. A key alone brings no amount to compare.
        QString sumLine = QStringLiteral("Suma: %1").arg(match.sum.ToText());
        if (lineKey)
            sumLine += QStringLiteral(" (importe de la línea antes de redondear: %1; en el archivo: %2)")
                           .arg(interface::PostingAmount::FromVariant(lineKey->row.VAL_TRAN).ToText(),
                                interface::ImporteInterfaz(lineKey->row.VAL_TRAN));
        Print(stdout, sumLine);
        detail.Close();
        // Finding no rows is told through the exit code, so a script can notice it without reading
        // the text.
        return match.recNos.empty() ? kExitRowErrors : kExitOk;
    } catch (...) {
        return PrintFailure();
    }
}

}  // namespace zelvar::apps
