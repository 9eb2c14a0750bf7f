/*
 * Fills the demo tables in one transaction: GenerateDemoData opens it, Generator::Run checks the
 * options and writes table by table, and an exception rolls the work back before it is passed on.
 * Catalogue tables come first, then each company's people and contracts, then the accounting
 * detail. The employee lists stay in memory until the end, because the detail is streamed from the
 * same people and contracts that were written before. Every writer shares one set of audit values,
 * and ValueFormat fits dates to the database.
 */
#include "db/DemoData.h"

#include "db/BulkInsert.h"
#include "db/DemoCatalog.h"
#include "db/DemoLogo.h"
#include "db/DemoPayroll.h"
#include "db/Schema.h"
#include "util/Exceptions.h"

#include <QDateTime>
#include <QSqlError>

#include <algorithm>
#include <stdexcept>

namespace zelvar::db {

namespace {

// Detail rows between two progress calls. With the default options, 2 companies x 4 dates x 3000
// rows = 24000, the callback gets 0, 20000 and 24000.
constexpr qint64 kProgressStep = 20000;

// SQLite keeps dates as ISO text; PostgreSQL reads the same text as a date.
// The other kinds get typed values, so their session date formats do not matter.
class ValueFormat {
public:
    explicit ValueFormat(data::DriverKind kind) : m_asText(data::DialectOf(kind).DateTimeAsText) {}

    QVariant Date(const QDate& date) const { return m_asText ? QVariant(date.toString(Qt::ISODate)) : QVariant(date); }
    QVariant DateTime(const QDateTime& moment) const {
        return m_asText ? QVariant(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(moment);
    }

private:
    bool m_asText;
};

QVariant Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A missing value becomes an invalid QVariant, which counts as null, while a stored 0 stays 0; the
// two must remain distinct.
QVariant Optional(const std::optional<qint16>& value) {
    return value ? QVariant(int(*value)) : QVariant();
}

// Shared by all rows with audit columns. The time is set in Generator's constructor, since its
// form depends on the database.
struct Audit {
    QVariant user = QStringLiteral("DEMO");
    QVariant time;
    QVariant state = QStringLiteral("A");
};

// Keeps references to the connection and the options, so both must outlive it; GenerateDemoData
// uses it as a temporary within one call.
class Generator {
public:
    Generator(QSqlDatabase& db, data::DriverKind kind, const DemoOptions& options)
        : m_db(db), m_kind(kind), m_options(options), m_format(kind) {
        // A fixed moment instead of the clock, so that equal options give equal rows.
        m_audit.time = m_format.DateTime(QDateTime(QDate(2024, 1, 2), QTime(8, 0)));
    }

    void Run();

private:
    QList<QDate> DatesOf(int company) const;
    qint64 RowsOf(int company, const QDate& date) const;
    void Report(const QString& stage, qint64 done, qint64 total) const {
        if (m_options.progress) m_options.progress(stage, done, total);
    }

    // The demo schema's columns that the suite's tables lack.
    QStringList Extra(std::initializer_list<const char*> columns) const {
        // The names are returned for SuiteSchema::Exact only; otherwise the list is empty. The Add
        // calls pass the same values either way, so each column list and its row values must keep
        // the same order.
        QStringList extra;
        if (m_options.schema == SuiteSchema::Exact)
            for (const char* column : columns) extra.append(QLatin1String(column));
        return extra;
    }
    QStringList AuditColumns() const { return Extra({"ACT_USUA", "ACT_HORA", "ACT_ESTA"}); }

    void WritePrograms();
    void WriteGeography();
    void WriteCompanies();
    void WritePayrollClasses();
    void WritePeople(int company, const QList<demo::Employee>& employees);
    void WriteDetail(const QList<std::pair<int, QList<demo::Employee>>>& staff);

