// The alias file Conexiones.ini.
#include "data/ConnectionSettings.h"
#include "fuzz/FuzzInput.h"

// Hands the input bytes to an InputFile and looks up two fixed aliases through its path, each
// under Refusable.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    const fuzz::InputFile file(data, size);
    for (const char* alias : {"nomina", "Demo"})
        fuzz::Refusable([&] { (void)data::LoadConnectionAlias(QString::fromLatin1(alias), file.Path()); });
    return 0;
}
