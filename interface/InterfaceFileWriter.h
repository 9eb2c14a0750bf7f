#pragma once
// The interface file as it is written: lines in the ANSI code page, each ended by CR LF, no
// byte-order mark. The lines go to a temporary file beside the target, which replaces the
// target only on Commit(); a writer destroyed without it leaves any previous file as it was
// and no temporary file behind.
#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <memory>

namespace zelvar::interface {

// The system's ANSI code page: the active one on Windows, windows-1252 elsewhere.
QString DefaultCodePage();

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

    // Flushes, syncs and puts the file in place of the target. Raises EInOutError.
    void Commit();

    qint64 LinesWritten() const { return m_lines; }
    const QString& TargetPath() const { return m_target; }
    const QString& CodePage() const { return m_codePage; }

private:
    struct Impl;
    void Flush();

    QString m_target;
    QString m_codePage;
    std::unique_ptr<QStringEncoder> m_encoder;
    bool m_asciiCompatible = false;
    QByteArray m_lineEnd;
    QByteArray m_buffer;
    qint64 m_lines = 0;
    QString m_failure;  // first disk failure; sticky
    std::unique_ptr<Impl> m_impl;
};

// For a signal handler that ends the program at once: removes the temporary file of a
// writer that has not committed, where the platform leaves a named one. Async-signal-safe.
void DiscardPendingFileOnSignal() noexcept;

namespace detail {
// Makes writers use a named temporary file even where an unnamed one is possible, so that
// both ways can be exercised on one machine.
void UseNamedTemporaryFiles(bool value);
}  // namespace detail

}  // namespace zelvar::interface
