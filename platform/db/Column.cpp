/*
 * Stores one field's values column by column. Each append sets a NULL bit, then stores either a
 * 64-bit number (a double by its bits) or UTF-8 bytes in text_, with the running end offset in
 * textEnds_. Row r's text runs from textEnds_[r-1] (0 for row 0) to textEnds_[r], so text rows
 * that are NULL still push an end. Each append path keeps size_, the bit count and the length of
 * the array in use in step. Offsets are quint32, so every path that grows the text checks the 4
 * GiB bound.
 */
#include "platform/db/Column.h"

#include "platform/base/Error.h"
#include "platform/base/Memory.h"
#include "platform/db/DateText.h"

#include <QStringEncoder>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace tracelet::db {

namespace {

template <typename T>
void preferHugePages(const std::vector<T>& values)
{
    // Capacity rather than size, so the whole reserved block is covered and not only the part
    // filled so far.
    memory::preferHugePages(values.data(), values.capacity() * sizeof(T));
}

} // namespace

Column::Column(FieldType type)
    : type_(type)
{
}

double Column::real(qsizetype row) const
{
    // Doubles are kept as their raw bits in the integer array; bit_cast turns them back without
    // conversion.
    return std::bit_cast<double>(numbers_[size_t(row)]);
}

QByteArrayView Column::utf8(qsizetype row) const
{
    const qsizetype start = textStart(row);
    // For example, with ends {3, 3, 8}, row 1 is empty (3 to 3) and row 2 is bytes 3 to 8.
    return QByteArrayView(text_.constData() + start, textEnds_[size_t(row)] - start);
}

QVariant Column::value(qsizetype row) const
{
    if (isNull(row))
        return {};
    switch (type_) {
    case FieldType::Integer:
        return QVariant(qlonglong(integer(row)));
    case FieldType::Double:
        return QVariant(real(row));
    case FieldType::Boolean:
        // Booleans are stored as 0 or 1; any nonzero number reads as true.
        return QVariant(integer(row) != 0);
    case FieldType::DateTime:
        // Dates are parsed from their stored text only here, on each read.
        return QVariant(fromIsoText(utf8(row)));
    case FieldType::Text:
        break;
    }
    return QVariant(QString::fromUtf8(utf8(row)));
}

void Column::endText()
{
    // Checked after the bytes are in, because the offset must fit in quint32.
    if (quint64(text_.size()) > std::numeric_limits<quint32>::max())
        throw Error(QStringLiteral("ResultTooLarge"), QStringLiteral("a column holds more than 4 GiB of text"));
    textEnds_.push_back(quint32(text_.size()));
}

void Column::appendNull()
{
    pushNullBit(true);
    // A NULL text row pushes an end equal to the previous one, an empty span, so later rows keep
    // their offsets; numeric NULLs store 0.
    if (holdsText())
        endText();
    else
        numbers_.push_back(0);
}

void Column::append(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        appendNull();
        return;
    }
    switch (type_) {
    case FieldType::Integer:
        appendInteger(value.toLongLong());
        return;
    case FieldType::Double:
        appendReal(value.toDouble());
        return;
    case FieldType::Boolean:
        // A text truth value is true for "true" in any case or for a nonzero integer: "TRUE" and
        // "2" give 1, while "yes" and "0" give 0.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            appendInteger(text.compare(u"true", Qt::CaseInsensitive) == 0 || text.toLongLong() != 0);
        } else {
            appendInteger(value.toBool());
        }
        return;
    case FieldType::DateTime:
        // Only a real QDateTime is formatted here; other variants fall through to appendText,
        // which routes DateTime columns through appendUtf8's parsing.
        if (value.typeId() == QMetaType::QDateTime) {
            appendText(toIsoText(value.toDateTime()));
            return;
        }
        break;
    case FieldType::Text:
        break;
    }
    // A QString variant is read in place from its storage; other types go through toString().
    if (value.typeId() == QMetaType::QString)
        appendText(*static_cast<const QString*>(value.constData()));
    else
        appendText(value.toString());
}

void Column::appendInteger(qint64 value)
{
    pushNullBit(false);
    numbers_.push_back(value);
}

void Column::appendReal(double value)
{
    pushNullBit(false);
    numbers_.push_back(std::bit_cast<qint64>(value));
}

void Column::pushText(QByteArrayView utf8)
{
    pushNullBit(false);
    growText(utf8);
    endText();
}

void Column::growText(QByteArrayView utf8)
{
    // resize() grows the buffer in place where it can; append() copies it to
    // a new block as it grows, which made reading a large answer several times slower.
    const qsizetype start = text_.size();
    const qsizetype capacity = text_.capacity();
    text_.resize(start + utf8.size());
    if (text_.capacity() != capacity) // grown: its new part is not yet touched
        memory::preferHugePages(text_.constData(), size_t(text_.capacity()));
    if (!utf8.isEmpty())
        std::memcpy(text_.data() + start, utf8.data(), size_t(utf8.size()));
}

void Column::appendUtf8(QByteArrayView text)
{
    // Text that is already in the stored date form, and every Text column value, is copied as it
    // is.
    if (type_ != FieldType::DateTime || isStoredForm(text)) {
        pushText(text);
        return;
    }
    // Another ISO-8601 form is kept in the stored form; a text that is no
    // date is kept as an empty one, which reads as an invalid date.
    const QDateTime when = fromIsoText(text);
    pushText(when.isValid() ? toIsoText(when).toUtf8() : QByteArray());
}

