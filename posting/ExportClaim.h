#pragma once
// The lock that makes "is this date exported?" and "this run exports it" one step: held
// by a run from its check until its register row is completed or failed, per company and
// process date, and let go by the system when the process ends however it ends. On
// PostgreSQL a session advisory lock of the register's connection; on SQLite a lock on a
// byte of the database file far beyond those the engine locks itself.
#include "util/TDateTime.h"

#include <memory>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::interface {

class ExportClaim {
public:
    // Waits while another process holds the claim of the company and date. Raises
    // EDatabaseError, or EAbort when the stop request rises while waiting.
    ExportClaim(data::SDatabase& db, int company, util::TDateTime processDate);
    ~ExportClaim();
    ExportClaim(const ExportClaim&) = delete;
    ExportClaim& operator=(const ExportClaim&) = delete;

private:
    data::SDatabase& m_db;
    int m_keys[2] = {0, 0};
    int m_fd = -1;
    long long m_offset = 0;
};

}  // namespace zelvar::interface
