#pragma once
// Files earlier versions of the log store left beside the event database
// for the hand-overs that waited in a file removed or replaced under them:
// waiting files, whole or cut short by a kill as they were written.
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <vector>

namespace tracelet::testing {

// One spooled hand-over of a waiting file; no token: an earlier version's
// row without one.
struct WaitingRow {
    qint64 seq = 0;
    QString token;
    qint64 events = 0;
    QByteArray list;
};

enum class WaitingLayout {
    Tokens,  // rows with tokens of their own, a record of what the file is
    Lineage, // rows without tokens, told apart by the lineage of their spool
};

// Writes the waiting file `path` as the version of `layout` did, with its
// id, the rows and the keys received (each with its time).
inline void writeWaitingFile(const QString& path, WaitingLayout layout, const std::vector<WaitingRow>& rows,
                             const QStringList& keys = {}, const QString& lineage = QString(),
                             const QString& source = QStringLiteral("/elsewhere/former.db"))
{
    db::Connection file(path);
    db::Transaction transaction(file);
    if (layout == WaitingLayout::Tokens) {
        file.execute(QStringLiteral("CREATE TABLE CommitQueue (Seq INTEGER PRIMARY KEY, Events INTEGER, Token TEXT "
                                    "NOT NULL, Record BLOB NOT NULL)"));
        file.execute(QStringLiteral("CREATE TABLE WaitingFile (Id TEXT NOT NULL, Events INTEGER, Source TEXT)"));
        qint64 events = 0;
        for (const WaitingRow& row : rows)
            events += row.events;
        file.execute(QStringLiteral("INSERT INTO WaitingFile (Id, Events, Source) VALUES (?, ?, ?)"),
                     {QUuid::createUuid().toString(QUuid::WithoutBraces), events, source});
    } else {
        file.execute(QStringLiteral("CREATE TABLE CommitQueue (Seq INTEGER PRIMARY KEY, Events INTEGER, "
                                    "Record BLOB NOT NULL)"));
        file.execute(QStringLiteral("CREATE TABLE SpoolLineage (Lineage TEXT NOT NULL)"));
        file.execute(QStringLiteral("INSERT INTO SpoolLineage (Lineage) VALUES (?)"), {lineage});
        file.execute(QStringLiteral("CREATE TABLE WaitingFile (Id TEXT NOT NULL)"));
        file.execute(QStringLiteral("INSERT INTO WaitingFile (Id) VALUES (?)"),
                     {QUuid::createUuid().toString(QUuid::WithoutBraces)});
    }
    file.execute(QStringLiteral("CREATE TABLE HandOvers (HandOverKey TEXT PRIMARY KEY, Received DATETIME)"));
    for (const WaitingRow& row : rows) {
        if (layout == WaitingLayout::Tokens)
            file.execute(QStringLiteral("INSERT INTO CommitQueue (Seq, Events, Token, Record) VALUES (?, ?, ?, ?)"),
                         {row.seq, row.events, row.token, row.list});
        else
            file.execute(QStringLiteral("INSERT INTO CommitQueue (Seq, Events, Record) VALUES (?, ?, ?)"),
                         {row.seq, row.events, row.list});
    }
    for (const QString& key : keys)
        file.execute(QStringLiteral("INSERT INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"),
                     {key, QStringLiteral("2026-01-01T00:00:00.000")});
    transaction.commit();
}

// A waiting file `part` (".part") as a log store killed while it wrote it
// left it: the record of what it is committed, its rows not, its journal
// beside it.
inline void writeUnfinishedWaitingFile(const QString& part, qint64 events, const QString& source,
                                       const QByteArray& list)
{
    const QString writing = part + QStringLiteral(".writing");
    {
        db::Connection file(writing);
        file.execute(QStringLiteral("CREATE TABLE CommitQueue (Seq INTEGER PRIMARY KEY, Events INTEGER, Token TEXT "
                                    "NOT NULL, Record BLOB NOT NULL)"));
        file.execute(QStringLiteral("CREATE TABLE WaitingFile (Id TEXT NOT NULL, Events INTEGER, Source TEXT)"));
        file.execute(QStringLiteral("INSERT INTO WaitingFile (Id, Events, Source) VALUES ('w', ?, ?)"),
                     {events, source});
        file.execute(QStringLiteral("BEGIN"));
        file.execute(QStringLiteral("INSERT INTO CommitQueue (Seq, Events, Token, Record) VALUES (1, ?, 't', ?)"),
                     {events, list});
        // The process dies here: the file and its journal stay as they are.
        for (const QString& suffix : {QString(), QStringLiteral("-journal")})
            QFile::copy(writing + suffix, part + suffix);
        file.execute(QStringLiteral("ROLLBACK"));
    }
    QFile::remove(writing);
}

} // namespace tracelet::testing
