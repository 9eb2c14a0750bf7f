/*
 * Turns the raw bytes of an INI file into text and finds one key in it. DecodeProfileText picks
 * the encoding; ProfileValue then scans the text line by line, carrying nothing between lines but
 * the position and whether the wanted section is the current one. Nothing is cached, so each
 * lookup starts again at the top.
 */
#include "library/log/ProfileText.h"

#include <QStringDecoder>
#include <QStringView>

namespace zelvar::log {
namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView Trimmed(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlank(text[start])) ++start;
    while (end > start && IsBlank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

QString Decode(QStringDecoder&& decoder, QByteArrayView bytes, bool& failed) {
    QString text = decoder.decode(bytes);
    failed = decoder.hasError();
    return text;
}

}  // namespace

QString DecodeProfileText(const QByteArray& bytes) {
    bool failed = false;
    // A byte-order mark settles the encoding: the mark is cut off and the result returned without
    // looking at failed.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Decode(QStringDecoder(QStringDecoder::Utf8), QByteArrayView(bytes).sliced(3), failed);
    if (bytes.startsWith("\xFF\xFE"))
        return Decode(QStringDecoder(QStringDecoder::Utf16LE), QByteArrayView(bytes).sliced(2), failed);
    if (bytes.startsWith("\xFE\xFF"))
        return Decode(QStringDecoder(QStringDecoder::Utf16BE), QByteArrayView(bytes).sliced(2), failed);
    // UTF-8 goes first because it can be refuted: a windows-1252 "ño" (F1 6F) is invalid UTF-8 and
    // leads to the fallback.
    const QString utf8 = Decode(QStringDecoder(QStringDecoder::Utf8), bytes, failed);
    if (!failed) return utf8;
#ifdef _WIN32
    return Decode(QStringDecoder(QStringDecoder::System), bytes, failed);
#else
    return Decode(QStringDecoder("windows-1252"), bytes, failed);
#endif
}

std::optional<QString> ProfileValue(const QString& text, const QString& section, const QString& key) {
    bool inSection = false;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
        const QStringView line = Trimmed(QStringView(text).mid(pos, end - pos));
        // CR LF gives one extra empty line, which has no "=" and is skipped.
        pos = end + 1;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header without "]" takes the rest of the line as its name.
            const QStringView name = Trimmed(close < 0 ? line.mid(1) : line.mid(1, close - 1));
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || Trimmed(line.left(equals)).compare(key, Qt::CaseInsensitive) != 0) continue;
        QStringView value = Trimmed(line.mid(equals + 1));
        // The size test keeps a lone quote from counting as both ends of a pair.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.toString();
    }
    return std::nullopt;
}

}  // namespace zelvar::log
