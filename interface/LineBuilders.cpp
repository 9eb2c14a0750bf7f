/*
 * Turns summed rows into encoded file lines, a chunk at a time, and hands the chunks to the
 * writing loop in row order. A LineSource wraps either a ParallelSummary or a summed dataset, and
 * each worker draws its own Reader from it. Build claims the next chunk, fills it without holding
 * the lock and stores it in its slot, where Wait finds it. The loop calls Wait for a row and
 * Release when a chunk is spent; both move m_written, which bounds how far the workers run ahead.
 * If no thread could start, Wait builds the chunk itself.
 */
#include "interface/LineBuilders.h"

#include "data/FieldTypes.h"
#include "data/TDataSet.h"
#include "interface/InterfaceFileWriter.h"
#include "interface/ParallelSummary.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <unordered_map>

namespace zelvar::interface {

double DirectThirdParty(const SummedRow& row) {
    if (row.COD_TERC.IsEmptyOrNull()) return 0.0;
    if (row.COD_TERC.Type() != util::VarType::String) return row.COD_TERC.AsDouble();
    // A number the field cannot hold comes as its text: named by it, as the dataset names it.
    bool number = false;
    const double value = row.COD_TERC.AsString().toDouble(&number);
    return number ? value : 0.0;
}

namespace {

// Seek must come before the first Next: the cursor made in the constructor starts without the
// reader's own text table, and only Seek passes it on.
class SummaryReader : public LineSource::Reader {
public:
    SummaryReader(const ParallelSummary& summary, bool ownTexts) : m_summary(summary), m_cursor(summary) {
        if (ownTexts) m_texts = summary.OwnTexts();
    }
    void Seek(int row) override { m_cursor = ParallelSummary::Cursor(m_summary, row, m_texts ? &*m_texts : nullptr); }
    void Next(SummedRow& row, double& thirdParty) override {
        m_cursor.Next(row);
        thirdParty = DirectThirdParty(row);
    }

private:
    const ParallelSummary& m_summary;
    std::optional<ParallelSummary::TextTable> m_texts;
    ParallelSummary::Cursor m_cursor;
};

class SummarySourceImpl : public LineSource {
public:
    explicit SummarySourceImpl(const ParallelSummary& summary) : m_summary(summary) {}
    int Count() const override { return m_summary.Count(); }
    std::unique_ptr<Reader> NewReader(bool ownTexts) const override {
        return std::make_unique<SummaryReader>(m_summary, ownTexts);
    }

private:
    const ParallelSummary& m_summary;
};

// The fields that the row-by-row loop reads of the summed dataset, read here by record
// index with the same conversions, so that the rows are the same.
struct SummedColumns {
    int ipro, cuen, ccos, nat, val, adi3, nom, terc;
};

class DataSetReader : public LineSource::Reader {
public:
    DataSetReader(const data::TDataSet& ds, const std::vector<uint32_t>& order, SummedColumns f, bool ownTexts)
        : m_ds(ds), m_order(order), m_f(f), m_ownTexts(ownTexts) {}
    void Seek(int row) override { m_next = row; }
    void Next(SummedRow& row, double& thirdParty) override {
        // With order {5, 2, 9}, Seek(1) makes the next row record 2; with an empty order it is
        // record 1.
        const int r = m_order.empty() ? m_next : int(m_order[size_t(m_next)]);
        ++m_next;
        row.COD_IPRO = m_ds.CellValue(r, m_f.ipro);
        row.COD_CUEN = Text(r, m_f.cuen, m_own[0]);
        row.COD_CCOS = m_ds.CellValue(r, m_f.ccos);
        row.NAT_TRAN = Text(r, m_f.nat, m_own[1]);
        // An amount its field could not hold travels as text, so that it is parsed, and if need be
        // refused, while its line is built and fails that row alone.
        const QString* bad = m_ds.CellInvalidText(r, m_f.val);
        row.VAL_TRAN = bad ? util::Variant(*bad) : m_ds.CellValue(r, m_f.val);
        row.CAM_ADI3 = Text(r, m_f.adi3, m_own[2]);
        row.NOM_TNOM = Text(r, m_f.nom, m_own[3]);
        row.COD_TERC = m_ds.CellValue(r, m_f.terc);
        thirdParty = row.COD_TERC.IsEmptyOrNull() ? 0.0 : row.COD_TERC.AsDouble();
    }

private:
    using OwnTexts = std::unordered_map<const QString*, QString>;
    // A text a column repeats is shared by every row that holds it: a reader on a thread of
    // its own takes a copy of it once, so that threads do not contend for its count.
    QString Text(int r, int field, OwnTexts& own) const {
        const QString* shared = m_ds.CellInterned(r, field);
        if (!shared) return m_ds.CellText(r, field);
        if (!m_ownTexts) return *shared;
        // The key is the address of the interned text, not its content, so a repeated value costs
        // one pointer lookup. Each column has its own map.
        const auto [it, added] = own.try_emplace(shared);
        // Building from the characters makes a deep copy; assigning *shared would only raise the
        // shared count. A null text stays null, as try_emplace leaves it.
        if (added && !shared->isNull()) it->second = QString(shared->constData(), shared->size());
        return it->second;
    }

