#pragma once
// Why a file could not be read or written, in the user's language where the cause is one a
// user can act on (the system's text says it in English); the system's text for the rest.
#include <QFileDevice>
#include <QString>

namespace zelvar::util {

// After opening `path` for reading failed.
QString ReadFailureText(const QString& path, const QFileDevice& file);
// After opening or writing `path` failed.
QString WriteFailureText(const QString& path, const QFileDevice& file);

}  // namespace zelvar::util
