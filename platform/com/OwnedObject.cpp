#include "platform/com/OwnedObject.h"

#include "platform/com/HeldCall.h"

namespace tracelet::com {

OwnedObject::OwnedObject(ObjectContext context, QObject* parent)
    : OwnedObjectBase(parent), context_(std::move(context))
{
}

// A refused call returns as if served (a negative id), its answer sent.
int OwnedObject::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    if (call == QMetaObject::InvokeMetaMethod && calledFromDBus()) {
        freeOnBusThread(*this);
        if (!context_.admits(message()))
            return -1;
    }
    return OwnedObjectBase::qt_metacall(call, id, arguments);
}

} // namespace tracelet::com
