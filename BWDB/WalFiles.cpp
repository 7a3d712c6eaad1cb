#include "BWDB/WalFiles.h"

#include "platform/db/Connection.h"
#include "platform/db/EngineError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

constexpr off_t kVersionsAt = 18; // the write and read versions: 2 in WAL mode

bool renameFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

bool walModeIn(int file)
{
    unsigned char versions[2] = {};
    return ::pread(file, versions, sizeof versions, kVersionsAt) == ssize_t(sizeof versions)
           && (versions[0] == 2 || versions[1] == 2);
}

void leaveWalMode(const QString& path, const std::function<bool()>& giveUp)
{
    db::Connection connection(path, db::Connection::Mode::Existing);
    connection.setGiveUpWaiting(giveUp);
    // The engine leaves the mode only once no other connection has the file
    // open in it; it says so at once (keeping the mode, or the file locked),
    // without waiting.
    for (;;) {
        try {
            if (connection.scalar(QStringLiteral("PRAGMA journal_mode = DELETE")).toString()
                    .compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0)
                return;
        } catch (const db::EngineError& error) {
            if (!error.held())
                throw;
        }
        if (giveUp && giveUp())
            throw db::EngineError(QStringLiteral("the event database '%1' stays in WAL mode while another program "
                                                 "has it open").arg(path), SQLITE_BUSY);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::optional<QString> setAsideStrayLog(const QString& path)
{
    const QString log = path + QStringLiteral("-wal");
    if (!QFileInfo::exists(log))
        return std::nullopt;
    const QString aside = log + QStringLiteral(".stray-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!renameFile(log, aside))
        return std::nullopt;
    QFile::remove(path + QStringLiteral("-shm")); // its index, made anew from a log
    return aside;
}

bool moveLog(const QString& from, const QString& to)
{
    if (!QFileInfo::exists(from + QStringLiteral("-wal")) || !renameFile(from + QStringLiteral("-wal"), to + QStringLiteral("-wal")))
        return false;
    QFile::remove(from + QStringLiteral("-shm"));
    QFile::remove(to + QStringLiteral("-shm"));
    return true;
}

} // namespace tracelet::bwdb
