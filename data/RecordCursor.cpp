/*
 * Adapts a packet that is already in memory to the cursor interface: the first fetch gives it away
 * whole, whatever row limit is asked.
 */
#include "data/RecordCursor.h"

namespace zelvar::data {

namespace {

class WholePacket : public RecordCursor {
public:
    explicit WholePacket(DataPacket packet) : m_packet(std::move(packet)) {}
    DataPacket Fetch(int) override {
        DataPacket out = std::move(m_packet);
        // Later fetches then return the same fields with no rows.
        m_packet = DataPacket{out.Fields, MakeRowSet(out.Fields)};
        m_done = true;
        return out;
    }
    bool AtEnd() const override { return m_done; }

private:
    DataPacket m_packet;
    bool m_done = false;
};

}  // namespace

std::unique_ptr<RecordCursor> WholePacketCursor(DataPacket packet) {
    return std::make_unique<WholePacket>(std::move(packet));
}

}  // namespace zelvar::data
