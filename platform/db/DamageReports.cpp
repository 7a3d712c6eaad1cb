/*
 * Keeps one process-wide list of live watches under a mutex: a watch joins it when made and leaves
 * it when destroyed, and reportDamage runs the callbacks of the watches whose predicate accepts
 * the reported path.
 */
#include "platform/db/DamageReports.h"

#include <QFileInfo>
#include <QList>
#include <QMutex>

#include <sqlite3.h>

namespace tracelet::db {

namespace {

QMutex watchesMutex;
QList<DamageWatch*> watches;

// One name for one file, however the path was written.
QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // A missing file has no canonical path, so the absolute one stands in.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

DamageWatch::DamageWatch(const QString& filePath, std::function<void()> onDamage)
    : DamageWatch([path = canonicalPath(filePath)](const QString& reported) { return canonicalPath(reported) == path; },
                  std::move(onDamage))
{
}

DamageWatch::DamageWatch(std::function<bool(const QString&)> watched, std::function<void()> onDamage)
    : watched_(std::move(watched)), onDamage_(std::move(onDamage))
{
    const QMutexLocker lock(&watchesMutex);
    watches.append(this);
}

DamageWatch::~DamageWatch()
{
    const QMutexLocker lock(&watchesMutex);
    watches.removeOne(this);
}

bool DamageWatch::samePath(const QString& one, const QString& other)
{
    return canonicalPath(one) == canonicalPath(other);
}

void reportDamage(const QString& filePath)
{
    // Callbacks run after the lock is released, so one may make or destroy a watch without
    // deadlocking on the mutex.
    QList<std::function<void()>> told;
    {
        const QMutexLocker lock(&watchesMutex);
        for (const DamageWatch* watch : std::as_const(watches))
            if (watch->watched_(filePath))
                told.append(watch->onDamage_);
    }
    for (const auto& onDamage : told)
        onDamage();
}

bool isDamage(int resultCode)
{
    // The low byte of an extended code is its primary code, so SQLITE_CORRUPT_VTAB counts as
    // damage too.
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace tracelet::db
