#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// A file of its own for the hand-overs that waited in an event database
// removed or replaced under the log store, beside that database: the spool
// tables of an event database (CommitQueue with the row numbers the
// hand-overs had, HandOvers with the keys received, SpoolLineage of the file
// they came from) and an id of its own, which the take-up that spools them
// into the database remembers as a key, so that no take-up spools them twice
// (CommitQueue::takeOver). Written under a temporary name and renamed into
// place once whole.
class WaitingFile {
public:
    // The prefix of a key that names a waiting file taken up.
    static constexpr const char* kTakenKey = "waiting file ";

    explicit WaitingFile(const QString& path);
    // Removes what is not finished.
    ~WaitingFile();
    WaitingFile(const WaitingFile&) = delete;
    WaitingFile& operator=(const WaitingFile&) = delete;

    void setLineage(const QString& lineage);
    void add(qint64 row, qsizetype events, const QByteArray& list);
    void addKey(const QString& key, const QVariant& received);
    // Whether anything was added.
    bool empty() const { return empty_; }
    // Puts the file in place; throws when it cannot be written.
    void finish();

private:
    QString path_;
    QString temporary_;
    std::unique_ptr<db::Connection> connection_;
    bool empty_ = true;
};

} // namespace tracelet::bwdb
