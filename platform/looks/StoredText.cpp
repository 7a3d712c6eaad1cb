/*
 * Turns setting text into truth values and numbers, and back again. Every parse goes through
 * number(), which reads in the C locale, so "." is the separator whatever the user's locale.
 * Unreadable text becomes error 13, and the callers add their own range checks, which raise error
 * 6.
 */
#include "platform/looks/StoredText.h"

#include "platform/base/RuntimeGuard.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace tracelet::looks {

namespace {

double number(const QString& text)
{
    bool ok = false;
    // Trimmed first, so " 8.25 " parses; under the C locale "8,25" fails.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Text that parses to not-a-number is refused as a mismatch as well.
    if (!ok || std::isnan(value))
        throw guard::RuntimeFailure(guard::TypeMismatch);
    return value;
}

} // namespace

bool toBoolean(const QString& text)
{
    const QString word = text.trimmed();
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Any other word must be a number: "0" is false, "-1" and "0.5" are true, "yes" throws 13.
    return number(word) != 0;
}

float toSingle(const QString& text)
{
    const double value = number(text);
    // Checked before narrowing to float, so "1e39" raises overflow instead of becoming infinity.
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        throw guard::RuntimeFailure(guard::Overflow);
    return float(value);
}

qint32 toLong(const QString& text)
{
    const double value = std::nearbyint(number(text)); // the default rounding mode rounds half to even
    // The check comes after rounding: "2147483647.5" rounds to 2147483648 and overflows.
    if (value < double(std::numeric_limits<qint32>::min()) || value > double(std::numeric_limits<qint32>::max()))
        throw guard::RuntimeFailure(guard::Overflow);
    return qint32(value);
}

QString booleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString singleText(float value) { return QString::number(double(value), 'g', 7); }

} // namespace tracelet::looks
