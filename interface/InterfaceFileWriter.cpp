#include "interface/InterfaceFileWriter.h"

#include "util/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <openssl/evp.h>

#include <algorithm>
#include <bit>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <system_error>
#include <mutex>
#include <condition_variable>

#ifdef _WIN32
#include <windows.h>
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelvar::interface {

namespace {

constexpr qsizetype kFlushThreshold = 1 << 20;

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

[[noreturn]] void ThrowInOut(const QString& what, const QString& path, const QString& why) {
    throw util::EInOutError(QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), why));
}

#ifndef _WIN32
// Only one writer is open at a time in a process run; the handler reads this slot alone.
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
#endif

bool g_namedOnly = false;

}  // namespace

QString DefaultCodePage() {
#ifdef _WIN32
    return QStringLiteral("windows-%1").arg(GetACP());
#else
    return QStringLiteral("windows-1252");
#endif
}

std::unique_ptr<QStringEncoder> NewEncoder(const QString& codePage) {
    if (codePage == QLatin1String("0")) return NewEncoder(DefaultCodePage());
#ifdef _WIN32
    if (codePage.compare(DefaultCodePage(), Qt::CaseInsensitive) == 0)
        return std::make_unique<QStringEncoder>(QStringEncoder::System);
#endif
    return std::make_unique<QStringEncoder>(codePage.toLatin1().constData());
}

void detail::UseNamedTemporaryFiles(bool value) {
    g_namedOnly = value;
}

void DiscardPendingFileOnSignal() noexcept {
#ifndef _WIN32
    if (g_hasPendingPath.exchange(false)) ::unlink(g_pendingPath);
#endif
}

#ifdef _WIN32

struct InterfaceFileWriter::Impl {
    QSaveFile file;
};

#else

namespace {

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
        if (depth >= 40)
            ThrowInOut(QStringLiteral("No se puede crear el archivo"), shown,
                       QStringLiteral("los enlaces simbólicos forman un ciclo"));
        QByteArray next(4096, '\0');
        const ssize_t n = ::readlink(path.constData(), next.data(), size_t(next.size()));
        if (n <= 0 || n >= next.size())
            ThrowInOut(QStringLiteral("No se puede crear el archivo"), shown, ErrnoText(errno));
        next.truncate(n);
        if (!next.startsWith('/')) next = path.left(path.lastIndexOf('/') + 1) + next;
        path = QFile::encodeName(QDir::cleanPath(QFile::decodeName(next)));
    }
}

// The files this process holds open (its database and journals among them), beyond the
// standard streams.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void RefuseOpenFiles(const QByteArray& target, const QString& shown) {
    struct stat wanted {};
    const bool exists = ::stat(target.constData(), &wanted) == 0 && S_ISREG(wanted.st_mode);
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok || fd <= 2) continue;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) continue;
        bool refused = exists && SameFile(held, wanted);
        if (!refused) {
            // A journal that does not exist yet would be taken for one by the next open.
            const QByteArray open = QFile::encodeName(QFileInfo(fds.filePath(entry)).symLinkTarget());
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                if (!open.isEmpty() && target == open + suffix) refused = true;
        }
        if (refused)
            ThrowInOut(QStringLiteral("No se puede crear el archivo"), shown,
                       QStringLiteral("es la base de datos abierta o uno de sus archivos"));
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

}  // namespace

// The lines go to an unnamed file of the target's directory where the file system allows
// it, so that not even a killed process leaves a temporary file; elsewhere to a hidden
// named one that the destructor and the signal hook remove, and the next run in the
// folder if the process was killed. A character device or a pipe is written straight.
struct InterfaceFileWriter::Impl {
    int fd = -1;
    QByteArray dir;
    QByteArray target;
    QByteArray namedTemp;  // empty for an unnamed file
    bool direct = false;
    bool committed = false;

    ~Impl() {
        if (fd >= 0) ::close(fd);
        if (!committed && !namedTemp.isEmpty()) {
            ClearPendingPath();
            ::unlink(namedTemp.constData());
        }
    }
};

#endif

