#pragma once

#include <QObject>
#include <QStringList>

namespace tracelet {

// The fields of an event record as an object without behaviour, each a
// read-write property in the record's order: the base of the servers'
// creatable record classes, which name their own bus interface.
class EventRecordObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ComputerName MEMBER ComputerName)
    Q_PROPERTY(QString ProjectName MEMBER ProjectName)
    Q_PROPERTY(QString Application MEMBER Application)
    Q_PROPERTY(QString Category MEMBER Category)
    Q_PROPERTY(QString EventName MEMBER EventName)
    Q_PROPERTY(QString MethodName MEMBER MethodName)
    Q_PROPERTY(QString Comment MEMBER Comment)
    Q_PROPERTY(QString Severity MEMBER Severity)
    Q_PROPERTY(QString Icon MEMBER Icon)
    Q_PROPERTY(bool Flag MEMBER Flag)
    Q_PROPERTY(QString User MEMBER User)
    Q_PROPERTY(QStringList Names MEMBER Names)
    Q_PROPERTY(QStringList Values MEMBER Values)

public:
    using QObject::QObject;

    QString ComputerName, ProjectName, Application, Category, EventName, MethodName, Comment, Severity, Icon;
    bool Flag = false;
    QString User;
    QStringList Names, Values;
};

} // namespace tracelet
