#pragma once

#include "BWDataLog/LogData.h"
#include "platform/com/OwnedObject.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QObject>
#include <QVariantList>

namespace tracelet::bwdatalog {

class DataMarshal;
class DirectChannels;

// LogEvent's variables as they cross the bus (av), kept as they came until
// read() reads them.
struct EventVariablesArgument {
    QDBusArgument wire;
    // The variables, each unwrapped from its variant. Throws "EventTooLarge"
    // (VariableBytes) when they alone take more than an event may, having
    // only measured them, however many they are.
    QVariantList read() const;
};

// The bus face of one LogData object (interface com.brackwell.BWDataLog.LogData).
// Each slot forwards to LogData; failures become the named errors
// "com.brackwell.BWDataLog.Error.<kind>". LogEvent answers with the Comment it
// wrote back. EventLogged goes to the client that created the object and to
// nobody else. The object also answers com.brackwell.BWDataLog.DirectChannel
// (DirectChannelAdaptor), the way LogDataProxy makes its logging calls. It
// answers only the client that created it (OwnedObject).
class LogDataAdaptor : public com::OwnedObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.BWDataLog.LogData")

public:
    static constexpr const char* kInterface = "com.brackwell.BWDataLog.LogData";

    LogDataAdaptor(DataMarshal& marshal, com::ObjectContext context, QObject* parent = nullptr);
    // Ends the object's direct channels before the object itself.
    ~LogDataAdaptor() override;

public Q_SLOTS:
    void TLPause(bool Pause, const QString& ProjName);
    QString LogEvent(const QString& SystemOpts, const QString& Application, const QString& Project,
                     const QString& Category, const QString& EventName, const QString& EventFunction,
                     const QString& Comment, const QString& Severity, const QString& Icon, const QString& FlagState,
                     const tracelet::bwdatalog::EventVariablesArgument& EventVariables);

Q_SIGNALS:
    // Declared for the interface's description; it is sent by
    // raiseEventLogged() to the owner alone, never broadcast.
    void EventLogged(const QString& strProjectName);

private:
    void raiseEventLogged(const QString& strProjectName) const;

    DirectChannels& channels_;
    LogData logData_;
};

// Registers the types that cross the bus (LogEvent's variables).
void registerBusTypes();

} // namespace tracelet::bwdatalog

Q_DECLARE_METATYPE(tracelet::bwdatalog::EventVariablesArgument)
