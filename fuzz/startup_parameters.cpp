// The module's start-up parameter text, as the host passes it: parsing always ends, and
// whatever the text, the list and the condition keep their rules.
#include "fuzz/FuzzInput.h"
#include "module/StartupParameters.h"
#include "util/Format.h"

#include <cstdlib>

namespace {

using namespace zelvar;

bool BeginsWithAnd(const QString& entry) {
    return util::UpperCaseAscii(entry).startsWith(QLatin1String("AND"));
}

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz::TextOf(data, size);
    fuzz::Refusable([&] {
        if (module::HasStartupParameters(text)) {
            const module::StartupParameters parsed = module::ParseStartupParameters(text);
            for (const QString& entry : parsed.params) {
                Check(!BeginsWithAnd(entry));
                Check(entry.isEmpty() || (entry.front() > u' ' && entry.back() > u' '));
            }
            Check(parsed.condition.isEmpty() || BeginsWithAnd(parsed.condition));
            // Without quotes the list is the text split at blanks, less the AND entries.
            if (!text.contains(u'"')) {
                QStringList expected;
                QString condition;
                for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts)) {
                    const QString entry = util::Trim(piece);
                    if (entry.isEmpty()) continue;
                    if (!BeginsWithAnd(entry))
                        expected.append(entry);
                    else if (condition.isEmpty())
                        condition = entry;
                }
                Check(parsed.params == expected && parsed.condition == condition);
            }
        }
        const module::ClientVersion client = module::SplitClientVersion(text);
        Check(!client.version.contains(u';'));
    });
    return 0;
}
