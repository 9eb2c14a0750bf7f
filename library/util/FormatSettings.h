#pragma once
// The session's format settings. Functions take them explicitly; the session default
// is the one piece of global formatting state, changeable by tests.
#include <QChar>
#include <QString>

namespace zelvar::util {

struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dd/mm/yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("a.m.");
    QString TimePMString = QStringLiteral("p.m.");
    int TwoDigitYearCenturyWindow = 50;
};

// The session default. Tests may assign to it or use ScopedFormatSettings.
TFormatSettings& FormatSettings();

class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const TFormatSettings& settings) : m_saved(FormatSettings()) { FormatSettings() = settings; }
    ~ScopedFormatSettings() { FormatSettings() = m_saved; }
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    TFormatSettings m_saved;
};

}  // namespace zelvar::util
