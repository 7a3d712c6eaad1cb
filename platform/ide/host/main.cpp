/*
 * Starts the host: the application, one Vbe and an add-in manager with its list loaded, then the
 * main window. An optional project or group from the first argument is opened, start-up add-ins
 * are connected before the window shows, and the manager is told that start-up is complete after
 * it shows. After the event loop ends, every add-in is disconnected while the window still exists.
 */
#include "platform/ide/host/AddInManager.h"
#include "platform/ide/host/MainWindow.h"

#include <QApplication>

using namespace tracelet::ide;

// tracelet-ide [project.vbp | group.vbg]
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tracelet IDE"));
    Vbe vbe;
    AddInManager addins(vbe);
    addins.loadList();
    MainWindow window(vbe, addins);
    const QStringList args = QApplication::arguments();
    // Only the first argument is used; a failure to open it is reported in a message box.
    if (args.size() > 1)
        window.openProjectInteractively(args.at(1));
    addins.connectStartupAddIns();
    window.show();
    addins.startupComplete();
    const int rc = QApplication::exec();
    // Add-ins go while the windows they dock into still stand.
    addins.disconnectAll(DisconnectHostShutdown);
    return rc;
}
