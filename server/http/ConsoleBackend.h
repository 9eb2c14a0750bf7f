#pragma once
// What the web console asks of the module: the export run, the register, the reversal and
// the error report, on the same code as the command line. The executable implements it
// with the interface's process; the console itself only speaks HTTP.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zelvar::server {

struct ConsoleUser {
    QString user;
    int16_t company = 0;
};

// The state of one run as the progress page shows it, written by the run's thread and read
// by the requests that stream it.
class ConsoleRun {
public:
    ConsoleRun() : m_started(std::chrono::steady_clock::now()) {}

    void SetTotal(int total) {
        m_total = total;
        Touch();
    }
    void SetDone(int done) { m_done = done; }  // many times a second: readers poll it
    void AddLine(const QString& line);
    void AddError(const QString& error);
    // The run ended: its summary (and, when it failed, the reason).
    void Finish(const QJsonObject& outcome);
    void SetReport(QByteArray pdf);

    void RequestStop() {
        m_stop = true;
        Touch();
    }
    bool StopRequested() const { return m_stop; }
    bool Finished() const { return m_finished; }
    std::optional<QByteArray> Report() const;

    // The state as of now, and a version that changes with the lines, the errors and the end.
    QJsonObject Snapshot(int sinceLine, int sinceError) const;
    // Waits until the version differs from seen or the time has passed.
    uint64_t WaitChange(uint64_t seen, std::chrono::milliseconds most) const;
    uint64_t Version() const;

private:
    void Touch();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_started;
    double m_elapsed = 0;
    std::atomic<int> m_total{0};
    std::atomic<int> m_done{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    uint64_t m_version = 0;
    QStringList m_lines;
    QStringList m_errors;
    QJsonObject m_outcome;
    std::optional<QByteArray> m_report;
};

struct ConsoleRegisterFilter {
    QString processDate;  // dd/mm/yyyy, or empty
    QString state;        // "escrito", ... or empty
    QString file;         // part of the file's name
    QString user;
};

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;
    // Runs the export of the user's company on the calling thread (one of its own), telling run
    // as it goes and finishing it. A dry run writes nothing; again: a date exported before is
    // exported once more.
    virtual void Export(const ConsoleUser& who, const QString& processDate, bool dryRun, bool again,
                        ConsoleRun& run) = 0;
    virtual QJsonArray Register(const ConsoleUser& who, const ConsoleRegisterFilter& filter) = 0;
    // The register's entries of the company whose file has this SHA-256 (lower-case hex).
    virtual QJsonObject Verify(const ConsoleUser& who, const QString& sha256) = 0;
    // Writes and registers the reversal of the company's entry; raises util::Exception.
    virtual QJsonObject Reverse(const ConsoleUser& who, int number) = 0;
    // The file of the company's entry, when the register knows one and it is there.
    virtual std::optional<QString> RegisteredFile(const ConsoleUser& who, int number) = 0;
};

}  // namespace zelvar::server
