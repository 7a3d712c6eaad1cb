#pragma once

#include <QtGlobal>

#include <functional>
#include <map>

namespace tracelet::bwdb {

// What the paged answers of every Logs object of the process hold until their
// clients read them, oldest first. Together they hold at most a bound: an
// answer kept past it makes the oldest others go, so clients that ask and
// never read cannot make the log store grow without end. The answer just
// kept stays even when it alone is larger: its client is about to read it.
class UnreadAnswers {
public:
    // The answers of five to eight logs of 100,000 events at once (30 to 50
    // MiB each, rows and memory file), more than one desktop's windows ask
    // for together, and they read theirs as soon as it is answered.
    static constexpr qint64 kBoundBytes = qint64(256) << 20;

    explicit UnreadAnswers(qint64 boundBytes = kBoundBytes);
    UnreadAnswers(const UnreadAnswers&) = delete;
    UnreadAnswers& operator=(const UnreadAnswers&) = delete;

    // The bound every Logs object of the process shares.
    static UnreadAnswers& ofProcess();

    // Counts an answer just kept, holding `bytes`, and drops the oldest
    // others while all hold more than the bound, each through the `drop` it
    // was counted with. The number to forget it by.
    quint64 add(qint64 bytes, std::function<void()> drop);
    // Forgets an answer that went otherwise; nothing for one already dropped.
    void remove(quint64 ticket);

    qint64 boundBytes() const { return boundBytes_; }
    qint64 heldBytes() const { return heldBytes_; }
    qsizetype count() const { return qsizetype(held_.size()); }

private:
    struct Held {
        qint64 bytes = 0;
        std::function<void()> drop;
    };

    qint64 boundBytes_;
    qint64 heldBytes_ = 0;
    quint64 lastTicket_ = 0;
    std::map<quint64, Held> held_; // by ticket: the oldest first
};

} // namespace tracelet::bwdb
