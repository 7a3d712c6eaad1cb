// BWDB, the log store: a bus service started by activation that owns the
// event database.
#include "BWDB/DebugWindow.h"
#include "BWDB/LogStore.h"
#include "BWDB/LogsAdaptor.h"
#include "BWDB/RecordClasses.h"
#include "platform/base/Error.h"
#include "platform/com/ComponentServer.h"
#include "platform/com/ServerProcess.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>

using namespace tracelet;

int main(int argc, char** argv)
{
    const std::unique_ptr<QCoreApplication> app = com::makeServerApplication(argc, argv, QStringLiteral("BWDB"));
    bwdb::registerBusTypes();

    bwdb::LogStore store{bwdb::EventDatabase(bwdb::EventDatabase::configuredPath())};
    std::unique_ptr<bwdb::DebugWindow> window;
    if (qobject_cast<QApplication*>(app.get())) // before start(): it may create the engine
        QObject::connect(&store, &bwdb::LogStore::engineCreated, [&] { window = std::make_unique<bwdb::DebugWindow>(store); });
    try {
        store.start();
        std::printf("Event database: %s\n", qPrintable(store.database().filePath()));
    } catch (const Error& error) {
        // Keep serving: every member that needs the database answers with this error.
        std::fprintf(stderr, "BWDB: %s\n", qPrintable(error.message()));
    }
    std::fflush(stdout);

    QObject::connect(&store, &bwdb::LogStore::finishRequested, app.get(), &QCoreApplication::quit);

    com::ComponentServer server(QDBusConnection::sessionBus(), QStringLiteral("com.brackwell.BWDB"));
    server.registerClass(QStringLiteral("Logs"), QStringLiteral("com.brackwell.BWDB.Logs"),
                         [&](const com::ObjectContext&) { return std::make_unique<bwdb::LogsAdaptor>(store); });
    server.registerClass(QStringLiteral("clsEventType"), QStringLiteral("com.brackwell.BWDB.clsEventType"),
                         [](const com::ObjectContext&) { return std::make_unique<bwdb::clsEventType>(); });
    server.registerClass(QStringLiteral("Page"), QStringLiteral("com.brackwell.BWDB.Page"),
                         [](const com::ObjectContext&) { return std::make_unique<bwdb::Page>(); });
    const int status = com::runServer(*app, server);
    server.stop();
    store.flush();
    return status;
}
