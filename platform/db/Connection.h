#pragma once

#include "platform/db/Recordset.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>

namespace tracelet::db {

// Failures of the database layer are tracelet::Error of kind "Database".
[[noreturn]] void throwDatabaseError(const QString& what, const QSqlError& error);

// One SQLite connection to one file, closed when the object goes. Statements
// are prepared and every value is bound, never pasted into SQL; they run on
// the engine directly (see Statement, for a statement run many times).
class Connection {
public:
    // Immutable reads a file that nothing writes any longer (a waiting
    // file, a file set aside) as it stands: read-only, taking no lock and
    // reading no journal. Existing reads and writes a file that must be
    // there: a missing one is an error, never made anew.
    enum class Mode { ReadWrite, ReadOnly, Immutable, Existing };

    // Opens `filePath`; ReadWrite creates a missing file. Throws on failure.
    explicit Connection(const QString& filePath, Mode mode = Mode::ReadWrite);
    // Reads the file `descriptor` refers to, as Immutable does, wherever it
    // lies now, removed or not (see DescriptorVfs.h); the descriptor stays
    // the caller's, open while the connection reads.
    static std::unique_ptr<Connection> throughDescriptor(int descriptor);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& filePath() const { return filePath_; }
    // Whether the engine opened the file for reading only (it could not be
    // written when it was opened): no later change of its mode lets it write.
    bool readOnly() const;
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

    void execute(const QString& sql, const QVariantList& values = {}) const;
    Recordset select(const QString& sql, const QVariantList& values = {}) const;
    // The first column of the first row, or an invalid variant when no row.
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;

    // A statement that finds the database locked waits up to this long.
    static constexpr int kBusyTimeoutMs = 10000;
    // From now on a statement of this thread that finds the database locked
    // waits no longer than `most` (a thread that must stay free to answer others).
    static void boundWaitsOnThisThread(std::chrono::milliseconds most);
    // Asked on the thread that set it, once, when a statement there finds the
    // database locked, before it waits: lets a long read of this process give
    // the database up. Returns whether it gave anything up. Empty: none. A
    // statement of another thread that finds the database locked has it asked
    // through the application's event loop, when it was set on the
    // application's thread, and waits meanwhile.
    static void setWhenLocked(std::function<bool()> giveUp);

    // Asked at each step of a wait for a locked database: once it says yes,
    // the statement stops waiting and fails (a process that is ending does
    // not wait out the timeout). Set on the thread that uses the connection.
    void setGiveUpWaiting(std::function<bool()> giveUp) { giveUpWaiting_ = std::move(giveUp); }
    bool givesUpWaiting() const { return giveUpWaiting_ && giveUpWaiting_(); }
    // Asked every few thousand steps of a statement on this connection: once
    // it says yes, the statement stops (an EngineError, SQLITE_INTERRUPT),
    // so a long read or check ends soon when the process does.
    void setInterrupt(std::function<bool()> interrupt);

private:
    struct Uri {
        QString uri;
    };
    Connection(const QString& filePath, const Uri& uri);
    void open(const QString& databaseName, const QString& options);

    QString name_;
    QString filePath_;
    std::function<bool()> giveUpWaiting_;
    std::function<bool()> interrupt_;
};

// A query to run: its SQL and the values bound to it.
struct Query {
    QString sql;
    QVariantList values;
};

// BEGIN on construction; rolled back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(const Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    const Connection& connection_;
    bool open_ = true;
};

} // namespace tracelet::db
