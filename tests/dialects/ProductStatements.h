#pragma once
// Every SQL text the product sends to a database of one kind, in one list: the accounting
// detail, its summed and partial statements, the error log and its cache, the clean-up,
// process flags, sequence numbers, the export register, the application server's session
// tables and provider statements, the session set-up and the schema scripts.
//
// Texts of a builder that takes the kind are asked of it for that kind. Texts written
// inline where they are sent, the same on every kind, are taken from the statements the
// code prepares while it runs on a scratch SQLite database.
#include "data/DriverKind.h"

#include <QString>
#include <vector>

namespace zelvar::dialects {

struct SentStatement {
    QString origin;  // what sends it, for a reader of a failure
    QString text;    // as the driver receives it
    // Parameters arrive as '?' marks (the data layer's positional form); false for texts
    // that run as they stand (schema scripts, session set-up).
    bool bound = true;
};

// Raises std::runtime_error when a scratch database cannot be made.
std::vector<SentStatement> ProductStatements(data::DriverKind kind);

}  // namespace zelvar::dialects
