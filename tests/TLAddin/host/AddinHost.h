#pragma once

#include "AddinBus.h"

#include "platform/ide/host/AddInManager.h"
#include "platform/ide/host/MainWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>

// The add-in's identities in the host.
inline const QString kAddinProgId = QStringLiteral("Tracelet.Connect");
inline const QString kAddinPositionId = QStringLiteral("{DC841A30-6E74-11d2-9F47-0060080BAF6C}");

// Lists the add-in library built here for loading at start-up.
inline void registerAddinLibrary(const QString& library)
{
    tracelet::ide::AddInManager::registerAddIn(kAddinProgId, library, QStringLiteral("Tracelet 2000 "),
                                               QStringLiteral("Defines logged events and shows them as they arrive."),
                                               true);
}

// The development environment as its host program puts it together, with a
// project open.
struct AddinHost {
    tracelet::ide::Vbe vbe;
    tracelet::ide::AddInManager addins{vbe};
    tracelet::ide::MainWindow window{vbe, addins};

    explicit AddinHost(const QString& project)
    {
        addins.loadList();
        window.openProject(project);
    }

    // Starts up with the add-ins marked for start-up.
    void startUp()
    {
        addins.connectStartupAddIns();
        window.show();
        addins.startupComplete();
    }

    void shutDown() { addins.disconnectAll(tracelet::ide::DisconnectHostShutdown); }

    QList<QAction*> addInsMenu() const { return window.menuFor(QStringLiteral("Add-Ins"))->actions(); }
    QDockWidget* dock() const { return window.dockFor(kAddinPositionId); }
};
