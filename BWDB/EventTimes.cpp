/*
 * Turns the time text callers send, ISO-8601 or the viewer's "#m/d/yyyy#" day, into the stored
 * local-time text. fromCutDate tries its literal first and hands any other text to fromIso, which
 * checks each field, builds a QDateTime (with a fixed-offset zone for "Z" or an offset) and leaves
 * the text itself to db::toIsoText through stored().
 */
#include "BWDB/EventTimes.h"

#include "platform/db/Recordset.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace tracelet::bwdb::eventtimes {

namespace {

std::optional<QString> stored(const QDateTime& when)
{
    // A moment that does not hold together gives nullopt, never text.
    if (!when.isValid())
        return std::nullopt;
    return db::toIsoText(when);
}

// "Z", "+01", "+0100" or "+01:00"; nullopt when malformed.
std::optional<int> offsetSeconds(const QString& zone)
{
    if (zone == u"Z")
        return 0;
    // For example, "+0530" gives hours 05 and minutes 30: 5*3600 + 30*60 = 19800 seconds. "+01"
    // leaves the minutes group empty, so toInt() gives 0.
    static const QRegularExpression form(QStringLiteral(R"(^([+-])(\d{2})(?::?(\d{2}))?$)"));
    const QRegularExpressionMatch m = form.match(zone);
    const int hours = m.captured(2).toInt();
    const int minutes = m.captured(3).toInt();
    if (!m.hasMatch() || hours > 23 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return m.captured(1) == u"-" ? -seconds : seconds;
}

} // namespace

std::optional<QString> fromIso(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|[+-][\d:]+)?)?$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (m.captured(4).isEmpty())
        return stored(date.startOfDay());

    // The fraction is padded or cut to three digits: ".5" becomes "500" (500 ms), ".123456"
    // becomes "123", and no fraction pads to "000", which is 0.
    const int milliseconds = m.captured(7).leftJustified(3, u'0').left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), milliseconds);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return stored(QDateTime(date, time));
    // The pattern takes any run of digits and colons as the zone, so offsetSeconds does the real
    // check; "+1:00" fails there for want of two hour digits.
    const std::optional<int> offset = offsetSeconds(zone);
    if (!offset)
        return std::nullopt;
    return stored(QDateTime(date, time, QTimeZone(*offset)));
}

std::optional<QString> fromCutDate(const QString& text)
{
    static const QRegularExpression literal(QStringLiteral(R"(^#(\d{1,2})/(\d{1,2})/(\d{4})#$)"));
    const QRegularExpressionMatch m = literal.match(text);
    if (!m.hasMatch())
        return fromIso(text);
    // The captures are month, day and year, so "#3/5/2024#" is 5 March 2024, and "#2/30/2024#"
    // fails as an invalid date.
    const QDate day(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    if (!day.isValid())
        return std::nullopt;
    return stored(day.startOfDay());
}

} // namespace tracelet::bwdb::eventtimes
