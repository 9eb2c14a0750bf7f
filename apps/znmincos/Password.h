#pragma once
// The database password of a run: from ZELVAR_DB_PASSWORD, or asked without echo when a
// terminal is there; never from an argument.
#include <QString>

namespace zelvar::apps {

// Empty when there is neither the variable nor a terminal (trusted connections).
QString DatabasePassword(const QString& connectionDescription);

}  // namespace zelvar::apps
