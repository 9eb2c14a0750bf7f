#pragma once
// The lines of a run built ahead of the loop that writes them, a chunk of rows at a time on
// threads of their own: each builds its chunks' bytes, their row failures and their totals,
// and the loop only shows progress and copies bytes. Building is not writing: the loop still
// decides, line by line, what reaches the file.
#include "interface/InterfaceLine.h"
#include "interface/RunSummary.h"
#include "util/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace zelvar::data {
class TDataSet;
}

namespace zelvar::interface {

class LineEncoder;
class ParallelSummary;

// A third party stored as text reports 0 (the line refuses it); one its field cannot hold
// comes as its text and reports its digits.
double DirectThirdParty(const SummedRow& row);

// What fails a row alone, as the line loop tells it; the disk and memory end the run.
template <typename F>
bool RowFails(F&& step, QString& message) {
    try {
        step();
        return false;
    } catch (const util::EInOutError&) {
        throw;  // the disk failed, not the row: no later line could be written either
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const util::Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    return true;
}

// Summed rows in file order, complete, that several threads may read from any row on.
class LineSource {
public:
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual void Seek(int row) = 0;
        // The next row, and the third party that the progress shows for it. Never raises
        // for a row: what is wrong with one is raised by its line.
        virtual void Next(SummedRow& row, double& thirdParty) = 0;
    };
    virtual ~LineSource() = default;
    virtual int Count() const = 0;
    // ownTexts: for a thread of its own, with copies of what threads would contend for.
    virtual std::unique_ptr<Reader> NewReader(bool ownTexts) const = 0;
};

std::unique_ptr<LineSource> SummarySource(const ParallelSummary& summary);
// The summed dataset as delivered, in `order` (record indexes; empty: as it stands). None
// when a row could fail while it is read rather than by its line (a value its field could
// not hold, other than the amount; a third party stored as text), or rows are still to be
// fetched: those runs go row by row.
std::unique_ptr<LineSource> DataSetSource(const data::TDataSet& summed, const std::vector<uint32_t>& order);

class LineBuilders {
public:
    static constexpr int kChunk = 1024;

    struct Chunk {
        int first = 0, count = 0;
        QByteArray bytes;
        std::vector<uint32_t> ends;  // end of each line in bytes; a failed row adds nothing
        std::vector<double> thirdParty;
        std::vector<uint8_t> failed;  // the row's line failed, with the message in failures
        std::vector<std::pair<int, QString>> failures;
        QString FailureOf(size_t i) const;
        PostingTotals totals, failedTotals;
        std::exception_ptr fatal;  // raised when the loop reaches row fatalAt
        int fatalAt = -1;
        bool ready = false;
    };

    LineBuilders(const LineSource& source, const QString& periodo, const QString& codePage, int threads);
    ~LineBuilders();
    LineBuilders(const LineBuilders&) = delete;
    LineBuilders& operator=(const LineBuilders&) = delete;

    // The chunk of row `row`, once built.
    Chunk& Wait(int row);
    // The loop is done with chunk c: its memory goes.
    void Release(size_t c);

private:
    void Build();
    std::unique_ptr<Chunk> BuildOne(size_t c);
    std::unique_ptr<Chunk> BuildGuarded(size_t c, std::unique_ptr<LineEncoder>& encoder,
                                        std::unique_ptr<LineSource::Reader>& reader, bool ownTexts);
    std::unique_ptr<Chunk> NewChunk(size_t c) const;
    void BuildChunk(Chunk& chunk, LineEncoder& encoder, LineSource::Reader& reader);

    const LineSource& m_source;
    const QString m_periodo;
    const QString m_codePage;
    std::unique_ptr<LineEncoder> m_encoder;  // of the loop's thread, when it builds
    std::unique_ptr<LineSource::Reader> m_reader;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    size_t m_next = 0;     // the next chunk to build
    size_t m_written = 0;  // the chunk the loop is at
    size_t m_ahead = 2;
    bool m_cancel = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

}  // namespace zelvar::interface
