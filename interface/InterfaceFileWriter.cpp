#include "interface/InterfaceFileWriter.h"

#include "util/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <QSaveFile>
#else
#include <fcntl.h>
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

// The lines go to an unnamed file of the target's directory where the file system allows
// it, so that not even a killed process leaves a temporary file; elsewhere to a hidden
// named one that the destructor and the signal hook remove.
struct InterfaceFileWriter::Impl {
    int fd = -1;
    QByteArray dir;
    QByteArray target;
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

#endif

InterfaceFileWriter::InterfaceFileWriter(const QString& targetPath, const QString& codePage)
    : m_target(QFileInfo(targetPath).absoluteFilePath()), m_codePage(codePage), m_impl(std::make_unique<Impl>()) {
    m_encoder = std::make_unique<QStringEncoder>(m_codePage.toLatin1().constData());
    if (!m_encoder->isValid())
        throw util::Exception(QStringLiteral("Página de códigos desconocida: %1").arg(m_codePage));
    {
        QStringEncoder probe(m_codePage.toLatin1().constData());
        QString ascii;
        for (char16_t c = 1; c < 0x80; ++c) ascii += QChar(c);
        m_asciiCompatible = QByteArray(probe.encode(ascii)) == ascii.toLatin1() && !probe.hasError();
        QStringEncoder lineEnd(m_codePage.toLatin1().constData());
        m_lineEnd = lineEnd.encode(QStringLiteral("\r\n"));
    }

    const QFileInfo info(m_target);
    if (info.isDir())
        ThrowInOut(QStringLiteral("No se puede crear el archivo"), m_target, QStringLiteral("es una carpeta"));
    m_buffer.reserve(kFlushThreshold + 4096);

#ifdef _WIN32
    m_impl->file.setFileName(m_target);
    if (!m_impl->file.open(QIODevice::WriteOnly))
        ThrowInOut(QStringLiteral("No se puede crear el archivo"), m_target, m_impl->file.errorString());
#else
    // A link is written through, as opening it would: the file it names gets the lines
    // and the link stays.
    QFileInfo written = info;
    if (info.isSymLink()) {
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
        if (!resolved.isEmpty()) written = QFileInfo(resolved);
    }
    m_impl->dir = QFile::encodeName(written.absolutePath());
    m_impl->target = QFile::encodeName(written.absoluteFilePath());

    struct stat existing {};
    const bool replaces = ::stat(m_impl->target.constData(), &existing) == 0;
    // Renaming over a file needs no right on the file itself; a file marked read-only
    // (for everyone, or for this user) is refused as writing into it would be.
    if (replaces && ((existing.st_mode & 0222) == 0 || ::access(m_impl->target.constData(), W_OK) != 0))
        ThrowInOut(QStringLiteral("No se puede crear el archivo"), m_target,
                   QStringLiteral("el archivo es de sólo lectura"));

#ifdef O_TMPFILE
    if (!g_namedOnly) m_impl->fd = ::open(m_impl->dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (!g_namedOnly && m_impl->fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        ThrowInOut(QStringLiteral("No se puede crear el archivo"), m_target, ErrnoText(errno));
#endif
    if (m_impl->fd < 0) {
        QByteArray pattern = m_impl->dir + "/." + QFile::encodeName(written.fileName()) + ".XXXXXX";
        m_impl->fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_impl->fd < 0) ThrowInOut(QStringLiteral("No se puede crear el archivo"), m_target, ErrnoText(errno));
        m_impl->namedTemp = pattern;
        SetPendingPath(pattern);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_impl->fd, 0666 & ~mask);
    }
    // A replaced file keeps its permissions.
    if (replaces) ::fchmod(m_impl->fd, existing.st_mode & 07777);
#endif
}

InterfaceFileWriter::~InterfaceFileWriter() = default;

void InterfaceFileWriter::WriteLine(const QString& line) {
    if (!m_failure.isEmpty()) throw util::EInOutError(m_failure);

    // ASCII is the same in every ASCII-based code page: copy it straight, and leave the
    // encoder the lines that need it.
    if (m_asciiCompatible) {
        const qsizetype start = m_buffer.size();
        m_buffer.resize(start + line.size() + 2);
        char* out = m_buffer.data() + start;
        const char16_t* in = reinterpret_cast<const char16_t*>(line.constData());
        char16_t seen = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            seen |= in[i];
            out[i] = char(in[i]);
        }
        if (seen < 0x80) {
            out[line.size()] = '\r';
            out[line.size() + 1] = '\n';
            ++m_lines;
            if (m_buffer.size() >= kFlushThreshold) Flush();
            return;
        }
        m_buffer.resize(start);
    }

