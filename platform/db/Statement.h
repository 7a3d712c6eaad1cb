#pragma once

#include "platform/db/Recordset.h"

#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace tracelet::db {

class Connection;

// One prepared SQLite statement of a Connection, driven directly on the
// engine: the fast path for statements run many times (the commit pass) and
// for large results. Values are always bound, never pasted into SQL.
class Statement {
public:
    // Throws tracelet::Error "Database" naming the statement when it cannot be prepared.
    Statement(const Connection& connection, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    // Resets the statement, binds `values` in order and steps to the first
    // row. Returns whether there is a row; throws on failure.
    bool run(const QVariantList& values = {});
    // Steps to the next row; false at the end.
    bool next();
    // Ends the current run (releases what a half-read select holds).
    void reset();

    int columnCount() const;
    QVariant value(int column) const;

    // The rowid of the last insert on the connection, and the rows the last
    // statement changed.
    qint64 lastInsertId() const;
    int changes() const;

    // The rows from the current one to the end, with field types from the
    // columns' declared types (or from a computed column's first value).
    Recordset readAll();

private:
    [[noreturn]] void fail(const char* what) const;
    // Appends the value of a column to a column of the answer.
    void appendTo(Column& to, int column) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    bool hasRow_ = false;
};

// The engine's handle behind a connection.
sqlite3* nativeHandle(const Connection& connection);

} // namespace tracelet::db
