#pragma once
// Readable failure output for the Qt and platform values the tests compare.
#include "util/Variant.h"

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}

namespace zelvar::util {
inline void PrintTo(const Variant& value, std::ostream* os) {
    *os << VarTypeName(value.Type()).toStdString() << '(' << value.ToString().toStdString() << ')';
}
}  // namespace zelvar::util
