#pragma once
// A line-oriented output text file as the run's error and flag files use it: lines in the
// ANSI code page (windows-1252 off Windows), each ended by CR LF, written through at once
// so that a disk failure raises on the line that met it. While open the file holds an
// advisory exclusive lock, so ArchivoenUso sees it in use.
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <memory>

namespace zelvar::log {

class TextFile {
public:
    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void AssignFile(const QString& fileName) { m_fileName = fileName; }
    const QString& FileName() const { return m_fileName; }

    // Creates or empties the file / opens it at its end (creating it when missing).
    // Raises EInOutError saying why (a missing folder, permission denied, else the system's text).
    void Rewrite();
    void Append();
    bool IsOpen() const { return m_file.isOpen(); }

    // Raises EInOutError ("I/O error 103", file not open) or the write failure.
    void Writeln(const QString& line);

    // Raises EInOutError when the file is not open or the last write cannot be flushed.
    void CloseFile();

private:
    void Open(QIODevice::OpenMode mode);
    void Unlock();

    QString m_fileName;
    QFile m_file;
    std::unique_ptr<QStringEncoder> m_encoder;
};

}  // namespace zelvar::log
