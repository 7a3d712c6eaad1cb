#pragma once

#include "BWDataLog/DirectChannel.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace tracelet::bwdatalog {

class LogData;

// Every direct channel of the marshal, served by a few threads that each wait
// on their channels at once: no more threads than processors, started as
// channels come, however many channels there are. How many channels one
// client and all clients together may have open is bounded; an open beyond
// either bound is refused by name, and the client logs on the bus. The bytes
// held for requests not yet whole are bounded for all channels together
// (FrameBudget). Any thread.
class DirectChannels {
public:
    static constexpr int kMaxPerClient = 32;
    static constexpr int kMaxChannels = 512;

    explicit DirectChannels(int maxThreads = defaultThreads());
    // Ends every channel, then its thread.
    ~DirectChannels();
    DirectChannels(const DirectChannels&) = delete;
    DirectChannels& operator=(const DirectChannels&) = delete;

    // A new channel to `logData` for the bus client `client`; returns the
    // client's end, which the caller closes. Throws tracelet::Error
    // "TooManyChannels" beyond a bound, or "Failed" when no socket or thread
    // can be had.
    int open(LogData& logData, const QString& client);
    // Ends every channel to `logData`; none is served any more once it returns.
    void closeAll(const LogData& logData);

    // One per processor this process may run on.
    static int defaultThreads();

private:
    class Server; // one thread and the channels it serves

    Server& reserve(const QString& client);
    Server& leastLoaded(); // with mutex_ held
    void ended(const QString& client);

    FrameBudget budget_;
    const int maxThreads_;
    std::mutex mutex_; // guards what follows; never held together with a Server's
    std::vector<std::unique_ptr<Server>> servers_;
    QHash<QString, int> perClient_;
    int count_ = 0;
};

} // namespace tracelet::bwdatalog
