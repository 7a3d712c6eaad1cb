#pragma once

#include "platform/ide/AddIn.h"
#include "platform/ide/Vbe.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tracelet::ide {

// Loads, connects and disconnects the add-ins the settings store lists.
//
// The list lives in the settings store under the application "Tracelet IDE":
//   section "Add-Ins":   key = the add-in's program identifier ("Tracelet.Connect"),
//                        value "1" to connect it when the environment starts, "0" to
//                        list it only (connected from the Add-In Manager);
//   section = the program identifier: key "Library" (the shared library, absolute or
//                        relative to the host program's folder), key "FriendlyName" (the
//                        name the Add-In Manager lists) and key "Description".
// A library exports TRACELET_ADDIN_ENTRY_POINT; every connection creates a new
// add-in object. Disconnection calls OnDisconnection, deletes the object and
// closes the tool windows whose documents the library made. The library itself
// stays loaded once it was: Qt keeps pointers into it, and a later connection
// finds its statics as the last one left them.
class AddInManager : public QObject {
    Q_OBJECT
public:
    static QString settingsApplication() { return QStringLiteral("Tracelet IDE"); }

    enum class State { Unloaded, Connected, Failed };

    explicit AddInManager(Vbe& vbe, QObject* parent = nullptr);
    ~AddInManager() override;

    // Writes an add-in into the settings store's list.
    static void registerAddIn(const QString& progId, const QString& library, const QString& friendlyName,
                              const QString& description, bool loadAtStartup);

    // Reads the list into the environment's Addins collection.
    void loadList();
    QStringList progIds() const;

    // Connects with ConnectMode; false (with error()) when the library or its
    // entry point cannot be loaded or OnConnection throws.
    bool connect(const QString& progId, int mode);
    bool disconnect(const QString& progId, int mode);
    // Connects every add-in marked for start-up (mode 1).
    void connectStartupAddIns();
    // Tells the add-ins connected at start-up that the environment is up.
    void startupComplete();
    // Disconnects every connected add-in, the last connected first.
    void disconnectAll(int mode);

    State state(const QString& progId) const;
    QString error(const QString& progId) const;
    // The registered name (the program identifier when none was
    // registered) and description.
    QString friendlyName(const QString& progId) const;
    QString description(const QString& progId) const;
    bool loadAtStartup(const QString& progId) const;
    void setLoadAtStartup(const QString& progId, bool on);

signals:
    void stateChanged(const QString& progId);

private:
    struct Entry {
        QString progId;
        QString library;
        Addin* addin = nullptr;
        std::unique_ptr<QLibrary> lib;
        std::unique_ptr<AddIn> object;
        State state = State::Unloaded;
        QString error;
        bool awaitingStartup = false;
        bool disconnectRequested = false; // through Addin::setConnect, not yet carried out
        int order = 0; // connection order, for tearing down in reverse
    };

    Entry* find(const QString& progId) const;
    QWidget* createDocument(const QString& progId);
    void teardown(Entry& entry);
    void fail(Entry& entry, const QString& message);

    Vbe& vbe_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::pair<QPointer<QWidget>, Entry*>> documents_;
    int connections_ = 0;
};

} // namespace tracelet::ide
