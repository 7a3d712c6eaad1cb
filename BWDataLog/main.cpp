// BWDataLog, the data marshal: a bus service started by activation that
// instrumented programs call once per logging line.
#include "BWDataLog/DataMarshal.h"
#include "BWDataLog/LogDataAdaptor.h"
#include "platform/com/ComponentServer.h"
#include "platform/com/ServerProcess.h"

#include <QDBusConnection>

#include <cstdio>

using namespace tracelet;

namespace {

// How long the end of the process waits for the log store to take what is queued.
constexpr int kFinalHandOverMs = 8000;

} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<QCoreApplication> app =
        com::makeServerApplication(argc, argv, QStringLiteral("BWDataLog"));

    bwdatalog::DataMarshal marshal(QDBusConnection::sessionBus());
    com::ComponentServer server(QDBusConnection::sessionBus(), QStringLiteral("com.brackwell.BWDataLog"));
    server.registerClass(QStringLiteral("LogData"), QLatin1String(bwdatalog::LogDataAdaptor::kInterface),
                         [&](const com::ObjectContext& context) {
                             return std::make_unique<bwdatalog::LogDataAdaptor>(marshal, context);
                         });
    const int status = com::runServer(*app, server);
    server.stop(); // no new calls while what is queued is handed over
    if (!marshal.queue().drain(kFinalHandOverMs))
        std::fprintf(stderr, "BWDataLog: the log store did not take %lld events before the end\n",
                     static_cast<long long>(marshal.queue().queued() + marshal.queue().held()
                                            + marshal.queue().handingOver() + marshal.queue().toRetry()));
    return status;
}
