// The data-packet XML reader: text from the application server and the error list.
#include "data/DataPacketXml.h"
#include "data/SClientDataSet.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvar;
    fuzz::Refusable([&] {
        const data::DataPacket packet = data::ReadXmlDataPacket(fuzz::TextOf(data, size));
        // What was read is written back and read by a dataset, as CopiarErrores does.
        data::SClientDataSet cds(QStringLiteral("CdsFuzz"));
        cds.SetXMLData(data::WriteXmlDataPacket(packet));
        for (cds.First(); !cds.Eof(); cds.Next())
            for (int i = 0; i < cds.Fields().Count(); ++i) (void)cds.Fields()[i].AsString();
    });
    return 0;
}
