/*
 * Supplies fixed sample data for a payroll database: constant tables in this file, each handed out
 * whole as a read-only span. The accessors copy and compute nothing, so a row added to a table
 * reaches callers through the span's size. Rows are filled by position, and their values must
 * follow the member order of the types they initialise. The tables are linked by value in one
 * place: the first number of a division is the code of a row in the country table.
 */
#include "db/DemoCatalog.h"

namespace zelvar::db::demo {

namespace {

constexpr PayrollClass kPayrollClasses[] = {
    {kClassQuincenal, "QUINCENAL"},
    {kClassMensual, "MENSUAL"},
    {kClassSemanal, "SEMANAL"},
    {kClassPrima, "PRIMA DE SERVICIOS"},
    {kClassVacaciones, "VACACIONES"},
    {6, "LIQUIDACIÓN DEFINITIVA"},
    // Typed in lower case by a user; the file upper-cases the initial.
    {kClassExtraordinaria, "extraordinaria"},
};

// In each row the first amount is below the second, an order to keep if they serve as the ends of
// a range. The codes have at most six characters.
constexpr Position kPositions[] = {
    {"AUXADM", 1300000, 2200000},  {"ASIST", 1500000, 2600000},  {"OPERAR", 1300000, 2000000},
    {"CONDUC", 1600000, 2400000},  {"TECNIC", 2000000, 3800000}, {"VENDED", 1500000, 4500000},
    {"ANALIS", 3200000, 6500000},  {"CONTAD", 4500000, 8000000}, {"SUPERV", 3800000, 7000000},
    {"GERENT", 9000000, 18000000},
};

// Accented names are plain char strings, so a reader must decode them in the right encoding and
// not take the byte count as the length: in UTF-8 "JOSÉ" is five bytes for four letters.
constexpr const char* kMaleNames[] = {
    "JOSÉ",      "LUIS",    "CARLOS",   "JUAN",  "ANDRÉS", "JORGE", "MIGUEL", "ÁLVARO", "HERNÁN", "JULIÁN",
    "SEBASTIÁN", "NICOLÁS", "FERNANDO", "RAMÓN", "IVÁN",   "DAVID", "ÓSCAR",  "RUBÉN",  "FABIO",  "GERMÁN",
};
constexpr const char* kFemaleNames[] = {
    "MARÍA",   "ANA",      "LUZ",     "CLAUDIA", "SANDRA", "PAOLA", "ÁNGELA",   "LUCÍA", "MÓNICA", "DIANA",
    "NATALIA", "VERÓNICA", "BEATRIZ", "INÉS",    "MARTHA", "ROCÍO", "CAROLINA", "SOFÍA", "JIMENA", "PILAR",
};
// "DE LA HOZ" contains spaces, so a full name built from these cannot be split back into its parts
// at the blanks.
constexpr const char* kSurnames[] = {
    "GÓMEZ",   "RODRÍGUEZ", "MARTÍNEZ", "GARCÍA",  "LÓPEZ",     "HERNÁNDEZ", "GONZÁLEZ", "PÉREZ",
    "SÁNCHEZ", "RAMÍREZ",   "TORRES",   "DÍAZ",    "VARGAS",    "MUÑOZ",     "ROJAS",    "CASTAÑO",
    "OSPINA",  "ZULUAGA",   "MEJÍA",    "PEÑA",    "CÁRDENAS",  "BELTRÁN",   "QUIÑONES", "ARIAS",
    "SALAZAR", "VALENCIA",  "CASTRO",   "ÁLVAREZ", "DE LA HOZ", "IBÁÑEZ",
};

// 101 is listed twice, so an even pick by index gives it in 2 of 14 cases and each other value in
// 1 of 14. The values run from one digit to five, and a new one must fit in 16 signed bits, at
// most 32767.
constexpr qint16 kCostCentres[] = {101, 101, 102, 103, 110, 201, 202, 210, 301, 305, 1105, 2210, 0, 10500};

// Rates of a Colombian payroll period: employee deductions, employer
// contributions and the monthly provisions.
constexpr PostingRule kRules[] = {
    {1, "510506", 'D', Base::Earnings, 1.0, Party::Employee, true, ""},
    {1, "510527", 'D', Base::Transport, 1.0, Party::Employee, true, "1"},
    {1, "510515", 'D', Base::Overtime, 1.0, Party::Employee, true, "HE"},
    {1, "237005", 'C', Base::Deductible, 0.04, Party::Health, false, "EPS"},
    {1, "238030", 'C', Base::Deductible, 0.04, Party::Pension, false, "AFP"},
    {1, "236505", 'C', Base::Deductible, 0.06, Party::Tax, false, "RT"},
    {1, "250505", 'C', Base::Net, 1.0, Party::Employee, false, nullptr},
    {2, "510569", 'D', Base::Deductible, 0.085, Party::Health, true, "EPS"},
    {2, "237005", 'C', Base::Deductible, 0.085, Party::Health, false, "EPS"},
    {2, "510570", 'D', Base::Deductible, 0.12, Party::Pension, true, "AFP"},
    {2, "238030", 'C', Base::Deductible, 0.12, Party::Pension, false, "AFP"},
    {2, "510568", 'D', Base::Deductible, 0.00522, Party::Risk, true, "ARL"},
    {2, "237006", 'C', Base::Deductible, 0.00522, Party::Risk, false, "ARL"},
    {2, "510572", 'D', Base::Deductible, 0.04, Party::Family, true, "CCF"},
    {2, "237010", 'C', Base::Deductible, 0.04, Party::Family, false, "CCF"},
    {3, "510530", 'D', Base::Earnings, 0.0833, Party::Employee, true, "7"},
    {3, "261005", 'C', Base::Earnings, 0.0833, Party::Severance, false, "7"},
    {3, "510533", 'D', Base::Earnings, 0.01, Party::Employee, true, "07"},
    {3, "261010", 'C', Base::Earnings, 0.01, Party::Employee, false, "07"},
    {3, "510536", 'D', Base::Earnings, 0.0833, Party::Employee, true, "PRI"},
    {3, "261025", 'C', Base::Earnings, 0.0833, Party::Employee, false, "PRI"},
    {3, "510539", 'D', Base::Earnings, 0.0417, Party::Employee, true, "VAC"},
    {3, "261020", 'C', Base::Earnings, 0.0417, Party::Employee, false, "VAC"},
    {4, "510595", 'D', Base::Bonus, 1.0, Party::Employee, true, ""},
    {4, "250510", 'C', Base::Bonus, 1.0, Party::Employee, false, ""},
};

// The codes are eight characters each and stay distinct even when case is ignored.
constexpr Program kPrograms[] = {
    {"ZNmIncos", "Interfaz Contable Quadrel"},
    {"ZNmLiqui", "Liquidación de Nómina"},
    {"ZNmPrima", "Liquidación de Prima de Servicios"},
    {"ZNmCesan", "Consolidación de Cesantías"},
    {"ZGnEmpre", "Maestro de Empresas"},
};

// The number is kept as text because the hyphen and the digit after it are part of it.
constexpr Company kCompanies[] = {
    {"INDUSTRIAS ANDINAS DEL VALLE S.A.S.", "900123456-7"},
    {"SERVICIOS LOGÍSTICOS DEL CARIBE LTDA.", "800765432-1"},
    {"CONFECCIONES LA MONTAÑA S.A.", "890456789-3"},
};

// The element type has to be exactly qint64, because the accessor's span views the array without
// converting it. No number occurs in more than one of the four lists here, so a number alone tells
// which list it came from.
constexpr qint64 kHealth[] = {800110201, 800110202, 800110203, 800110204, 800110205};
constexpr qint64 kPension[] = {800220301, 800220302, 800220303, 800220304};
constexpr qint64 kRisk[] = {860330401, 860330402};
constexpr qint64 kFamily[] = {890440501, 890440502, 890440503};

// The first row stands for having no country. Rows are not sorted by code, so a lookup has to scan
// them, and the last number is no key: Ecuador and the United States both have 2.
constexpr Country kCountries[] = {
    {0, "SIN PAÍS", "NA", 0, 0},          {kHomeCountry, "COLOMBIA", "COL", 57, 1}, {239, "ECUADOR", "ECU", 593, 2},
    {589, "PERÚ", "PER", 51, 3},          {850, "VENEZUELA", "VEN", 58, 4},         {245, "ESPAÑA", "ESP", 34, 5},
    {249, "ESTADOS UNIDOS", "USA", 1, 2},
};

// The four numbers form one key, from country down to district, and zeros at the end mark a higher
// level: 5, 0, 0 is Antioquia, 5, 1, 0 is Medellín and 5, 1, 14 is El Poblado within it. A lower
// number means nothing alone, as 1 recurs under 5, 8, 11, 68 and 76. Names are not unique either:
// Bogotá appears on two levels. Each department comes before its towns, and each town before its
// districts, which suits inserting in order.
constexpr Division kDivisions[] = {
    {kHomeCountry, 0, 0, 0, "NO DEFINIDO"},
    {kHomeCountry, 5, 0, 0, "ANTIOQUIA"},
    {kHomeCountry, 5, 1, 0, "MEDELLÍN"},
    {kHomeCountry, 5, 1, 1, "POPULAR"},
    {kHomeCountry, 5, 1, 10, "LA CANDELARIA"},
    {kHomeCountry, 5, 1, 14, "EL POBLADO"},
    {kHomeCountry, 5, 88, 0, "BELLO"},
    {kHomeCountry, 5, 266, 0, "ENVIGADO"},
    {kHomeCountry, 5, 360, 0, "ITAGÜÍ"},
    {kHomeCountry, 8, 0, 0, "ATLÁNTICO"},
    {kHomeCountry, 8, 1, 0, "BARRANQUILLA"},
    {kHomeCountry, 8, 758, 0, "SOLEDAD"},
    {kHomeCountry, 11, 0, 0, "BOGOTÁ, D.C."},
    {kHomeCountry, 11, 1, 0, "BOGOTÁ, D.C."},
    {kHomeCountry, 11, 1, 1, "USAQUÉN"},
    {kHomeCountry, 11, 1, 2, "CHAPINERO"},
    {kHomeCountry, 11, 1, 3, "SANTA FE"},
    {kHomeCountry, 11, 1, 11, "SUBA"},
    {kHomeCountry, 68, 0, 0, "SANTANDER"},
    {kHomeCountry, 68, 1, 0, "BUCARAMANGA"},
    {kHomeCountry, 68, 276, 0, "FLORIDABLANCA"},
    {kHomeCountry, 76, 0, 0, "VALLE DEL CAUCA"},
    {kHomeCountry, 76, 1, 0, "CALI"},
    {kHomeCountry, 76, 1, 2, "COMUNA 2"},
    {kHomeCountry, 76, 520, 0, "PALMIRA"},
    {239, 17, 0, 0, "PICHINCHA"},
    {239, 17, 1, 0, "QUITO"},
};

}  // namespace

// The span points at an array with static storage, so it stays valid for the whole run and may be
// kept by the caller.
std::span<const PayrollClass> PayrollClasses() {
    return kPayrollClasses;
}
std::span<const Position> Positions() {
    return kPositions;
}
std::span<const char* const> MaleNames() {
    return kMaleNames;
}
std::span<const char* const> FemaleNames() {
    return kFemaleNames;
}
std::span<const char* const> Surnames() {
    return kSurnames;
}
// The repeated 101 is passed on, so a caller that needs distinct values must remove it.
std::span<const qint16> CostCentres() {
    return kCostCentres;
}
// In groups 2 to 4 each 'D' row is followed by a 'C' row with the same base and rate, so the two
// must be changed together: on a base of 2,000,000 the rate 0.085 puts 170,000 on both 510569 and
// 237005. The rate 0.0833 is a rounded twelfth, so twelve months add up to 0.9996. The last field
// is text, where "7" and "07" differ, and is a null pointer in the Net row, so test it before
// reading.
std::span<const PostingRule> PostingRules() {
    return kRules;
}
std::span<const Program> Programs() {
    return kPrograms;
}
std::span<const Company> Companies() {
    return kCompanies;
}
std::span<const qint64> HealthEntities() {
    return kHealth;
}
std::span<const qint64> PensionFunds() {
    return kPension;
}
std::span<const qint64> RiskInsurers() {
    return kRisk;
}
std::span<const qint64> FamilyFunds() {
    return kFamily;
}
// Includes the row for no country at index 0, which a caller choosing a real country has to skip.
std::span<const Country> Countries() {
    return kCountries;
}
// All levels come mixed in one list. To get only towns, keep the rows whose third number is not
// zero and whose fourth is.
std::span<const Division> Divisions() {
    return kDivisions;
}

}  // namespace zelvar::db::demo
