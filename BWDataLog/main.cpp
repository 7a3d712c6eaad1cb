// BWDataLog, the data marshal: a bus service started by activation that
// instrumented programs call once per logging line.
#include "BWDataLog/DataMarshal.h"
#include "BWDataLog/Identity.h"
#include "BWDataLog/LogDataAdaptor.h"
#include "BWDataLog/clsEvent.h"
#include "platform/com/ComponentServer.h"
#include "platform/com/ServerProcess.h"

#include <QDBusConnection>

#include <cstdio>
#include <cstring>

using namespace tracelet;

namespace {

// How long the end of the process waits for the log store to take what is queued.
constexpr int kFinalHandOverMs = 8000;

void printVersion()
{
    namespace id = bwdatalog::identity;
    std::printf("%s %s\n%s\n%s (type library %s %s)\nInternal name %s, file name %s\n", id::kProductName, id::kVersion,
                id::kTitle, id::kDescription, id::kTypeLibrary, id::kTypeLibraryVersion, id::kInternalName, id::kFileName);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        printVersion();
        return 0;
    }
    const std::unique_ptr<QCoreApplication> app =
        com::makeServerApplication(argc, argv, QStringLiteral("BWDataLog"));

    bwdatalog::registerBusTypes();
    bwdatalog::DataMarshal marshal(QDBusConnection::sessionBus());
    com::ComponentServer server(QDBusConnection::sessionBus(), QStringLiteral("com.brackwell.BWDataLog"));
    server.registerClass(QStringLiteral("LogData"), QLatin1String(bwdatalog::LogDataAdaptor::kInterface),
                         [&](const com::ObjectContext& context) {
                             return std::make_unique<bwdatalog::LogDataAdaptor>(marshal, context);
                         });
    server.registerClass(QStringLiteral("clsEvent"), QLatin1String(bwdatalog::clsEvent::kInterface),
                         [](const com::ObjectContext&) { return std::make_unique<bwdatalog::clsEvent>(); });
    const int status = com::runServer(*app, server);
    server.stop(); // no new calls while what is queued is handed over
    if (!marshal.queue().drain(kFinalHandOverMs))
        std::fprintf(stderr, "BWDataLog: the log store did not take %lld events; they wait in the spool for the next start\n",
                     static_cast<long long>(marshal.queue().waitingCount()));
    return status;
}
