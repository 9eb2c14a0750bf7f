#pragma once
// Where a file the product writes goes, and how it gets there. A link is written through
// to the file it names; a loop of links, a folder, a socket and the like are refused, and
// so are the process's own open files (its database and journals). A character device or
// a pipe gets the bytes straight; anything else gets them in a temporary file beside it
// that replaces it only on Commit(), keeping its owner (where the process may give it)
// and its permissions. A file not committed leaves any previous one as it was and no
// temporary behind.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cerrno>
#include <memory>

namespace zelvar::util {

// Checks, touching nothing, that path can be written as an output: its links end, it is
// no folder, no open file of this process and not read-only, and its folder exists and is
// writable. Raises EInOutError "No se puede crear el archivo <ruta>: <causa>".
void CheckOutputTarget(const QString& path);

// Whether two outputs would end in one file: through links, other spellings of the path
// or hard links, and also when neither exists yet.
bool SameOutputTarget(const QString& a, const QString& b);

// The error and flag files are opened in place (appended to, locked): they get the
// refusals of a target, not its temporary. Refuses a loop of links, a folder, anything
// that is neither a regular file nor a device or pipe, and the process's open database
// and its journals. Raises EInOutError.
void RefuseUnsafeTarget(const QString& path);

class OutputFile {
public:
    // Raises EInOutError when the target is refused or its temporary cannot be created;
    // EAbort when the stop flag rises while a pipe waits for its reader.
    explicit OutputFile(const QString& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the bytes; returns the failure's text, or empty. The last write before
    // Commit is marked so, as a flush.
    QString Write(const char* data, qsizetype size, bool last = false);
    // Syncs and puts the file in place of the target (closes a device). Raises EInOutError.
    void Commit();

    const QString& Path() const { return m_path; }
    bool Direct() const;

private:
    struct Impl;
    QString m_path;
    std::unique_ptr<Impl> m_impl;
};

// The whole content of an output at once. Raises EInOutError.
void WriteOutputFile(const QString& path, const QByteArray& bytes);

// A pipe with no reader is waited for until this flag rises (the first Ctrl-C).
void SetOutputStopFlag(const std::atomic<bool>* flag);

// For a signal handler that ends the program at once: removes the temporary file of an
// output that has not committed, where the platform leaves a named one. Async-signal-safe.
void DiscardPendingOutputOnSignal() noexcept;

namespace detail {
// Makes outputs use a named temporary file even where an unnamed one is possible, so that
// both ways can be exercised on one machine.
void UseNamedTemporaryFiles(bool value);

// The file-system calls of an output, for fault injection: Write is a write during the
// run, Flush the last one, Rename also the link that names an unnamed file.
enum class FileStep { Create, Write, Flush, Sync, Rename, Close };
// Makes the nth call of that step (counted from now, in this process) fail with error.
void FailFileStep(FileStep step, int nth = 1, int error = EIO);
}  // namespace detail

}  // namespace zelvar::util
