/*
 * Derives employees and balanced accounting rows from a seed. MakeEmployees draws the people of a
 * company; DetailStream then walks that list for one date, fills a buffer with one employee's
 * postings at a time and hands them out through Next. The first pass over the list gives normal
 * rows, later passes give adjustments until the requested count is reached. Results depend on the
 * order of the random draws, so adding, removing or moving a draw changes what follows it for the
 * same seed.
 */
#include "db/DemoPayroll.h"

#include "db/DemoCatalog.h"

#include <cmath>
#include <stdexcept>

namespace zelvar::db::demo {

quint64 Random::Next() {
    quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A bound of 0 or less returns 0 without drawing, so the sequence does not advance.
int Random::Below(int bound) {
    return bound <= 0 ? 0 : int(Next() % quint64(bound));
}

// high must not be less than low: high = low - 1 would make the divisor 0.
qint64 Random::Between(qint64 low, qint64 high) {
    return low + qint64(Next() % quint64(high - low + 1));
}

bool Random::Chance(int percent) {
    return Below(100) < percent;
}

// Gives separate streams from one seed: MakeEmployees passes a constant as b and DetailStream the
// Julian day, so the detail of one company and date does not depend on which others are generated.
quint64 MixSeed(quint64 seed, quint64 a, quint64 b) {
    Random mixer(seed ^ (a * 0xD6E8FEB86659FD93ULL) ^ (b * 0xA0761D6478BD642FULL));
    mixer.Next();
    return mixer.Next();
}

namespace {

constexpr qint64 kMinimumWageCents = 130000000;        // monthly, in cents
constexpr qint64 kTransportAllowanceCents = 16200000;  // monthly, in cents
constexpr qint32 kProductionArea = 300;

// items must not be empty: Below(0) gives 0, and element 0 would not exist.
template <typename T>
const T& Pick(Random& random, std::span<const T> items) {
    return items[std::size_t(random.Below(int(items.size())))];
}

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Accounts and additional codes as shared strings, so that a million rows
// reuse a few dozen texts.
struct RuleTexts {
    QString account;
    QString productionAccount;
    std::optional<QString> additional;
};

// One entry per posting rule in the same order, so an index into PostingRules fits here too. The
// static vector is not changed once built, which keeps the pointers held by DetailRow valid.
const std::vector<RuleTexts>& TextsOfRules() {
    static const std::vector<RuleTexts> texts = [] {
        std::vector<RuleTexts> result;
        for (const PostingRule& rule : PostingRules()) {
            RuleTexts t;
            t.account = Text(rule.account);
            // Swaps the first four digits and keeps the rest: 510506 would become 720506.
            t.productionAccount =
                t.account.startsWith(QLatin1String("5105")) ? QStringLiteral("7205") + t.account.mid(4) : t.account;
            if (rule.additional != nullptr) t.additional = Text(rule.additional);
            result.push_back(std::move(t));
        }
        return result;
    }();
    return texts;
}

int DaysOfClass(qint16 payrollClass) {
    switch (payrollClass) {
        case kClassMensual:
            return 30;
        case kClassSemanal:
            return 7;
        default:
            return 15;
    }
}

// Rounds half a cent away from zero, so -62.5 becomes -63 just as 62.5 becomes 63.
qint64 Percent(qint64 cents, double rate) {
    return qint64(std::llround(double(cents) * rate));
}

}  // namespace

QList<Employee> MakeEmployees(quint32 seed, int company, int count) {
    QList<Employee> employees;
    employees.reserve(count);
    Random random(MixSeed(seed, quint64(company), 0xE3));
    // An employee has a slot of 997 ids, so ids ascend without duplicates: in company 1 the first
    // lies in 10000000..10000996 and the second starts at 10000997 or above. Companies are
    // 200000000 apart, enough for about 200600 employees before the ranges meet.
    const qint64 base = 10000000 + qint64(company - 1) * 200000000;
    for (int i = 0; i < count; ++i) {
        Employee e;
        e.id = base + qint64(i) * 997 + random.Below(997);
        const bool female = random.Chance(50);
        const auto names = female ? FemaleNames() : MaleNames();
        e.names = Text(Pick(random, names));
        if (random.Chance(55)) e.names += QLatin1Char(' ') + Text(Pick(random, names));
        e.surnames = Text(Pick(random, Surnames())) + QLatin1Char(' ') + Text(Pick(random, Surnames()));

        // Employee 0 skips this draw and the one for the active state. DetailStream::Next loops
        // until somebody has postings, so a list without a single contract would keep it looping
        // forever.
        const bool hasContract = i == 0 || !random.Chance(2);
        if (hasContract) e.contract = QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        e.active = i == 0 || !random.Chance(3);
        if (hasContract && random.Chance(5)) e.previousContract = e.contract + QStringLiteral("-1");

        const Position& position = Pick(random, Positions());
        e.position = Text(position.code);
        // Integer division cuts the salary to whole thousands of pesos before the conversion to
        // cents: 1234567 pesos become 123400000 cents.
        e.monthlyCents = random.Between(position.minMonthlyPesos, position.maxMonthlyPesos) / 1000 * 100000;
        e.workCentre = qint16(1 + random.Below(4));
        e.area = 100 * (1 + random.Below(4));
        e.prototypeGroup = qint16(1 + random.Below(3));
        const int classDraw = random.Below(10);
        e.payrollClass = classDraw < 6 ? kClassQuincenal : (classDraw < 9 ? kClassMensual : kClassSemanal);
        if (!random.Chance(3)) e.costCentre = Pick(random, CostCentres());
        e.health = Pick(random, HealthEntities());
        e.pension = Pick(random, PensionFunds());
        employees.append(std::move(e));
    }
    return employees;
}

DetailStream::DetailStream(const QList<Employee>& employees, quint32 seed, int company, const QDate& date, qint64 rows)
    : m_employees(employees),
      m_random(MixSeed(seed, quint64(company), quint64(date.toJulianDay()))),
      m_date(date),
      m_remaining(rows),
      m_riskInsurer(RiskInsurers()[std::size_t(company) % RiskInsurers().size()]),
      m_familyFund(FamilyFunds()[std::size_t(company) % FamilyFunds().size()]) {
    if (rows > 0 && employees.isEmpty())
        throw std::invalid_argument("demo data: detail rows need at least one employee");
    m_buffer.reserve(PostingRules().size());
}

// Refills in a loop because some employees post nothing. The row is copied out, but its pointers
// still lead into the employee list and the rule texts.
bool DetailStream::Next(DetailRow& row) {
    if (m_remaining <= 0) return false;
    while (m_next >= m_buffer.size()) FillEmployeePostings();
    row = m_buffer[m_next++];
    --m_remaining;
    return true;
}

void DetailStream::FillEmployeePostings() {
    m_buffer.clear();
    m_next = 0;
    const Employee& e = m_employees[m_employee];
    // Read before the round counter moves on, so the last employee of the first pass still gets
    // normal rows.
    const bool adjustment = m_round > 0;
    if (++m_employee == m_employees.size()) {
        m_employee = 0;
        ++m_round;
    }
    // Leaves the buffer empty, and Next moves on to the following employee. An inactive employee
    // with a contract has no normal rows but does take part in the adjustment rounds.
    if (e.contract.isEmpty() || (!adjustment && !e.active)) return;

    const int days = DaysOfClass(e.payrollClass);
    // Multiplies before dividing to lose less: 300000000 cents a month over 15 days give
    // 150000000.
    qint64 earnings = e.monthlyCents * days / 30;
    // Paid below two minimum wages, 260000000 cents, and prorated as well: 15 days give 8100000.
    qint64 transport = e.monthlyCents < 2 * kMinimumWageCents ? kTransportAllowanceCents * days / 30 : 0;
    qint64 overtime = m_random.Chance(30) ? Percent(earnings, double(m_random.Between(2, 15)) / 100.0) : 0;
    qint64 bonus = m_random.Chance(5) ? m_random.Between(5000000, 50000000) : 0;
    // What the period posts at all; a correction to nothing is still posted.
    const auto posts = [earnings, transport, overtime, bonus](Base base) {
        // Reads copies captured before the corrections below; captured by reference, a base
        // corrected to 0 would lose its rows.
        switch (base) {
            case Base::Transport:
                return transport != 0;
            case Base::Overtime:
                return overtime != 0;
            case Base::Bonus:
                return bonus != 0;
            default:
                return earnings != 0;
        }
    };
    // The adjusted base is the difference, not a new total: a drawn -10 turns earnings of
    // 150000000 into -15000000.
    if (adjustment) {
        // Corrections of the period: small, either sign, now and then nothing at all. The
        // bases are corrected, not the rows, so that every posting keeps its counterpart.
        for (qint64* base : {&earnings, &transport, &overtime, &bonus})
            *base = m_random.Chance(2) ? 0 : Percent(*base, double(m_random.Between(-30, 30)) / 100.0);
    }
    const qint64 deductible = earnings + overtime;
    const bool withholding = e.monthlyCents > 500000000;
    // Rounds each 4% deduction separately, as posted rows are rounded one by one: at 113 cents
    // that is 5 + 5 = 10, where 8% at once would give 9. These rates must agree with the posting
    // rules, or debits and credits drift apart.
    const qint64 net =
        earnings + transport + overtime - Percent(deductible, 0.04) * 2 - (withholding ? Percent(deductible, 0.06) : 0);
    const bool primaMonth = m_date.month() == 6 || m_date.month() == 12;
    const bool onVacation = m_random.Chance(10);
    const QString* contract = adjustment && !e.previousContract.isEmpty() ? &e.previousContract : &e.contract;

    const auto rules = PostingRules();
    const auto& texts = TextsOfRules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const PostingRule& rule = rules[i];
        qint64 base = 0;
        switch (rule.base) {
            case Base::Earnings:
                base = earnings;
                break;
            case Base::Transport:
                base = transport;
                break;
            case Base::Overtime:
                base = overtime;
                break;
            case Base::Deductible:
                base = deductible;
                break;
            case Base::Net:
                base = net;
                break;
            case Base::Bonus:
                base = bonus;
                break;
        }
        if (!posts(rule.base) || (base == 0 && !adjustment)) continue;
        // Goes with the withholding term of net: a tax row without that term would unbalance the
        // entry.
        if (rule.party == Party::Tax && !withholding) continue;

        DetailRow row;
        row.employee = e.id;
        row.contract = contract;
        row.process = rule.process;
        row.kind = adjustment ? 'A' : 'N';
        row.account = e.area == kProductionArea ? &texts[i].productionAccount : &texts[i].account;
        row.nature = rule.nature;
        // A rate of 1.0 keeps the amount in integers instead of passing it through double.
        row.cents = rule.rate == 1.0 ? base : Percent(base, rule.rate);
        row.additional = texts[i].additional ? &*texts[i].additional : nullptr;
        row.payrollClass = e.payrollClass;
        // Rules without the employee's cost centre get null in about 70% of cases and 0 in the
        // rest, so both forms of none occur.
        if (rule.employeeCostCentre)
            row.costCentre = e.costCentre;
        else if (!m_random.Chance(70))
            row.costCentre = qint16(0);

        switch (rule.party) {
            case Party::Employee:
                row.thirdParty = e.id;
                break;
            case Party::Health:
                row.thirdParty = e.health;
                break;
            case Party::Pension:
            case Party::Severance:
                row.thirdParty = e.pension;
                break;
            case Party::Risk:
                row.thirdParty = m_riskInsurer;
                break;
            case Party::Family:
                row.thirdParty = m_familyFund;
                break;
            case Party::Tax:
                row.thirdParty = kTaxAuthority;
                break;
        }

        if (primaMonth && rule.additional != nullptr && qstrcmp(rule.additional, "PRI") == 0)
            row.payrollClass = kClassPrima;
        else if (onVacation && rule.additional != nullptr && qstrcmp(rule.additional, "VAC") == 0)
            row.payrollClass = kClassVacaciones;

        // Comes last so that it overrides the class chosen above. It is drawn per row, so rows of
        // one adjustment can differ in class.
        if (adjustment && m_random.Chance(10)) row.payrollClass = kClassExtraordinaria;
        m_buffer.push_back(row);
    }
    // The previous buffer was used up before this fill, so m_remaining is exactly the number of
    // rows still wanted.
    if (qint64(m_buffer.size()) > m_remaining) CloseCutPostings();
}

// The rows asked for end inside this employee's postings: the last row kept takes the
// counterpart of the ones before it, so that the date still balances.
void DetailStream::CloseCutPostings() {
    m_buffer.resize(std::size_t(m_remaining));
    if (m_buffer.empty()) return;
    // Kept rows of D 100 and C 40 leave a balance of 60, so a third and last row becomes C 60. If
    // a single row is kept, the balance is 0 and it becomes a debit of 0.
    qint64 balance = 0;  // debits minus credits
    for (std::size_t i = 0; i + 1 < m_buffer.size(); ++i)
        balance += m_buffer[i].nature == 'D' ? m_buffer[i].cents : -m_buffer[i].cents;
    DetailRow& last = m_buffer.back();
    last.nature = balance > 0 ? 'C' : 'D';
    last.cents = balance >= 0 ? balance : -balance;
}

// The sign is handled apart because -5 / 100 is 0 and would lose it: -5 gives -0.05. The decimal
// point does not depend on the locale.
QString AmountText(qint64 cents) {
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(-cents) : quint64(cents);
    QString text = QString::number(magnitude / 100);
    text += QLatin1Char('.');
    const int rest = int(magnitude % 100);
    text += QLatin1Char(char('0' + rest / 10));
    text += QLatin1Char(char('0' + rest % 10));
    return negative ? QLatin1Char('-') + text : text;
}

}  // namespace zelvar::db::demo
