/*
 * Keeps one connection open and opens it anew when none is open, when the database's generation
 * has moved on, or when it opened read-only. opens_ counts each opening.
 */
#include "BWDB/KeptConnection.h"

#include "platform/db/Connection.h"

namespace tracelet::bwdb {

KeptConnection::KeptConnection(EventDatabase database, std::function<bool()> giveUpWaiting)
    : database_(std::move(database)), giveUpWaiting_(std::move(giveUpWaiting))
{
}

KeptConnection::~KeptConnection() = default;

const db::Connection& KeptConnection::current()
{
    if (stale()) {
        close();
        // The generation is read before opening, so a take-up during the open leaves generation_
        // behind, and the next current() opens again.
        const quint64 generation = database_.generation();
        connection_ = database_.openInUse();
        connection_->setGiveUpWaiting(giveUpWaiting_);
        generation_ = generation;
        ++opens_;
    }
    return *connection_;
}

bool KeptConnection::stale() const
{
    return !connection_ || generation_ != database_.generation() || connection_->readOnly();
}

void KeptConnection::close()
{
    connection_.reset();
}

} // namespace tracelet::bwdb
