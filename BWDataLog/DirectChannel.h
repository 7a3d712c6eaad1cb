#pragma once

#include "BWDataLog/PackedEvents.h"

#include <QByteArray>
#include <QObject>

#include <thread>

namespace tracelet::bwdatalog {

class LogData;

// The marshal's end of one client's direct channel (BWDataLog/client/
// DirectFrames.h): each request is served by the LogData object the channel
// was opened for, exactly as the bus call LogEvent is, and answered once the
// event is spooled. The channel is served on a thread of its own, so clients
// log side by side and the bus is never held up; the requests that arrive
// together are spooled in one write and answered in one send, in their order.
// The channel ends when the client closes its end, sends a malformed or
// oversized frame, or the object is released (which waits for the thread).
class DirectChannel : public QObject {
    Q_OBJECT

public:
    // Takes over `fd`, the marshal's end of a connected stream socket.
    DirectChannel(LogData& logData, int fd, QObject* parent = nullptr);
    ~DirectChannel() override;
    DirectChannel(const DirectChannel&) = delete;
    DirectChannel& operator=(const DirectChannel&) = delete;

    // A connected pair of stream sockets: the marshal's end and the client's;
    // -1 in both when it cannot be made.
    static std::pair<int, int> socketPair();

private:
    void run();
    bool receive();     // false once the client closed its end or the socket failed
    bool serveFrames(); // false when the client sent what cannot be a frame
    bool send();

    LogData& logData_;
    int fd_;
    QByteArray in_;
    QByteArray out_;
    PackedEvents records_; // of one wake-up's requests
    std::thread thread_;
};

} // namespace tracelet::bwdatalog
