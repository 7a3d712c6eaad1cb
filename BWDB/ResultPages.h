#pragma once

#include "BWDB/UnreadAnswers.h"
#include "platform/base/UniqueFd.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QTimer>

#include <deque>
#include <memory>

namespace tracelet::bwdb {

// Recordsets too large for one bus message cross in pages. A paged member
// answers with the first page, the total row count, the number of pages and a
// result number; each next(result number) then gives the following page, in
// order, so a client can ask for all of them at once and read one page while
// the next is being sent. A result is dropped after its last page; each Logs
// object keeps its few newest unfinished ones and loses them when released,
// and all objects together keep no more than UnreadAnswers allows: past that
// the oldest go, and asking for their rows says so. A kept result is held
// once, compactly (see db::Column); each page is copied from it as it is sent.
//
// A query's result larger than one page is not held: it is read again on a
// connection of its own, in one read transaction, which first counts its rows
// and pages, then reads each page when it is asked for. The rows stay as they
// were when the query ran. Such a read gives the database up (its rest is
// read into memory) when a statement of this process finds the database
// locked, and when no page was asked for in kIdleMs. While it counts, it also
// writes the pages after the first into a memory file, which restInFile()
// hands over whole; the file goes as soon as a page is sent over the bus.
class ResultPages {
public:
    // A whole answer larger than this is refused: the bus daemon would drop
    // the connection for a message over its limit (32 MiB by default).
    static constexpr qint64 kWholeAnswerBytes = qint64(24) << 20;
    static constexpr qint64 kPageBytes = qint64(1) << 20;
    static constexpr qsizetype kKeptResults = 4;
    static constexpr int kIdleMs = 2000;

    struct Page {
        db::Recordset rows;
        qint32 totalRows = 0;
        qint32 pageCount = 1;
        quint32 resultId = 0; // 0 when nothing follows
    };

    explicit ResultPages(qint64 pageBytes = kPageBytes, UnreadAnswers& unread = UnreadAnswers::ofProcess());
    ~ResultPages();
    ResultPages(const ResultPages&) = delete;
    ResultPages& operator=(const ResultPages&) = delete;

    // The first page of `result`; keeps the rest for next().
    Page first(db::Recordset result);
    // The first page of what `query` gives on `reader`; a larger result is
    // read page by page (see above).
    Page first(const db::Connection& reader, const db::Query& query);
    // The next page of a kept result; throws UnknownResult for a number that
    // is not (or no longer) kept, ResultDropped for one that went unread
    // because all answers together held too much.
    db::Recordset next(quint32 resultId);
    // Every page of a kept result still to send, in a sealed memory file (see
    // db::RecordsetFileWriter); the result is then dropped. Throws
    // UnknownResult as next() does.
    UniqueFd restInFile(quint32 resultId);
    qsizetype keptResults() const { return qsizetype(kept_.size()); }
    // Results still read page by page, holding the database.
    qsizetype heldReads() const;
    // Reads the rest of every result read page by page into memory and lets
    // the database go; whether there was any.
    bool giveUpHeldReads();

    // About how many bytes the rows [first, first + count) take on the bus.
    static qint64 wireBytes(const db::Recordset& recordset, qsizetype first, qsizetype count);
    // `recordset` itself when it fits in one answer; throws ResultTooLarge otherwise.
    static const db::Recordset& checkedWhole(const db::Recordset& recordset);

private:
    struct HeldRead;
    struct Kept {
        quint32 id = 0;
        db::Recordset result;
        QList<qsizetype> pageStarts; // of the pages still to send, then the end
        qint64 bytes = 0;            // on the bus, all pages together
        std::shared_ptr<HeldRead> held; // read page by page
        std::deque<db::Recordset> ready; // read, not yet sent
        UniqueFd restFile; // every page after the first, written while counting; until a page is sent
        quint64 unreadTicket = 0;
        bool done() const;
    };

    std::deque<Kept>::iterator find(quint32 resultId);
    // The next page of a kept result that has one.
    db::Recordset takePage(Kept& kept);
    // Where each page starts, and the row count at the end.
    QList<qsizetype> pageStarts(const db::Recordset& result) const;
    // Forgets a kept result; its memory goes back to the system.
    void drop(std::deque<Kept>::iterator kept);
    // Drops a result for newer ones of any object, remembering why.
    void dropUnread(quint32 resultId);

    // Keeps a result that has more pages; its number.
    quint32 keep(Kept kept);
    // Gives up held reads once no page was asked for in a while.
    void watchIdle();

    qint64 pageBytes_;
    UnreadAnswers& unread_;
    quint32 lastId_ = 0;
    std::deque<Kept> kept_;
    std::deque<quint32> droppedUnread_; // the last few
    QTimer idle_;
};

} // namespace tracelet::bwdb
