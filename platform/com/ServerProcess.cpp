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

// The platforms Qt would try by itself on this desktop.
QByteArray defaultPlatforms()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? QByteArray("wayland;xcb") : QByteArray("xcb");
}

} // namespace

std::unique_ptr<QCoreApplication> makeServerApplication(int& argc, char** argv, const QString& name)
{
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || asked == "offscreen";
    std::unique_ptr<QCoreApplication> app;
    if (display) {
        // A display that cannot be opened (a closed X session, a dropped
        // ssh -X) must not keep the server from serving: Qt falls back to the
        // offscreen platform, and the server then runs without windows.
        if (!asked.contains("offscreen"))
            qputenv("QT_QPA_PLATFORM", (asked.isEmpty() ? defaultPlatforms() : asked) + ";offscreen");
        auto gui = std::make_unique<QApplication>(argc, argv);
        gui->setQuitOnLastWindowClosed(false);
        const bool fellBack = !asked.startsWith("offscreen") && QGuiApplication::platformName() == QLatin1String("offscreen");
        if (asked.isEmpty())
            qunsetenv("QT_QPA_PLATFORM"); // not for the programs this one starts
        else
            qputenv("QT_QPA_PLATFORM", asked);
        if (fellBack) {
            gui.reset();
            std::fprintf(stderr, "%s: no display can be opened; running without windows\n", qPrintable(name));
        } else {
            app = std::move(gui);
        }
    }
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    app->setApplicationName(name);
    return app;
}

int runServer(QCoreApplication& app, ComponentServer& server, const std::function<void()>& started)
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
    if (started)
        started();
    quitOnTerminationSignals(app);
    quitWhenBusLost(app, server.connection());
    return app.exec();
}

} // namespace tracelet::com
