#pragma once
// The web console's operations on the interface's own code: the export run of the form and
// the command line (TDtmNmIncos, the register, the round-off rule of the settings), the
// register, the reversal and the error report. Each call opens a connection of its own as
// the signed-in user: on PostgreSQL in the user's role with the session's company, on
// SQLite under the same guard as a client's statements.
#include "server/http/AppServerConfig.h"
#include "server/http/ConsoleBackend.h"

#include <memory>

namespace zelvar::appserver {

// jobs: the connections that read the summed rows of one export.
std::unique_ptr<server::ConsoleBackend> MakeConsoleOperations(const server::AppServerConfig& config, int jobs);

}  // namespace zelvar::appserver