    QByteArray bytes = m_encoder->encode(line);
    if (m_encoder->hasError()) {
        // The encoder keeps its error once set; the next line needs a fresh one.
        m_encoder = std::make_unique<QStringEncoder>(m_codePage.toLatin1().constData());
        QString offending;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const qsizetype n = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
            QStringEncoder probe(m_codePage.toLatin1().constData());
            (void)QByteArray(probe.encode(QStringView(line).mid(i, n)));
            if (probe.hasError()) {
                offending = line.mid(i, n);
                break;
            }
            i += n - 1;
        }
        throw util::EConvertError(
            QStringLiteral("El carácter \"%1\" no existe en la página de códigos %2.").arg(offending, m_codePage));
    }
    m_buffer += bytes;
    m_buffer += m_lineEnd;
    ++m_lines;
    if (m_buffer.size() >= kFlushThreshold) Flush();
}

void InterfaceFileWriter::Flush() {
    if (!m_failure.isEmpty()) throw util::EInOutError(m_failure);
#ifdef _WIN32
    if (m_impl->file.write(m_buffer) != m_buffer.size()) {
        m_failure = QStringLiteral("Error al escribir el archivo %1: %2")
                        .arg(QDir::toNativeSeparators(m_target), m_impl->file.errorString());
        throw util::EInOutError(m_failure);
    }
#else
    const char* data = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_impl->fd, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failure = QStringLiteral("Error al escribir el archivo %1: %2")
                            .arg(QDir::toNativeSeparators(m_target), ErrnoText(n < 0 ? errno : ENOSPC));
            throw util::EInOutError(m_failure);
        }
        data += n;
        left -= n;
    }
#endif
    m_buffer.clear();
}

void InterfaceFileWriter::Commit() {
    Flush();
#ifdef _WIN32
    if (!m_impl->file.commit())
        ThrowInOut(QStringLiteral("Error al guardar el archivo"), m_target, m_impl->file.errorString());
#else
    Impl& f = *m_impl;
    if (f.committed) return;
    if (::fdatasync(f.fd) != 0) ThrowInOut(QStringLiteral("Error al guardar el archivo"), m_target, ErrnoText(errno));

    QByteArray staged = f.namedTemp;
    if (staged.isEmpty()) {
        // Give the unnamed file a hidden name of its own, then move it over the target.
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(f.fd);
        const QByteArray base =
            f.dir + "/." + QFile::encodeName(QFileInfo(QFile::decodeName(f.target)).fileName()) + ".";
        for (int attempt = 0;; ++attempt) {
            QByteArray candidate = base + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
                staged = candidate;
                break;
            }
            if (errno != EEXIST || attempt > 100)
                ThrowInOut(QStringLiteral("Error al guardar el archivo"), m_target, ErrnoText(errno));
        }
        f.namedTemp = staged;
    }
    if (::rename(staged.constData(), f.target.constData()) != 0)
        ThrowInOut(QStringLiteral("Error al guardar el archivo"), m_target, ErrnoText(errno));
    f.committed = true;
    ClearPendingPath();
    ::close(f.fd);
    f.fd = -1;
#endif
}

}  // namespace zelvar::interface
