/*
 * Converts between Windows-1252 bytes and UTF-16 text, one byte per character either way. Only
 * bytes 0x80 to 0x9F go through the lookup table; all other bytes equal their code points.
 */
#include "platform/ide/Cp1252.h"

#include <array>

namespace tracelet::ide::cp1252 {

namespace {

// Bytes 0x80 to 0x9F; the others are their own code points.
constexpr std::array<char16_t, 32> high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::optional<char> encodeChar(char16_t c)
{
    // Below 0x80 and 0xA0 to 0xFF map to themselves.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // A linear search of the 32 entries; a match at index i gives byte 0x80 + i.
    for (std::size_t i = 0; i < high.size(); ++i) {
        if (high[i] == c)
            return char(0x80 + i);
    }
    return std::nullopt;
}

QString decode(QByteArrayView bytes)
{
    // One character per byte, so both lengths are equal.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = (u >= 0x80 && u < 0xA0) ? QChar(high[u - 0x80]) : QChar(u);
    }
    return text;
}

QByteArray encode(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (QChar c : text)
        *out++ = encodeChar(c.unicode()).value_or('?');
    return bytes;
}

} // namespace tracelet::ide::cp1252
