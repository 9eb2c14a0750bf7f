#pragma once
// Small helpers shared by the data-layer tests.
#include "data/FieldTypes.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>

namespace zelvar::data {
inline void PrintTo(TFieldType type, std::ostream* os) {
    *os << FieldTypeName(type).toStdString();
}
}  // namespace zelvar::data

namespace zelvar::testing {

inline std::string Str(const QString& s) {
    return s.toStdString();
}

// Runs the statement and returns the message of the exception of type E it raises.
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
