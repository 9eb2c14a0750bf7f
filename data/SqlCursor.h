#pragma once
// A statement's rows as a cursor of the in-process server: read a packet at a time from
// a result left open between fetches.
#include "data/RecordCursor.h"
#include "data/TParam.h"

#include <QString>
#include <memory>

namespace zelvar::data {

class SDatabase;

// Runs commandText with its parameters bound by name (null when not sent). On SQLite the
// result stays open on db's own connection, where other statements leave it alone; a
// server's driver drops a pending result when its connection runs another statement, so
// there the cursor reads on a connection of its own, set up as db's. db must outlive the
// cursor. Raises EDatabaseError.
std::unique_ptr<RecordCursor> OpenSqlCursor(SDatabase& db, const QString& commandText, const TParams& params);

}  // namespace zelvar::data
