#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace tracelet::bwdatalog {
class LogDataProxy;
}

namespace tracelet::addin {

// Shaped to hear the data marshal's EventLogged and tell the last project
// that logged. Nothing creates it or hands it a LogData object, so it hears
// nothing; it is part of the library's surface all the same.
class LogDetect : public QObject {
    Q_OBJECT
public:
    explicit LogDetect(QObject* parent = nullptr);

    // The stored project name, cleared by the reading.
    QString LastProjectEvent();

public slots:
    // Shows the run-time error in hand ("0, " when there is none) in a
    // message box with the add-in's title; the project name is not kept.
    void evLogger_EventLogged(const QString& strProjectName);

private:
    QString lastProject_;
    QPointer<bwdatalog::LogDataProxy> evLogger; // nothing assigns it
};

} // namespace tracelet::addin
