// StrToDate, StrToFloat, StrToInt and StrToInt64: every text a user types as a value.
#include "fuzz/FuzzInput.h"
#include "util/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    const QString text = fuzz::TextOf(data, size);
    fuzz::Refusable([&] { (void)util::StrToDate(text); });
    fuzz::Refusable([&] { (void)util::StrToFloat(text); });
    fuzz::Refusable([&] { (void)util::StrToInt(text); });
    fuzz::Refusable([&] { (void)util::StrToInt64(text); });
    return 0;
}
