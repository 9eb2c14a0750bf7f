#pragma once
// The dataset framework's error texts, raised in one place each.
#include <QString>

namespace zelvar::data::detail {

[[noreturn]] void ThrowDatabaseError(const QString& message);
[[noreturn]] void ThrowListIndex(int index);  // "List index out of bounds (%d)"
[[noreturn]] void ThrowFieldNotFound(const QString& name);
[[noreturn]] void ThrowParamNotFound(const QString& name);

}  // namespace zelvar::data::detail
