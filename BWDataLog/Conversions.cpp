/*
 * Converts logged text to 32-bit numbers and Booleans, and turns plain bus values into text.
 * number() parses in the C locale, so the decimal point never depends on the user's locale. The
 * digits() helpers let leastTextUnits() size an integer's text without building it.
 */
#include "BWDataLog/Conversions.h"

#include "platform/base/Error.h"

#include <QDBusVariant>
#include <QLocale>

#include <cmath>
#include <limits>

namespace tracelet::bwdatalog::conversions {

namespace {

Error typeMismatch(const QString& what, const QString& text)
{
    return Error(QStringLiteral("TypeMismatch"), QStringLiteral("Type mismatch: %1 '%2' is not a number").arg(what, text));
}

// A non-finite result is refused just like unparsable text.
std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

qsizetype digits(quint64 n)
{
    qsizetype count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

qsizetype digits(qint64 n)
{
    // The magnitude is taken in unsigned arithmetic, so the lowest qint64 does not overflow as -n
    // would. For -120 the magnitude is 120, three digits, plus one for the sign: 4.
    const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
    return (n < 0 ? 1 : 0) + digits(magnitude);
}

QString doubleText(double value)
{
    // Fifteen significant digits, exponent in capitals: "0.1", "1E+20".
    return QString::number(value, 'g', 15).toUpper();
}

} // namespace

qint32 toLong(const QString& text, const QString& what)
{
    bool ok = false;
    // Whole decimal text is tried first, so an integer keeps its exact value; only when that fails
    // is the text read as a fraction.
    const qlonglong whole = text.trimmed().toLongLong(&ok, 10);
    double value = double(whole);
    if (!ok) {
        const std::optional<double> fractional = number(text);
        if (!fractional)
            throw typeMismatch(what, text);
        // "2.5" gives 2, "3.5" gives 4, "-0.5" gives 0.
        value = std::nearbyint(*fractional); // the default rounding mode rounds half to even
    }
    // Both paths are checked on the double: "3000000000" parses as whole but exceeds 2147483647
    // and throws Overflow.
    if (value < double(std::numeric_limits<qint32>::min()) || value > double(std::numeric_limits<qint32>::max()))
        throw Error(QStringLiteral("Overflow"), QStringLiteral("Overflow: %1 '%2' is beyond a 32-bit number").arg(what, text));
    // Whole text returns the exact integer rather than its double.
    return ok ? qint32(whole) : qint32(value);
}

bool toBoolean(const QString& text, const QString& what)
{
    const QString word = text.trimmed();
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // " 0.0 " is false and "-1" is true; "yes" throws TypeMismatch.
    const std::optional<double> value = number(word);
    if (!value)
        throw Error(QStringLiteral("TypeMismatch"),
                    QStringLiteral("Type mismatch: %1 '%2' is neither True, False nor a number").arg(what, text));
    return *value != 0;
}

void requireWholeCharacters(QStringView text, const QString& what)
{
    if (!text.isValidUtf16())
        throw invalidArgument(QStringLiteral("%1 holds a lone UTF-16 surrogate: only whole characters can be logged").arg(what));
}

std::optional<QString> plainText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Signed and unsigned kinds are read at their own 64-bit width, so a ULongLong above the
        // qint64 range prints correctly.
        return QString::number(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(value.toDouble());
    default:
        break;
    }
    // A value the sender wrapped in a variant once more.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainText(value.value<QDBusVariant>().variant());
    return std::nullopt;
}

qsizetype leastTextUnits(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        // The string is read in place, so its length is taken without copying it out of the
        // variant.
        return static_cast<const QString*>(value.constData())->size();
    case QMetaType::Bool:
        // These are the lengths of "True" and "False".
        return value.toBool() ? 4 : 5;
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return digits(qint64(value.toLongLong()));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return digits(quint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        // A double's text holds at least one unit whatever its value, so one is the least that can
        // be promised.
        return 1;
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return leastTextUnits(static_cast<const QDBusVariant*>(value.constData())->variant());
    // Zero matches plainText() giving no text.
    return 0;
}

} // namespace tracelet::bwdatalog::conversions
