/*
 * Implements CellValue's conversions between QVariant, its stored kinds, numbers and texts, plus
 * the free compare() used by searches and sorts. Whole numbers, truth values and dates all share
 * the qint64 field, so most conversions switch on kind_ to decide how to read it. compare() first
 * handles null and the explicit comparison modes, then orders AsStored values by kind.
 */
#include "platform/grid/CellValue.h"

#include "platform/grid/NumberFormat.h"

namespace tracelet::grid {

namespace {

// Builds a three-way result from operator< alone, so any type with < works; when neither value is
// below the other, the result is equivalent.
template <typename T>
std::partial_ordering ordered(const T& a, const T& b)
{
    return a < b ? std::partial_ordering::less : b < a ? std::partial_ordering::greater : std::partial_ordering::equivalent;
}

// Orders by UTF-16 code unit, case-sensitive, so "B" sorts before "a"; QString::compare's sign is
// turned into an ordering against 0.
std::partial_ordering byText(const QString& a, const QString& b)
{
    const int order = QString::compare(a, b, Qt::CaseSensitive);
    return ordered(order, 0);
}

} // namespace

CellValue CellValue::null()
{
    CellValue value;
    value.kind_ = Kind::Null;
    return value;
}

// The date-time's own calendar day and clock time are stored with no time-zone conversion, so the
// same wall-clock value always gives the same number.
CellValue::CellValue(const QDateTime& value)
{
    if (!value.isValid()) {
        kind_ = Kind::Null;
        return;
    }
    kind_ = Kind::Date;
    // Example: the Julian day of 30 December 1899 at 06:00 gives dayZeroJulian * msPerDay +
    // 21600000, which number() reads as 0.25.
    whole_ = value.date().toJulianDay() * msPerDay + value.time().msecsSinceStartOfDay();
}

CellValue CellValue::fromLocalMs(qint64 ms)
{
    CellValue value;
    value.kind_ = Kind::Date;
    value.whole_ = ms;
    return value;
}

// Null QVariants are caught before the type switch, so a null QString or QDateTime becomes a null
// cell rather than an empty text or an invalid date.
CellValue CellValue::fromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return null();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return CellValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return CellValue(value.toDouble());
    case QMetaType::Bool:
        return CellValue(value.toBool());
    case QMetaType::QDateTime:
        return CellValue(value.toDateTime());
    case QMetaType::QDate:
        // A plain date is taken as midnight of that day.
        return CellValue(QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QString:
        return CellValue(value.toString());
    // Any type not listed, such as QByteArray, is stored as whatever text QVariant::toString gives
    // it.
    default:
        return CellValue(value.toString());
    }
}

// A Whole value comes back as a qint64 QVariant, whatever integer type it was loaded from.
QVariant CellValue::toVariant() const
{
    switch (kind_) {
    case Kind::Unfilled:
    case Kind::Null: return {};
    case Kind::Whole: return QVariant(whole_);
    case Kind::Real: return QVariant(real_);
    case Kind::Date: return QVariant(dateTime());
    case Kind::Bool: return QVariant(boolean());
    case Kind::Text: return QVariant(text_);
    }
    return {};
}

// Anything that is not a date gives an invalid QDateTime.
QDateTime CellValue::dateTime() const
{
    if (kind_ != Kind::Date)
        return {};
    return QDateTime(date(), time());
}

// Gives searches, Number and Date sorts and compare() one numeric scale on which every kind can be
// placed.
double CellValue::number() const
{
    switch (kind_) {
    case Kind::Whole: return double(whole_);
    case Kind::Real: return real_;
    case Kind::Bool: return whole_ ? -1.0 : 0.0;
    // Subtracting the day-zero count first keeps the division small; noon on the day after day
    // zero gives 1.5.
    case Kind::Date: return double(whole_ - dayZeroJulian * msPerDay) / double(msPerDay);
    case Kind::Text: {
        bool ok = false;
        // Surrounding spaces are ignored, so " 12.5 " gives 12.5; a text that fails to parse, such
        // as "abc", gives 0.
        const double parsed = text_.trimmed().toDouble(&ok);
        return ok ? parsed : 0.0;
    }
    case Kind::Unfilled:
    case Kind::Null: return 0.0;
    }
    return 0.0;
}

QString CellValue::toText() const
{
    switch (kind_) {
    case Kind::Whole: return QString::number(whole_);
    case Kind::Real: return QString::number(real_, 'g', 15);
    case Kind::Bool: return whole_ ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Date: return generalDate(date(), time());
    case Kind::Text: return text_;
    case Kind::Unfilled:
    case Kind::Null: return {};
    }
    return {};
}

// The kinds must match, so Whole 1 and Real 1.0 are unequal, and so are Unfilled and Null.
bool CellValue::operator==(const CellValue& other) const
{
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::Real: return real_ == other.real_;
    case Kind::Text: return text_ == other.text_;
    case Kind::Unfilled:
    case Kind::Null: return true;
    // Whole, Bool and Date all keep their value in whole_, so comparing that field covers all
    // three.
    default: return whole_ == other.whole_;
    }
}

// Null is checked before the mode, so it is unordered under every mode.
std::partial_ordering compare(const CellValue& a, const CellValue& b, Comparison how)
{
    if (a.isNull() || b.isNull())
        return std::partial_ordering::unordered;
    switch (how) {
    case Comparison::Number:
    case Comparison::Date: return ordered(a.number(), b.number());
    case Comparison::Text: return byText(a.toText(), b.toText());
    case Comparison::AsStored: break;
    }
    using Kind = CellValue::Kind;
    // Two dates, and likewise two wholes below, are compared exactly rather than through number(),
    // which would round large qint64 values and millisecond differences.
    if (a.kind() == Kind::Date && b.kind() == Kind::Date)
        return ordered(a.localMs(), b.localMs());
    if (a.kind() == Kind::Whole && b.kind() == Kind::Whole)
        return ordered(a.whole(), b.whole());
    // Example: Unfilled against Text "a" gives "" < "a", so less; Whole 5 against Text "a" gives
    // less, because only the text side counts as text.
    if (a.kind() == Kind::Text || b.kind() == Kind::Text) {
        // Unfilled reads as the empty text; any number stands below any text.
        const bool aText = a.kind() == Kind::Text || a.isUnfilled();
        const bool bText = b.kind() == Kind::Text || b.isUnfilled();
        if (aText && bText)
            return byText(a.text(), b.text());
        return aText ? std::partial_ordering::greater : std::partial_ordering::less;
    }
    // Whatever remains is numeric or unfilled, so Unfilled against Whole 0 is equivalent and Bool
    // True against Whole -1 is equivalent.
    return ordered(a.number(), b.number());
}

} // namespace tracelet::grid
