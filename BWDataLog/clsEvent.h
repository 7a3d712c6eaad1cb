#pragma once

#include "common/EventRecordObject.h"

namespace tracelet::bwdatalog {

// The event record as a public class of the data marshal, creatable by any
// client: each field a read-write property on the bus. The marshal queues
// its own records by value; this class serves clients that create one.
class clsEvent : public EventRecordObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.BWDataLog.clsEvent")

public:
    static constexpr const char* kInterface = "com.brackwell.BWDataLog.clsEvent";

    using EventRecordObject::EventRecordObject;
};

} // namespace tracelet::bwdatalog
