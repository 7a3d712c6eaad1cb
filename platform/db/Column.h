#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace tracelet::db {

// How a field's values are handed out: Integer as qlonglong, Double as double,
// Text as QString, Boolean as bool, DateTime as a local QDateTime. A NULL is an
// invalid QVariant whatever the type.
enum class FieldType : int { Integer = 0, Double = 1, Text = 2, Boolean = 3, DateTime = 4 };

// The values of one field, held compactly so that a large answer weighs about
// what it weighs on the bus: numbers and truth values in one flat array, texts
// one after another as UTF-8 in one buffer, dates there too in their stored
// text form (read as QDateTime only when asked for), NULLs as bits. The text
// of one column is limited to 4 GiB, far beyond what the bus can carry.
class Column {
public:
    explicit Column(FieldType type = FieldType::Text);

    FieldType type() const { return type_; }
    qsizetype size() const { return size_; }

    bool isNull(qsizetype row) const { return (nullBits_[size_t(row) >> 6] >> (row & 63)) & 1; }
    // The value as its type hands it out (see above).
    QVariant value(qsizetype row) const;
    // Integer and Boolean columns (0 for a NULL).
    qint64 integer(qsizetype row) const { return numbers_[size_t(row)]; }
    // Double columns (0 for a NULL).
    double real(qsizetype row) const;
    // Text and DateTime columns (empty for a NULL).
    QByteArrayView utf8(qsizetype row) const;

    void appendNull();
    // Any value, converted to the column's type; an invalid variant is NULL.
    void append(const QVariant& value);
    // The fast forms, for values that already have the column's type.
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendUtf8(QByteArrayView text); // a text, or a date as text in any ISO-8601 form
    void appendText(QStringView text);    // likewise, from UTF-16
    void appendRows(const Column& other, qsizetype first, qsizetype count);
    // Appends a value for each of `lengths` at once (Text and DateTime
    // columns): texts that lie one after another in `text`, which `lengths`
    // covers exactly; NULL where `isNull` says. A date not in its stored
    // form is kept as appendUtf8 keeps it.
    void appendTexts(QByteArrayView text, const std::vector<quint32>& lengths, const std::vector<bool>& isNull);

    // Makes room for `rows` more values with `textBytes` more bytes of text.
    void reserve(qsizetype rows, qsizetype textBytes = 0);
    // Bytes of text (UTF-8) in the rows [first, first + count).
    qsizetype textBytes(qsizetype first, qsizetype count) const;
    // The texts of all rows one after another (Text and DateTime columns).
    const QByteArray& text() const { return text_; }

    // A column still holding only NULLs takes another type.
    void retypeWhileAllNull(FieldType type);

    bool operator==(const Column& other) const;

private:
    bool holdsText() const { return type_ == FieldType::Text || type_ == FieldType::DateTime; }
    qsizetype textStart(qsizetype row) const { return row == 0 ? 0 : qsizetype(textEnds_[size_t(row - 1)]); }
    void endText();
    void pushText(QByteArrayView utf8);
    void growText(QByteArrayView utf8);
    void pushNullBit(bool isNull)
    {
        if ((size_ & 63) == 0)
            nullBits_.push_back(0);
        nullBits_.back() |= quint64(isNull) << (size_ & 63);
        ++size_;
    }

    FieldType type_;
    qsizetype size_ = 0;
    std::vector<quint64> nullBits_; // a bit for each row, set for a NULL
    std::vector<qint64> numbers_; // Integer, Boolean, and Double by its bits
    QByteArray text_;             // Text, DateTime
    std::vector<quint32> textEnds_; // where each row's text ends in text_
};

} // namespace tracelet::db
