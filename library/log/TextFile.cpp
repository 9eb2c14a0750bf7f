/*
 * Writes a text file one encoded line at a time and turns failures into util::EInOutError. The
 * assigned name takes effect only when Rewrite or Append goes through Open, which first closes a
 * file still open from before. Writeln and CloseFile need that open and raise without it, while
 * the destructor quietly closes what was left open.
 */
#include "library/log/TextFile.h"

#include "util/Exceptions.h"
#include "util/FileErrors.h"
#include "util/OutputTarget.h"

#ifndef _WIN32
#include <sys/file.h>
#endif

namespace zelvar::log {
namespace {

[[noreturn]] void RaiseNotOpen() {
    throw util::EInOutError(QStringLiteral("Error de E/S 103: el archivo no está abierto"));
}

}  // namespace

TextFile::TextFile()
#ifdef _WIN32
    : m_encoder(std::make_unique<QStringEncoder>(QStringEncoder::System))
#else
    : m_encoder(std::make_unique<QStringEncoder>("windows-1252"))
#endif
{
}

TextFile::~TextFile() {
    if (m_file.isOpen()) {
        Unlock();
        m_file.close();
    }
}

void TextFile::Open(QIODevice::OpenMode mode) {
    if (m_file.isOpen()) {
        Unlock();
        m_file.close();
    }
    // Never the open database or its journals, nor through a loop of links.
    util::RefuseUnsafeTarget(m_fileName);
    // The name is handed over only now, with m_file closed, because setFileName must not be called
    // on an open QFile.
    m_file.setFileName(m_fileName);
    if (!m_file.open(mode | QIODevice::Unbuffered))
        throw util::EInOutError(QStringLiteral("No se puede abrir el archivo \"%1\": %2")
                                    .arg(m_fileName, util::WriteFailureText(m_fileName, m_file)));
#ifndef _WIN32
    // Only advisory: it tells ArchivoenUso (and other lockers) that a run writes here.
    ::flock(m_file.handle(), LOCK_EX | LOCK_NB);
#endif
}

void TextFile::Unlock() {
#ifndef _WIN32
    ::flock(m_file.handle(), LOCK_UN);
#endif
}

void TextFile::Rewrite() {
    Open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void TextFile::Append() {
    Open(QIODevice::WriteOnly | QIODevice::Append);
}

void TextFile::Writeln(const QString& line) {
    if (!m_file.isOpen()) RaiseNotOpen();
    QByteArray bytes = m_encoder->encode(line);
    bytes.append("\r\n", 2);
    // A failed write returns -1 and a partial one a smaller count, so both raise. The line "ab"
    // must give 4 bytes: two characters plus CR LF.
    if (m_file.write(bytes) != bytes.size())
        throw util::EInOutError(
            QStringLiteral("No se puede escribir el archivo \"%1\". %2").arg(m_fileName, m_file.errorString()));
}

void TextFile::CloseFile() {
    if (!m_file.isOpen()) RaiseNotOpen();
    Unlock();
    const bool flushed = m_file.flush();
    // Kept before close, which resets the QFile's error text.
    const QString reason = m_file.errorString();
    m_file.close();
    if (!flushed)
        throw util::EInOutError(QStringLiteral("No se puede escribir el archivo \"%1\". %2").arg(m_fileName, reason));
}

}  // namespace zelvar::log
