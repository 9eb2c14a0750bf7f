#pragma once
// The company asked for on the command line, checked before a run: a company the database
// does not know would otherwise give an empty file and a success.
#include <cstdint>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::apps {

// Raises Exception "Empresa N no existe" when the company is neither in the company
// table nor in the accounting detail (a detail without its company row is still exported).
void CheckCompanyExists(data::SDatabase& database, int16_t company);

}  // namespace zelvar::apps
