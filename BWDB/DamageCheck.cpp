#include "BWDB/DamageCheck.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/EngineError.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>
#include <functional>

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

// Why the engine cannot use the file, or, while it holds the file's read
// lock, why its bytes cannot be the database they claim to be; when
// `thorough`, what its quick check finds too. A log store killed in the
// middle of a transaction leaves its journal beside the file's name: the
// first read of this writable connection rolls it back, so the file is
// judged as the engine will find it.
} // namespace

QString damageIn(const QString& name, bool thorough, std::function<bool()> giveUpWaiting,
                 std::function<bool()> interrupt)
{
    if (!QFileInfo(name).isFile())
        return QStringLiteral("it is not a regular file");
    try {
        db::Connection connection(name, db::Connection::Mode::Existing);
        connection.setGiveUpWaiting(std::move(giveUpWaiting));
        connection.setInterrupt(std::move(interrupt));
        connection.execute(QStringLiteral("BEGIN"));
        connection.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        QString reason = damageInFile(name);
        if (reason.isEmpty() && thorough) {
            const QString verdict = connection.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
            if (verdict != QLatin1String("ok"))
                reason = QStringLiteral("its check found: %1").arg(verdict);
        }
        connection.execute(QStringLiteral("ROLLBACK"));
        return reason;
    } catch (const db::EngineError& error) {
        if (error.damage())
            return error.message();
        throw;
    }
}

SetAside setAside(const QString& path, const QString& reason)
{
    const QString aside = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // What other programs left beside it belongs to the damaged file, never to the fresh one.
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if ((QFileInfo::exists(path + suffix) || QFileInfo(path + suffix).isSymLink())
            && ::rename(QFile::encodeName(path + suffix).constData(), QFile::encodeName(aside + suffix).constData()) != 0)
            throw Error(QStringLiteral("Database"),
                        QStringLiteral("the event database '%1' is damaged (%2) and cannot be set aside as '%3'")
                            .arg(path, reason, aside + suffix));
    }
    return SetAside{reason, aside};
}

} // namespace tracelet::bwdb
