/*
 * Bundles the separators, patterns and names that formatting reads, with defaults, and gives
 * access to one shared instance. FormatSettings() returns it by reference, so an assignment
 * through it reaches later readers. ScopedFormatSettings replaces its contents for the length of a
 * block and then puts the earlier ones back.
 */
#pragma once
// The session's format settings. Functions take them explicitly; the session default
// is the one piece of global formatting state, changeable by tests.
#include <QChar>
#include <QString>
#include <array>

namespace zelvar::util {

struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    // Replaces each unquoted "/" in a date pattern: with '-' here, "dd/mm/yyyy" gives 31-12-2024.
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dd/mm/yyyy");
    // "nn" means minutes wherever it stands, while "mm" needs an hour before it.
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("a.m.");
    QString TimePMString = QStringLiteral("p.m.");
    int TwoDigitYearCenturyWindow = 50;
    // Names for "mmm", "mmmm", "ddd" and "dddd"; days start on Sunday.
    std::array<QString, 12> ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                               QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                               QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                               QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // Indexed by month minus one, so January is element 0.
    std::array<QString, 12> LongMonthNames = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    std::array<QString, 7> ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                            QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                            QStringLiteral("Sat")};
    std::array<QString, 7> LongDayNames = {
        QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
        QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday")};
};

// The session default. Tests may assign to it or use ScopedFormatSettings.
TFormatSettings& FormatSettings();

// Nested scopes must end in reverse order of creation, as local variables do, or an older copy is
// restored too early.
class ScopedFormatSettings {
public:
    // The initializer copies the current settings before the body overwrites them.
    explicit ScopedFormatSettings(const TFormatSettings& settings) : m_saved(FormatSettings()) {
        FormatSettings() = settings;
    }
    ~ScopedFormatSettings() { FormatSettings() = m_saved; }
    // A copied guard would restore the same settings a second time, over changes made in between.
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    // Held by value, since a reference would follow the shared object and restore nothing.
    TFormatSettings m_saved;
};

}  // namespace zelvar::util
