#pragma once

#include "platform/db/Recordset.h"

#include <QString>
#include <QVariantList>

#include <functional>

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
    // The same on an engine handle opened elsewhere (ForeignFile).
    Statement(sqlite3* db, const QString& sql);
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
    // The same, up to the first row for which `more` (asked before each row,
    // which it may look at) says no.
    Recordset readWhile(const std::function<bool()>& more);
    // Up to `count` rows from the current one on, of the given fields (as
    // readAll would type them); the statement is left on the row after.
    Recordset readRows(const QList<Field>& fields, qsizetype count);
    // Appends the current row's values to `columns`, one for each column,
    // each converted to its column's type.
    void appendRowTo(std::vector<Column>& columns) const;
    // Whether the current row's value of a column is NULL; the bytes of its
    // text as UTF-8 (0 for a number); a computed column's type as its
    // current value gives it (Text for a NULL).
    bool isNull(int column) const;
    qsizetype textBytes(int column) const;
    FieldType valueType(int column) const;
    // The three at once, asking the engine for the value's type only once.
    struct Stored {
        bool isNull = true;
        FieldType type = FieldType::Text;
        qsizetype textBytes = 0;
    };
    Stored stored(int column) const;
    // The fields as readAll types them before any row: a computed column
    // (one without a declared type) reads as Text until a value says more.
    QList<Field> declaredFields(QList<bool>* computed = nullptr) const;
    bool hasRow() const { return hasRow_; }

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
