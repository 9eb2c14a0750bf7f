#pragma once
// The summed rows of an export ("DtsPProceso" with the interface's summed statement) read
// by the interface's parallel reader on connections of the server's own, as the command
// line reads them in process, instead of by one statement on the worker's connection: the
// same rows, in file order. On PostgreSQL those connections start as the user's role with
// the session's company, as the worker's connection runs the request.
#include "server/http/RequestHandler.h"

namespace zelvar::appserver {

// jobs: the connections of one summary.
server::ProviderShortcut ParallelSummaryShortcut(int jobs);

}  // namespace zelvar::appserver
