#pragma once

#include "BWDataLog/DirectChannels.h"
#include "BWDataLog/EventQueue.h"
#include "BWDataLog/LogStoreLink.h"
#include "BWDataLog/MachineFacts.h"

#include <QDBusConnection>
#include <QString>

namespace tracelet::bwdatalog {

// What one data marshal process shares among all its LogData objects: the
// log store's Logs object, the event queues with their flush timer and spool
// (in the data directory), the folder of the marshal program whose file
// system the facts describe, and the direct channels. Lives on the main
// thread; the queue and the facts also serve the direct channels' threads.
class DataMarshal {
public:
    // `connection` reaches the log store; `programDir` defaults to the folder
    // of the running program; `memoryLimit` bounds the records held in memory.
    explicit DataMarshal(const QDBusConnection& connection, QString programDir = QString(),
                         qsizetype memoryLimit = EventQueue::kMemoryLimitBytes);

    LogStoreLink& logs() { return logs_; }
    EventQueue& queue() { return queue_; }
    const QString& programDir() const { return programDir_; }
    FactsSampler& facts() { return facts_; }
    DirectChannels& channels() { return channels_; }

private:
    LogStoreLink logs_;
    EventQueue queue_;
    QString programDir_;
    FactsSampler facts_;
    DirectChannels channels_; // ended first: their threads use what comes before
};

} // namespace tracelet::bwdatalog
