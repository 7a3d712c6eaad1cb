#include "BWDB/SizeMaintenance.h"

#include "BWDB/Backups.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/EventNumbers.h"
#include "platform/db/Connection.h"

#include <QFileInfo>

namespace tracelet::bwdb {

namespace {

constexpr qint64 kMegabyte = 1048576;
// What the store keeps of each hand-over for itself takes about this many
// bytes: its key and the token of its spool row, each with its indexes.
constexpr qint64 kBookkeepingBytes = 320;
// With the size limit on, that takes no more than this share of the limit.
constexpr qint64 kBookkeepingShare = 8;
// Keeps the keys of the newest hand-overs received and the tokens of the
// newest spool rows committed within `rows` each. On a connection of its
// own: the first time, a day's worth may go, more than the passes' own
// connection holds in memory.
void trimBookkeeping(const EventDatabase& database, qint64 rows)
{
    const auto connection = database.open();
    db::Transaction transaction(*connection);
    for (const auto& [table, time] : {std::pair{"HandOvers", "Received"}, std::pair{"CommittedHandOvers", "Committed"}})
        connection->execute(QStringLiteral("DELETE FROM %1 WHERE %2 < (SELECT %2 FROM %1 ORDER BY %2 DESC LIMIT 1 "
                                           "OFFSET ?)").arg(QLatin1String(table), QLatin1String(time)), {rows});
    transaction.commit();
}

} // namespace

SizeMaintenance::SizeMaintenance(const EventDatabase& database)
    : database_(database)
{
}

bool SizeMaintenance::maintain(const db::Connection& connection) const
{
    const db::Recordset limits = connection.select(
        QStringLiteral("SELECT DBSize, SizeValidity FROM Maintenence LIMIT 1"));
    if (limits.isEmpty() || !limits.value(0, 1).toBool())
        return false;
    const qint64 limit = limits.value(0, 0).toLongLong() * kMegabyte;
    // What the store keeps for itself stays a small part of the limit, so
    // that it never keeps the file over it (having every pass compact it).
    trimBookkeeping(database_, std::max<qint64>(1, limit / kBookkeepingShare / kBookkeepingBytes));
    if (QFileInfo(database_.inUseName()).size() <= limit)
        return false;

    Backups(database_).backUp(); // through the backup copy
    windBackToOldest();
    return true;
}

void SizeMaintenance::windBackToOldest() const
{
    const auto connection = database_.open();
    const QVariant oldest = connection->scalar(QStringLiteral(
        "SELECT EventID FROM Events WHERE TimeStamps = (SELECT MIN(TimeStamps) FROM Events) ORDER BY EventID LIMIT 1"));
    if (oldest.isValid())
        connection->execute(QStringLiteral("UPDATE MaxValue SET maximumval = ?"), {oldest});
}

db::Recordset SizeMaintenance::settings() const
{
    return database_.open()->select(QStringLiteral(
        "SELECT DBSize AS DBSize, DeletionPeriod AS DeletionPeriod, SizeValidity AS Sizevalidity, "
        "DPeriodValidity AS DPeriodvalidity FROM Maintenence"));
}

void SizeMaintenance::setSettings(bool sizeValidity, qint32 dbSize, bool dPeriodValidity, qint32 deletionPeriod) const
{
    database_.open()->execute(QStringLiteral("UPDATE Maintenence SET SizeValidity = ?, DBSize = ?, "
                                             "DPeriodValidity = ?, DeletionPeriod = ?"),
                              {sizeValidity, dbSize, dPeriodValidity, deletionPeriod});
}

} // namespace tracelet::bwdb
