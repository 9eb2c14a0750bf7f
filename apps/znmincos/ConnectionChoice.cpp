/*
 * Turns the connection options into parameters: an alias wins over a URL, and with neither the
 * SQLite demo file is taken. SupplyPassword is a separate step, so callers can look at the chosen
 * parameters before a password is sought.
 */
#include "apps/znmincos/ConnectionChoice.h"

#include "apps/znmincos/Password.h"
#include "db/DemoData.h"

namespace zelvar::apps {

ConnectionChoice ChooseConnection(const QString& alias, const QString& url, const QString& user) {
    ConnectionChoice choice;
    if (!alias.isEmpty()) {
        choice.params = data::LoadConnectionAlias(alias);
    } else if (!url.isEmpty()) {
        choice.params = data::ParseConnectionUrl(url);
    } else {
        choice.params.DriverID = data::kDriverSQLite;
        choice.params.Database = db::DefaultDemoDatabasePath();
        choice.isDefaultDemo = true;
    }
    // A user named by the alias or URL stays; the option only fills a gap.
    if (choice.params.UserName.isEmpty()) choice.params.UserName = user;
    return choice;
}

void SupplyPassword(data::ConnectionParams& params) {
    if (params.DriverID != data::kDriverSQLite && params.Password.isEmpty())
        params.Password = DatabasePassword(params.Describe());
}

}  // namespace zelvar::apps
