#include "library/bookkeeping/FileNames.h"

#include "util/Exceptions.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelvar::bookkeeping {
namespace {

bool FileExists(const QString& name) {
    return QFileInfo(name).isFile();
}

struct NameParts {
    QString Folder;  // with its trailing delimiter
    QString Stem;
    QString Extension;  // with its dot
};

NameParts SplitName(const QString& fullName) {
#ifdef _WIN32
    const qsizetype slash =
        std::max({fullName.lastIndexOf(u'\\'), fullName.lastIndexOf(u'/'), fullName.lastIndexOf(u':')});
#else
    const qsizetype slash = fullName.lastIndexOf(u'/');
#endif
    NameParts parts;
    parts.Folder = fullName.left(slash + 1);
    const QString fileName = fullName.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    parts.Extension = dot >= 0 ? fileName.mid(dot) : QString();
    // Only the trailing extension goes: "a.txt.txt" keeps its stem "a.txt".
    parts.Stem = fileName.left(fileName.size() - parts.Extension.size());
    return parts;
}

QString NumberedName(const NameParts& parts, int number) {
    return parts.Folder + parts.Stem + u'_' + QString::number(number).rightJustified(3, u'0') + parts.Extension;
}

}  // namespace

bool ArchivoenUso(const QString& pStFileName) {
    if (!FileExists(pStFileName)) return false;
#ifdef _WIN32
    const HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(pStFileName.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return true;
    CloseHandle(handle);
    return false;
#else
    // No mandatory share modes here. What this sees: a file that cannot be opened read-write,
    // a file without any write permission bit (read-only even for root, as the read-only
    // attribute would be), and a file on which another open holds a flock() or fcntl() lock.
    // What it cannot see: a process that has the file open without locking it.
    const QByteArray path = QFile::encodeName(pStFileName);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) return true;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    bool inUse = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        inUse = true;
    } else {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 0;
        if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) inUse = true;
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return inUse;
#endif
}

QString GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist) {
    const NameParts parts = SplitName(pStFileName);
    int number = 1;
    QString candidate = NumberedName(parts, number);
    if (!FileExists(candidate)) return candidate;
    for (;;) {
        if (pBoUseExist && !ArchivoenUso(candidate)) return candidate;
        candidate = NumberedName(parts, ++number);
        if (!FileExists(candidate)) return candidate;
    }
}

void GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt, QString& pStArchivoError) {
    constexpr int kNames = 100;
    std::mt19937 generator(
        static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count() ^
                                               std::chrono::steady_clock::now().time_since_epoch().count()));
    // Draw among the numbers not tried yet, so the search ends after at most 100 names.
    std::array<int, kNames> untried{};
    for (int i = 0; i < kNames; ++i) untried[i] = i;
    for (int left = kNames; left > 0; --left) {
        std::uniform_int_distribution<int> pick(0, left - 1);
        const int slot = pick(generator);
        const int number = untried[slot];
        untried[slot] = untried[left - 1];
        pStArchivoError = pStFileName + QString::number(number).rightJustified(3, u'0') + u'.' + pStFileExt;
        // An existing file is reused when it can be opened for writing.
        if (!FileExists(pStArchivoError) || !ArchivoenUso(pStArchivoError)) return;
    }
    const QString first = pStFileName + QStringLiteral("000.") + pStFileExt;
    const QString last = pStFileName + QStringLiteral("099.") + pStFileExt;
    throw util::EInOutError(
        QStringLiteral("No hay un nombre de archivo libre para %1: los 100 nombres de %2 a %3 están en uso")
            .arg(pStFileName, first, last));
}

}  // namespace zelvar::bookkeeping
