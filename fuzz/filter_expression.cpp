// The client-side filter of a dataset.
#include "data/FilterExpression.h"
#include "fuzz/FuzzInput.h"

// Compiles the input text as a filter over four fixed fields and runs it on two fixed rows, one
// with a value in every column and one all null. The fields and rows are static, so they are built
// once and shared by later inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    static const std::vector<data::TFieldDef> fields{
        data::TFieldDef(QStringLiteral("COD_CUEN"), data::TFieldType::ftString, 30),
        data::TFieldDef(QStringLiteral("COD_CCOS"), data::TFieldType::ftSmallint, 0),
        data::TFieldDef(QStringLiteral("VAL_TRAN"), data::TFieldType::ftFloat, 0),
        data::TFieldDef(QStringLiteral("FEC_PROC"), data::TFieldType::ftDate, 0)};
    // The storage kinds follow the order of the field list above, so column 2 holds VAL_TRAN in
    // both.
    static const data::RowSet rows = [] {
        data::RowSet r(
            {data::StorageKind::String, data::StorageKind::Int16, data::StorageKind::Float, data::StorageKind::Date});
        r[0].AppendString(QStringLiteral("2505"));
        r[1].AppendInt(12);
        r[2].AppendFloat(153.4);
        r[3].AppendFloat(45412);
        r.CommitRow();
        r[0].AppendNull();
        r[1].AppendNull();
        r[2].AppendNull();
        r[3].AppendNull();
        r.CommitRow();
        return r;
    }();
    fuzz::Refusable([&] {
        const auto filter = data::FilterExpression::Compile(fuzz::TextOf(data, size), fields);
        for (size_t row = 0; row < rows.RowCount(); ++row) (void)filter->Matches(rows, row);
    });
    return 0;
}
