#pragma once

#include "BWDataLog/PackedEvents.h"

#include <QByteArray>

#include <atomic>

namespace tracelet::bwdatalog {

class LogData;

// The bytes that all direct channels together may hold for frames not yet
// whole: a client that declares a large frame and sends it slowly holds memory
// until the rest comes. Any thread.
class FrameBudget {
public:
    explicit FrameBudget(qsizetype limit) : limit_(limit) {}

    // Takes `bytes` unless that would pass the limit.
    bool take(qsizetype bytes);
    void giveBack(qsizetype bytes) { held_ -= bytes; }
    qsizetype held() const { return held_; }
    qsizetype limit() const { return limit_; }

private:
    std::atomic<qsizetype> held_ = 0;
    const qsizetype limit_;
};

// The marshal's end of one client's direct channel (BWDataLog/client/
// DirectFrames.h): each request is served by the LogData object the channel
// was opened for, exactly as the bus call LogEvent is, and answered once the
// event is spooled. A DirectChannels thread serves it whenever its socket is
// ready; the requests that arrived together are spooled in one write and
// answered in one send, in their order. While the client leaves answers
// unread, nothing more is read. A frame not yet whole holds its declared size
// of the FrameBudget until it is; one that would pass the budget ends the
// channel with a named error. The channel also ends when the client closes
// its end.
class DirectChannel {
public:
    // What the channel waits for next.
    enum class Next { Read, Write, End };
    struct Served {
        Next next;
        bool idle; // nothing had come, and nothing waited to be sent
    };

    // Takes over `fd`, the marshal's end of a connected stream socket.
    DirectChannel(LogData& logData, int fd, FrameBudget& budget);
    ~DirectChannel();
    DirectChannel(const DirectChannel&) = delete;
    DirectChannel& operator=(const DirectChannel&) = delete;

    int fd() const { return fd_; }
    const LogData& logData() const { return logData_; }

    // Reads the requests that wait, serves those that are whole and sends
    // their answers, or sends the answers still waiting; never blocks.
    Served serve();

    // A connected pair of stream sockets: the marshal's end and the client's;
    // -1 in both when it cannot be made.
    static std::pair<int, int> socketPair();

private:
    // The bytes read; -1 once the client closed its end or the socket failed.
    qsizetype receive();
    void serveFrames();
    // Holds `declared` bytes of the budget for the frame not yet whole at the
    // start of in_ (0: none); false when that would pass the budget.
    bool holdIncompleteFrame(qsizetype declared);
    bool send(); // false when the socket failed
    void giveBackMemory();

    LogData& logData_;
    int fd_;
    FrameBudget& budget_;
    qsizetype held_ = 0; // of budget_, for the incomplete frame at the start of in_
    bool ending_ = false;
    QByteArray in_;
    QByteArray out_;
    PackedEvents records_; // of one wake-up's requests
};

} // namespace tracelet::bwdatalog
