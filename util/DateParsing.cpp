// Text to date and time under the format settings.
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/PlatformDetail.h"

namespace zelvar::util {
namespace {

using detail::IsAsciiDigit;

enum class DateOrder { DMY, MDY, YMD };

// Compares where the first d, m and y stand, in either case. A leading y decides alone, and month
// then day is taken whatever follows it; otherwise m before d gives MDY, and the rest, a format
// with none of the letters included, gives DMY. "M/d/yyyy" has m at 0, d at 2 and y at 4, hence
// MDY.
DateOrder OrderOf(const QString& shortDateFormat) {
    qsizetype d = -1, m = -1, y = -1;
    for (qsizetype i = 0; i < shortDateFormat.size(); ++i) {
        const char16_t c = detail::ToUpperAscii(shortDateFormat[i].unicode());
        if (c == u'D' && d < 0) d = i;
        if (c == u'M' && m < 0) m = i;
        if (c == u'Y' && y < 0) y = i;
    }
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m)) return DateOrder::YMD;
    if (m >= 0 && d >= 0 && m < d) return DateOrder::MDY;
    return DateOrder::DMY;
}

// A cursor over the text. Accept and AcceptWord move only on a match, but Number can fail after
// taking digits, so a caller that wants to go back must restore the position. It keeps a
// reference, so the text must outlive it.
class Scanner {
public:
    explicit Scanner(const QString& text) : m_text(text) {}

