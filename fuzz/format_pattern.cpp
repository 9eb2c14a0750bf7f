// FormatFloat and FormatDateTime patterns: the first bytes choose the value, the rest is
// the pattern.
#include "fuzz/FuzzInput.h"
#include "util/Format.h"
#include "util/TDateTime.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    double value = 0;
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    const QString pattern = fuzz::TextOf(data, size);
    fuzz::Refusable([&] { (void)util::FormatFloat(pattern, static_cast<long double>(value)); });
    fuzz::Refusable([&] { (void)util::FormatDateTime(pattern, util::TDateTime(value)); });
    return 0;
}
