#pragma once

#include "BWDB/EventDatabase.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// A connection to the event database kept open between uses, on one thread.
// It follows the file the log store uses: once another file is taken up (a
// compaction, or a file put in place by another program) it opens anew at its
// next use, as every kept connection does, so all of them change together.
class KeptConnection {
public:
    // Each connection it opens stops waiting for a locked database once
    // `giveUpWaiting` says so (see db::Connection::setGiveUpWaiting).
    explicit KeptConnection(EventDatabase database, std::function<bool()> giveUpWaiting = {});
    ~KeptConnection();

    // The connection, opened first when there is none, when another file was
    // taken up since (or the one in use let go), or when it could only read
    // (the file was read-only as it opened: writable again, it is opened
    // anew). It opens the file in use alone: throws the database's
    // replacedError() when the path names another by then.
    const db::Connection& current();
    // Whether the next current() opens anew: what was built on the
    // connection as it is goes first.
    bool stale() const;
    // How many connections it has opened: what was built on the connection
    // of one count belongs to no later one.
    quint64 opens() const { return opens_; }
    // The connection as it is, still reading the file it has open whatever
    // the path names now; null when none is open.
    const db::Connection* open() const { return connection_.get(); }
    void close();

private:
    const EventDatabase database_;
    std::function<bool()> giveUpWaiting_;
    std::unique_ptr<db::Connection> connection_;
    quint64 generation_ = 0; // the database's take-up it was opened in
    quint64 opens_ = 0;
};

} // namespace tracelet::bwdb
