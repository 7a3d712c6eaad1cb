#pragma once

#include "platform/db/Recordset.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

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

    // A value of the current row as the engine holds it, asked for once: a
    // number, or a text (UTF-8) or blob that stays valid until the statement
    // moves on.
    struct Value {
        enum class Kind { Null, Integer, Real, Text, Blob };
        Kind kind = Kind::Null;
        qint64 integer = 0;
        double real = 0;
        QByteArrayView bytes;
        // The type a computed column takes from this value (Text for a NULL).
        FieldType fieldType() const;
    };
    // The rows from the current one to the end, with field types from the
    // columns' declared types (or from a computed column's first value).
    Recordset readAll();
    // The same, up to the first row for which `more` (given each row's
    // values before they are kept) says no. Reads that split one run type
    // its columns alike: a computed column keeps the type of its first value
    // in the run.
    Recordset readWhile(const std::function<bool(const std::vector<Value>&)>& more);
    // Up to `count` rows from the current one on, of the given fields (as
    // readAll would type them); the statement is left on the row after.
    Recordset readRows(const QList<Field>& fields, qsizetype count);
    // The current row's values, one for each column.
    void fetchRow(std::vector<Value>& values) const;
    // Appends fetched values to `columns`, one for each column, each
    // converted to its column's type.
    static void appendRow(std::vector<Column>& columns, const std::vector<Value>& values);
    // The fields as readAll types them before any row: a computed column
    // (one without a declared type) reads as Text until a value says more.
    QList<Field> declaredFields(QList<bool>* computed = nullptr) const;
    bool hasRow() const { return hasRow_; }

private:
    [[noreturn]] void fail(const char* what) const;

    // The fields of the current run as its reads so far typed them.
    struct Typing {
        QList<Field> fields;
        QList<bool> computed; // not typed yet: no declared type, only NULLs so far
    };

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    bool hasRow_ = false;
    std::optional<Typing> typing_;
};

// The engine's handle behind a connection.
sqlite3* nativeHandle(const Connection& connection);

} // namespace tracelet::db
