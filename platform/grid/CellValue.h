#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <compare>

namespace tracelet::grid {

constexpr qint64 msPerDay = 86400000;

// What one cell of a grid array holds: a whole number, a real number, a
// date-time (to the millisecond, local time), a truth value, a text, null, or
// nothing yet ("unfilled": a cell never written since its row was made).
class CellValue {
public:
    enum class Kind : quint8 { Unfilled = 0, Null, Whole, Real, Date, Bool, Text };

    CellValue() = default; // unfilled
    static CellValue null();
    CellValue(int value) : kind_(Kind::Whole), whole_(value) {}
    CellValue(qint64 value) : kind_(Kind::Whole), whole_(value) {}
    CellValue(double value) : kind_(Kind::Real), real_(value) {}
    CellValue(bool value) : kind_(Kind::Bool), whole_(value ? 1 : 0) {}
    CellValue(const QDateTime& value); // an invalid date-time is null
    CellValue(QString value) : kind_(Kind::Text), text_(std::move(value)) {}
    CellValue(const char*) = delete; // would silently be a truth value

    // A recordset's value: an invalid or null QVariant is null; integers,
    // reals, truth values, dates and date-times keep their kind; anything
    // else is its text.
    static CellValue fromVariant(const QVariant& value);
    // Unfilled and null give an invalid QVariant.
    QVariant toVariant() const;

    Kind kind() const { return kind_; }
    bool isUnfilled() const { return kind_ == Kind::Unfilled; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isNumeric() const { return kind_ == Kind::Whole || kind_ == Kind::Real || kind_ == Kind::Bool || kind_ == Kind::Date; }

    qint64 whole() const { return whole_; }
    double real() const { return real_; }
    bool boolean() const { return whole_ != 0; }
    QDateTime dateTime() const;
    // A date's day and time of day (no time-zone work, unlike dateTime()).
    QDate date() const { return QDate::fromJulianDay(whole_ / msPerDay); }
    QTime time() const { return QTime::fromMSecsSinceStartOfDay(int(whole_ % msPerDay)); }
    // A date-time as milliseconds counted in local time from the start of
    // the Julian day count: ordered, and free of time-zone arithmetic.
    qint64 localMs() const { return whole_; }
    static CellValue fromLocalMs(qint64 ms);
    const QString& text() const { return text_; }

    // The value as a number: whole and real numbers as they are, True -1 and
    // False 0, a date as days since 30 December 1899 (its fraction the time
    // of day), unfilled 0, a text that reads as a number its value, other
    // texts and null 0.
    double number() const;

    // The default text form: whole numbers in decimal, real numbers with up
    // to 15 significant digits, dates in the system's general date form,
    // "True"/"False", texts as stored; unfilled and null are empty.
    QString toText() const;

    // Same kind and same value.
    bool operator==(const CellValue& other) const;

private:
    Kind kind_ = Kind::Unfilled;
    union {
        qint64 whole_ = 0; // whole numbers, truth values, dates (localMs)
        double real_;
    };
    QString text_;
};

// How a sort key or a search compares two cells.
enum class Comparison {
    Number,   // numeric forms (CellValue::number)
    Date,     // as Number: dates by their day count
    Text,     // default text forms, character by character code
    AsStored, // by kind: see compare()
};

// Compares two cells. AsStored: numbers, truth values and dates as numbers
// (two dates to the millisecond), texts character by character code, any
// number below any text; an unfilled cell is "" against a text, 0 against a
// number and equal to another unfilled cell; null is unordered against
// everything. Number, Date and Text compare the cells' numeric or text forms;
// null stays unordered.
std::partial_ordering compare(const CellValue& a, const CellValue& b, Comparison how = Comparison::AsStored);

// Day count of CellValue::number for the date 30 December 1899.
constexpr qint64 dayZeroJulian = 2415019;

} // namespace tracelet::grid
