#pragma once

#include "platform/ide/Collection.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tracelet::ide {

class Addins;

// One add-in known to the environment (an entry of the add-in list).
class Addin {
public:
    Addin(Addins& collection, QString progId, QString description);

    QString ProgId() const { return progId_; }
    QString Description() const { return description_; }
    // True while the add-in is connected.
    bool Connect() const { return connected_; }
    // Connects or disconnects it through the add-in manager; a disconnection
    // happens once control is back in the event loop, as the add-in asking
    // for it may be running its own code.
    void setConnect(bool connect);
    Addins& Collection() const { return collection_; }

    // Layer internal: the manager records the state it brought about.
    void setConnected(bool connected) { connected_ = connected; }

private:
    Addins& collection_;
    QString progId_;
    QString description_;
    bool connected_ = false;
};

class Addins {
public:
    // Connects (true) or disconnects (false) an add-in; installed by the manager.
    using Connector = std::function<void(Addin& addin, bool connect)>;

    int Count() const { return int(items_.size()); }
    // 1-based, or by program identifier without regard to case; 9 when missing.
    Addin& Item(int index) const;
    Addin& Item(const QString& progId) const;

    Addin& add(const QString& progId, const QString& description);
    void setConnector(Connector connector) { connector_ = std::move(connector); }
    const Connector& connector() const { return connector_; }

    auto begin() const { return OwnedIterator<Addin>(items_.cbegin()); }
    auto end() const { return OwnedIterator<Addin>(items_.cend()); }

private:
    std::vector<std::unique_ptr<Addin>> items_;
    Connector connector_;
};

} // namespace tracelet::ide
