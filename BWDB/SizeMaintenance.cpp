#include "BWDB/SizeMaintenance.h"

#include "BWDB/Backups.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/EventNumbers.h"
#include "platform/db/Connection.h"

#include <QFileInfo>

namespace tracelet::bwdb {

namespace {

constexpr qint64 kMegabyte = 1048576;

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
    if (QFileInfo(database_.inUseName()).size() <= limits.value(0, 0).toLongLong() * kMegabyte)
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
