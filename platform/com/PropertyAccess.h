#pragma once

#include "platform/com/ObjectContext.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaProperty>
#include <QVariantMap>

namespace tracelet::com {

// org.freedesktop.DBus.Properties of an exported object, in place of the bus
// connection's own, which would serve anyone: the properties the object's
// class declares, read and written for the client the object belongs to
// only; anyone else is answered AccessDenied. The interface's description
// stays the bus connection's.
class PropertyAccess : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    Q_CLASSINFO("D-Bus Introspection", "")

public:
    // `interfaceName` is the object's class interface.
    PropertyAccess(ObjectContext context, QString interfaceName, QObject* object);

public Q_SLOTS:
    QDBusVariant Get(const QString& interface_name, const QString& property_name, const QDBusMessage& call);
    void Set(const QString& interface_name, const QString& property_name, const QDBusVariant& value,
             const QDBusMessage& call);
    QVariantMap GetAll(const QString& interface_name, const QDBusMessage& call);

private:
    // Whether `call` may go on: from the owner, about the object's interface;
    // otherwise it has been answered.
    bool admits(const QDBusMessage& call, const QString& interfaceName) const;
    // The property of the object's class named `name`, or an invalid one.
    QMetaProperty property(const QString& name) const;
    void refuse(const QDBusMessage& call, const QString& error, const QString& message) const;

    ObjectContext context_;
    QString interfaceName_;
};

} // namespace tracelet::com
