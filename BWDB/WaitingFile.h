#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// A file of its own for the hand-overs that waited in an event database
// removed or replaced under the log store, beside that database: the spool
// tables of an event database (CommitQueue with the row numbers and tokens
// the hand-overs had, HandOvers with the keys received) and an id of its own,
// which the take-up that spools them into the database remembers as a key,
// so that no take-up spools them twice (CommitQueue::takeOver).
//
// It is written under a temporary name ("<path>.part") and renamed into
// place once whole and on disk. What it is comes first, in a transaction of
// its own: the id, the events it is to take and where they wait until it is
// whole, so that a process that dies writing it leaves that behind
// (leftUnfinished).
class WaitingFile {
public:
    // The prefix of a key that names a waiting file taken up.
    static constexpr const char* kTakenKey = "waiting file ";
    static constexpr const char* kUnfinished = ".part";

    // `events` wait in `source` meanwhile. Throws, leaving nothing behind,
    // when the file cannot be written.
    WaitingFile(const QString& path, qsizetype events, const QString& source);
    // Removes what is not finished.
    ~WaitingFile();
    WaitingFile(const WaitingFile&) = delete;
    WaitingFile& operator=(const WaitingFile&) = delete;

    void add(qint64 row, const QString& token, qsizetype events, const QByteArray& list);
    void addKey(const QString& key, const QVariant& received);
    // Whether anything was added.
    bool empty() const { return empty_; }
    // Puts the file in place, on disk; throws, leaving nothing behind, when
    // it cannot be written.
    void finish();

    // What an unfinished waiting file `part` a process died writing says, for
    // the log: how many events were to move, and where they wait. Removes it
    // and its journal.
    static QString leftUnfinished(const QString& part);

private:
    void remove();
    void write(const QString& sql, const QVariantList& values);

    QString path_;
    QString temporary_;
    std::unique_ptr<db::Connection> connection_;
    bool empty_ = true;
};

} // namespace tracelet::bwdb
