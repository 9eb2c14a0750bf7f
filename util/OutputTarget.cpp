#include "util/OutputTarget.h"

#include "util/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelvar::util {

namespace {

const std::atomic<bool>* g_stopFlag = nullptr;
bool g_namedOnly = false;

const QString& CannotCreate() {
    static const QString text = QStringLiteral("No se puede crear el archivo");
    return text;
}

[[noreturn]] void ThrowInOut(const QString& what, const QString& path, const QString& why) {
    throw EInOutError(QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), why));
}

QString Absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

#ifndef _WIN32

// The causes a user can act on in the user's language; the system's text for the rest.
QString ErrnoText(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("la carpeta no existe");
        case ENOTDIR:
            return QStringLiteral("una parte de la ruta no es una carpeta");
        case EACCES:
        case EPERM:
            return QStringLiteral("permiso denegado");
        case EROFS:
            return QStringLiteral("el sistema de archivos es de sólo lectura");
        case ENOSPC:
            return QStringLiteral("no queda espacio en el disco");
        case EDQUOT:
            return QStringLiteral("se agotó la cuota de disco");
        case EFBIG:
            return QStringLiteral("el archivo excede el tamaño permitido");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Only one output is pending at a time in a process run; the handler reads this slot alone.
char g_pendingPath[4096];
std::atomic<bool> g_hasPendingPath{false};

void SetPendingPath(const QByteArray& path) {
    if (path.size() >= qsizetype(sizeof g_pendingPath)) return;
    g_hasPendingPath.store(false);
    std::memcpy(g_pendingPath, path.constData(), size_t(path.size()) + 1);
    g_hasPendingPath.store(true);
}

void ClearPendingPath() {
    g_hasPendingPath.store(false);
}

// Every call of the file system that can fail goes through here, so tests can make each
// one fail in turn.
int g_faultStep = -1;
int g_faultCountdown = 0;
int g_faultErrno = EIO;

bool Injected(detail::FileStep step) {
    if (g_faultStep != int(step) || --g_faultCountdown > 0) return false;
    g_faultStep = -1;
    errno = g_faultErrno;
    return true;
}

// A temporary of ours: hidden, the target's name, our marker and a random part.
constexpr char kTempMarker[] = ".zelvar-";

QByteArray TempPrefix(const QByteArray& fileName) {
    return "." + fileName + kTempMarker;
}

// Follows the links of path to the file they name, as opening it would; a loop or a
// chain too long raises.
QByteArray ResolveLinks(QByteArray path, const QString& shown) {
    for (int depth = 0;; ++depth) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (depth >= 40) ThrowInOut(CannotCreate(), shown, QStringLiteral("los enlaces simbólicos forman un ciclo"));
        QByteArray next(4096, '\0');
        const ssize_t n = ::readlink(path.constData(), next.data(), size_t(next.size()));
        if (n <= 0 || n >= next.size()) ThrowInOut(CannotCreate(), shown, ErrnoText(errno));
        next.truncate(n);
        if (!next.startsWith('/')) next = path.left(path.lastIndexOf('/') + 1) + next;
        path = QFile::encodeName(QDir::cleanPath(QFile::decodeName(next)));
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsJournalName(const QByteArray& path) {
    return path.endsWith("-journal") || path.endsWith("-wal") || path.endsWith("-shm");
}

bool IsDatabase(int fd) {
    char header[16] = {};
    return ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) &&
           std::memcmp(header, "SQLite format 3", sizeof header) == 0;
}

enum class Held { Any, Databases };

// The files this process holds open beyond the standard streams: all of them, or its
// databases and their journals only. A journal that does not exist yet would be taken for
// one by the next open.
void RefuseOpenFiles(const QByteArray& target, const QString& shown, Held which) {
    struct stat wanted {};
    const bool exists = ::stat(target.constData(), &wanted) == 0 && S_ISREG(wanted.st_mode);
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok || fd <= 2) continue;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) continue;
        const QByteArray open = QFile::encodeName(QFileInfo(fds.filePath(entry)).symLinkTarget());
        const bool database = which == Held::Any || IsJournalName(open) || IsDatabase(fd);
        if (!database) continue;
        bool refused = exists && SameFile(held, wanted);
        if (!open.isEmpty())
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                if (target == open + suffix) refused = true;
        if (refused)
            ThrowInOut(CannotCreate(), shown, QStringLiteral("es la base de datos abierta o uno de sus archivos"));
    }
}

