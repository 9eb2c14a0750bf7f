// The suite's settings file Textos.ini (server version, server date format).
#include "fuzz/FuzzInput.h"
#include "library/log/SuiteSettings.h"
#include "util/TDateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    const fuzz::InputFile file(data, size);
    fuzz::Refusable([&] { (void)log::VersionMSSQL(file.Path()); });
    fuzz::Refusable([&] { (void)log::FechaServidor(util::EncodeDate(2024, 4, 30), file.Path()); });
    return 0;
}
