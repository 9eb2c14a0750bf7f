#pragma once
// Readable failure output for the Qt and platform values the tests compare, and the
// message of an expected exception.
#include "util/Exceptions.h"
#include "util/Variant.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QDate& date, std::ostream* os) {
    *os << date.toString(Qt::ISODate).toStdString();
}

namespace zelvar::util {
inline void PrintTo(const Variant& value, std::ostream* os) {
    *os << VarTypeName(value.Type()).toStdString() << '(' << value.ToString().toStdString() << ')';
}
}  // namespace zelvar::util

namespace zelvar::testing {

// Runs the body and returns the message of the exception of type E it raises; a body that
// raises nothing fails the test.
template <typename E, typename F>
QString MessageOf(F&& body) {
    try {
        body();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception raised";
    return QString();
}

}  // namespace zelvar::testing
