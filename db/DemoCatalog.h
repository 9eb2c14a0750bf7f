#pragma once
// Fixed catalogues behind the demo data: names, positions, payroll classes,
// the accounting rules of a payroll period, programs and geography.
#include <QtGlobal>

#include <span>

namespace zelvar::db::demo {

struct PayrollClass {
    qint16 code;  // COD_TNOM
    const char* name;
};
std::span<const PayrollClass> PayrollClasses();
constexpr qint16 kClassQuincenal = 1;
constexpr qint16 kClassMensual = 2;
constexpr qint16 kClassSemanal = 3;
constexpr qint16 kClassPrima = 4;
constexpr qint16 kClassVacaciones = 5;
constexpr qint16 kClassExtraordinaria = 7;

struct Position {
    const char* code;  // COD_CARG
    qint64 minMonthlyPesos;
    qint64 maxMonthlyPesos;
};
std::span<const Position> Positions();

std::span<const char* const> MaleNames();
std::span<const char* const> FemaleNames();
std::span<const char* const> Surnames();

// Cost centres of employees; 0 is "none" and 10500 tests five digits.
std::span<const qint16> CostCentres();

enum class Party { Employee, Health, Pension, Risk, Family, Tax, Severance };
enum class Base { Earnings, Transport, Overtime, Deductible, Net, Bonus };

// One accounting line of an employee's period.
struct PostingRule {
    qint16 process;       // COD_IPRO
    const char* account;  // COD_CUEN; 5105... becomes 7205... for production staff
    char nature;          // NAT_TRAN
    Base base;
    double rate;
    Party party;
    bool employeeCostCentre;  // otherwise the posting has none (null or 0)
    const char* additional;   // CAM_ADI3; nullptr is NULL
};
std::span<const PostingRule> PostingRules();

struct Program {
    const char* code;
    const char* name;
};
std::span<const Program> Programs();

struct Company {
    const char* name;
    const char* nit;
};
std::span<const Company> Companies();

// Third parties that receive contributions (NIT numbers, invented).
std::span<const qint64> HealthEntities();
std::span<const qint64> PensionFunds();
std::span<const qint64> RiskInsurers();
std::span<const qint64> FamilyFunds();
constexpr qint64 kTaxAuthority = 899999001;

struct Country {
    qint16 code;
    const char* name;
    const char* abbreviation;
    int indicator;
    qint16 currency;
};
std::span<const Country> Countries();
constexpr qint16 kHomeCountry = 169;

struct Division {
    qint16 country;
    qint16 department;
    int municipality;
    int locality;
    const char* name;
};
std::span<const Division> Divisions();

}  // namespace zelvar::db::demo
