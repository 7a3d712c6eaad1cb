#pragma once

#include "platform/com/ObjectContext.h"

#include <QDBusContext>
#include <QObject>

namespace tracelet::com {

// Declared with Q_OBJECT so that the bus connection finds the QDBusContext
// of the classes below; OwnedObject itself cannot be, as it replaces what
// moc would write.
class OwnedObjectBase : public QObject, public QDBusContext {
    Q_OBJECT

public:
    using QObject::QObject;
};

// The base of a class whose objects a ComponentServer makes for a client
// and exports with members of their own. Every member is invoked through
// qt_metacall(): there a call that comes over the bus from anyone but the
// object's client is answered AccessDenied before the member runs, so no
// member needs a check of its own.
// (Properties are read and written through PropertyAccess, which checks
// the same way; members of adaptors check for themselves.)
class OwnedObject : public OwnedObjectBase {
public:
    explicit OwnedObject(ObjectContext context, QObject* parent = nullptr);

    const ObjectContext& objectContext() const { return context_; }

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

private:
    ObjectContext context_;
};

} // namespace tracelet::com
