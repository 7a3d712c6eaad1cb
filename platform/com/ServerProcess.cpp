#include "platform/com/ServerProcess.h"

#include "platform/base/Error.h"
#include "platform/com/ComponentServer.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace tracelet::com {

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop instead of the process, so pending
// work is finished after it.
void quitOnTerminationSignals(QCoreApplication& app)
{
    if (::pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// A server whose bus has gone has no clients left to serve.
void quitWhenBusLost(QCoreApplication& app, const QDBusConnection& connection)
{
    auto* watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, &app, [&app, connection] {
        if (!connection.isConnected())
            app.quit();
    });
    watch->start(2000);
}

} // namespace

std::unique_ptr<QCoreApplication> makeServerApplication(int& argc, char** argv, const QString& name)
{
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (display) {
        auto gui = std::make_unique<QApplication>(argc, argv);
        gui->setQuitOnLastWindowClosed(false);
        app = std::move(gui);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    app->setApplicationName(name);
    return app;
}

int runServer(QCoreApplication& app, ComponentServer& server)
{
    if (!server.connection().isConnected()) {
        std::fprintf(stderr, "%s: no session bus to serve on\n", qPrintable(app.applicationName()));
        return 1;
    }
    try {
        server.start();
    } catch (const Error& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(app.applicationName()), qPrintable(error.message()));
        return 1;
    }
    quitOnTerminationSignals(app);
    quitWhenBusLost(app, server.connection());
    return app.exec();
}

} // namespace tracelet::com
