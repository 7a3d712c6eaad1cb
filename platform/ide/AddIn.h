#pragma once

#include <QString>
#include <QVariantList>

class QWidget;

namespace tracelet::ide {

class Addin;
class Vbe;

// How an add-in came to be connected.
enum ConnectMode : int {
    ConnectAfterStartup = 0, // from the add-in manager while the environment runs
    ConnectStartup = 1,      // with the environment's start-up
    ConnectExternal = 2,     // by another program
};

// Why an add-in is disconnected.
enum DisconnectMode : int {
    DisconnectHostShutdown = 0,
    DisconnectUserClosed = 1,
};

// The interface an add-in library implements. The host creates one object per
// connection and calls OnConnection, then OnStartupComplete (only for a
// start-up connection, once the environment is up), then OnDisconnection, and
// deletes the object; all on the GUI thread. The root object handed to
// OnConnection outlives the connection.
class AddIn {
public:
    virtual ~AddIn() = default;

    virtual void OnConnection(Vbe& Application, int ConnectMode, Addin& AddInInst, QVariantList& custom) = 0;
    virtual void OnDisconnection(int RemoveMode, QVariantList& custom) = 0;
    virtual void OnStartupComplete(QVariantList& custom) = 0;

    // The document widget of a tool window whose program identifier this
    // library provides ("Tracelet.docAddin"), or nullptr.
    virtual QWidget* createDocument(const QString& progId) { return nullptr; }
};

} // namespace tracelet::ide

// The one symbol an add-in library exports, a new add-in object owned by the host:
//   extern "C" Q_DECL_EXPORT tracelet::ide::AddIn* tracelet_create_addin();
#define TRACELET_ADDIN_ENTRY_POINT "tracelet_create_addin"
using TraceletCreateAddIn = tracelet::ide::AddIn* (*)();
