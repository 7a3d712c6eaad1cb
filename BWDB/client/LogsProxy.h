#pragma once

#include "common/EventRecord.h"
#include "platform/com/RemoteObject.h"
#include "platform/db/Recordset.h"

#include <QDBusConnection>
#include <QDBusPendingCall>

#include <memory>
#include <optional>

namespace tracelet::bwdb {

class PagedAnswer;

// A Logs object of the log store, used as if it were local. Creating the proxy
// creates the object in the log store (starting BWDB by bus activation when it
// is not running); destroying it releases the object. A member that fails
// throws com::BusError carrying the log store's error name and message. After
// the log store has ended, the next call makes the object anew in the one
// serving now (com::RemoteObject).
class LogsProxy {
public:
    static constexpr const char* kService = "com.brackwell.BWDB";
    static constexpr const char* kInterface = "com.brackwell.BWDB.Logs";

    explicit LogsProxy(const QDBusConnection& connection = QDBusConnection::sessionBus());

    const com::RemoteObject& remote() const { return remote_; }

    void testfunction1(qint16 inputvariable, qint16& outputvariable);
    void SetFinished(bool val);
    void SetDebug(bool val);
    void LogEvent(const QVariantList& EventInformation);
    void LogEvents(const EventRecordList& colEs);
    // The same hand-over without waiting for the answer.
    QDBusPendingCall LogEventsAsync(const EventRecordList& colEs);
    // A hand-over the log store takes once per key, however often it is sent.
    void LogEventsOnce(const QString& HandOverKey, const EventRecordList& colEs);
    db::Recordset GetEventGroups(const QString& ApplicationName);
    db::Recordset GetEvents();
    db::Recordset GetEventsForGraphs();
    void GetEventVariables(db::Recordset& rs);
    db::Recordset GetContact();
    db::Recordset GetVariablesForEventID(qint32 EventID);
    db::Recordset ChooseEvents(const std::optional<QString>& ProjectName = std::nullopt,
                               const std::optional<qint32>& NumberOfRecords = std::nullopt,
                               const std::optional<QString>& FilterDate = std::nullopt);
    // ChooseEvents without waiting: its pages come as the log store sends them.
    std::unique_ptr<PagedAnswer> ChooseEventsAsync(const std::optional<QString>& ProjectName = std::nullopt,
                                                   const std::optional<qint32>& NumberOfRecords = std::nullopt,
                                                   const std::optional<QString>& FilterDate = std::nullopt);
    void AddEmailContact(const QString& ContactName, const QString& EmailAddress, const QString& PagerNumber,
                         const QString& PagerAccess, bool& Success);
    void AddContact(const QString& ContactName, bool& Success);
    // Success is left as the caller passed it, as the member does.
    void AddPagerContact(const QString& ContactName, const QString& PagerNumber, const QString& PagerInfo,
                         bool& Success);
    void DeleteContact(const QString& ContactName, bool& Success);
    void DeleteContactNotifications(const QString& ContactName);
    void DeletePagerContact(const QString& ContactName, bool& Success); // Success left as passed
    void ModifyContact(const QString& OldName, const QString& OldEmail, const QString& OldPager, const QString& NewName,
                       const QString& NewEmail, const QString& NewPager, const QString& NewPagerAccess, bool& Success);
    void ModifyPagerContact(const QString& ContactName, const QString& ContactInfo);
    db::Recordset GetEventTypes();
    void AddToNotifications(const QString& ApplicationName, const QString& EventTypesName, const QString& ContactName,
                            const QString& ContactMethod, bool& Repeat);
    db::Recordset GetClientMachines();
    db::Recordset GetApplicationName();
    db::Recordset GetEventNameForApp(const QString& ApplicationName);
    db::Recordset GetUser();
    db::Recordset GetEventGroupsName();
    db::Recordset GetEventNames();
    db::Recordset GetRestoreRequests();
    db::Recordset GetNotifications();
    db::Recordset GetRestoreRequestsName(const QString& RestoreRequestID);
    db::Recordset GetEventIdforEventName(const QString& EventTypesString, const QString& ApplicationName);
    void RemoveNotification(const QString& ContactName, const std::optional<QString>& EventTypesName = std::nullopt,
                            const std::optional<QString>& SelectedApplication = std::nullopt);
    void ModifyNotifications(const QString& ApplicationName, const QString& EventTypesName,
                             const QString& OriginalContactName, const QString& OriginalContactMethod,
                             const QString& NewContactName, const QString& NewContactMethod, bool& Repeat);
    void DelInOfApp(const QString& ApplicationName);
    void DelEvtOfApp(const QString& ApplicationName);
    void DeleteAllEvents();
    void DelEventsBefore(const QString& cutdate);
    void FreeDataBase();
    db::Recordset getmaintenence();
    void SetMaintenence(bool SizeValidity, qint32 DBSize, bool DPeriodValidity, qint32 DeletionPeriod);
    void BackUpDB();
    void BackUpDBAs(const QString& FileName);
    db::Recordset NotifyOfEvent();
    db::Recordset CheckNotification(qint32 EventID);
    db::Recordset GetGraphs();
    void delevent(const QList<qint32>& deleventid);
    void importevents(const db::Recordset& PossEventsRs);

private:
    // Calls a member; failures that mean the log store is not there come in
    // plain words (Unavailable.h).
    QDBusMessage call(const QString& member, const QVariantList& arguments = {},
                      int timeoutMs = com::RemoteObject::kDefaultTimeoutMs) const;
    // A page's answer, checked as call() checks its own.
    const QDBusMessage& checkedPage(const QDBusMessage& reply) const;
    db::Recordset recordset(const QString& member, const QVariantList& arguments = {}) const;
    // The whole answer of a paged member: its first page, then the others in
    // one memory file where the connection passes descriptors, or else a few
    // asked for ahead so the next ones are sent while one is read.
    db::Recordset pagedRecordset(const QString& member, const QVariantList& arguments = {}) const;

    com::RemoteObject remote_;
};

} // namespace tracelet::bwdb
