#pragma once
// (Re)creates the demo database: schema and demo rows.
#include "data/ConnectionSettings.h"

#include <cstdio>

namespace zelvar::apps {

// Progress lines go to log when it is not null. Raises util::EDatabaseError.
void CreateDemoDatabase(const data::ConnectionParams& params, std::FILE* log, bool suiteSchema = false);

}  // namespace zelvar::apps
