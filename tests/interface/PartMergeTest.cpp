#include "interface/PartMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zelvar::interface::summary {
namespace {

// A row of third party `terc` in account `account` (a text id of its part), of `cents`.
Row Key(double terc, uint32_t account, int64_t cents) {
    Row r;
    r.ipro = 1;
    r.terc = terc;
    r.text[tCuen] = account;
    r.amount = cents;
    r.scale = 2;
    return r;
}

// The rows of one part in batches of `perBatch`, each with the texts it brings first.
std::vector<Batch> Batches(const std::vector<Row>& rows, const std::vector<std::string>& accounts, size_t perBatch) {
    std::vector<Batch> out;
    uint32_t sent = 0;
    for (size_t i = 0; i < rows.size(); i += perBatch) {
        Batch b;
        uint32_t highest = sent;
        for (size_t k = i; k < std::min(rows.size(), i + perBatch); ++k) {
            b.Add(rows[k]);
            highest = std::max(highest, rows[k].text[tCuen]);
        }
        b.firstId[tCuen] = sent + 1;
        b.texts[tCuen].assign(accounts.begin() + sent, accounts.begin() + highest);
        sent = highest;
        out.push_back(std::move(b));
    }
    return out;
}

struct Merged {
    std::vector<std::string> keys;  // "account/third party=sum"
    size_t partialRows = 0;
};

Merged Read(const MergedRows& out) {
    Merged m;
    m.partialRows = out.partialRows;
    size_t offset = 0;
    for (size_t i = 0; i < out.rows.size(); ++i) {
        Row r;
        out.rows.Decode(offset, r);
        const ExactAmount amount = r.Has(kAmountWide)   ? out.wide[size_t(r.amount)]
                                   : r.Has(kAmountNull) ? ExactAmount()
                                                        : ExactAmount::FromCompact(r.amount, r.scale);
        m.keys.push_back(out.texts[tCuen][r.text[tCuen] - 1] + "/" + std::to_string(int64_t(r.terc)) + "=" +
                         amount.Text().toStdString());
    }
    return m;
}

// Parts read on threads of their own, their texts numbered each its own way: equal keys
// add up, in file order, with the texts of every part under one id.
TEST(PartMergeTest, AddsEqualKeysOfThePartsInFileOrder) {
    // Part 0 knows "2505" as 1 and "5105" as 2; part 1 the other way round.
    const std::vector<Row> first{Key(10, 1, 100), Key(30, 1, 250), Key(20, 2, -5)};
    const std::vector<Row> second{Key(10, 2, 7), Key(30, 2, 50), Key(40, 2, 1), Key(20, 1, 5)};
    PartMerge merge(3, 1);
    std::thread a([&] {
        for (Batch& b : Batches(first, {"2505", "5105"}, 1))
            if (!merge.Send(0, std::move(b))) break;
        merge.Finish(0);
    });
    std::thread b([&] {
        for (Batch& batch : Batches(second, {"5105", "2505"}, 2))
            if (!merge.Send(1, std::move(batch))) break;
        merge.Finish(1);
    });
    merge.Finish(2);  // a part without rows
    MergedRows out;
    const bool merged = merge.Run(out);
    a.join();
    b.join();
    ASSERT_TRUE(merged);
    const Merged m = Read(out);
    EXPECT_EQ(m.keys, (std::vector<std::string>{"2505/10=1.07", "2505/30=3.00", "2505/40=0.01", "5105/20=0.00"}));
    EXPECT_EQ(m.partialRows, 7u);
}

// A part read whole is handed over before its connection goes on to read more: it never
// waits, however many batches it has.
TEST(PartMergeTest, APartReadWholeNeverWaits) {
    std::vector<Row> rows;
    rows.reserve(10);
    for (int i = 0; i < 10; ++i) rows.push_back(Key(i, 1, i));
    PartMerge merge(2, 1);
    for (Batch& b : Batches(rows, {"2505"}, 2)) ASSERT_TRUE(merge.Send(0, std::move(b), true));
    merge.Finish(0);
    std::thread rest([&] {
        for (Batch& b : Batches({Key(3, 1, 100)}, {"2505"}, 1)) merge.Send(1, std::move(b));
        merge.Finish(1);
    });
    MergedRows out;
    ASSERT_TRUE(merge.Run(out));
    rest.join();
    EXPECT_EQ(Read(out).keys.size(), 10u);
    EXPECT_EQ(Read(out).keys[3], "2505/3=1.03");
}

// What the merge could not carry as the merge of whole parts does: it gives up, and a part
// waiting to send is let go.
TEST(PartMergeTest, GivesUpOnWhatItCannotCarry) {
    Row text = Key(20, 1, 1);
    text.notNumber = cTerc + 1;
    Row wide = Key(20, 1, 0);
    wide.flags |= kAmountWide;
    const std::pair<const char*, std::vector<Row>> cases[] = {
        {"out of order", {Key(20, 1, 1), Key(10, 1, 1)}},
        {"a key twice", {Key(20, 1, 1), Key(20, 1, 1)}},
        {"a text in a number column", {Key(10, 1, 1), text}},
        {"a sum beyond 64 bits", {Key(10, 1, 1), wide}},
    };
    for (const auto& [name, partRows] : cases) {
        SCOPED_TRACE(name);
        const std::vector<Row>& rows = partRows;
        PartMerge merge(2, 1);
        std::thread part([&] {
            for (Batch& b : Batches(rows, {"2505"}, 1))
                if (!merge.Send(0, std::move(b))) break;
            merge.Finish(0);
        });
        // Keys after the other part's, more batches than may wait: this part waits until
        // the merge gives up.
        bool refused = false;
        std::thread waiting([&] {
            for (Batch& b : Batches({Key(30, 1, 1), Key(31, 1, 1), Key(32, 1, 1), Key(33, 1, 1)}, {"2505"}, 1))
                if ((refused = !merge.Send(1, std::move(b)))) break;
            merge.Finish(1);
        });
        MergedRows out;
        EXPECT_FALSE(merge.Run(out));
        part.join();
        waiting.join();
        EXPECT_TRUE(refused);
    }
}

}  // namespace
}  // namespace zelvar::interface::summary
