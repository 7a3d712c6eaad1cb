#include "platform/db/Connection.h"

#include "platform/base/Error.h"
#include "platform/db/Statement.h"

#include <QAtomicInt>
#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <thread>

namespace tracelet::db {

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tracelet-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

struct WhenLocked {
    std::function<bool()> giveUp;
    std::thread::id thread;
};

WhenLocked& whenLocked()
{
    static WhenLocked hook;
    return hook;
}

// The engine's own wait for a locked database (short sleeps first, then
// longer ones, up to the timeout), after asking this process's long reads
// to give the database up.
int waitWhileLocked(void*, int count)
{
    const WhenLocked& hook = whenLocked();
    if (count == 0 && hook.giveUp && hook.thread == std::this_thread::get_id()) {
        try {
            if (hook.giveUp())
                return 1;
        } catch (...) {
            // Nothing given up: wait as usual.
        }
    }
    static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = int(std::size(kDelaysMs));
    int waited = 0;
    for (int i = 0; i < std::min(count, kSteps); ++i)
        waited += kDelaysMs[i];
    if (count > kSteps)
        waited += (count - kSteps) * kDelaysMs[kSteps - 1];
    const int delay = std::min(kDelaysMs[std::min(count, kSteps - 1)], Connection::kBusyTimeoutMs - waited);
    if (delay <= 0)
        return 0;
    sqlite3_sleep(delay);
    return 1;
}

} // namespace

void Connection::setWhenLocked(std::function<bool()> giveUp)
{
    whenLocked() = {std::move(giveUp), std::this_thread::get_id()};
}

void throwDatabaseError(const QString& what, const QSqlError& error)
{
    throw Error(QStringLiteral("Database"), QStringLiteral("%1: %2").arg(what, error.text()));
}

Connection::Connection(const QString& filePath, Mode mode)
    : name_(nextConnectionName()), filePath_(filePath)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(filePath);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (mode == Mode::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throwDatabaseError(QStringLiteral("cannot open database '%1'").arg(filePath), error);
    }
    sqlite3_busy_handler(nativeHandle(*this), &waitWhileLocked, nullptr);
}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

void Connection::execute(const QString& sql, const QVariantList& values) const
{
    Statement(*this, sql).run(values);
}

Recordset Connection::select(const QString& sql, const QVariantList& values) const
{
    Statement statement(*this, sql);
    statement.run(values);
    return statement.readAll();
}

QVariant Connection::scalar(const QString& sql, const QVariantList& values) const
{
    Statement statement(*this, sql);
    return statement.run(values) ? statement.value(0) : QVariant();
}

Transaction::Transaction(const Connection& connection)
    : connection_(connection)
{
    connection_.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (open_) {
        try {
            connection_.execute(QStringLiteral("ROLLBACK"));
        } catch (const Error&) {
            // Nothing to roll back: a failed statement may have ended the transaction.
        }
    }
}

void Transaction::commit()
{
    connection_.execute(QStringLiteral("COMMIT"));
    open_ = false;
}

} // namespace tracelet::db
