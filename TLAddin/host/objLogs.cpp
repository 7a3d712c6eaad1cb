/*
 * Holds the add-in's single log store proxy and its private D-Bus connection in file-level state.
 * Both are created on first use and dropped together by releaseObjLogs.
 */
#include "TLAddin/host/objLogs.h"

#include "BWDB/client/LogsProxy.h"
#include "BWDB/client/Unavailable.h"
#include "platform/db/RecordsetDBus.h"

#include <memory>

namespace tracelet::addin {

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
        // A new name is used each time because connectToBus returns any existing connection of the
        // same name. After a release, -1 is followed by -2, which reads the environment afresh.
        connectionName = QStringLiteral("tracelet-addin-%1").arg(++made);
        const QDBusConnection bus = connectToSessionBus(connectionName);
        try {
            client = std::make_unique<bwdb::LogsProxy>(bus);
        } catch (...) {
            // A proxy that cannot be made leaves no named connection behind.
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
    // The proxy goes before the connection it uses.
    QDBusConnection::disconnectFromBus(connectionName);
}

db::Recordset applicationNames(int timeoutMs)
{
    try {
        return com::answer<db::Recordset>(objLogs().remote().call(QStringLiteral("GetApplicationName"), {}, timeoutMs));
    } catch (const com::BusError& failure) {
        throw bwdb::inPlainWords(failure);
    }
}

} // namespace tracelet::addin
