#include "TLAddin/host/objLogs.h"

#include "BWDB/client/LogsProxy.h"
#include "platform/db/RecordsetDBus.h"

#include <QDBusConnectionInterface>

#include <memory>

namespace tracelet::addin {

namespace {

std::unique_ptr<bwdb::LogsProxy> client;
QString connectionName;
// The bus name of the log store process the client's object lives in.
QString storeOwner;

QString currentOwner()
{
    QDBusConnectionInterface* bus = QDBusConnection(connectionName).interface();
    if (!bus)
        return {};
    const QDBusReply<QString> reply = bus->serviceOwner(QString::fromLatin1(bwdb::LogsProxy::kService));
    return reply.isValid() ? reply.value() : QString();
}

} // namespace

bwdb::LogsProxy& objLogs()
{
    // A log store started again holds none of the old objects. One that is
    // gone and not back yet leaves the client as it is: its calls fail.
    if (client) {
        const QString owner = currentOwner();
        if (!owner.isEmpty() && owner != storeOwner)
            releaseObjLogs();
    }
    if (!client) {
        // A connection of its own, so that it follows the bus the environment
        // names now and goes with the client.
        static int made = 0;
        connectionName = QStringLiteral("tracelet-addin-%1").arg(++made);
        const QDBusConnection bus = connectToSessionBus(connectionName);
        try {
            client = std::make_unique<bwdb::LogsProxy>(bus);
        } catch (...) {
            QDBusConnection::disconnectFromBus(connectionName);
            throw;
        }
        storeOwner = currentOwner();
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

db::Recordset applicationNames(int timeoutMs)
{
    return com::answer<db::Recordset>(objLogs().remote().call(QStringLiteral("GetApplicationName"), {}, timeoutMs));
}

} // namespace tracelet::addin