// The digest of the bytes as they go out, so that the register need not read the file back.
struct InterfaceFileWriter::Hash {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    qint64 lineEnds = 0;
    bool ok = false;
    Hash() { ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1; }
    void Add(const QByteArray& bytes) {
        if (ok) ok = EVP_DigestUpdate(ctx.get(), bytes.constData(), size_t(bytes.size())) == 1;
        lineEnds += detail::CountLineFeeds(bytes.constData(), bytes.size());
    }
    FileDigest Finish() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &size) != 1)
            throw util::Exception(QStringLiteral("No se pudo calcular el SHA-256 del archivo."));
        ok = false;
        return {QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(size)).toHex()), lineEnds};
    }
};

InterfaceFileWriter::InterfaceFileWriter(const QString& targetPath, const QString& codePage)
    : m_target(QFileInfo(targetPath).absoluteFilePath()),
      m_codePage(codePage),
      m_encoder(codePage),
      m_impl(std::make_unique<Impl>()),
      m_hash(std::make_unique<Hash>()),
      m_background(std::make_unique<Background>()) {

    const QString cannot = QStringLiteral("No se puede crear el archivo");
    m_buffer.reserve(kFlushThreshold + 4096);

#ifdef _WIN32
    if (QFileInfo(m_target).isDir()) ThrowInOut(cannot, m_target, QStringLiteral("es una carpeta"));
    m_impl->file.setFileName(m_target);
    if (!m_impl->file.open(QIODevice::WriteOnly)) ThrowInOut(cannot, m_target, m_impl->file.errorString());
#else
    Impl& f = *m_impl;
    // A link is written through, as opening it would: the file it names gets the lines
    // and the link stays.
    f.target = ResolveLinks(QFile::encodeName(m_target), m_target);
    f.dir = f.target.left(std::max<qsizetype>(f.target.lastIndexOf('/'), 1));
    const QByteArray fileName = f.target.mid(f.target.lastIndexOf('/') + 1);

    struct stat existing {};
    const bool present = ::stat(f.target.constData(), &existing) == 0;
    if (present && S_ISDIR(existing.st_mode)) ThrowInOut(cannot, m_target, QStringLiteral("es una carpeta"));
    if (present && (S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode))) {
        // A device or a pipe is not a file to replace: it gets the lines as they come.
        f.direct = true;
        f.fd = Injected(detail::FileStep::Create) ? -1 : ::open(f.target.constData(), O_WRONLY | O_CLOEXEC);
        if (f.fd < 0) ThrowInOut(cannot, m_target, ErrnoText(errno));
        return;
    }
    if (present && !S_ISREG(existing.st_mode)) ThrowInOut(cannot, m_target, QStringLiteral("no es un archivo regular"));
    RefuseOpenFiles(f.target, m_target);

    const bool replaces = present;
    // Renaming over a file needs no right on the file itself; a file marked read-only
    // (for everyone, or for this user) is refused as writing into it would be.
    if (replaces && ((existing.st_mode & 0222) == 0 || ::access(f.target.constData(), W_OK) != 0))
        ThrowInOut(cannot, m_target, QStringLiteral("el archivo es de sólo lectura"));

    RemoveStaleTemporaries(f.dir);

#ifdef O_TMPFILE
    if (!g_namedOnly) {
        f.fd =
            Injected(detail::FileStep::Create) ? -1 : ::open(f.dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (f.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            ThrowInOut(cannot, m_target, ErrnoText(errno));
    }
#endif
    if (f.fd < 0) {
        QByteArray pattern = f.dir + '/' + TempPrefix(fileName) + "XXXXXX";
        f.fd = Injected(detail::FileStep::Create) ? -1 : ::mkostemp(pattern.data(), O_CLOEXEC);
        if (f.fd < 0) ThrowInOut(cannot, m_target, ErrnoText(errno));
        f.namedTemp = pattern;
        SetPendingPath(pattern);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(f.fd, 0666 & ~mask);
    }
    // Held until the process ends: the next run in the folder leaves a locked temporary be.
    ::flock(f.fd, LOCK_EX | LOCK_NB);
    // A replaced file keeps its owner, where the process may give it, and its permissions.
    if (replaces) {
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void)!::fchown(f.fd, existing.st_uid, existing.st_gid);
        ::fchmod(f.fd, existing.st_mode & 07777);
    }
#endif
}

InterfaceFileWriter::~InterfaceFileWriter() = default;

