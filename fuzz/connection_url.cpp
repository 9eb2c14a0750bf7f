// Connection URLs (--db, the module's alias text).
#include "data/ConnectionSettings.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    fuzz::Refusable([&] { (void)data::ParseConnectionUrl(fuzz::TextOf(data, size)).Describe(); });
    return 0;
}
