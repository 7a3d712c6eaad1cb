#include "BWDB/DamageCheck.h"

#include "BWDB/EventDatabase.h"
#include "common/EventPack.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>

namespace tracelet::bwdb {

namespace {

constexpr QByteArrayView kMagic("SQLite format 3\0", 16);
constexpr int kHeaderSize = 100;

// Why the file cannot be the database it claims to be, from its bytes alone.
QString damageInFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {}; // unreadable is not damaged: opening it reports why
    if (file.size() == 0)
        return QStringLiteral("it is empty");
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize || !QByteArrayView(header).startsWith(kMagic))
        return QStringLiteral("it is not a database file");
    const quint16 rawPageSize = qFromBigEndian<quint16>(header.constData() + 16);
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    const qint64 pages = qFromBigEndian<quint32>(header.constData() + 28);
    if (pageSize < 512 || file.size() % pageSize != 0 || file.size() < pageSize * pages)
        return QStringLiteral("it is cut short (%1 bytes where %2 were written)").arg(file.size()).arg(pageSize * pages);
    return {};
}

// A log store killed in the middle of a transaction leaves its journal
// beside the file: the engine rolls it back at the first writable opening,
// and a read-only one refuses the file until then. So the journal goes
// first, and the file is judged as the engine will find it.
void rollBackHotJournal(const QString& path)
{
    if (QFileInfo(path + QStringLiteral("-journal")).size() == 0)
        return;
    try {
        const db::Connection connection(path);
        connection.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (const Error&) {
        // the checks that follow say what is wrong with it
    }
}

// Why the engine cannot use the file: its schema unreadable or, when
// `thorough`, what its quick check finds.
QString damageSeenByEngine(const QString& path, bool thorough)
{
    try {
        const db::Connection connection(path, db::Connection::Mode::ReadOnly);
        connection.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        if (thorough) {
            const QString verdict = connection.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
            if (verdict != QLatin1String("ok"))
                return QStringLiteral("its check found: %1").arg(verdict);
        }
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

// The waiting events still readable in a file set aside; what cannot be read is left there.
EventRecordList readableSpool(const QString& path)
{
    EventRecordList records;
    if (!QFileInfo(path).isFile())
        return records;
    try {
        const db::Connection connection(path, db::Connection::Mode::ReadOnly);
        db::Statement query(connection, QStringLiteral("SELECT Record FROM CommitQueue ORDER BY Seq"));
        for (bool row = query.run(); row; row = query.next())
            records.append(eventpack::readable(query.value(0).toByteArray()));
    } catch (const Error&) {
        // the spool's pages are among the damaged ones: what was read is kept
    }
    return records;
}

} // namespace

std::optional<SetAside> setAsideIfDamaged(const EventDatabase& database, bool thorough)
{
    const QString path = database.filePath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    rollBackHotJournal(path);
    QString reason = damageInFile(path);
    if (reason.isEmpty())
        reason = damageSeenByEngine(path, thorough);
    if (reason.isEmpty())
        return std::nullopt;

    const QString aside = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // The journal and write-ahead log belong to the damaged file, never to the fresh one.
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if ((QFileInfo::exists(path + suffix) || QFileInfo(path + suffix).isSymLink())
            && ::rename(QFile::encodeName(path + suffix).constData(), QFile::encodeName(aside + suffix).constData()) != 0)
            throw Error(QStringLiteral("Database"),
                        QStringLiteral("the event database '%1' is damaged (%2) and cannot be set aside as '%3'")
                            .arg(path, reason, aside + suffix));
    }
    return SetAside{reason, aside, readableSpool(aside)};
}

} // namespace tracelet::bwdb