LineEncoder::LineEncoder(const QString& codePage) : m_codePage(codePage), m_encoder(NewEncoder(codePage)) {
    if (!m_encoder->isValid())
        throw util::Exception(QStringLiteral("Página de códigos desconocida: %1").arg(m_codePage));
    const auto probe = NewEncoder(m_codePage);
    QString ascii;
    for (char16_t c = 1; c < 0x80; ++c) ascii += QChar(c);
    m_asciiCompatible = QByteArray(probe->encode(ascii)) == ascii.toLatin1() && !probe->hasError();
    m_lineEnd = NewEncoder(m_codePage)->encode(QStringLiteral("\r\n"));
}

void LineEncoder::Append(const QString& line, QByteArray& out) {
    // ASCII is the same in every ASCII-based code page: copy it straight, and leave the
    // encoder the lines that need it.
    if (m_asciiCompatible) {
        const qsizetype start = out.size();
        out.resize(start + line.size() + 2);
        char* to = out.data() + start;
        const char16_t* in = reinterpret_cast<const char16_t*>(line.constData());
        char16_t seen = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            seen |= in[i];
            to[i] = char(in[i]);
        }
        if (seen < 0x80) {
            to[line.size()] = '\r';
            to[line.size() + 1] = '\n';
            return;
        }
        out.resize(start);
    }

    // Half of a surrogate pair is no character of any code page; named by its code so the
    // message holds no broken text.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            throw util::EConvertError(QStringLiteral("El texto contiene un carácter incompleto (U+%1).")
                                          .arg(QString::number(c.unicode(), 16).toUpper()));
        }
    }

    QByteArray bytes = m_encoder->encode(line);
    if (m_encoder->hasError()) {
        // The encoder keeps its error once set; the next line needs a fresh one.
        m_encoder = NewEncoder(m_codePage);
        QString offending;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const qsizetype n = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
            const auto probe = NewEncoder(m_codePage);
            (void)QByteArray(probe->encode(QStringView(line).mid(i, n)));
            if (probe->hasError()) {
                offending = line.mid(i, n);
                break;
            }
            i += n - 1;
        }
        throw util::EConvertError(
            QStringLiteral("El carácter \"%1\" no existe en la página de códigos %2.").arg(offending, m_codePage));
    }
    out += bytes;
    out += m_lineEnd;
}

qint64 detail::CountLineFeeds(const char* data, qsizetype size) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kHigh = 0x8080808080808080ULL, kFeeds = 0x0A0A0A0A0A0A0A0AULL;
    qint64 count = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        const uint64_t x = word ^ kFeeds;  // a zero byte where a '\n' was
        // The high bit of each byte is set unless the byte is zero, with no carry between bytes.
        const uint64_t nonZero = ((x & kLow7) + kLow7) | x;
        count += std::popcount(~nonZero & kHigh);
    }
    for (; i < size; ++i) count += data[i] == '\n';
    return count;
}

void InterfaceFileWriter::WriteLine(const QString& line) {
    if (!m_failure.isEmpty()) throw util::EInOutError(m_failure);
    m_encoder.Append(line, m_buffer);
    ++m_lines;
    if (m_buffer.size() >= kFlushThreshold) Flush();
}

void InterfaceFileWriter::WriteEncodedLines(const char* bytes, qsizetype size, qint64 lines) {
    if (!m_failure.isEmpty()) throw util::EInOutError(m_failure);
    m_buffer.append(bytes, size);
    m_lines += lines;
    if (m_buffer.size() >= kFlushThreshold) Flush();
}

// A full buffer is hashed and written on a thread of its own while the next one fills; the
// last one, at Commit, after it on the caller's thread. A failure is kept and raised by the
// next call, and no later bytes are written.
struct InterfaceFileWriter::Background {
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray bytes;  // the buffer being written
    bool busy = false, stop = false;
    QString failure;
    std::thread thread;

