#pragma once

#include "platform/com/ObjectContext.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

namespace tracelet::bwdatalog {

class DirectChannels;
class LogData;

// The second interface of a LogData object on the bus,
// com.brackwell.BWDataLog.DirectChannel: Open() → h hands the client that
// created the object its end of a new direct channel to it (DirectChannel),
// which LogDataProxy uses for LogEvent. Anyone else is refused, and so is an
// open beyond the bounds of DirectChannels.
class DirectChannelAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.BWDataLog.DirectChannel")

public:
    static constexpr const char* kInterface = "com.brackwell.BWDataLog.DirectChannel";

    // `object` is the LogData object's bus face.
    DirectChannelAdaptor(DirectChannels& channels, LogData& logData, com::ObjectContext context, QObject* object);

public Q_SLOTS:
    QDBusUnixFileDescriptor Open(const QDBusMessage& message);

private:
    DirectChannels& channels_;
    LogData& logData_;
    com::ObjectContext context_;
};

} // namespace tracelet::bwdatalog
