/*
 * Draws a small RGB image pixel by pixel and packs it as a PNG byte array without an image
 * library. CompanyLogoPng fills the pixel rows, compresses them and lets AppendChunk frame the
 * parts with length and checksum.
 */
#include "db/DemoLogo.h"

#include <QtEndian>

#include <array>

namespace zelvar::db::demo {

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 64;

// The table is built on the first call. Starting from all ones and inverting the end result are
// both part of the CRC that PNG prescribes.
quint32 Crc32(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFU;
    for (char byte : bytes) crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

void AppendBigEndian(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The length counts the data alone, while the checksum covers the type and the data.
void AppendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    AppendBigEndian(png, quint32(data.size()));
    QByteArray typed(type, 4);
    typed += data;
    png += typed;
    AppendBigEndian(png, Crc32(typed));
}

}  // namespace

QByteArray CompanyLogoPng(int company) {
    static const std::array<std::array<quint8, 3>, 3> colours{
        {{0x1F, 0x4E, 0x79}, {0x2E, 0x7D, 0x32}, {0x8E, 0x24, 0x3A}}};
    // Three colours in rotation: company 4 has that of company 1 again. Numbers below 1 get the
    // first.
    const auto& colour = colours[std::size_t(qMax(company - 1, 0)) % colours.size()];

    QByteArray pixels;
    pixels.reserve(kHeight * (1 + kWidth * 3));
    for (int y = 0; y < kHeight; ++y) {
        pixels.append(char(0));  // filter: none
        for (int x = 0; x < kWidth; ++x) {
            // Diagonal stripes: inside the frame, x + y from 48 to 57 is white and 58 to 95 is
            // coloured.
            const bool band = (x + y) % 48 < 10;
            const bool frame = x < 3 || y < 3 || x >= kWidth - 3 || y >= kHeight - 3;
            for (quint8 channel : colour) pixels.append(char(band || frame ? 0xFF : channel));
        }
    }

    QByteArray header;
    AppendBigEndian(header, kWidth);
    AppendBigEndian(header, kHeight);
    header.append(char(8));  // bit depth
    header.append(char(2));  // colour type: RGB
    header.append(3, char(0));

    // qCompress gives a zlib stream behind a four-byte length.
    const QByteArray zlib = qCompress(pixels, 9).mid(4);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", zlib);
    AppendChunk(png, "IEND", QByteArray());
    return png;
}

}  // namespace zelvar::db::demo
