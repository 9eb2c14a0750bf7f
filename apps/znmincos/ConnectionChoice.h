#pragma once
// Which database a command works on: the embedded demo database, an alias of the
// connection settings, or a URL; the password joins at run time.
#include "data/ConnectionSettings.h"

#include <QString>

namespace zelvar::apps {

struct ConnectionChoice {
    data::ConnectionParams params;
    bool isDefaultDemo = false;  // the embedded demo database
};

// Raises util::Exception (EDatabaseError) for an unknown alias or a malformed URL.
ConnectionChoice ChooseConnection(const QString& alias, const QString& url, const QString& user = {});

// Adds the password for server databases (never for SQLite).
void SupplyPassword(data::ConnectionParams& params);

}  // namespace zelvar::apps
