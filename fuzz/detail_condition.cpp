// --where conditions of the command line, and the value of a query-by-example row read
// as each kind of field.
#include "fuzz/FuzzInput.h"
#include "interface/DetailConditions.h"
#include "library/bookkeeping/QueryConditions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    const QString text = fuzz::TextOf(data, size);
    fuzz::Refusable([&] {
        const interface::DetailCondition c = interface::ParseDetailCondition(text);
        (void)interface::ConditionLine(c, interface::ConditionParamName(1, c));
    });
    using data::TFieldType;
    for (const TFieldType type : {TFieldType::ftString, TFieldType::ftSmallint, TFieldType::ftWord,
                                  TFieldType::ftLargeint, TFieldType::ftFloat, TFieldType::ftDate})
        (void)bookkeeping::ReadConditionValue({type, 4, {}}, QStringLiteral("="), text);
    return 0;
}
