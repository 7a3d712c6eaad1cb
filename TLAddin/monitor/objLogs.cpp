#include "TLAddin/monitor/objLogs.h"

#include "BWDB/client/LogsProxy.h"

#include <QDBusConnection>

#include <memory>

namespace tracelet::monitor {

namespace {

std::unique_ptr<bwdb::LogsProxy> client;
QString connectionName;

} // namespace

bwdb::LogsProxy& objLogs()
{
    if (!client) {
        // A connection of its own, so that it follows the bus the environment
        // names now and goes with the client.
        static int made = 0;
        connectionName = QStringLiteral("tracelet-monitor-%1").arg(++made);
        const QDBusConnection bus = connectToSessionBus(connectionName);
        try {
            client = std::make_unique<bwdb::LogsProxy>(bus);
        } catch (...) {
            QDBusConnection::disconnectFromBus(connectionName);
            throw;
        }
    }
    return *client;
}

QDBusConnection connectToSessionBus(const QString& name)
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                             : QDBusConnection::connectToBus(address, name);
}

void releaseObjLogs()
{
    if (!client)
        return;
    client.reset();
    QDBusConnection::disconnectFromBus(connectionName);
}

} // namespace tracelet::monitor
