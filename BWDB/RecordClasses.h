#pragma once

#include <QObject>
#include <QStringList>

namespace tracelet::bwdb {

// The log store's two public record classes, creatable by any client and
// without behaviour: each field is a read-write property on the bus.

// The twin of the data marshal's event record.
class clsEventType : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.BWDB.clsEventType")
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
