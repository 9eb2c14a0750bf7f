#pragma once
// Reading a file back in tests.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace zelvar::testing {

// The file's bytes, or "<missing>" when it cannot be read, so a missing file fails an
// equality check with a readable value.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace zelvar::testing
