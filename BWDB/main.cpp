// BWDB, the log store: a bus service started by activation that owns the
// event database.
#include "BWDB/DatabaseLock.h"
#include "BWDB/DebugWindow.h"
#include "BWDB/Identity.h"
#include "BWDB/LogStore.h"
#include "BWDB/LogsAdaptor.h"
#include "BWDB/RecordClasses.h"
#include "platform/base/Descriptors.h"
#include "platform/base/Error.h"
#include "platform/base/Memory.h"
#include "platform/com/ComponentServer.h"
#include "platform/com/ServerProcess.h"
#include "platform/db/Connection.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace tracelet;

namespace {

void printVersion()
{
    namespace id = bwdb::identity;
    std::printf("%s\n(type library %s %s)\n", id::kDescription, id::kTypeLibrary, id::kTypeLibraryVersion);
}

// Takes up the database once the process owns the bus name, so a process that
// cannot serve never reads the waiting events. It is taken up in turn with
// the hand-overs, while the server answers at once.
void startStore(bwdb::LogStore& store, bool thorough)
{
    store.startInTurn(thorough, [&store](const std::optional<Error>& error) {
        if (error) // every hand-over tries it again first
            std::fprintf(stderr, "BWDB: %s\n", qPrintable(error->message()));
        else
            std::printf("Event database: %s\n", qPrintable(store.database().filePath()));
        std::fflush(stdout);
    });
}

// The thread that answers the bus reads while the store's own writes; a
// database another program holds keeps a query of it waiting no longer than
// this, the call answered Busy.
constexpr std::chrono::milliseconds kQueryWait{1000};

// A process the bus started for a client waits this long for a log store
// that gave up its name but still finishes its work (a mail under way).
constexpr int kWaitForEndingStoreSeconds = 30;

bool activatedByTheBus()
{
    return qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        printVersion();
        return 0;
    }
    // Every hand-over file that waits holds a descriptor, as does every
    // client's call that carries one until it is read.
    descriptors::raiseLimit();
    const std::unique_ptr<QCoreApplication> app = com::makeServerApplication(argc, argv, QStringLiteral("BWDB"));
    bwdb::registerBusTypes();
    // Large answers are read a page at a time; each page reuses what the one
    // before freed, and all goes back once the answer is handed over.
    memory::keepFreedForReuse(std::size_t(32) << 20);

    const bwdb::EventDatabase database(bwdb::EventDatabase::configuredPath());
    std::optional<bwdb::DatabaseLock> lock;
    try {
        lock.emplace(database, activatedByTheBus() ? kWaitForEndingStoreSeconds : 0);
    } catch (const Error& error) {
        if (error.kind() == QLatin1String(bwdb::DatabaseLock::kHeldElsewhere)) {
            std::fprintf(stderr, "BWDB: %s; this process ends without touching it\n", qPrintable(error.message()));
            return 1;
        }
        // The folder cannot be used at all: serve, every member answering why.
        std::fprintf(stderr, "BWDB: %s\n", qPrintable(error.message()));
    }

    db::Connection::boundWaitsOnThisThread(kQueryWait);
    bwdb::LogStore store{database};
    std::unique_ptr<bwdb::DebugWindow> window;
    if (qobject_cast<QApplication*>(app.get())) // before start(): it may create the engine
        QObject::connect(&store, &bwdb::LogStore::engineCreated, [&] { window = std::make_unique<bwdb::DebugWindow>(store); });
    QObject::connect(&store, &bwdb::LogStore::finishRequested, app.get(), &QCoreApplication::quit);

    com::ComponentServer server(QDBusConnection::sessionBus(), QStringLiteral("com.brackwell.BWDB"));
    server.registerClass(QStringLiteral("Logs"), QStringLiteral("com.brackwell.BWDB.Logs"),
                         [&](const com::ObjectContext& context) { return std::make_unique<bwdb::LogsAdaptor>(store, context); });
    server.registerClass(QStringLiteral("clsEventType"), QStringLiteral("com.brackwell.BWDB.clsEventType"),
                         [](const com::ObjectContext&) { return std::make_unique<bwdb::clsEventType>(); });
    server.registerClass(QStringLiteral("Page"), QStringLiteral("com.brackwell.BWDB.Page"),
                         [](const com::ObjectContext&) { return std::make_unique<bwdb::Page>(); });
    const int status = com::runServer(*app, server, [&] {
        if (lock)
            startStore(store, !lock->previousRunEndedCleanly());
    });
    // Before the name goes, the work under way winds down, so that a caller
    // told to call again reaches the next process.
    store.requestEnd();
    if (lock)
        lock->markEnding();
    const Error ending = bwdb::LogStore::endingError();
    server.stop(com::EndingAnswer{QStringLiteral("com.brackwell.BWDB.Error.") + ending.kind(), ending.message()});
    store.end();
    return status;
}
