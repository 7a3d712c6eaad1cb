/*
 * Checks and converts what the dialogs' fields hold. It covers the e-mail and pager ID checks,
 * spin-button stepping on free text, a bounded whole-number limit, and conversion between a QDate
 * and the "#M/D/YYYY#" text. Every function is pure and reads the text as typed.
 */
#include "TLViewer/dialogs/EntryRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tracelet::viewer {

bool IsValidEmail(const QString& text)
{
    // A line break or tab counts as a blank: none belongs in an address a mail header carries.
    return !text.isEmpty() && text.contains(u'@') && std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

bool pagerIdRejected(const QString& text)
{
    bool numeric = false;
    // Only whether the trimmed text parses as a double matters and the value is dropped, so "1e3"
    // passes while "12a" fails.
    text.trimmed().toDouble(&numeric);
    const qsizetype open = text.indexOf(u'(');
    // A ")" counts only if it comes after the first "(", so "a)(" is not bracketed.
    const bool bracketed = open >= 0 && text.indexOf(u')', open + 1) > open;
    return !numeric || text.contains(u'-') || bracketed;
}

qint64 spinValue(const QString& text)
{
    bool numeric = false;
    const double value = text.trimmed().toDouble(&numeric);
    // Text that is not a number gives 0, and so do infinity and NaN.
    if (!numeric || !std::isfinite(value))
        return 0;
    // Clamping inside the qint64 range (about 9.22e18) keeps the cast defined; for example 1e20
    // becomes 9000000000000000000.
    constexpr double kLimit = 9.0e18;
    return qint64(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

QString spinUp(const QString& text, qint64 most)
{
    const qint64 value = spinValue(text);
    // Comparing before adding keeps value + 1 from overflowing; at `most` the result stays `most`.
    return QString::number(value < most ? value + 1 : most);
}

QString spinDown(const QString& text)
{
    // Stepping down from 0 gives -1, which is raised back to 0. A negative text such as "-5" also
    // ends at 0.
    return QString::number(std::max<qint64>(spinValue(text) - 1, 0));
}

std::optional<qint32> wholeLimit(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^\\s*([0-9]{1,10})\\s*$"));
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Ten digits always fit in qint64, so "9999999999" parses here and the next check turns it
    // away, as it does "2147483648".
    const qint64 value = match.captured(1).toLongLong();
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

QString dateLiteral(const QDate& day)
{
    // The year is padded to four digits but month and day are not, so a three-digit year gains a
    // leading zero.
    return QStringLiteral("#%1/%2/%3#").arg(day.month()).arg(day.day()).arg(day.year(), 4, 10, QLatin1Char('0'));
}

std::optional<QDate> dayOfLiteral(const QString& text)
{
    static const QRegularExpression literal(QStringLiteral("^#([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})#$"));
    const QRegularExpressionMatch match = literal.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // QDate takes year, month, day, while the text puts the month first. An impossible day such as
    // 2/30 gives an invalid QDate, so it is rejected.
    const QDate day(match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    if (!day.isValid())
        return std::nullopt;
    return day;
}

} // namespace tracelet::viewer