    void SkipBlanks() {
        while (m_pos < m_text.size() && m_text[m_pos].unicode() <= u' ') ++m_pos;
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    qsizetype Position() const { return m_pos; }
    void SetPosition(qsizetype pos) { m_pos = pos; }

    bool Accept(QChar c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // A word compared without regard to ASCII case.
    bool AcceptWord(const QString& word) {
        // An empty word must not match: it would succeed without consuming anything, and an empty
        // AM string would then mark each time as before noon.
        if (word.isEmpty() || m_pos + word.size() > m_text.size()) return false;
        for (qsizetype i = 0; i < word.size(); ++i)
            if (detail::ToUpperAscii(m_text[m_pos + i].unicode()) != detail::ToUpperAscii(word[i].unicode()))
                return false;
        m_pos += word.size();
        return true;
    }

    // Up to four decimal digits; `digits` receives how many were read.
    bool Number(int& value, int& digits) {
        value = 0;
        digits = 0;
        while (m_pos < m_text.size() && IsAsciiDigit(m_text[m_pos].unicode())) {
            // A fifth digit fails the whole number and leaves the cursor after the fourth; the
            // limit also keeps value at 9999 or less.
            if (++digits > 4) return false;
            value = value * 10 + (m_text[m_pos].unicode() - u'0');
            ++m_pos;
        }
        return digits > 0;
    }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
};

int CurrentYear() {
    uint16_t y, m, d;
    DecodeDate(Today(), y, m, d);
    return y;
}

bool ScanDate(Scanner& s, const TFormatSettings& fs, TDateTime& result) {
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    s.SkipBlanks();
    for (; count < 3; ++count) {
        if (count > 0) {
            // Without a separator the blanks are given back, because TryStrToDateTime must see
            // them between date and time: with "/" as separator, "1/2 10:30" returns to just after
            // the 2.
            const qsizetype before = s.Position();
            s.SkipBlanks();
            if (!s.Accept(fs.DateSeparator)) {
                s.SetPosition(before);
                break;
            }
            s.SkipBlanks();
        }
        if (!s.Number(values[count], digits[count])) return false;
    }
    // A lone number is no date. So "10:30" fails here when the separator is not a colon, and
    // TryStrToDateTime then reads it as a time.
    if (count < 2) return false;

    int year, month, day;
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    // Stays 4 when the year comes from the clock, so that the expansion below leaves it alone.
    int yearDigits = 4;
    if (count == 2) {
        year = CurrentYear();
        if (order == DateOrder::DMY) {
            day = values[0];
            month = values[1];
        } else {
            month = values[0];
            day = values[1];
        }
    } else if (order == DateOrder::DMY) {
        day = values[0], month = values[1], year = values[2], yearDigits = digits[2];
    } else if (order == DateOrder::MDY) {
        month = values[0], day = values[1], year = values[2], yearDigits = digits[2];
    } else {
        year = values[0], month = values[1], day = values[2], yearDigits = digits[0];
    }
    // The digits typed count, not the value: "24" is expanded, while "0024" stays the year 24.
    if (yearDigits <= 2) year = ExpandTwoDigitYear(year, fs.TwoDigitYearCenturyWindow, CurrentYear());
    return TryEncodeDate(year, month, day, result);
}

bool ScanTime(Scanner& s, const TFormatSettings& fs, TDateTime& result) {
    s.SkipBlanks();
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    if (!s.Number(hour, digits) || !s.Accept(fs.TimeSeparator) || !s.Number(minute, digits)) return false;
    if (s.Accept(fs.TimeSeparator)) {
        if (!s.Number(second, digits)) return false;
        const qsizetype before = s.Position();
        if (s.Accept(fs.DecimalSeparator) || s.Accept(u'.')) {
            int fraction = 0;
            if (!s.Number(fraction, digits) || digits > 3) {
                s.SetPosition(before);
                return false;
            }
            // Scales by the digits read: "5" is 500 ms, while "05" and "050" are both 50 ms.
            msec = fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
        }
    }
    s.SkipBlanks();
    int half = -1;  // 0 before noon, 1 after
    if (s.AcceptWord(fs.TimeAMString) || s.AcceptWord(QStringLiteral("AM")))
        half = 0;
    else if (s.AcceptWord(fs.TimePMString) || s.AcceptWord(QStringLiteral("PM")))
        half = 1;
    if (half >= 0) {
        if (hour < 1 || hour > 12) return false;
        // 12 wraps to 0 first, so 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
        hour = hour % 12 + (half == 1 ? 12 : 0);
    }
    return TryEncodeTime(hour, minute, second, msec, result);
}

}  // namespace

// Picks the year with these last two digits in the hundred years that start at currentYear -
// window. With 2024 and 50 the range is 1974 to 2073: 74 gives 1974, while 73 first gives 1973,
// falls below the base and becomes 2073. Expects 0 to 99.
int ExpandTwoDigitYear(int twoDigitYear, int window, int currentYear) {
    if (window <= 0) return currentYear / 100 * 100 + twoDigitYear;
    const int base = currentYear - window;
    int year = base / 100 * 100 + twoDigitYear;
    if (year < base) year += 100;
    return year;
}

// value is written only once the whole text is consumed, so a failed call leaves the caller's
// value as it was.
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs) {
    Scanner s(text);
    TDateTime date;
    if (!ScanDate(s, fs, date)) return false;
    s.SkipBlanks();
    if (!s.AtEnd()) return false;
    value = date;
    return true;
}

TDateTime StrToDate(const QString& text, const TFormatSettings& fs) {
    TDateTime value;
    if (!TryStrToDate(text, value, fs)) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return value;
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs) {
    Scanner s(text);
    TDateTime time;
    if (!ScanTime(s, fs, time)) return false;
    s.SkipBlanks();
    if (!s.AtEnd()) return false;
    value = time;
    return true;
}

TDateTime StrToTime(const QString& text, const TFormatSettings& fs) {
    TDateTime value;
    if (!TryStrToTime(text, value, fs)) throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return value;
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs) {
    Scanner s(text);
    TDateTime date;
    if (ScanDate(s, fs, date)) {
        const qsizetype afterDate = s.Position();
        s.SkipBlanks();
        if (s.AtEnd()) {
            value = date;
            return true;
        }
        TDateTime time;
        if (s.Position() == afterDate || !ScanTime(s, fs, time)) return false;
        s.SkipBlanks();
        if (!s.AtEnd()) return false;
        value = ComposeDateTime(date, time);
        return true;
    }
    // Starts again from the first character with a new scanner, since ScanDate may have moved this
    // one.
    return TryStrToTime(text, value, fs);
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs) {
    TDateTime value;
    if (!TryStrToDateTime(text, value, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

}  // namespace zelvar::util
