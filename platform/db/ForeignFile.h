#pragma once

#include "platform/db/Recordset.h"
#include "platform/db/TempSpaceLimit.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

struct sqlite3;

namespace tracelet::db {

// A database file that came from elsewhere (a stored log, an export chosen
// for import), read without trusting what it holds: opened read-only on a
// connection that cannot load extensions, read only from plain tables
// (requireTables), and each read held to a bound on the engine's work and on
// the temporary space it may use. Failures are tracelet::Error in plain words
// without the statement: kind "NotATable", "TooMuchWork", "TooMuchSpace", or
// "Database" with the engine's own text.
class ForeignFile {
public:
    struct Limits {
        qint64 steps = 0;     // steps of the engine's virtual machine in one read
        qint64 tempBytes = 0; // temporary file space held at once in one read
    };
    // Bounds far above what reading every event of an event database of
    // `fileBytes` takes, and far below what fills a disk.
    static Limits limitsFor(qint64 fileBytes);

    // Opens the file with limitsFor() its size; throws when it cannot.
    explicit ForeignFile(const QString& path);
    ForeignFile(const QString& path, Limits limits);
    ~ForeignFile();
    ForeignFile(const ForeignFile&) = delete;
    ForeignFile& operator=(const ForeignFile&) = delete;

    const QString& path() const { return path_; }

    // Throws NotATable for the first name that is no plain table of the file
    // (missing, a view, a virtual table, or another kind of object).
    void requireTables(const QStringList& tables) const;
    // The column names of a table, in lower case.
    QSet<QString> columnsOf(const QString& table) const;
    // Every row of a statement with its values bound, within the limits.
    Recordset select(const QString& sql, const QVariantList& values = {}) const;
    // The same, handed to `piece` as it is read, up to `rows` rows at a
    // time, each value typed as the whole read types it. What
    // `piece` throws goes through as it is.
    void selectInPieces(const QString& sql, qsizetype rows, const std::function<void(Recordset)>& piece) const;

private:
    struct Work {
        qint64 limit = 0;
        qint64 done = 0;
        bool reached = false;
    };
    static int countWork(void* work);
    [[noreturn]] void fail() const;

    QString path_;
    Limits limits_;
    mutable TempSpaceLimit tempSpace_;
    mutable Work work_;
    sqlite3* db_ = nullptr;
};

} // namespace tracelet::db
