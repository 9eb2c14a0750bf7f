#pragma once
// What every fuzz target shares: the input as the text a user or a peer would give, and
// the rule that a parser may refuse it only with the suite's exceptions.
#include "util/Exceptions.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>

namespace zelvar::fuzz {

inline QString TextOf(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Runs body; a refusal is an answer, anything else escapes and is a finding.
template <typename F>
void Refusable(F&& body) {
    try {
        body();
    } catch (const util::Exception&) {
    }
}

// The input written to a file of its own, for parsers that read settings files.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size) {
        m_file.open();
        m_file.write(reinterpret_cast<const char*>(data), qint64(size));
        m_file.flush();
    }
    QString Path() const { return m_file.fileName(); }

private:
    QTemporaryFile m_file;
};

}  // namespace zelvar::fuzz
