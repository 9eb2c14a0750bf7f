// The module's start-up parameter text, as the host passes it.
#include "fuzz/FuzzInput.h"
#include "module/StartupParameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    const QString text = fuzz::TextOf(data, size);
    fuzz::Refusable([&] {
        if (module::HasStartupParameters(text)) (void)module::ParseStartupParameters(text);
        (void)module::SplitClientVersion(text);
    });
    return 0;
}
