/*
 * Turns the icon number an event carries into a picture key. The 59 keys are built once. The
 * integer overload indexes them by icon - 2 and returns "Other" outside 2 to 60. The QVariant
 * overload first reduces integers, reals and numeric text to a whole number, and anything else
 * becomes "Other".
 */
#include "platform/pictures/CategoryPictures.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace tracelet::pictures {

namespace {

QStringList buildCategoryKeys()
{
    QStringList keys;
    for (char c = 'a'; c <= 'z'; ++c)
        keys << QString(1, QChar(c));
    for (char c = 'a'; c <= 'z'; ++c)
        keys << QString(2, QChar(c));
    for (char c = 'a'; c <= 'g'; ++c)
        keys << QString(3, QChar(c));
    return keys;
}

std::optional<qint64> wholeNumber(double value)
{
    // NaN, infinity, fractions such as 2.5 and magnitudes past 9e15 give no number. 2.0 gives 2.
    if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 9.0e15)
        return std::nullopt;
    return qint64(value);
}

std::optional<qint64> wholeNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // Values above kLastIcon become 61, so the cast cannot wrap to a negative number, and 61
        // still maps to "Other".
        return value.toULongLong() > quint64(kLastIcon) ? kLastIcon + 1 : qint64(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return wholeNumber(value.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        // The C locale reads "2.0" the same whatever the user's locale, and "1e1" parses to 10.
        const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        return ok ? wholeNumber(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

const QStringList& categoryKeys()
{
    static const QStringList keys = buildCategoryKeys();
    return keys;
}

QString categoryPictureKey(qint64 icon)
{
    if (icon <= kFirstIcon || icon > kLastIcon)
        return kOther;
    // Icon 2 maps to index 0, "a". Icon 60 maps to index 58, "ggg".
    return categoryKeys()[qsizetype(icon - kFirstIcon - 1)];
}

QString categoryPictureKey(const QVariant& icon)
{
    const std::optional<qint64> number = wholeNumber(icon);
    return number ? categoryPictureKey(*number) : kOther;
}

} // namespace tracelet::pictures
