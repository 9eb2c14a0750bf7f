#pragma once
// Reading a value of a sectioned initialisation file the way the Windows profile functions
// do: sections and keys matched without regard to case, the first occurrence wins, the value
// is the text after the first "=" with its blanks trimmed and one pair of matching outer
// quotes removed. Nothing else is interpreted: commas, backslashes, inner quotes and ";"
// stay as written, since date patterns use them.
#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvar::log {

// The file's text: UTF-8 or UTF-16 when it starts with their byte-order mark, UTF-8 when it
// is valid UTF-8, the ANSI code page otherwise (windows-1252 off Windows).
QString DecodeProfileText(const QByteArray& bytes);

// No value when the section or the key is missing.
std::optional<QString> ProfileValue(const QString& text, const QString& section, const QString& key);

}  // namespace zelvar::log
