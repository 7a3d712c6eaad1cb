#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <sys/uio.h>
#include <vector>

namespace tracelet::bwdatalog {

class PackedEvents;

// Where an entry of a spool begins: the segment's number and the offset in it.
struct SpoolPosition {
    int segment = 0;
    qint64 offset = 0;
};

// An event as a spool holds it: its number in the spool and its record in
// the compact form (common/EventPack.h).
struct SpooledEvent {
    quint64 seq = 0;
    QByteArray record;
};

// The data marshal's spool: every event the process acknowledges is written
// here before the answer (into the page cache, without fsync: a killed
// process loses nothing the kernel holds), with the key of each hand-over
// before it goes and how far the log store has taken them. A process that
// ends, however it ends, leaves what was not taken, and a later process takes
// it over (LeftSpool). The files live in a folder of the data directory: a
// lock file "<id>.lock" that the writing process holds locked while it lives,
// and segments "<id>.<n>.spool" of entries (events, keys, delivered marks),
// the oldest deleted once everything in it was taken. Events are numbered
// from 1 in the order they were written; hand-overs take them in that order.
// Not thread-safe: the event queue serialises its use.
class EventSpool {
public:
    // A new segment is begun once the current one holds this much.
    static constexpr qint64 kSegmentBytes = 16 * 1024 * 1024;
    // Once everything was taken, a segment up to this size is cut back to
    // nothing; a larger one is replaced by a new segment.
    static constexpr qint64 kCutBackBytes = 256 * 1024;

    // The folder is created, and the files opened, at the first append.
    explicit EventSpool(QString folder);
    // Removes the files when everything was taken; otherwise leaves them for
    // a later process.
    ~EventSpool();
    EventSpool(const EventSpool&) = delete;
    EventSpool& operator=(const EventSpool&) = delete;

    // The spool of the data directory.
    static QString defaultFolder();

    struct Appended {
        quint64 seq;
        SpoolPosition at;
    };
    // Writes events, in order and in one write; throws tracelet::Error "Spool"
    // when it cannot, having written none of them. Gives where the first one
    // is: the others follow it, numbered on, each eventEntryBytes() after the
    // one before.
    Appended append(const PackedEvents& records);
    static qint64 eventEntryBytes(qsizetype recordBytes);
    // Notes that events `first` to `last` go to the log store under `key`;
    // throws tracelet::Error "Spool" when it cannot.
    void keyed(const QString& key, quint64 first, quint64 last);
    // Notes that the log store took every event up to `through`, and gives
    // the segment files no longer needed, for the caller to remove once it
    // no longer holds up logging calls: removing a large file takes a while.
    // A failure is logged (the events then go again after a restart, under
    // their keys).
    std::vector<QString> delivered(quint64 through);

    // The events written from `from` on, in order: at least one when there is
    // one, then more while they fit in `maxBytes`. `from` moves past them;
    // `end` says whether nothing written is left after them.
    QList<SpooledEvent> readBack(SpoolPosition& from, qsizetype maxBytes, bool& end) const;

    const QString& folder() const { return folder_; }
    const QString& id() const { return id_; }
    quint64 lastSeq() const { return lastSeq_; }
    quint64 deliveredThrough() const { return delivered_; }
    int segmentCount() const { return int(segments_.size()); }

private:
    struct Segment {
        int number = 0;
        int fd = -1;
        qint64 size = 0;
        quint64 lastSeq = 0;
    };

    void open();
    void beginSegment();
    Segment& current(); // opening the spool, or beginning a segment, when due
    void write(char type, const QByteArray& head, const QByteArray& body);
    const Segment* segment(int number) const;

    QString folder_;
    QString id_;
    int lockFd_ = -1;
    std::vector<Segment> segments_;
    quint64 lastSeq_ = 0;
    quint64 delivered_ = 0;
    std::vector<char> heads_;   // of the entries append() writes, kept for the next
    std::vector<iovec> parts_;
};

// The spool of a marshal process that has ended, taken over by this one: its
// events not yet taken go to the log store in order, each under the key it
// went under before, or under a new key noted in the spool before it goes,
// so that however often this happens the log store takes each event once.
// The files are deleted once everything was taken; until then this process
// holds the spool's lock.
class LeftSpool {
public:
    // Takes over every spool in `folder` whose process has ended, keying the
    // events not yet keyed in hand-overs of at most `maxBatchBytes` (or one
    // event). Spools that cannot be read or written are left for later.
    static std::vector<std::unique_ptr<LeftSpool>> takeOver(const QString& folder, qsizetype maxBatchBytes);

    ~LeftSpool();
    LeftSpool(const LeftSpool&) = delete;
    LeftSpool& operator=(const LeftSpool&) = delete;

    struct Batch {
        QString key;
        quint64 first = 0;
        quint64 last = 0;
        QList<QByteArray> records;
    };

    // Events not yet handed over, in batches not yet handed over.
    qsizetype waiting() const { return waiting_; }
    bool finished() const { return ranges_.empty(); }
    // The next batch, exactly as it goes.
    Batch next();
    // The log store took the batch ending at `through`.
    void delivered(quint64 through);
    const QString& id() const { return id_; }

private:
    struct Range {
        QString key;
        quint64 first = 0;
        quint64 last = 0;
        qsizetype count = 0;
    };

    LeftSpool(QString folder, QString id, int lockFd);
    bool read(qsizetype maxBatchBytes);
    void removeFiles();

    QString folder_;
    QString id_;
    int lockFd_ = -1;
    std::vector<QString> segmentPaths_;
    std::vector<Range> ranges_; // still to hand over, in order
    qsizetype waiting_ = 0;
    SpoolPosition cursor_;
};

} // namespace tracelet::bwdatalog
