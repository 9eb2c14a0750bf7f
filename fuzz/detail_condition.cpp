// --where conditions of the command line.
#include "fuzz/FuzzInput.h"
#include "interface/DetailConditions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    fuzz::Refusable([&] {
        const interface::DetailCondition c = interface::ParseDetailCondition(fuzz::TextOf(data, size));
        (void)interface::ConditionLine(c, interface::ConditionParamName(1, c));
    });
    return 0;
}
