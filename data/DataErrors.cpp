/*
 * Throws the module's exceptions with their Spanish texts. A bad list index raises EListError; the
 * other three functions raise EDatabaseError, so a handler must name the type it expects.
 */
#include "data/DataErrors.h"

#include "util/Exceptions.h"

namespace zelvar::data::detail {

void ThrowDatabaseError(const QString& message) {
    throw util::EDatabaseError(message);
}

void ThrowListIndex(int index) {
    throw util::EListError(QStringLiteral("Índice de lista fuera de los límites (%1)").arg(index));
}

void ThrowFieldNotFound(const QString& name) {
    throw util::EDatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
}

void ThrowParamNotFound(const QString& name) {
    throw util::EDatabaseError(QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}

}  // namespace zelvar::data::detail