// Temporaries left by killed runs in the folder: ours by name and owner, and stale when
// no process holds the lock that a live writer keeps on its own.
void RemoveStaleTemporaries(const QByteArray& dir) {
    const QDir folder(QFile::decodeName(dir));
    const QString marker = QString::fromLatin1(kTempMarker);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const qsizetype at = name.lastIndexOf(marker);
        if (!name.startsWith(u'.') || at <= 0) continue;
        const QByteArray path = dir + '/' + QFile::encodeName(name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// A target as opening it would find it.
struct Target {
    QByteArray path;  // links resolved
    QByteArray dir;
    QByteArray fileName;
    bool present = false;
    bool direct = false;  // a character device or a pipe
    struct stat st {};
};

Target Examine(const QString& absolute, Held held, bool replaced) {
    Target t;
    t.path = ResolveLinks(QFile::encodeName(absolute), absolute);
    t.dir = t.path.left(std::max<qsizetype>(t.path.lastIndexOf('/'), 1));
    t.fileName = t.path.mid(t.path.lastIndexOf('/') + 1);
    t.present = ::stat(t.path.constData(), &t.st) == 0;
    if (t.present && S_ISDIR(t.st.st_mode)) ThrowInOut(CannotCreate(), absolute, QStringLiteral("es una carpeta"));
    if (t.present && (S_ISCHR(t.st.st_mode) || S_ISFIFO(t.st.st_mode))) {
        t.direct = true;
        return t;
    }
    if (t.present && !S_ISREG(t.st.st_mode))
        ThrowInOut(CannotCreate(), absolute, QStringLiteral("no es un archivo regular"));
    RefuseOpenFiles(t.path, absolute, held);
    // Renaming over a file needs no right on the file itself; a file marked read-only
    // (for everyone, or for this user) is refused as writing into it would be.
    if (replaced && t.present && ((t.st.st_mode & 0222) == 0 || ::access(t.path.constData(), W_OK) != 0))
        ThrowInOut(CannotCreate(), absolute, QStringLiteral("el archivo es de sólo lectura"));
    return t;
}

// A pipe opened for writing waits for a reader; the wait ends also with the first Ctrl-C.
int OpenDirect(const Target& t, const QString& shown) {
    if (Injected(detail::FileStep::Create)) return -1;
    if (!S_ISFIFO(t.st.st_mode)) return ::open(t.path.constData(), O_WRONLY | O_CLOEXEC);
    for (;;) {
        const int fd = ::open(t.path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO && errno != EINTR) return -1;
        if (g_stopFlag && g_stopFlag->load())
            throw EAbort(QStringLiteral("Proceso detenido por el usuario mientras la tubería %1 esperaba quien la "
                                        "leyera: no se escribió nada.")
                             .arg(QDir::toNativeSeparators(shown)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

#endif

}  // namespace

void SetOutputStopFlag(const std::atomic<bool>* flag) {
    g_stopFlag = flag;
}

void detail::UseNamedTemporaryFiles(bool value) {
    g_namedOnly = value;
}

void DiscardPendingOutputOnSignal() noexcept {
#ifndef _WIN32
    if (g_hasPendingPath.exchange(false)) ::unlink(g_pendingPath);
#endif
}

void detail::FailFileStep(FileStep step, int nth, int error) {
#ifndef _WIN32
    g_faultStep = int(step);
    g_faultCountdown = nth;
    g_faultErrno = error;
#else
    (void)step, (void)nth, (void)error;
#endif
}

void CheckOutputTarget(const QString& path) {
    const QString absolute = Absolute(path);
#ifdef _WIN32
    const QFileInfo info(absolute);
    if (info.isDir()) ThrowInOut(CannotCreate(), absolute, QStringLiteral("es una carpeta"));
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) ThrowInOut(CannotCreate(), absolute, QStringLiteral("la carpeta no existe"));
#else
    const Target t = Examine(absolute, Held::Any, true);
    if (t.direct) {
        if (::access(t.path.constData(), W_OK) != 0) ThrowInOut(CannotCreate(), absolute, ErrnoText(errno));
        return;
    }
    struct stat folder {};
    if (::stat(t.dir.constData(), &folder) != 0) ThrowInOut(CannotCreate(), absolute, ErrnoText(errno));
    if (!S_ISDIR(folder.st_mode)) ThrowInOut(CannotCreate(), absolute, ErrnoText(ENOTDIR));
    if (::access(t.dir.constData(), W_OK | X_OK) != 0) ThrowInOut(CannotCreate(), absolute, ErrnoText(errno));
#endif
}

bool SameOutputTarget(const QString& a, const QString& b) {
#ifdef _WIN32
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath().compare(fb.canonicalFilePath(), Qt::CaseInsensitive) == 0;
    return QDir::cleanPath(fa.absoluteFilePath())
               .compare(QDir::cleanPath(fb.absoluteFilePath()), Qt::CaseInsensitive) == 0;
#else
    const auto resolved = [](const QString& path) {
        QByteArray p = QFile::encodeName(Absolute(path));
        try {
            p = ResolveLinks(p, path);
        } catch (const EInOutError&) {
            // A loop is refused on its own; here it names only itself.
        }
        // A folder reached by other spellings, with the file not created yet.
        const qsizetype slash = p.lastIndexOf('/');
        const QByteArray dir = p.left(std::max<qsizetype>(slash, 1));
        const QString canonical = QFileInfo(QFile::decodeName(dir)).canonicalFilePath();
        if (!canonical.isEmpty()) p = QFile::encodeName(canonical) + p.mid(slash);
        return p;
    };
    const QByteArray pa = resolved(a), pb = resolved(b);
    if (pa == pb) return true;
    struct stat sa {
    }, sb{};
    return ::stat(pa.constData(), &sa) == 0 && ::stat(pb.constData(), &sb) == 0 && SameFile(sa, sb);
#endif
}

void RefuseUnsafeTarget(const QString& path) {
#ifndef _WIN32
    if (QFileInfo(path).isDir()) return;  // the open says so in its own words
    (void)Examine(Absolute(path), Held::Databases, false);
#else
    if (QFileInfo(path).isDir()) ThrowInOut(CannotCreate(), Absolute(path), QStringLiteral("es una carpeta"));
#endif
}

#ifdef _WIN32

struct OutputFile::Impl {
    QSaveFile file;
};

OutputFile::OutputFile(const QString& path) : m_path(Absolute(path)), m_impl(std::make_unique<Impl>()) {
    if (QFileInfo(m_path).isDir()) ThrowInOut(CannotCreate(), m_path, QStringLiteral("es una carpeta"));
    m_impl->file.setFileName(m_path);
    if (!m_impl->file.open(QIODevice::WriteOnly)) ThrowInOut(CannotCreate(), m_path, m_impl->file.errorString());
}

OutputFile::~OutputFile() = default;

bool OutputFile::Direct() const {
    return false;
}

QString OutputFile::Write(const char* data, qsizetype size, bool) {
    if (m_impl->file.write(data, size) != size)
        return QStringLiteral("Error al escribir el archivo %1: %2")
            .arg(QDir::toNativeSeparators(m_path), m_impl->file.errorString());
    return {};
}

void OutputFile::Commit() {
    if (!m_impl->file.commit())
        ThrowInOut(QStringLiteral("Error al guardar el archivo"), m_path, m_impl->file.errorString());
}

#else

// The bytes go to an unnamed file of the target's directory where the file system allows
// it, so that not even a killed process leaves a temporary file; elsewhere to a hidden
// named one that the destructor and the signal hook remove, and the next run in the
// folder if the process was killed.
struct OutputFile::Impl {
    int fd = -1;
    Target target;
    QByteArray namedTemp;  // empty for an unnamed file
    bool committed = false;

    ~Impl() {
        if (fd >= 0) ::close(fd);
        if (!committed && !namedTemp.isEmpty()) {
            ClearPendingPath();
            ::unlink(namedTemp.constData());
        }
    }
};

OutputFile::OutputFile(const QString& path) : m_path(Absolute(path)), m_impl(std::make_unique<Impl>()) {
    Impl& f = *m_impl;
    f.target = Examine(m_path, Held::Any, true);
    const Target& t = f.target;
    if (t.direct) {
        // A device or a pipe is not a file to replace: it gets the bytes as they come.
        f.fd = OpenDirect(t, m_path);
        if (f.fd < 0) ThrowInOut(CannotCreate(), m_path, ErrnoText(errno));
        return;
    }

    RemoveStaleTemporaries(t.dir);

#ifdef O_TMPFILE
    if (!g_namedOnly) {
        f.fd =
            Injected(detail::FileStep::Create) ? -1 : ::open(t.dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (f.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            ThrowInOut(CannotCreate(), m_path, ErrnoText(errno));
    }
#endif
    if (f.fd < 0) {
        QByteArray pattern = t.dir + '/' + TempPrefix(t.fileName) + "XXXXXX";
        f.fd = Injected(detail::FileStep::Create) ? -1 : ::mkostemp(pattern.data(), O_CLOEXEC);
        if (f.fd < 0) ThrowInOut(CannotCreate(), m_path, ErrnoText(errno));
        f.namedTemp = pattern;
        SetPendingPath(pattern);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(f.fd, 0666 & ~mask);
    }
    // Held until the process ends: the next run in the folder leaves a locked temporary be.
    ::flock(f.fd, LOCK_EX | LOCK_NB);
    // A replaced file keeps its owner, where the process may give it, and its permissions.
    if (t.present) {
        if (t.st.st_uid != ::geteuid() || t.st.st_gid != ::getegid()) (void)!::fchown(f.fd, t.st.st_uid, t.st.st_gid);
        ::fchmod(f.fd, t.st.st_mode & 07777);
    }
}

OutputFile::~OutputFile() = default;

bool OutputFile::Direct() const {
    return m_impl->target.direct;
}

QString OutputFile::Write(const char* data, qsizetype size, bool last) {
    while (size > 0) {
        const ssize_t n = Injected(last ? detail::FileStep::Flush : detail::FileStep::Write)
                              ? -1
                              : ::write(m_impl->fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            return QStringLiteral("Error al escribir el archivo %1: %2")
                .arg(QDir::toNativeSeparators(m_path), ErrnoText(n < 0 ? errno : ENOSPC));
        data += n;
        size -= n;
    }
    return {};
}

void OutputFile::Commit() {
    Impl& f = *m_impl;
    if (f.committed) return;
    const QString cannot = QStringLiteral("Error al guardar el archivo");
    const Target& t = f.target;
    if (t.direct) {
        const int fd = f.fd;
        f.fd = -1;
        if (Injected(detail::FileStep::Close) || ::close(fd) != 0) ThrowInOut(cannot, m_path, ErrnoText(errno));
        f.committed = true;
        return;
    }
    if (Injected(detail::FileStep::Sync) || ::fdatasync(f.fd) != 0) ThrowInOut(cannot, m_path, ErrnoText(errno));

    if (f.namedTemp.isEmpty()) {
        // Give the unnamed file a hidden name of its own, then move it over the target.
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(f.fd);
        const QByteArray base = t.dir + '/' + TempPrefix(t.fileName);
        for (int attempt = 0;; ++attempt) {
            QByteArray candidate = base + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            if (!Injected(detail::FileStep::Rename) &&
                ::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
                f.namedTemp = candidate;
                SetPendingPath(candidate);
                break;
            }
            if (errno != EEXIST || attempt > 100) ThrowInOut(cannot, m_path, ErrnoText(errno));
        }
    }
    // A close that fails may have lost written bytes: the target is not touched then.
    const int fd = f.fd;
    f.fd = -1;
    if (Injected(detail::FileStep::Close) || ::close(fd) != 0) ThrowInOut(cannot, m_path, ErrnoText(errno));
    if (Injected(detail::FileStep::Rename) || ::rename(f.namedTemp.constData(), t.path.constData()) != 0)
        ThrowInOut(cannot, m_path, ErrnoText(errno));
    f.committed = true;
    ClearPendingPath();
    // The new name lasts a crash of the machine too.
    const int dirFd = ::open(t.dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

#endif

void WriteOutputFile(const QString& path, const QByteArray& bytes) {
    OutputFile file(path);
    const QString failure = file.Write(bytes.constData(), bytes.size(), true);
    if (!failure.isEmpty()) throw EInOutError(failure);
    file.Commit();
}

}  // namespace zelvar::util
