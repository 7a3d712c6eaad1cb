/*
 * Puts an event record on the bus as one struct and takes it off again, field by field. Both
 * operators must keep the same order, the one in the record's bus signature. Flag comes between
 * Icon and User here, while the packed form puts it after User.
 */
#include "common/EventRecord.h"

#include <QDBusMetaType>

namespace tracelet {

QDBusArgument& operator<<(QDBusArgument& arg, const EventRecord& r)
{
    arg.beginStructure();
    arg << r.ComputerName << r.ProjectName << r.Application << r.Category << r.EventName << r.MethodName
        << r.Comment << r.Severity << r.Icon << r.Flag << r.User << r.Names << r.Values;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, EventRecord& r)
{
    arg.beginStructure();
    arg >> r.ComputerName >> r.ProjectName >> r.Application >> r.Category >> r.EventName >> r.MethodName
        >> r.Comment >> r.Severity >> r.Icon >> r.Flag >> r.User >> r.Names >> r.Values;
    arg.endStructure();
    return arg;
}

void registerEventRecordTypes()
{
    // Both types must be registered before a record or a list is sent or received over the bus.
    qDBusRegisterMetaType<EventRecord>();
    qDBusRegisterMetaType<EventRecordList>();
}

} // namespace tracelet
