#pragma once
// The database password of a run: from --password-file, from ZELVAR_DB_PASSWORD, or asked
// without echo when a terminal is there; never from an argument.
#include <QString>

namespace zelvar::apps {

// Reads the first line of FILE as the password of the run. Raises UsageError when the file
// cannot be read, is empty, or others than its owner may read or change it.
void UsePasswordFile(const QString& path);

// Empty when there is neither the variable nor a terminal (trusted connections).
QString DatabasePassword(const QString& connectionDescription);

}  // namespace zelvar::apps