void Column::appendText(QStringView text)
{
    if (type_ == FieldType::DateTime) {
        appendUtf8(text.toUtf8());
        return;
    }
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype start = text_.size();
    // requiredSpace gives the worst-case UTF-8 size; truncate then cuts text_ back to what the
    // encoder actually wrote.
    text_.resize(start + encoder.requiredSpace(text.size()));
    char* end = encoder.appendToBuffer(text_.data() + start, text);
    text_.truncate(end - text_.constData());
    pushNullBit(false);
    endText();
}

void Column::appendRows(const Column& other, qsizetype first, qsizetype count)
{
    if (count <= 0)
        return;
    // NULL bits are copied row by row because the source rows need not start on a 64-bit word
    // boundary.
    for (qsizetype row = first; row < first + count; ++row)
        pushNullBit(other.isNull(row));
    if (!holdsText()) {
        numbers_.insert(numbers_.end(), other.numbers_.begin() + first, other.numbers_.begin() + first + count);
        return;
    }
    const qsizetype from = other.textStart(first);
    // For example, if the copied rows start at offset 10 in other and this column holds 30 bytes,
    // then shift is 20, and a source end of 15 becomes 35 here.
    const qsizetype shift = text_.size() - from;
    growText(QByteArrayView(other.text_.constData() + from, other.textEnds_[size_t(first + count - 1)] - from));
    if (quint64(text_.size()) > std::numeric_limits<quint32>::max())
        throw Error(QStringLiteral("ResultTooLarge"), QStringLiteral("a column holds more than 4 GiB of text"));
    for (qsizetype row = first; row < first + count; ++row)
        textEnds_.push_back(quint32(other.textEnds_[size_t(row)] + shift));
}

void Column::appendTexts(QByteArrayView text, const std::vector<quint32>& lengths, const std::vector<bool>& isNull)
{
    // Texts already as the column keeps them (a NULL's empty, a date in its
    // stored form) go in one copy; others one by one.
    const auto keptForm = [&] {
        const bool dates = type_ == FieldType::DateTime;
        qsizetype at = 0;
        // The update expression moves `at` past each row's bytes, so `at` is always the start of
        // row r.
        for (size_t r = 0; r < lengths.size(); at += lengths[r++])
            if (isNull[r] ? lengths[r] != 0 : dates && !isStoredForm(QByteArrayView(text.data() + at, lengths[r])))
                return false;
        return true;
    };
    // A NULL with nonzero length, or a date not in stored form, sends every row through the
    // per-row path.
    if (!keptForm()) {
        qsizetype at = 0;
        for (size_t r = 0; r < lengths.size(); at += lengths[r++])
            isNull[r] ? appendNull() : appendUtf8(QByteArrayView(text.data() + at, lengths[r]));
        return;
    }
    // The bound is checked before anything is appended, so a too-large batch leaves the column
    // unchanged.
    quint64 end = quint64(text_.size());
    if (end + quint64(text.size()) > std::numeric_limits<quint32>::max())
        throw Error(QStringLiteral("ResultTooLarge"), QStringLiteral("a column holds more than 4 GiB of text"));
    growText(text);
    for (size_t r = 0; r < lengths.size(); ++r)
        pushNullBit(isNull[r]);
    for (const quint32 length : lengths)
        textEnds_.push_back(quint32(end += length));
}

void Column::reserve(qsizetype rows, qsizetype textBytes)
{
    // Counts whole 64-bit words for the new total: 100 rows plus 30 more gives (130 + 63) / 64 = 3
    // words.
    nullBits_.reserve(size_t(size_ + rows + 63) / 64);
    if (holdsText()) {
        textEnds_.reserve(textEnds_.size() + size_t(rows));
        text_.reserve(text_.size() + textBytes);
        preferHugePages(textEnds_);
        memory::preferHugePages(text_.constData(), size_t(text_.capacity()));
    } else {
        numbers_.reserve(numbers_.size() + size_t(rows));
        preferHugePages(numbers_);
    }
}

qsizetype Column::textBytes(qsizetype first, qsizetype count) const
{
    if (!holdsText() || count <= 0)
        return 0;
    // With ends {3, 3, 8}, textBytes(1, 2) is 8 - 3 = 5.
    return textEnds_[size_t(first + count - 1)] - textStart(first);
}

void Column::retypeWhileAllNull(FieldType type)
{
    // The row count is kept, and the column is rebuilt empty with the new type and refilled with
    // that many NULLs.
    const qsizetype nulls = size();
    *this = Column(type);
    for (qsizetype i = 0; i < nulls; ++i)
        appendNull();
}

bool Column::operator==(const Column& other) const
{
    // Comparing the bit words works because pushNullBit starts each word at 0, so unused high bits
    // are always equal.
    if (type_ != other.type_ || size_ != other.size_ || nullBits_ != other.nullBits_)
        return false;
    if (holdsText())
        return textEnds_ == other.textEnds_ && text_ == other.text_;
    // Integer and Boolean columns compare their stored numbers directly.
    if (type_ != FieldType::Double)
        return numbers_ == other.numbers_;
    // Doubles compare by value: +0 equals -0, and a NaN never equals itself.
    for (qsizetype row = 0; row < size(); ++row)
        if (real(row) != other.real(row))
            return false;
    return true;
}

} // namespace tracelet::db
