#include "data/DataErrors.h"

#include "util/Exceptions.h"

namespace zelvar::data::detail {

void ThrowDatabaseError(const QString& message) {
    throw util::EDatabaseError(message);
}

void ThrowListIndex(int index) {
    throw util::EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void ThrowFieldNotFound(const QString& name) {
    throw util::EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

void ThrowParamNotFound(const QString& name) {
    throw util::EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

}  // namespace zelvar::data::detail
