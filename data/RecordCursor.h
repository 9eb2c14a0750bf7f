#pragma once
// The rows of a provider's result handed out a packet at a time, so that a client dataset
// can show the first rows while the rest are still to be read. Every packet carries the
// same fields; the last one may be short or empty.
#include "data/DataPacket.h"

#include <memory>

namespace zelvar::data {

class RecordCursor {
public:
    virtual ~RecordCursor() = default;
    // The next rows, at most maxRows (> 0). Raises EDatabaseError.
    virtual DataPacket Fetch(int maxRows) = 0;
    // No rows are left to fetch.
    virtual bool AtEnd() const = 0;
};

// A result already read whole: handed out at the first fetch.
std::unique_ptr<RecordCursor> WholePacketCursor(DataPacket packet);

}  // namespace zelvar::data
