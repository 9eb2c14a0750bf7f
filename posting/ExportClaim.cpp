#include "posting/ExportClaim.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "data/ServerWatch.h"
#include "util/Exceptions.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelvar::interface {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(20);
constexpr int kRegisterKey = 0x52470000;  // the register's claims among other advisory locks

void WaitOrStop() {
    if (data::StopRequested())
        throw util::EAbort(
            QStringLiteral("Proceso detenido por el usuario mientras otra exportación de la misma fecha "
                           "terminaba: no se escribió el archivo."));
    std::this_thread::sleep_for(kRetry);
}

#ifndef _WIN32
// One descriptor per database file for the life of the process: closing one would let go
// the locks the engine holds on the file through its own.
int DatabaseDescriptor(const QString& path) {
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, int> descriptors;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return -1;
    const std::lock_guard lock(mutex);
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    const auto it = descriptors.find(key);
    if (it != descriptors.end()) return it->second;
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) descriptors.emplace(key, fd);
    return fd;
}

// The byte locks of one descriptor do not exclude each other: the claims of this process
// wait here for one another.
std::mutex g_heldMutex;
std::set<std::pair<int, long long>> g_held;  // descriptor, byte

bool TakeInProcess(int fd, long long offset) {
    const std::lock_guard lock(g_heldMutex);
    return g_held.emplace(fd, offset).second;
}

void LeaveInProcess(int fd, long long offset) {
    const std::lock_guard lock(g_heldMutex);
    g_held.erase({fd, offset});
}
#endif

bool PgLock(data::SDatabase& db, const char* function, const int (&keys)[2]) {
    data::SQuery query;
    query.SetConnection(&db);
    query.SetSQLText(QStringLiteral("SELECT %1(:PIN_CLAVE1, :PIN_CLAVE2) AS RESULTADO").arg(QLatin1String(function)));
    query.ParamByName(QStringLiteral("PIN_CLAVE1")).SetAsInteger(keys[0]);
    query.ParamByName(QStringLiteral("PIN_CLAVE2")).SetAsInteger(keys[1]);
    query.Open();
    const bool result = query.FieldByName(QStringLiteral("RESULTADO")).AsBoolean();
    query.Close();
    return result;
}

}  // namespace

ExportClaim::ExportClaim(data::SDatabase& db, int company, util::TDateTime processDate) : m_db(db) {
    const int day = int(std::floor(processDate.Value));
    m_keys[0] = kRegisterKey + (company & 0xFFFF);
    m_keys[1] = day;
    if (db.Kind() == data::kDriverPostgreSQL) {
        while (!PgLock(db, "pg_try_advisory_lock", m_keys)) WaitOrStop();
        return;
    }
#ifndef _WIN32
    if (db.Kind() != data::kDriverSQLite) return;
    const int fd = DatabaseDescriptor(db.Params().Database);
    if (fd < 0) return;  // a database this account cannot write: its register fails on its own
    m_offset = (1LL << 62) + (static_cast<long long>(company & 0xFFFF) << 24) + (day & 0xFFFFFF);
    while (!TakeInProcess(fd, m_offset)) WaitOrStop();
    for (;;) {
        struct flock claim {};
        claim.l_type = F_WRLCK;
        claim.l_whence = SEEK_SET;
        claim.l_start = m_offset;
        claim.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &claim) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            m_fd = fd;  // no such locks here: this process's claims still exclude each other
            return;
        }
        try {
            WaitOrStop();
        } catch (...) {
            LeaveInProcess(fd, m_offset);
            throw;
        }
    }
#endif
}

ExportClaim::~ExportClaim() {
    try {
        if (m_db.Kind() == data::kDriverPostgreSQL) {
            if (m_db.Connected()) PgLock(m_db, "pg_advisory_unlock", m_keys);
            return;
        }
    } catch (const util::Exception&) {
        // The lock ends with the session.
        return;
    }
#ifndef _WIN32
    if (m_fd < 0) return;
    struct flock release {};
    release.l_type = F_UNLCK;
    release.l_whence = SEEK_SET;
    release.l_start = m_offset;
    release.l_len = 1;
    ::fcntl(m_fd, F_OFD_SETLK, &release);
    LeaveInProcess(m_fd, m_offset);
#endif
}

}  // namespace zelvar::interface
