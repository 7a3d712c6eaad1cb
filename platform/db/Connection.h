#pragma once

#include "platform/db/Recordset.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace tracelet::db {

// Failures of the database layer are tracelet::Error of kind "Database".
[[noreturn]] void throwDatabaseError(const QString& what, const QSqlError& error);

// One SQLite connection to one file, closed when the object goes. Statements
// are prepared and every value is bound, never pasted into SQL. execute(),
// select() and scalar() run on the engine directly (see Statement); prepare()
// gives a QSqlQuery for code that wants QtSql's own interface.
class Connection {
public:
    enum class Mode { ReadWrite, ReadOnly };

    // Opens `filePath`; ReadWrite creates a missing file. Throws on failure.
    explicit Connection(const QString& filePath, Mode mode = Mode::ReadWrite);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& filePath() const { return filePath_; }
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

    QSqlQuery prepare(const QString& sql) const;
    // Runs `query` with `values` bound in order; throws with the statement on failure.
    static void run(QSqlQuery& query, const QVariantList& values = {});

    void execute(const QString& sql, const QVariantList& values = {}) const;
    Recordset select(const QString& sql, const QVariantList& values = {}) const;
    // The first column of the first row, or an invalid variant when no row.
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;


private:
    QString name_;
    QString filePath_;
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
