#pragma once

#include "platform/com/EndingCalls.h"
#include "platform/com/ObjectContext.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QDBusServiceWatcher;

namespace tracelet::com {

// The component runtime of one server process. Exported at "/" with the
// interface com.brackwell.ComponentServer, it creates objects of the server's
// public classes for clients (CreateObject returns the new object's path,
// "/<Class>/<n>", n of ten digits), releases them on request, and releases every object of a
// client that leaves the bus. An object belongs to the client that created
// it, and answers nobody else: its properties are served by PropertyAccess,
// and a class with members of its own derives from OwnedObject. What an
// object is (its introspection, the same for every object of its class)
// anyone may ask. Runs on the thread of its connection's event loop.
class ComponentServer : public QObject, public QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.ComponentServer")

public:
    // Builds the object exported for a client. The object carries the slots and
    // signals of the class interface; it is destroyed when released.
    using Factory = std::function<std::unique_ptr<QObject>(const ObjectContext&)>;

    ComponentServer(const QDBusConnection& connection, QString serviceName, QObject* parent = nullptr);
    ~ComponentServer() override;

    // `className` is what CreateObject takes ("Logs"; "<Library>.Logs" also serves).
    void registerClass(const QString& className, const QString& interfaceName, Factory factory);

    // Exports "/" and claims the service name; throws tracelet::Error when the
    // name belongs to another process.
    void start();
    // Gives the service name up (a new client then starts a new process),
    // releases every object and stops answering at "/". For the end of a
    // process that still has work to finish. With `ending`, the calls that
    // wait in this thread and every call that comes later, until the server
    // goes, are answered with it instead of being served, from before the
    // name is given up.
    void stop(std::optional<EndingAnswer> ending = std::nullopt);

    int objectCount() const { return int(objects_.size()); }
    const QDBusConnection& connection() const { return connection_; }

public Q_SLOTS:
    QDBusObjectPath CreateObject(const QString& className);
    void ReleaseObject(const QDBusObjectPath& path);

Q_SIGNALS:
    void objectCreated(const QString& path, const QString& owner);
    void objectReleased(const QString& path);

protected:
    bool event(QEvent* event) override;

private:
    struct ClassEntry {
        QString interfaceName;
        Factory factory;
        int lastNumber = 0;
    };
    struct Exported {
        QString owner;
        std::unique_ptr<QObject> object;
    };
    // An object made for a call that is answered once it is on the bus.
    struct Arriving {
        QDBusMessage call;
        QString path;
        QString interfaceName;
        Exported exported;
    };
    // An object taken out of the books, going off the bus; the call that asked
    // for it, if any, is answered then.
    struct Leaving {
        QDBusMessage call;
        QString path;
        std::unique_ptr<QObject> object;
    };

    QString callerName() const;
    void watchOwner(const QString& owner);
    bool exportObject(const QString& path, const QString& interfaceName, Exported&& exported); // false when the bus refuses it
    void scheduleChanges();
    void applyChanges();
    bool applyOneChange(); // false when none waits
    void release(QString path); // by value: callers pass keys of the books it changes
    std::unique_ptr<QObject> takeOut(const QString& path); // out of the books; null when there is no such object
    bool withdraw(QString path); // off the bus and deleted; false when there is no such object
    void unexport(const QString& path, std::unique_ptr<QObject> object);
    void releaseObjectsOf(const QString& owner);

    QDBusConnection connection_;
    QString serviceName_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::map<QString, ClassEntry> classes_;
    std::map<QString, Exported> objects_;
    std::map<QString, std::set<QString>> pathsByOwner_;
    std::deque<Arriving> arriving_;
    std::deque<Leaving> leaving_;
    bool changesScheduled_ = false;
    std::shared_ptr<std::optional<EndingAnswer>> ending_ = std::make_shared<std::optional<EndingAnswer>>();
    std::unique_ptr<EndingCalls> endingCalls_;
};

} // namespace tracelet::com
