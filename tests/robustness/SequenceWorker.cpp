// Draws sequence numbers from one SQLite file, as one of many processes would: one number
// a line on the standard output, one failure a line on the error output.
#include "data/SDatabase.h"
#include "library/bookkeeping/SequenceNumbers.h"
#include "util/Exceptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: sequence_worker DATABASE COMPANY COUNT\n");
        return 2;
    }
    using namespace zelvar;
    data::ConnectionParams params;
    params.DriverID = data::kDriverSQLite;
    params.Database = QString::fromLocal8Bit(argv[1]);
    const int company = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    data::SDatabase db(QStringLiteral("DBWorker"));
    db.SetParams(params);
    const util::Variant request(std::vector<util::Variant>{
        util::Variant(company), util::Variant(QStringLiteral("GN_DLOGF")), util::Variant(QStringLiteral("RMT_FLAG"))});
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        try {
            std::printf("%d\n", bookkeeping::GenerarRMT(db, request));
        } catch (const util::Exception& e) {
            ++failures;
            std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        }
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
