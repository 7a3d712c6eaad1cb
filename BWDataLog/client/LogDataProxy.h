#pragma once

#include "platform/com/RemoteObject.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QVariantList>

#include <optional>

namespace tracelet::bwdatalog {

// A LogData object of the data marshal, used as if it were local. Creating
// the proxy creates the object (starting BWDataLog by bus activation when it
// is not running) and opens a direct channel to it, a socket the marshal hands
// out once over the bus: LogEvent then goes straight to the marshal, past the
// bus daemon, with the same answers and errors as on the bus (the bus serves
// when no channel can be opened, once the marshal has ended the channel, and
// for a call larger than a channel carries). Destroying the proxy releases
// the object, which hands over what the marshal has queued. A member that
// fails throws com::BusError carrying the marshal's error name
// ("com.brackwell.BWDataLog.Error.<kind>") and message. Use a proxy from one
// thread at a time.
class LogDataProxy : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kService = "com.brackwell.BWDataLog";
    static constexpr const char* kInterface = "com.brackwell.BWDataLog.LogData";
    static constexpr const char* kDirectInterface = "com.brackwell.BWDataLog.DirectChannel";

    explicit LogDataProxy(const QDBusConnection& connection = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);
    ~LogDataProxy() override;

    const com::RemoteObject& remote() const { return remote_; }
    // Whether LogEvent goes over the direct channel.
    bool direct() const { return channel_ >= 0; }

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
    void openChannel();
    void closeChannel();
    QString logDirectly(const QString& Project);
    QByteArrayView exchange(const QByteArray& request);
    std::optional<QByteArrayView> receiveAnswer(bool wait);

    com::RemoteObject remote_;
    int channel_ = -1;
    QByteArray frame_;  // reused from call to call
    QByteArray answer_; // likewise
};

} // namespace tracelet::bwdatalog
