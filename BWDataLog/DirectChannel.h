#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace tracelet::bwdatalog {

class LogData;

// The marshal's end of one client's direct channel (BWDataLog/client/
// DirectFrames.h): each request is served by the LogData object the channel
// was opened for, exactly as the bus call LogEvent is, and answered once the
// event is spooled. The channel ends when the client closes its end, sends a
// malformed or oversized frame, or the object is released. Lives on the
// marshal's one thread.
class DirectChannel : public QObject {
    Q_OBJECT

public:
    // Takes over `fd`, the marshal's end of a connected stream socket.
    DirectChannel(LogData& logData, int fd, QObject* parent = nullptr);
    ~DirectChannel() override;
    DirectChannel(const DirectChannel&) = delete;
    DirectChannel& operator=(const DirectChannel&) = delete;

    // A connected pair of stream sockets: the marshal's end (non-blocking) and
    // the client's; -1 in both when it cannot be made.
    static std::pair<int, int> socketPair();

private:
    void readable();
    void writable();
    bool serveFrames(); // false when the client sent what cannot be a frame
    void serve(QByteArrayView body);
    bool flush();
    void end();

    LogData& logData_;
    int fd_;
    QSocketNotifier* reader_;
    QSocketNotifier* writer_;
    QByteArray in_;
    QByteArray out_;
};

} // namespace tracelet::bwdatalog
