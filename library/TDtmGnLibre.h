#pragma once
// The library data module: one instance per loaded module. Stateless operations forward
// to the free functions of library/util, library/log and library/bookkeeping; session
// state lives in small classes owned here.
#include "library/util/Exceptions.h"
#include "library/util/TDateTime.h"
#include "library/util/Variant.h"

#include <QString>
#include <cstdint>

namespace zelvar {

using util::TDateTime;
using util::Variant;

class TDtmGnLibre {
public:
    TDtmGnLibre();
    ~TDtmGnLibre();
    TDtmGnLibre(const TDtmGnLibre&) = delete;
    TDtmGnLibre& operator=(const TDtmGnLibre&) = delete;

    // ---- Calendar basics ----

    // ---- Date and time arithmetic ----

    // ---- Day counts ----

    // ---- Stopwatches and elapsed time ----

    // ---- Rounding and number formatting ----

    // ---- Text utilities ----

    // ---- Error log session ----

    // ---- Writing log entries ----

    // ---- Cached log ----

    // ---- Log and process-record clean-up ----

    // ---- Database session set-up ----

    // ---- Process flags ----

    // ---- Table sequence numbers ----

    // ---- Sequenced file names ----

    // ---- Parameterised re-query ----

    // ---- SQL text helpers ----

    // ---- Political-division lookups ----

private:
};

}  // namespace zelvar
