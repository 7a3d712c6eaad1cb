#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tracelet {

// One reported event as the data marshal hands it to the log store. Names and
// Values are parallel: element 0 is always empty, then the machine facts in bit
// order, then the logging call's variables; the log store stores elements 1 on.
// On the bus it is the struct (sssssssssbsasas) in this field order.
struct EventRecord {
    QString ComputerName;
    QString ProjectName;
    QString Application;
    QString Category;
    QString EventName;
    QString MethodName;
    QString Comment;
    QString Severity;
    QString Icon; // decimal text of the icon number
    bool Flag = false;
    QString User;
    QStringList Names;
    QStringList Values;

    bool operator==(const EventRecord&) const = default;
};

using EventRecordList = QList<EventRecord>;

QDBusArgument& operator<<(QDBusArgument& arg, const EventRecord& record);
const QDBusArgument& operator>>(const QDBusArgument& arg, EventRecord& record);

// Registers the record and its list with the meta-type system and QtDBus.
void registerEventRecordTypes();

} // namespace tracelet

Q_DECLARE_METATYPE(tracelet::EventRecord)
Q_DECLARE_METATYPE(tracelet::EventRecordList)
