#pragma once

#include "TLAddin/host/colVariables.h"

#include <QString>

#include <memory>

namespace tracelet::addin {

// One event definition held in memory: built from the editor's pages, a tree
// node or a parsed logging line, and the input of the logging-line writer.
// Every member keeps what it is given and returns it unchanged; texts start
// empty and numbers at 0.
class clsEvent {
public:
    // The key colEvents.Add was given.
    QString Key;

    // Key of the category's picture in the editor's image list ("Other").
    QString IconKey() const { return iconKey_; }
    void setIconKey(const QString& value) { iconKey_ = value; }
    // Bit mask of the machine facts to log.
    qint32 SysOpts() const { return sysOpts_; }
    void setSysOpts(qint32 value) { sysOpts_ = value; }
    QString UserName() const { return userName_; }
    void setUserName(const QString& value) { userName_ = value; }
    // "Enabled" (an active logging line) or "Disabled" (commented out).
    QString Status() const { return status_; }
    void setStatus(const QString& value) { status_ = value; }
    // "Low", "Moderate" or "High".
    QString Severity() const { return severity_; }
    void setSeverity(const QString& value) { severity_ = value; }
    QString ProjectName() const { return projectName_; }
    void setProjectName(const QString& value) { projectName_ = value; }
    QString MethodName() const { return methodName_; }
    void setMethodName(const QString& value) { methodName_ = value; }
    // The icon number as a logging line writes it.
    qint32 Icon() const { return icon_; }
    void setIcon(qint32 value) { icon_ = value; }
    // "Flag" for a flagged event; "NoFlag", "Not Flagged" or "Flagged" otherwise.
    QString Flag() const { return flag_; }
    void setFlag(const QString& value) { flag_ = value; }
    QString EventName() const { return eventName_; }
    void setEventName(const QString& value) { eventName_ = value; }
    QString ComputerName() const { return computerName_; }
    void setComputerName(const QString& value) { computerName_ = value; }
    QString ComponentName() const { return componentName_; }
    void setComponentName(const QString& value) { componentName_ = value; }
    // The event's description.
    QString Comment() const { return comment_; }
    void setComment(const QString& value) { comment_ = value; }
    QString Category() const { return category_; }
    void setCategory(const QString& value) { category_ = value; }
    QString Application() const { return application_; }
    void setApplication(const QString& value) { application_ = value; }

    // The captured variables: an empty collection is made on the first read
    // when none was set; setting one shares it with whoever passed it.
    std::shared_ptr<addin::colVariables> colVariables();
    void setColVariables(std::shared_ptr<addin::colVariables> variables) { variables_ = std::move(variables); }

private:
    QString iconKey_;
    qint32 sysOpts_ = 0;
    QString userName_;
    QString status_;
    QString severity_;
    QString projectName_;
    QString methodName_;
    qint32 icon_ = 0;
    QString flag_;
    QString eventName_;
    QString computerName_;
    QString componentName_;
    QString comment_;
    QString category_;
    QString application_;
    std::shared_ptr<addin::colVariables> variables_;
};

} // namespace tracelet::addin