    const data::TDataSet& m_ds;
    const std::vector<uint32_t>& m_order;
    const SummedColumns m_f;
    const bool m_ownTexts;
    std::array<OwnTexts, 4> m_own;
    int m_next = 0;
};

class DataSetSourceImpl : public LineSource {
public:
    DataSetSourceImpl(const data::TDataSet& ds, const std::vector<uint32_t>& order, SummedColumns f)
        : m_ds(ds), m_order(order), m_f(f) {}
    int Count() const override { return m_ds.RecordCount(); }
    std::unique_ptr<Reader> NewReader(bool ownTexts) const override {
        return std::make_unique<DataSetReader>(m_ds, m_order, m_f, ownTexts);
    }

private:
    const data::TDataSet& m_ds;
    const std::vector<uint32_t>& m_order;
    const SummedColumns m_f;
};

}  // namespace

std::unique_ptr<LineSource> SummarySource(const ParallelSummary& summary) {
    return std::make_unique<SummarySourceImpl>(summary);
}

// The source keeps references to both the dataset and the order, so they must outlive it and its
// readers.
std::unique_ptr<LineSource> DataSetSource(const data::TDataSet& summed, const std::vector<uint32_t>& order) {
    if (!summed.Active() || !summed.AllFetched()) return nullptr;
    const auto index = [&](const char* name) { return summed.Fields().IndexOf(QString::fromLatin1(name)); };
    const SummedColumns f{index("COD_IPRO"), index("COD_CUEN"), index("COD_CCOS"), index("NAT_TRAN"),
                          index("VAL_TRAN"), index("CAM_ADI3"), index("NOM_TNOM"), index("COD_TERC")};
    for (int i : {f.ipro, f.cuen, f.ccos, f.nat, f.val, f.adi3, f.nom, f.terc})
        if (i < 0) return nullptr;
    // VAL_TRAN is left out on purpose: the reader carries its invalid values as text.
    for (int i : {f.ipro, f.cuen, f.ccos, f.nat, f.adi3, f.nom, f.terc})
        if (summed.HasInvalidValues(i)) return nullptr;
    // Next converts this field with AsDouble outside RowFails, so a text that raised there would
    // end the run instead of failing one row.
    if (data::IsStringType(summed.Fields()[f.terc].DataType())) return nullptr;
    return std::make_unique<DataSetSourceImpl>(summed, order, f);
}

QString LineBuilders::Chunk::FailureOf(size_t i) const {
    // The index counts from the chunk's first row. BuildChunk appends failures in ascending order,
    // which the binary search relies on: with failures at 3 and 10, asking for 5 lands on 10 and
    // gives an empty text.
    const auto it = std::lower_bound(failures.begin(), failures.end(), int(i),
                                     [](const auto& f, int row) { return f.first < row; });
    return it != failures.end() && it->first == int(i) ? it->second : QString();
}

LineBuilders::LineBuilders(const LineSource& source, const QString& periodo, const QString& codePage, int threads)
    : m_source(source), m_periodo(periodo), m_codePage(codePage) {
    // Rounds up: 2500 rows give 3 chunks, and 0 rows give none, so the workers return at once. The
    // slots and m_ahead must be set before the first thread starts, as Build reads them.
    const int chunks = (source.Count() + kChunk - 1) / kChunk;
    m_chunks.resize(size_t(chunks));
    // With 4 threads the window is 6: while the loop is at chunk 0, chunks 0 to 5 may be built and
    // chunk 6 waits.
    m_ahead = size_t(threads) + 2;
    // A thread the system refuses leaves the work to the others, or to the loop itself.
    try {
        for (int t = 0; t < threads; ++t) m_threads.emplace_back([this] { Build(); });
    } catch (const std::system_error&) {
    }
}

LineBuilders::~LineBuilders() {
    {
        // Set under the mutex so that a worker between testing its condition and falling asleep
        // can't miss the wake-up. A chunk already under way is finished before its thread joins.
        const std::lock_guard lock(m_mutex);
        m_cancel = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads) t.join();
}

LineBuilders::Chunk& LineBuilders::Wait(int row) {
    const size_t c = size_t(row / kChunk);
    // Without workers nothing else touches the slots, so no lock is taken. Each call builds the
    // chunk anew, replacing an earlier one.
    if (m_threads.empty()) {
        m_chunks[c] = BuildOne(c);
        m_written = c;
        return *m_chunks[c];
    }
    std::unique_lock lock(m_mutex);
    // A loop that jumps ahead without releasing must move the window itself, or a chunk beyond it
    // would never be claimed and the wait would not end.
    if (c > m_written) {
        m_written = c;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [&] { return m_chunks[c] && m_chunks[c]->ready; });
    // The reference stays good after the lock goes, until Release(c): the vector is never resized
    // and a worker stores only into the slot it claimed. A released chunk must not be waited for
    // again.
    return *m_chunks[c];
}

void LineBuilders::Release(size_t c) {
    std::unique_ptr<Chunk> spent;
    {
        const std::lock_guard lock(m_mutex);
        // Moved out under the lock but destroyed on return, so freeing its memory doesn't hold up
        // the workers.
        spent = std::move(m_chunks[c]);
        m_written = c + 1;
    }
    m_changed.notify_all();
}

void LineBuilders::Build() {
    std::unique_ptr<LineEncoder> encoder;
    std::unique_ptr<LineSource::Reader> reader;
    for (;;) {
        size_t c = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_cancel || m_next >= m_chunks.size() || m_next < m_written + m_ahead; });
            if (m_cancel || m_next >= m_chunks.size()) return;
            // Claiming under the lock gives each chunk to exactly one worker.
            c = m_next++;
        }
        auto chunk = BuildGuarded(c, encoder, reader, true);
        {
            const std::lock_guard lock(m_mutex);
            chunk->ready = true;
            m_chunks[c] = std::move(chunk);
        }
        m_changed.notify_all();
    }
}

