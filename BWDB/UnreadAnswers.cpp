/*
 * Counts the bytes of unread paged answers under tickets handed out in increasing order, so the
 * map by ticket runs oldest first. Adding an answer drops the oldest until the total fits again.
 */
#include "BWDB/UnreadAnswers.h"

namespace tracelet::bwdb {

UnreadAnswers::UnreadAnswers(qint64 boundBytes)
    : boundBytes_(boundBytes)
{
}

UnreadAnswers& UnreadAnswers::ofProcess()
{
    static UnreadAnswers answers;
    return answers;
}

quint64 UnreadAnswers::add(qint64 bytes, std::function<void()> drop)
{
    const quint64 ticket = ++lastTicket_;
    held_.emplace(ticket, Held{bytes, std::move(drop)});
    heldBytes_ += bytes;
    // The loop stops at the new ticket, so the newest answer stays. For example, with a 256 MiB
    // bound, 200 held and 100 added, a 50 MiB oldest answer goes, leaving 250.
    while (heldBytes_ > boundBytes_ && held_.begin()->first != ticket) {
        // Forgotten before it is dropped: its owner's remove() then finds nothing.
        const std::function<void()> dropOldest = std::move(held_.begin()->second.drop);
        remove(held_.begin()->first);
        dropOldest();
    }
    return ticket;
}

void UnreadAnswers::remove(quint64 ticket)
{
    const auto it = held_.find(ticket);
    if (it == held_.end())
        return;
    heldBytes_ -= it->second.bytes;
    held_.erase(it);
}

} // namespace tracelet::bwdb
