#include "interface/InterfaceFileWriter.h"

#include "util/Exceptions.h"

#include <openssl/evp.h>
#include <QDir>
#include <QFileInfo>

#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelvar::interface {

namespace {

constexpr qsizetype kFlushThreshold = 1 << 20;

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
      m_file(std::make_unique<util::OutputFile>(m_target)),
      m_hash(std::make_unique<Hash>()),
      m_background(std::make_unique<Background>()) {
    m_buffer.reserve(kFlushThreshold + 4096);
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
    return m_file->Write(bytes.constData(), bytes.size(), last);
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
    m_committing = true;
    Flush();
    if (m_digest.sha256.isEmpty()) m_digest = m_hash->Finish();
    m_file->Commit();
}

}  // namespace zelvar::interface