    QSqlDatabase& m_db;
    data::DriverKind m_kind;
    const DemoOptions& m_options;
    ValueFormat m_format;
    Audit m_audit;
};

// Joins the common process dates with the company's own load dates. A load on a date already
// listed changes only its row count; one on a new date adds that date for this company alone.
QList<QDate> Generator::DatesOf(int company) const {
    QList<QDate> dates = m_options.processDates.isEmpty() ? DefaultProcessDates() : m_options.processDates;
    for (const DetailLoad& load : m_options.detailLoads)
        if (load.company == company) dates.append(load.date);
    std::sort(dates.begin(), dates.end());
    // unique drops only neighbouring equals, so the sort has to come first.
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    return dates;
}

// The first matching load wins; a second one for the same company and date is ignored. WriteDetail
// asks twice, for the total and for the stream, and relies on equal answers.
qint64 Generator::RowsOf(int company, const QDate& date) const {
    for (const DetailLoad& load : m_options.detailLoads)
        if (load.company == company && load.date == date) return load.rows;
    return m_options.detailRowsPerDate;
}

void Generator::WritePrograms() {
    // The exact schema lacks the program name as well, so AuditColumns() is not enough here.
    BulkInsert insert(m_db, m_kind, QStringLiteral("GN_PROGR"),
                      {"COD_PROG", "NOM_PROG", "ACT_USUA", "ACT_HORA", "ACT_ESTA"},
                      Extra({"NOM_PROG", "ACT_USUA", "ACT_HORA", "ACT_ESTA"}));
    for (const auto& program : demo::Programs())
        insert.Add({Text(program.code), Text(program.name), m_audit.user, m_audit.time, m_audit.state});
    insert.Finish();
}

void Generator::WriteGeography() {
    // Countries get no Extra list, unlike the divisions below: their audit columns are written
    // with either schema.
    BulkInsert countries(
        m_db, m_kind, QStringLiteral("gn_paise"),
        {"cod_pais", "nom_pais", "abr_pais", "ind_pais", "cod_mone", "act_usua", "act_hora", "act_esta"});
    for (const auto& c : demo::Countries())
        countries.Add({int(c.code), Text(c.name), Text(c.abbreviation), c.indicator, int(c.currency), m_audit.user,
                       m_audit.time, m_audit.state});
    countries.Finish();

    BulkInsert divisions(
        m_db, m_kind, QStringLiteral("gn_divip"),
        {"cod_pais", "cod_dpto", "cod_mpio", "cod_loca", "nom_mpio", "act_usua", "act_hora", "act_esta"},
        AuditColumns());
    for (const auto& d : demo::Divisions())
        divisions.Add({int(d.country), int(d.department), d.municipality, d.locality, Text(d.name), m_audit.user,
                       m_audit.time, m_audit.state});
    divisions.Finish();
}

void Generator::WriteCompanies() {
    BulkInsert insert(m_db, m_kind, QStringLiteral("GN_EMPRE"),
                      {"COD_EMPR", "NOM_EMPR", "NIT_EMPR", "PAI_EMPR", "BMP_REPO", "ACT_USUA", "ACT_HORA", "ACT_ESTA"},
                      AuditColumns());
    const auto known = demo::Companies();
    for (int company = 1; company <= m_options.companies; ++company) {
        QVariant name, nit;
        // Company numbers start at 1 and the catalogue at 0. Numbers past its end get a made-up
        // name and NIT.
        if (std::size_t(company) <= known.size()) {
            name = Text(known[std::size_t(company) - 1].name);
            nit = Text(known[std::size_t(company) - 1].nit);
        } else {
            name = QStringLiteral("EMPRESA DE DEMOSTRACIÓN %1 S.A.S.").arg(company);
            // The number is padded to five digits, which is enough for the limit of 32767: company
            // 12 gives 9011 + 00012 and its last digit, 901100012-2.
            nit = QStringLiteral("9011%1-%2").arg(company, 5, 10, QLatin1Char('0')).arg(company % 10);
        }
        insert.Add({company, name, nit, int(demo::kHomeCountry), demo::CompanyLogoPng(company), m_audit.user,
                    m_audit.time, m_audit.state});
    }
    insert.Finish();
}

void Generator::WritePayrollClasses() {
    BulkInsert insert(m_db, m_kind, QStringLiteral("NM_TNOMI"),
                      {"COD_EMPR", "COD_TNOM", "NOM_TNOM", "ACT_USUA", "ACT_HORA", "ACT_ESTA"}, AuditColumns());
    for (int company = 1; company <= m_options.companies; ++company)
        for (const auto& payrollClass : demo::PayrollClasses())
            insert.Add(
                {company, int(payrollClass.code), Text(payrollClass.name), m_audit.user, m_audit.time, m_audit.state});
    insert.Finish();
}

void Generator::WritePeople(int company, const QList<demo::Employee>& employees) {
    BulkInsert people(m_db, m_kind, QStringLiteral("BI_EMPLE"),
                      {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "ACT_USUA", "ACT_HORA", "ACT_ESTA"},
                      AuditColumns());
    BulkInsert contracts(m_db, m_kind, QStringLiteral("NM_CONTR"),
                         {"COD_EMPR", "COD_EMPL", "NRO_CONT", "IND_ACTI", "COD_CARG", "COD_CENP", "COD_AREA",
                          "COD_GPRO", "COD_TNOM", "ACT_USUA", "ACT_HORA", "ACT_ESTA"},
                         AuditColumns());
    for (const demo::Employee& e : employees)
        people.Add({company, e.id, e.names, e.surnames, m_audit.user, m_audit.time, m_audit.state});
    people.Finish();
    for (const demo::Employee& e : employees) {
        // Such an employee stays in BI_EMPLE without any contract row, even if a previous contract
        // is set.
        if (e.contract.isEmpty()) continue;
        contracts.Add({company, e.id, e.contract, e.active ? QStringLiteral("A") : QStringLiteral("I"), e.position,
                       int(e.workCentre), e.area, int(e.prototypeGroup), int(e.payrollClass), m_audit.user,
                       m_audit.time, m_audit.state});
        // The ended contract is inactive whatever the state of the current one, and repeats its
        // position, area and payroll class.
        if (!e.previousContract.isEmpty())
            contracts.Add({company, e.id, e.previousContract, QStringLiteral("I"), e.position, int(e.workCentre),
                           e.area, int(e.prototypeGroup), int(e.payrollClass), m_audit.user, m_audit.time,
                           m_audit.state});
    }
    contracts.Finish();
}

void Generator::WriteDetail(const QList<std::pair<int, QList<demo::Employee>>>& staff) {
    // Counted before anything is written, so that progress can be shown against a total.
    qint64 total = 0;
    for (const auto& [company, employees] : staff)
        for (const QDate& date : DatesOf(company)) total += RowsOf(company, date);

    const QString stage = QStringLiteral("NM_DNCMO");
    BulkInsert insert(m_db, m_kind, stage,
                      {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_IPRO", "TIP_CONT", "COD_CUEN", "COD_CCOS", "NAT_TRAN",
                       "VAL_TRAN", "CAM_ADI3", "CAM_RELA", "COD_TERC", "FEC_PROC"});
    // Built once instead of per row and indexed by a comparison: kind 'A' gives index 1, any other
    // kind index 0. The natures work the same way with 'C'.
    const QVariant kinds[] = {QStringLiteral("N"), QStringLiteral("A")};
    const QVariant natures[] = {QStringLiteral("D"), QStringLiteral("C")};
    qint64 done = 0;
    Report(stage, 0, total);
    for (const auto& [company, employees] : staff) {
        for (const QDate& date : DatesOf(company)) {
            const QVariant processDate = m_format.Date(date);
            // The stream keeps a reference to the employee list, so staff must live as long as the
            // loop.
            demo::DetailStream stream(employees, m_options.seed, company, date, RowsOf(company, date));
            demo::DetailRow row;
            while (stream.Next(row)) {
                // Contract and account are dereferenced unchecked, so Next must set both; a null
                // additional is allowed and becomes NULL.
                insert.Add({company, row.employee, *row.contract, int(row.process), kinds[row.kind == 'A'],
                            *row.account, Optional(row.costCentre), natures[row.nature == 'C'],
                            demo::AmountText(row.cents), row.additional ? QVariant(*row.additional) : QVariant(),
                            int(row.payrollClass), row.thirdParty, processDate});
                if (++done % kProgressStep == 0) Report(stage, done, total);
            }
        }
    }
    // Finished before the last report, so that the final count is announced only after the insert
    // has completed.
    insert.Finish();
    Report(stage, done, total);
}

void Generator::Run() {
    // Checked before the first write. Bad options raise std::invalid_argument, not EDatabaseError;
    // GenerateDemoData still rolls back and passes it on.
    if (m_options.companies < 1 || m_options.companies > 32767)
        throw std::invalid_argument("demo data: companies must be between 1 and 32767");
    // Without this check a load for company 5 of 2 would be silently ignored, because DatesOf is
    // asked only about companies 1 and 2.
    for (const DetailLoad& load : m_options.detailLoads)
        if (load.company < 1 || load.company > m_options.companies || !load.date.isValid())
            throw std::invalid_argument("demo data: a detail load names an unknown company or an invalid date");

    // Zero of zero: this one call stands for all four catalogue writers and carries no row count.
    Report(QStringLiteral("GN_PROGR"), 0, 0);
    WritePrograms();
    WriteGeography();
    WriteCompanies();
    WritePayrollClasses();

    QList<std::pair<int, QList<demo::Employee>>> staff;
    for (int company = 1; company <= m_options.companies; ++company) {
        // A negative employee count is treated as 0.
        staff.append({company, demo::MakeEmployees(m_options.seed, company, qMax(m_options.employeesPerCompany, 0))});
        // Here done and total count companies, not rows, and the call comes before the company's
        // people are written.
        Report(QStringLiteral("BI_EMPLE"), company, m_options.companies);
        WritePeople(company, staff.back().second);
    }
    WriteDetail(staff);
}

}  // namespace

// For 2024-05-15 this gives 2024-02-29, 2024-03-31, 2024-04-30 and 2024-05-31; the last date can
// lie after today.
QList<QDate> DefaultProcessDates(const QDate& today) {
    QList<QDate> dates;
    for (int back = 3; back >= 0; --back) {
        const QDate month = QDate(today.year(), today.month(), 1).addMonths(-back);
        dates.append(QDate(month.year(), month.month(), month.daysInMonth()));
    }
    return dates;
}

void GenerateDemoData(QSqlDatabase& db, data::DriverKind kind, const DemoOptions& options) {
    if (!db.isOpen())
        throw util::EDatabaseError(
            QStringLiteral("Error al generar los datos de demostración: la conexión no está abierta."));
    if (!db.transaction())
        throw util::EDatabaseError(
            QStringLiteral("Error al generar los datos de demostración: %1").arg(db.lastError().text()));
    try {
        Generator(db, kind, options).Run();
    } catch (...) {
        db.rollback();
        // Rethrown unchanged, so the caller sees the original exception type.
        throw;
    }
    if (!db.commit()) {
        // Read before the rollback, which may replace the connection's last error.
        const QString message = db.lastError().text();
        db.rollback();
        throw util::EDatabaseError(QStringLiteral("Error al generar los datos de demostración: %1").arg(message));
    }
}

}  // namespace zelvar::db
