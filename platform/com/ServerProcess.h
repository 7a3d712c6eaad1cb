#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>

namespace tracelet::com {

class ComponentServer;

// The application object of a server process: a QApplication when a display
// is there (so a server's window can open), else a QCoreApplication.
std::unique_ptr<QCoreApplication> makeServerApplication(int& argc, char** argv, const QString& name);

// Starts `server` (owning its bus name), calls `started`, and runs the event
// loop until the application quits, the process gets SIGTERM or SIGINT, or the
// bus connection is lost. Returns the exit status; the caller then finishes
// pending work. Without a bus or the name, `started` is never called.
int runServer(QCoreApplication& app, ComponentServer& server, const std::function<void()>& started = {});

} // namespace tracelet::com