// On the loop's own thread, when no other could start.
std::unique_ptr<LineBuilders::Chunk> LineBuilders::BuildOne(size_t c) {
    auto chunk = BuildGuarded(c, m_encoder, m_reader, false);
    chunk->ready = true;
    return chunk;
}

// Chunk c with the encoder and reader of the thread that builds it, made on first use; what
// fails it is kept to be raised when the loop reaches the row.
std::unique_ptr<LineBuilders::Chunk> LineBuilders::BuildGuarded(size_t c, std::unique_ptr<LineEncoder>& encoder,
                                                                std::unique_ptr<LineSource::Reader>& reader,
                                                                bool ownTexts) {
    auto chunk = NewChunk(c);
    try {
        if (!encoder) encoder = std::make_unique<LineEncoder>(m_codePage);
        if (!reader) reader = m_source.NewReader(ownTexts);
        BuildChunk(*chunk, *encoder, *reader);
    } catch (...) {
        chunk->fatal = std::current_exception();
        // Still negative when the encoder, the reader or the chunk's setup failed before any row;
        // otherwise BuildChunk has left the row it was at.
        if (chunk->fatalAt < 0) chunk->fatalAt = chunk->first;
    }
    return chunk;
}

// Its rows known before anything can fail, so that a failure is raised at its first row.
std::unique_ptr<LineBuilders::Chunk> LineBuilders::NewChunk(size_t c) const {
    auto chunk = std::make_unique<Chunk>();
    chunk->first = int(c) * kChunk;
    // The last chunk may be short: of 2500 rows, chunk 2 starts at 2048 and holds 452.
    chunk->count = std::min(kChunk, m_source.Count() - chunk->first);
    return chunk;
}

void LineBuilders::BuildChunk(Chunk& chunk, LineEncoder& encoder, LineSource::Reader& reader) {
    chunk.ends.reserve(size_t(chunk.count));
    chunk.thirdParty.reserve(size_t(chunk.count));
    chunk.failed.assign(size_t(chunk.count), 0);
    chunk.bytes.reserve(qsizetype(chunk.count) * 80);
    reader.Seek(chunk.first);
    for (int i = 0; i < chunk.count; ++i) {
        // An absolute row, unlike the index in failures. Set before the row is read, so that
        // whatever escapes RowFails, such as a lack of memory, is tied to this row.
        chunk.fatalAt = chunk.first + i;
        SummedRow row;
        double thirdParty = 0;
        reader.Next(row, thirdParty);
        chunk.thirdParty.push_back(thirdParty);
        QString message;
        // The line is complete before Append runs, and Append leaves the bytes alone when it
        // raises, so a failed row adds no partial line.
        if (RowFails([&] { encoder.Append(InterfaceLineText(m_periodo, row), chunk.bytes); }, message)) {
            chunk.failed[size_t(i)] = 1;
            chunk.failures.emplace_back(i, message);
            chunk.failedTotals.Add(row);
        } else {
            chunk.totals.Add(row);
        }
        // Pushed for failed rows too, which repeat the previous end: a 60-byte line, a failure and
        // a 58-byte line give 60, 60, 118.
        chunk.ends.push_back(uint32_t(chunk.bytes.size()));
    }
    chunk.fatalAt = -1;
}

}  // namespace zelvar::interface
