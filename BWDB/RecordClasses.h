#pragma once

#include "common/EventRecordObject.h"

#include <QObject>

namespace tracelet::bwdb {

// The log store's two public record classes, creatable by any client and
// without behaviour: each field is a read-write property on the bus.

// The twin of the data marshal's event record.
class clsEventType : public EventRecordObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.BWDB.clsEventType")

public:
    using EventRecordObject::EventRecordObject;
};

// A record of a page; nothing in the system uses it.
class Page : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.BWDB.Page")
    Q_PROPERTY(QString Description MEMBER Description)
    Q_PROPERTY(QString EventName MEMBER EventName)
    Q_PROPERTY(QString PagerID MEMBER PagerID)
    Q_PROPERTY(QString PagerAccessNumber MEMBER PagerAccessNumber)
    Q_PROPERTY(QString EventID MEMBER EventID)
    Q_PROPERTY(qint32 ConnectCounter MEMBER ConnectCounter)

public:
    using QObject::QObject;

    QString Description, EventName, PagerID, PagerAccessNumber, EventID;
    qint32 ConnectCounter = 0;
};

} // namespace tracelet::bwdb
