#pragma once

#include "platform/com/RemoteObject.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantList>

namespace tracelet::bwdatalog {

// A LogData object of the data marshal, used as if it were local. Creating
// the proxy creates the object (starting BWDataLog by bus activation when it
// is not running); destroying it releases the object, which hands over what
// the marshal has queued. A member that fails throws com::BusError carrying
// the marshal's error name ("com.brackwell.BWDataLog.Error.<kind>") and message.
class LogDataProxy : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kService = "com.brackwell.BWDataLog";
    static constexpr const char* kInterface = "com.brackwell.BWDataLog.LogData";

    explicit LogDataProxy(const QDBusConnection& connection = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);

    const com::RemoteObject& remote() const { return remote_; }

    // Pauses (true) or resumes logging of one project, or of all with "All".
    void TLPause(bool Pause, const QString& ProjName);

    // Reports one event; `EventVariables` alternates variable names and
    // values (text, numbers or Booleans). Returns the comment as the marshal
    // wrote it back (" " for an empty one).
    QString LogEvent(const QString& SystemOpts, const QString& Application, const QString& Project,
                     const QString& Category, const QString& EventName, const QString& EventFunction,
                     const QString& Comment, const QString& Severity, const QString& Icon, const QString& FlagState,
                     const QVariantList& EventVariables = {});

signals:
    // An event of this object was queued; delivered through the event loop.
    void EventLogged(const QString& strProjectName);

private:
    com::RemoteObject remote_;
};

} // namespace tracelet::bwdatalog
