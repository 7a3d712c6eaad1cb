#include "TLAddin/host/objLogs.h"

#include "platform/db/RecordsetDBus.h"

#include <QDBusConnectionInterface>

#include <memory>

namespace tracelet::addin {

namespace {

struct Client {
    std::unique_ptr<bwdb::LogsProxy> logs;
    // The bus name of the log store process the object lives in.
    QString owner;
};

Client& client()
{
    static Client held;
    return held;
}

QString currentOwner(const QDBusConnection& connection)
{
    QDBusConnectionInterface* bus = connection.interface();
    if (!bus)
        return {};
    const QDBusReply<QString> reply = bus->serviceOwner(QString::fromLatin1(bwdb::LogsProxy::kService));
    return reply.isValid() ? reply.value() : QString();
}

} // namespace

bwdb::LogsProxy& objLogs()
{
    Client& held = client();
    const QDBusConnection connection = QDBusConnection::sessionBus();
    if (held.logs && currentOwner(connection) != held.owner)
        held.logs.reset();
    if (!held.logs) {
        held.logs = std::make_unique<bwdb::LogsProxy>(connection);
        held.owner = currentOwner(connection);
    }
    return *held.logs;
}

void releaseObjLogs() { client().logs.reset(); }

db::Recordset applicationNames(int timeoutMs)
{
    return com::answer<db::Recordset>(objLogs().remote().call(QStringLiteral("GetApplicationName"), {}, timeoutMs));
}

} // namespace tracelet::addin
