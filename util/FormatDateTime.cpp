// Date-time patterns. Specifiers are case-insensitive; "m" right after an hour
// specifier (separators and quoted text between do not count) means minutes.
#include "util/Format.h"
#include "util/PlatformDetail.h"

namespace zelvar::util {
namespace {

using detail::ToUpperAscii;

// Decode fills this once per call, and nested patterns receive the same object, so a pattern that
// expands into another describes the same moment.
struct Parts {
    uint16_t year, month, day, hour, minute, second, msec;
    int dayOfWeek;  // 1 = Sunday, 0 when the value has no calendar date
    bool hasTime;
};

// Digits come out lowest first and are written back in reverse after the zero padding. minDigits
// is only a minimum: 7 with 2 gives "07", 123 with 2 gives "123". The value must not be negative,
// since the remainders would then fall below '0'.
void AppendNumber(QString& out, int value, int minDigits) {
    char digits[12];
    int n = 0;
    // Testing after the first pass lets zero still produce one digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < minDigits; ++i) out.append(u'0');
    while (n > 0) out.append(QChar(digits[--n]));
}

bool MatchesAt(const QString& format, qsizetype at, QLatin1StringView word) {
    // Checked first so that the loop never indexes past the end of the pattern.
    if (at + word.size() > format.size()) return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (ToUpperAscii(format[at + i].unicode()) != ToUpperAscii(char16_t(word[i].unicode()))) return false;
    return true;
}

// An am/pm marker anywhere after `from` (outside quoted text) makes hours 12-hour.
bool TwelveHourClockFollows(const QString& format, qsizetype from) {
    for (qsizetype i = from; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = format.indexOf(c, i + 1);
            // An unclosed quote turns the rest of the pattern into literal text, so no marker can
            // follow.
            if (close < 0) return false;
            i = close;
            continue;
        }
        if (MatchesAt(format, i, QLatin1StringView("am/pm")) || MatchesAt(format, i, QLatin1StringView("a/p")) ||
            MatchesAt(format, i, QLatin1StringView("ampm")))
            return true;
    }
    return false;
}

void Append(QString& out, const QString& format, const Parts& p, const TFormatSettings& fs, int depth) {
    // The outer pattern runs at depth 0 and two nested levels may follow. With ShortDateFormat set
    // to "c", the expansion would otherwise recurse without end; here the call at depth 3 writes
    // nothing.
    if (depth > 2) return;  // patterns that name each other
    // Only letter runs update this, and each nested pattern starts with its own, so an hour in the
    // outer pattern does not affect an "m" inside an expanded one.
    char16_t lastToken = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = format[i].unicode();
        if (c == u'\'' || c == u'"') {
            qsizetype close = format.indexOf(QChar(c), i + 1);
            // With close at n, the remaining text is copied and i becomes n + 1, which ends the
            // loop.
            if (close < 0) close = n;
            out.append(QStringView(format).mid(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (c == u'/') {
            out.append(fs.DateSeparator);
            ++i;
            continue;
        }
        if (c == u':') {
            out.append(fs.TimeSeparator);
            ++i;
            continue;
        }
        char16_t token = ToUpperAscii(c);
        if (token < u'A' || token > u'Z') {
            out.append(QChar(c));
            ++i;
            continue;
        }
        qsizetype count = 1;
        while (i + count < n && ToUpperAscii(format[i + count].unicode()) == token) ++count;
        // The changed token is also what lastToken keeps, so in "hh:mm mm" the first "mm" is
        // minutes and the second is the month.
        if (token == u'M' && lastToken == u'H') token = u'N';
        switch (token) {
            case u'Y':
                // For 2024, "y" and "yy" give "24", while three or more letters give "2024".
                if (count <= 2)
                    AppendNumber(out, p.year % 100, 2);
                else
                    AppendNumber(out, p.year, 4);
                break;
            case u'M':
                // The run length serves as the minimum width: March is "3" for "m" and "03" for
                // "mm". Longer runs use names, and a month outside 1 to 12 writes nothing.
                if (count <= 2)
                    AppendNumber(out, p.month, int(count));
                else if (p.month >= 1 && p.month <= 12)
                    out.append(count == 3 ? fs.ShortMonthNames[p.month - 1] : fs.LongMonthNames[p.month - 1]);
                break;
            case u'D':
                if (count <= 2)
                    AppendNumber(out, p.day, int(count));
                else if (count <= 4) {
                    // Without this test a value of 0 would index the name arrays at -1.
                    if (p.dayOfWeek >= 1)
                        out.append(count == 3 ? fs.ShortDayNames[p.dayOfWeek - 1] : fs.LongDayNames[p.dayOfWeek - 1]);
                } else {
                    Append(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, p, fs, depth + 1);
                }
                break;
            case u'H': {
                int hour = p.hour;
                // The scan covers only the current pattern, from behind this hour run. An hour
                // with the marker before it, or one inside an expanded "t", stays on the 24-hour
                // clock.
                if (TwelveHourClockFollows(format, i + count)) {
                    // Hour 0 and hour 12 both become 12, and 13 becomes 1.
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                AppendNumber(out, hour, count >= 2 ? 2 : 1);
                break;
            }
            case u'N':
                AppendNumber(out, p.minute, count >= 2 ? 2 : 1);
                break;
            case u'S':
                AppendNumber(out, p.second, count >= 2 ? 2 : 1);
                break;
            case u'Z':
                // 7 ms is "7" for "z" or "zz" and "007" for "zzz".
                AppendNumber(out, p.msec, count >= 3 ? 3 : 1);
                break;
            case u'T':
                Append(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, depth + 1);
                break;
            case u'C':
                Append(out, fs.ShortDateFormat, p, fs, depth + 1);
                // At exactly midnight only the date is written.
                if (p.hasTime) {
                    out.append(u' ');
                    Append(out, fs.LongTimeFormat, p, fs, depth + 1);
                }
                break;
            case u'A':
                // The marker is written in the pattern's own letters ("AM/pm" gives "AM" or "pm").
                if (MatchesAt(format, i, QLatin1StringView("am/pm"))) {
                    // Offset 3 skips "am/" to reach the second half. Hour 12 already counts as pm.
                    out.append(QStringView(format).mid(p.hour < 12 ? i : i + 3, 2));
                    // The run of equal letters covers only the "a", so count is replaced by the
                    // marker's full length to step over all of it.
                    count = 5;
                } else if (MatchesAt(format, i, QLatin1StringView("a/p"))) {
                    out.append(format[p.hour < 12 ? i : i + 2]);
                    count = 3;
                } else if (MatchesAt(format, i, QLatin1StringView("ampm"))) {
                    out.append(p.hour < 12 ? fs.TimeAMString : fs.TimePMString);
                    count = 4;
                } else {
                    out.append(format[i]);
                    // Advancing one letter, not the whole run, lets a marker start at the next
                    // "a": "aa/p" writes "a" and then handles "a/p".
                    count = 1;
                }
                break;
            default:
                // Letters without a meaning are copied in their original case, yet they still
                // become lastToken, so "h x m" ends with the month.
                out.append(QStringView(format).mid(i, count));
                break;
        }
        lastToken = token;
        i += count;
    }
}

Parts Decode(TDateTime value) {
    Parts p{};
    DecodeDateTime(value, p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
    p.dayOfWeek = DayOfWeek(value);
    p.hasTime = p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0;
    return p;
}

}  // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs) {
    QString out;
    out.reserve(format.size() + 16);
    // Decoding happens once here, before any expansion.
    Append(out, format, Decode(value), fs, 0);
    return out;
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

QString DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

QString TimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

}  // namespace zelvar::util
