/*
 * Serves Get, Set and GetAll of the properties interface for one exported object. Each of them
 * first passes the call through admits, which schedules the call to be freed on QtDBus's thread,
 * applies ObjectContext's owner check and refuses any interface but the object's. property limits
 * lookups to properties declared below QObject that the bus can carry. refuse sends an error reply
 * itself and marks the call delayed, so the slot's own return value is not sent as well.
 */
#include "platform/com/PropertyAccess.h"

#include "platform/com/HeldCall.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace tracelet::com {

namespace {

const QString kBusErrors = QStringLiteral("org.freedesktop.DBus.Error.");

// A property the bus can carry.
bool carried(const QMetaProperty& property)
{
    // Readable, of a valid type, and with a bus signature; write-only properties, or types the bus
    // has no signature for, are left out.
    return property.isReadable() && property.metaType().isValid()
        && QDBusMetaType::typeToSignature(property.metaType()) != nullptr;
}

} // namespace

PropertyAccess::PropertyAccess(ObjectContext context, QString interfaceName, QObject* object)
    : QDBusAbstractAdaptor(object), context_(std::move(context)), interfaceName_(std::move(interfaceName))
{
}

QDBusVariant PropertyAccess::Get(const QString& interface_name, const QString& property_name, const QDBusMessage& call)
{
    // A refused call has already been answered and marked delayed, so this empty value is not
    // sent.
    if (!admits(call, interface_name))
        return {};
    const QMetaProperty found = property(property_name);
    if (!found.isValid()) {
        refuse(call, kBusErrors + QStringLiteral("UnknownProperty"),
               QStringLiteral("the object at '%1' has no property '%2'").arg(context_.path, property_name));
        return {};
    }
    return QDBusVariant(found.read(parent()));
}

void PropertyAccess::Set(const QString& interface_name, const QString& property_name, const QDBusVariant& value,
                         const QDBusMessage& call)
{
    if (!admits(call, interface_name))
        return;
    const QMetaProperty found = property(property_name);
    if (!found.isValid())
        return refuse(call, kBusErrors + QStringLiteral("UnknownProperty"),
                      QStringLiteral("the object at '%1' has no property '%2'").arg(context_.path, property_name));
    if (!found.isWritable())
        return refuse(call, kBusErrors + QStringLiteral("PropertyReadOnly"),
                      QStringLiteral("the property '%1' cannot be written").arg(property_name));
    QVariant written = value.variant();
    // A list or a structure arrives still marshalled; it is demarshalled into the property's own
    // type, and left as received when that fails.
    if (written.metaType() == QMetaType::fromType<QDBusArgument>()) { // still marshalled: a list, a structure
        QVariant typed(found.metaType());
        if (QDBusMetaType::demarshall(written.value<QDBusArgument>(), found.metaType(), typed.data()))
            written = typed;
    }
    // The error names the bus signature of the value that was sent, for example "ai".
    if (!found.write(parent(), written))
        refuse(call, kBusErrors + QStringLiteral("InvalidArgs"),
               QStringLiteral("a value of bus type '%1' cannot be written to the property '%2'")
                   .arg(QString::fromLatin1(QDBusMetaType::typeToSignature(value.variant().metaType())), property_name));
}

QVariantMap PropertyAccess::GetAll(const QString& interface_name, const QDBusMessage& call)
{
    QVariantMap all;
    if (!admits(call, interface_name))
        return all;
    const QMetaObject* meta = parent()->metaObject();
    // Starts past QObject's own properties, so objectName is never listed; properties that carried
    // rejects are skipped without an error.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        if (const QMetaProperty each = meta->property(i); carried(each))
            all.insert(QString::fromLatin1(each.name()), each.read(parent()));
    return all;
}

bool PropertyAccess::admits(const QDBusMessage& call, const QString& interfaceName) const
{
    freeOnBusThread(context_.connection, call); // every member asks this first
    if (!context_.admits(call))
        return false;
    // An empty interface name stands for any interface.
    if (interfaceName.isEmpty() || interfaceName == interfaceName_)
        return true;
    refuse(call, kBusErrors + QStringLiteral("UnknownInterface"),
           QStringLiteral("the object at '%1' has no interface '%2'").arg(context_.path, interfaceName));
    return false;
}

QMetaProperty PropertyAccess::property(const QString& name) const
{
    const QMetaObject* meta = parent()->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    // indexOfProperty gives -1 for an unknown name, which also falls under this bound.
    if (index < QObject::staticMetaObject.propertyCount()) // not found, or QObject's own
        return {};
    const QMetaProperty found = meta->property(index);
    return carried(found) ? found : QMetaProperty();
}

void PropertyAccess::refuse(const QDBusMessage& call, const QString& error, const QString& message) const
{
    // Without this, the slot's return value would also be sent as a reply after the error.
    call.setDelayedReply(true);
    context_.connection.send(call.createErrorReply(error, message));
}

} // namespace tracelet::com
