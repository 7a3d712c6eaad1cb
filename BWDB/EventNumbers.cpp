/*
 * Keeps the next event number in the MaxValue row whose identifier is 'id', on the connection
 * given at construction: next reads it or rebuilds it, setNext overwrites it, and after steps a
 * number forward with wrap-around.
 */
#include "BWDB/EventNumbers.h"

#include "platform/db/Connection.h"

#include <limits>

namespace tracelet::bwdb {

EventNumbers::EventNumbers(const db::Connection& connection)
    : connection_(connection)
{
}

qint32 EventNumbers::next() const
{
    const QVariant stored = connection_.scalar(
        QStringLiteral("SELECT maximumval FROM MaxValue WHERE identifier = 'id' ORDER BY rowid DESC LIMIT 1"));
    if (stored.isValid() && !stored.isNull())
        return qint32(stored.toLongLong());
    // A missing or null row is rebuilt from the highest stored EventID: 41 gives 42, and an empty
    // table gives 1. Other 'id' rows are deleted first, so only one remains.
    const qint32 rebuilt = after(qint32(connection_.scalar(QStringLiteral("SELECT COALESCE(MAX(EventID), 0) FROM Events")).toLongLong()));
    connection_.execute(QStringLiteral("DELETE FROM MaxValue WHERE identifier = 'id'"));
    connection_.execute(QStringLiteral("INSERT INTO MaxValue (identifier, maximumval) VALUES ('id', ?)"), {rebuilt});
    return rebuilt;
}

void EventNumbers::setNext(qint32 number) const
{
    connection_.execute(QStringLiteral("UPDATE MaxValue SET maximumval = ? WHERE identifier = 'id'"), {number});
}

qint32 EventNumbers::after(qint32 number)
{
    // Both the largest 32-bit number and any negative input give 1.
    if (number >= std::numeric_limits<qint32>::max() || number < 0)
        return 1;
    return number + 1;
}

} // namespace tracelet::bwdb