    ~Background() {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

QString InterfaceFileWriter::WriteOut(const QByteArray& bytes, bool last) {
    m_hash->Add(bytes);
#ifdef _WIN32
    (void)last;
    if (m_impl->file.write(bytes) != bytes.size())
        return QStringLiteral("Error al escribir el archivo %1: %2")
            .arg(QDir::toNativeSeparators(m_target), m_impl->file.errorString());
#else
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = Injected(last ? detail::FileStep::Flush : detail::FileStep::Write)
                              ? -1
                              : ::write(m_impl->fd, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            return QStringLiteral("Error al escribir el archivo %1: %2")
                .arg(QDir::toNativeSeparators(m_target), ErrnoText(n < 0 ? errno : ENOSPC));
        data += n;
        left -= n;
    }
#endif
    return {};
}

void InterfaceFileWriter::Flush() {
    if (!m_failure.isEmpty()) throw util::EInOutError(m_failure);
    Background& bg = *m_background;
    std::unique_lock lock(bg.mutex);
    bg.changed.wait(lock, [&] { return !bg.busy; });
    if (!bg.failure.isEmpty()) {
        m_failure = bg.failure;
        throw util::EInOutError(m_failure);
    }
    if (!m_committing && !bg.thread.joinable()) {
        try {
            bg.thread = std::thread([this, &bg] {
                std::unique_lock wait(bg.mutex);
                for (;;) {
                    bg.changed.wait(wait, [&] { return bg.busy || bg.stop; });
                    if (!bg.busy) return;
                    wait.unlock();
                    const QString failure = WriteOut(bg.bytes, false);
                    wait.lock();
                    bg.failure = failure;
                    bg.busy = false;
                    bg.changed.notify_all();
                }
            });
        } catch (const std::system_error&) {
            // No thread: this one writes, as at Commit.
        }
    }
    if (m_committing || !bg.thread.joinable()) {
        lock.unlock();
        const QString failure = WriteOut(m_buffer, m_committing);
        if (!failure.isEmpty()) {
            m_failure = failure;
            throw util::EInOutError(m_failure);
        }
        m_buffer.resize(0);  // keeps the room for the next lines
        return;
    }
    std::swap(bg.bytes, m_buffer);
    m_buffer.resize(0);
    bg.busy = true;
    lock.unlock();
    bg.changed.notify_all();
}

void InterfaceFileWriter::Commit() {
#ifdef _WIN32
    Flush();
    if (m_digest.sha256.isEmpty()) m_digest = m_hash->Finish();
    if (!m_impl->file.commit())
        ThrowInOut(QStringLiteral("Error al guardar el archivo"), m_target, m_impl->file.errorString());
#else
    Impl& f = *m_impl;
    if (f.committed) return;
    const QString cannot = QStringLiteral("Error al guardar el archivo");
    m_committing = true;
    Flush();
    if (m_digest.sha256.isEmpty()) m_digest = m_hash->Finish();
    if (f.direct) {
        const int fd = f.fd;
        f.fd = -1;
        if (Injected(detail::FileStep::Close) || ::close(fd) != 0) ThrowInOut(cannot, m_target, ErrnoText(errno));
        f.committed = true;
        return;
    }
    if (Injected(detail::FileStep::Sync) || ::fdatasync(f.fd) != 0) ThrowInOut(cannot, m_target, ErrnoText(errno));

    if (f.namedTemp.isEmpty()) {
        // Give the unnamed file a hidden name of its own, then move it over the target.
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(f.fd);
        const QByteArray base = f.dir + '/' + TempPrefix(f.target.mid(f.target.lastIndexOf('/') + 1));
        for (int attempt = 0;; ++attempt) {
            QByteArray candidate = base + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            if (!Injected(detail::FileStep::Rename) &&
                ::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
                f.namedTemp = candidate;
                SetPendingPath(candidate);
                break;
            }
            if (errno != EEXIST || attempt > 100) ThrowInOut(cannot, m_target, ErrnoText(errno));
        }
    }
    // A close that fails may have lost written bytes: the target is not touched then.
    const int fd = f.fd;
    f.fd = -1;
    if (Injected(detail::FileStep::Close) || ::close(fd) != 0) ThrowInOut(cannot, m_target, ErrnoText(errno));
    if (Injected(detail::FileStep::Rename) || ::rename(f.namedTemp.constData(), f.target.constData()) != 0)
        ThrowInOut(cannot, m_target, ErrnoText(errno));
    f.committed = true;
    ClearPendingPath();
    // The new name lasts a crash of the machine too.
    const int dirFd = ::open(f.dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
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

}  // namespace zelvar::interface
