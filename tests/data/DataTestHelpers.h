#pragma once
// Small helpers shared by the data-layer tests.
#include "data/FieldTypes.h"
#include "tests/support/Printers.h"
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

}  // namespace zelvar::testing
