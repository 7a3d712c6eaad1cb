/*
 * Wraps a named QtSql SQLite connection and installs its own busy handler and progress handler on
 * the native handle. When a statement meets a locked database, waitWhileLocked first asks the
 * process-wide hook set by setWhenLocked to release long reads, then sleeps in growing steps up to
 * a bound set per thread. Transaction takes the write lock on construction and rolls back in its
 * destructor unless commit() succeeded.
 */
#include "platform/db/Connection.h"

#include "platform/base/Error.h"
#include "platform/db/DescriptorVfs.h"
#include "platform/db/EngineError.h"
#include "platform/db/Statement.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QMutex>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <thread>

namespace tracelet::db {

namespace {

// Each Connection needs its own name in QtSql's process-wide registry; the atomic counter keeps
// names distinct across threads.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tracelet-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

// The give-up hook together with the thread that set it, so askToGiveUp can tell whether it may
// run the hook directly.
struct WhenLocked {
    std::function<bool()> giveUp;
    std::thread::id thread;
    QThread* qthread = nullptr;
};

QMutex hookMutex;

WhenLocked& whenLocked()
{
    static WhenLocked hook;
    return hook;
}

// Asks this process's long reads to give the database up: at once on the
// thread that set the hook; from another thread through the application's
// event loop when the hook is the application thread's (which is then free
// to answer), the asking statement waiting meanwhile. Whether anything was
// given up at once.
bool askToGiveUp()
{
    std::function<bool()> giveUp;
    {
        const QMutexLocker lock(&hookMutex);
        const WhenLocked& hook = whenLocked();
        if (!hook.giveUp)
            return false;
        // From a foreign thread the hook is not run here; the call is queued to the application
        // thread and false is returned, so the caller goes on sleeping while that thread answers.
        if (hook.thread != std::this_thread::get_id()) {
            QCoreApplication* app = QCoreApplication::instance();
            if (app && hook.qthread == app->thread())
                QMetaObject::invokeMethod(app, [] { askToGiveUp(); }, Qt::QueuedConnection);
            return false;
        }
        // The hook is copied out and run after the mutex is released, so a hook that calls
        // setWhenLocked does not deadlock on the non-recursive QMutex.
        giveUp = hook.giveUp;
    }
    try {
        return giveUp();
    } catch (...) {
        return false; // nothing given up: wait as usual
    }
}

// How long a statement of this thread waits for a locked database at most.
thread_local int waitBoundMs = Connection::kBusyTimeoutMs;

// The engine's own wait for a locked database (short sleeps first, then
// longer ones, up to the timeout), after asking this process's long reads
// to give the database up.
int waitWhileLocked(void* connection, int count)
{
    // Returning 0 ends the engine's waiting and lets the statement fail with a busy error.
    if (static_cast<const Connection*>(connection)->givesUpWaiting())
        return 0;
    // Only on the first call: if something was given up, return 1 to retry at once without
    // sleeping.
    if (count == 0 && askToGiveUp())
        return 1;
    static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = int(std::size(kDelaysMs));
    int waited = 0;
    // `waited` is the total slept so far. For count 3 it is 1 + 2 + 5 = 8 ms, and the next delay
    // is 10 ms.
    for (int i = 0; i < std::min(count, kSteps); ++i)
        waited += kDelaysMs[i];
    // Past the table every step is 100 ms: count 14 gives 328 + 2 × 100 = 528 ms.
    if (count > kSteps)
        waited += (count - kSteps) * kDelaysMs[kSteps - 1];
    // The last delay is cut to what remains of the bound; once nothing remains, waiting stops.
    const int delay = std::min(kDelaysMs[std::min(count, kSteps - 1)], waitBoundMs - waited);
    if (delay <= 0)
        return 0;
    sqlite3_sleep(delay);
    return 1;
}

} // namespace

void Connection::boundWaitsOnThisThread(std::chrono::milliseconds most)
{
    // thread_local, so the bound applies only to statements run on this thread; it never rises
    // above kBusyTimeoutMs.
    waitBoundMs = int(std::min<qint64>(most.count(), kBusyTimeoutMs));
}

void Connection::setWhenLocked(std::function<bool()> giveUp)
{
    const QMutexLocker lock(&hookMutex);
    // The hook is replaced as a whole under the mutex, so askToGiveUp never sees a hook paired
    // with another thread's id.
    whenLocked() = {std::move(giveUp), std::this_thread::get_id(), QThread::currentThread()};
}

void throwDatabaseError(const QString& what, const QSqlError& error)
{
    throw EngineError(QStringLiteral("%1: %2").arg(what, error.text()), error.nativeErrorCode().toInt());
}

Connection::Connection(const QString& filePath, Mode mode)
    : name_(nextConnectionName()), filePath_(filePath)
{
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (mode == Mode::ReadOnly || mode == Mode::Immutable)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    // The path is percent-encoded except for '/', so a '?' or '#' in a file name stays part of the
    // name in the URI.
    const QString uri = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(filePath, "/"));
    if (mode == Mode::Immutable)
        open(uri + QStringLiteral("?immutable=1"), options + QStringLiteral(";QSQLITE_OPEN_URI"));
    else if (mode == Mode::Existing)
        open(uri + QStringLiteral("?mode=rw"), options + QStringLiteral(";QSQLITE_OPEN_URI"));
    else
        open(filePath, options);
}

Connection::Connection(const QString& filePath, const Uri& uri)
    : name_(nextConnectionName()), filePath_(filePath)
{
    open(uri.uri, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
}

std::unique_ptr<Connection> Connection::throughDescriptor(int descriptor)
{
    return std::unique_ptr<Connection>(
        new Connection(QStringLiteral("descriptor %1").arg(descriptor), Uri{descriptorUri(descriptor)}));
}

void Connection::open(const QString& databaseName, const QString& options)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(databaseName);
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // The local handle is dropped first so that removeDatabase finds the connection unused.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throwDatabaseError(QStringLiteral("cannot open database '%1'").arg(filePath_), error);
    }
    // This busy handler replaces the engine's timeout wait, and `this` lets it reach
    // givesUpWaiting().
    sqlite3_busy_handler(nativeHandle(*this), &waitWhileLocked, this);
}

Connection::~Connection()
{
    {
        // The scope ends this handle before removeDatabase, for the same reason as in open().
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

void Connection::setInterrupt(std::function<bool()> interrupt)
{
    interrupt_ = std::move(interrupt);
    constexpr int kSteps = 10000;
    // The engine calls the handler every 10000 virtual-machine steps, and a nonzero return
    // interrupts the statement; an empty function passes 0 steps, which removes the handler.
    sqlite3_progress_handler(nativeHandle(*this), interrupt_ ? kSteps : 0, [](void* self) {
        return static_cast<const Connection*>(self)->interrupt_() ? 1 : 0;
    }, this);
}

bool Connection::readOnly() const
{
    // sqlite3_db_readonly returns -1 for an unknown database name, so only 1 counts as read-only.
    return sqlite3_db_readonly(nativeHandle(*this), "main") == 1;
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
    // run() reports whether a row came back; with no row the result is an invalid QVariant.
    return statement.run(values) ? statement.value(0) : QVariant();
}

Transaction::Transaction(const Connection& connection)
    : connection_(connection)
{
    // IMMEDIATE takes the write lock now, so any lock wait happens here rather than at the first
    // write.
    connection_.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    // After a successful commit() open_ is false, so nothing is rolled back.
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
    // Cleared only after COMMIT returns; a failed COMMIT throws first and leaves the rollback to
    // the destructor.
    open_ = false;
}

} // namespace tracelet::db
