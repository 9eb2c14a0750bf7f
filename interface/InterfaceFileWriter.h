#pragma once
// The interface file as it is written: lines in the ANSI code page, each ended by CR LF, no
// byte-order mark. The file goes to its target as every output does (util/OutputTarget):
// through a temporary that replaces the target only on Commit(), a device or a pipe
// straight; a writer destroyed without Commit leaves any previous file as it was.
#include "util/OutputTarget.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <cerrno>
#include <memory>

namespace zelvar::interface {

// The system's ANSI code page: the active one on Windows, windows-1252 elsewhere.
QString DefaultCodePage();
// The encoder of a code page name. The system's own page (DefaultCodePage(), or "0") uses
// the system encoder on Windows, as the error and flag files do: Qt knows the names
// "windows-<n>" only when built with ICU. The result may be invalid for an unknown name.
std::unique_ptr<QStringEncoder> NewEncoder(const QString& codePage);

// Lower-case hex SHA-256 of a file's bytes, and the number of its CR LF lines.
struct FileDigest {
    QString sha256;
    qint64 lines = 0;
};

// Turns lines into the bytes of the file in one code page, each with its CR LF. One
// encoder belongs to one thread at a time.
class LineEncoder {
public:
    // Raises Exception for a code page that is not known.
    explicit LineEncoder(const QString& codePage);
    LineEncoder(const LineEncoder&) = delete;
    LineEncoder& operator=(const LineEncoder&) = delete;

    // Appends the line and its end to out. A character that the code page cannot hold
    // raises EConvertError and leaves out as it was.
    void Append(const QString& line, QByteArray& out);
    const QString& CodePage() const { return m_codePage; }

private:
    QString m_codePage;
    std::unique_ptr<QStringEncoder> m_encoder;
    bool m_asciiCompatible = false;
    QByteArray m_lineEnd;
};

class InterfaceFileWriter {
public:
    // Raises EInOutError when the temporary file cannot be created and Exception for a code
    // page that is not known.
    explicit InterfaceFileWriter(const QString& targetPath, const QString& codePage = DefaultCodePage());
    ~InterfaceFileWriter();
    InterfaceFileWriter(const InterfaceFileWriter&) = delete;
    InterfaceFileWriter& operator=(const InterfaceFileWriter&) = delete;

    // A character that the code page cannot hold raises EConvertError and writes nothing of
    // the line; a failure of the disk raises EInOutError, and every later call raises it too.
    void WriteLine(const QString& line);
    // A line already encoded for this writer's code page, its line end included.
    void WriteEncodedLine(const char* bytes, qsizetype size) { WriteEncodedLines(bytes, size, 1); }
    // Several such lines one after the other.
    void WriteEncodedLines(const char* bytes, qsizetype size, qint64 lines);

    // Flushes, syncs and puts the file in place of the target. Raises EInOutError.
    void Commit();

    qint64 LinesWritten() const { return m_lines; }
    // The digest of the bytes written, as DigestOfFile reads it back; complete after Commit.
    const FileDigest& Digest() const { return m_digest; }
    const QString& TargetPath() const { return m_target; }
    const QString& CodePage() const { return m_codePage; }

private:
    struct Hash;
    struct Background;
    void Flush();
    QString WriteOut(const QByteArray& bytes, bool last);  // the failure, or empty

    QString m_target;
    QString m_codePage;
    LineEncoder m_encoder;
    QByteArray m_buffer;
    qint64 m_lines = 0;
    bool m_committing = false;
    QString m_failure;  // first disk failure; sticky
    std::unique_ptr<util::OutputFile> m_file;
    std::unique_ptr<Hash> m_hash;
    FileDigest m_digest;
    std::unique_ptr<Background> m_background;  // last: its thread ends before the file closes
};

// For a signal handler that ends the program at once: see util::DiscardPendingOutputOnSignal.
inline void DiscardPendingFileOnSignal() noexcept {
    util::DiscardPendingOutputOnSignal();
}

namespace detail {
// The '\n' bytes of a block, eight at a time.
qint64 CountLineFeeds(const char* data, qsizetype size);

using util::detail::FailFileStep;
using util::detail::FileStep;
using util::detail::UseNamedTemporaryFiles;
}  // namespace detail

}  // namespace zelvar::interface
