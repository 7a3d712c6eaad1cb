/*
 * Packs a column's UTF-8 lengths as base-128 numbers beside its text, and unpacks them, stopping
 * at the first malformed length or one that overruns the text.
 */
#include "platform/db/PackedText.h"

namespace tracelet::db {

PackedText packedText(const Column& c)
{
    // Five bytes a value hold any length below 2^35; the array is cut to what was written.
    PackedText p{QByteArray(c.size() * 5, Qt::Uninitialized), c.text()};
    char* out = p.lengths.data();
    for (qsizetype r = 0; r < c.size(); ++r) {
        quint64 length = quint64(c.utf8(r).size());
        do {
            const char low = char(length & 0x7f);
            // For 300 this writes 0xAC, then 0x02.
            length >>= 7;
            *out++ = char(low | (length ? 0x80 : 0));
        } while (length);
    }
    p.lengths.truncate(out - p.lengths.constData());
    return p;
}

std::vector<quint32> unpackedLengths(QByteArrayView packed, qsizetype textBytes, bool& sound)
{
    std::vector<quint32> lengths;
    lengths.reserve(size_t(packed.size()));
    const auto* in = reinterpret_cast<const uchar*>(packed.data());
    const auto* end = in + packed.size();
    quint64 total = 0;
    sound = false;
    while (in != end) {
        quint64 length = 0;
        bool last = false;
        // A length takes at most five bytes; a fifth with its top bit set leaves last false and
        // stops the unpacking.
        for (int shift = 0; in != end && shift < 35 && !last; shift += 7) {
            length |= quint64(*in & 0x7f) << shift;
            last = !(*in++ & 0x80);
        }
        total += length;
        if (!last || total > quint64(textBytes))
            return lengths; // malformed: keep what came before
        lengths.push_back(quint32(length));
    }
    // Text that no length covers makes this false.
    sound = total == quint64(textBytes);
    return lengths;
}

void appendPacked(Column& column, const std::vector<quint32>& lengths, QByteArrayView text, qsizetype rows,
                  const std::vector<bool>& isNull)
{
    if (qsizetype(lengths.size()) == rows) {
        column.appendTexts(text, lengths, isNull);
        return;
    }
    // Fewer rows than the lengths cover: the texts of those rows only.
    const std::vector<quint32> kept(lengths.begin(), lengths.begin() + rows);
    // Only the kept rows' bytes of text are appended.
    qsizetype bytes = 0;
    for (const quint32 length : kept)
        bytes += length;
    column.appendTexts(text.first(bytes), kept, isNull);
}

} // namespace tracelet::db
