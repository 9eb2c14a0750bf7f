#pragma once
// The people and the payroll accounting detail of the demo data, without any
// database: employees with their contracts, and the NM_DNCMO rows of one
// company and process date.
#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zelvar::db::demo {

// splitmix64: small, fast and the same on every platform and compiler.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 Next();
    int Below(int bound);                     // [0, bound)
    qint64 Between(qint64 low, qint64 high);  // [low, high]
    bool Chance(int percent);

private:
    quint64 m_state;
};

quint64 MixSeed(quint64 seed, quint64 a, quint64 b = 0);

struct Employee {
    qint64 id = 0;  // COD_EMPL, also the employee's third-party code
    QString names;
    QString surnames;
    QString contract;          // NRO_CONT of the current contract; empty: none
    QString previousContract;  // an ended contract, or empty
    bool active = true;        // IND_ACTI of the current contract
    QString position;          // COD_CARG
    qint16 workCentre = 1;     // COD_CENP
    qint32 area = 100;         // COD_AREA; 300 is production
    qint16 prototypeGroup = 1;
    qint16 payrollClass = 1;  // COD_TNOM
    std::optional<qint16> costCentre;
    qint64 monthlyCents = 0;
    qint64 health = 0;
    qint64 pension = 0;
};

// The first employee always has an active contract.
QList<Employee> MakeEmployees(quint32 seed, int company, int count);

struct DetailRow {
    qint64 employee = 0;
    const QString* contract = nullptr;
    qint16 process = 1;  // COD_IPRO
    char kind = 'N';     // TIP_CONT: N normal, A adjustment
    const QString* account = nullptr;
    std::optional<qint16> costCentre;
    char nature = 'D';
    qint64 cents = 0;                     // VAL_TRAN in cents
    const QString* additional = nullptr;  // CAM_ADI3; nullptr is NULL
    qint16 payrollClass = 1;              // CAM_RELA
    qint64 thirdParty = 0;                // COD_TERC
};

// The rows of one company and date: each employee's postings in turn, then,
// while more rows are asked for, adjustment rounds over the same employees. Every
// posting has its counterpart, so the debits and credits of a date are equal.
class DetailStream {
public:
    DetailStream(const QList<Employee>& employees, quint32 seed, int company, const QDate& date, qint64 rows);
    bool Next(DetailRow& row);

private:
    void FillEmployeePostings();
    void CloseCutPostings();

    const QList<Employee>& m_employees;
    Random m_random;
    QDate m_date;
    qint64 m_remaining;
    qint64 m_riskInsurer;
    qint64 m_familyFund;
    qsizetype m_employee = 0;
    int m_round = 0;
    std::vector<DetailRow> m_buffer;
    std::size_t m_next = 0;
};

QString AmountText(qint64 cents);

}  // namespace zelvar::db::demo
