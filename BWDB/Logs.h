#pragma once

#include "common/EventRecord.h"
#include "platform/base/Error.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace tracelet::bwdb {

class EventDatabase;
class LogStore;

// The log store's public class, the door through which every other deliverable
// reaches the log. Members are in interface order. A Logs object holds no state
// of its own: everything lives in the process-wide LogStore (so a copy of one
// serves as well as the one a client made). Failures are thrown as
// tracelet::Error; refusals come back through Success and Repeat.
//
// A member that writes the event database does so in its turn with every
// other piece of work on it (LogStore::inTurnNow), waiting for it; a query
// reads the file in use once the store has followed a file put in its place.
// (A server that must not wait for either goes through LogsAdaptor.)
class Logs {
public:
    // Object start-up: cancels a request to end, and starts a notification build.
    explicit Logs(LogStore& store);

    // What a member answered later passes its caller: the error, or nothing.
    using Answer = std::function<void(const std::optional<Error>&)>;

    void testfunction1(qint16 inputvariable, qint16& outputvariable);
    void SetFinished(bool val);
    void SetDebug(bool val);
    void LogEvent(const QVariantList& EventInformation);
    void LogEvents(const EventRecordList& colEs);
    db::Recordset GetEventGroups(const QString& ApplicationName);
    db::Recordset GetEvents();
    db::Recordset GetEventsForGraphs();
    void GetEventVariables(db::Recordset& rs);
    db::Recordset GetContact();
    db::Recordset GetVariablesForEventID(qint32 EventID);
    db::Recordset ChooseEvents(const std::optional<QString>& ProjectName, const std::optional<qint32>& NumberOfRecords,
                               const std::optional<QString>& FilterDate);
    void AddEmailContact(const QString& ContactName, const QString& EmailAddress, const QString& PagerNumber,
                         const QString& PagerAccess, bool& Success);
    void AddContact(const QString& ContactName, bool& Success);
    // Success is left as the caller passed it (the member reports no refusal).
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
    void RemoveNotification(const QString& ContactName, const std::optional<QString>& EventTypesName,
                            const std::optional<QString>& SelectedApplication);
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

    // LogEvents with a key the caller keeps when it must hand the same events
    // over again (its answer was lost): a key already received is answered
    // without queuing the events twice.
    void LogEventsOnce(const QString& HandOverKey, const EventRecordList& colEs);
    // LogEventsOnce with the records in their compact form (common/EventPack.h):
    // the data marshal's hand-over. Bytes that are not exactly one list of
    // records, hold a record larger than eventpack::kMaxRecordBytes or a text
    // with a lone UTF-16 surrogate, are refused (InvalidArgument) and nothing
    // is queued.
    void LogEventsPacked(const QString& HandOverKey, const QByteArray& Events);
    // LogEventsPacked with the list in the regular file `EventsFile` (a memory
    // file the caller passes over the bus), read from its start; anything else
    // than a regular file of at most CommitQueue::kMaxFileBytes is refused
    // (InvalidArgument). The caller keeps its descriptor.
    void LogEventsPackedFile(const QString& HandOverKey, int EventsFile);

    // The hand-overs for a caller that is answered later, so that the
    // server's thread goes on serving other clients while they are read,
    // checked and spooled. Each returns at once (or throws when the call is
    // refused out of hand).
    void LogEvents(const EventRecordList& colEs, Answer answer);
    void LogEventsOnce(const QString& HandOverKey, const EventRecordList& colEs, Answer answer);
    void LogEventsPacked(const QString& HandOverKey, const QByteArray& Events, Answer answer);
    void LogEventsPackedFile(const QString& HandOverKey, int EventsFile, Answer answer);

private:
    // Runs `work(database)` in its turn on the store's thread, waiting for it.
    template <typename Work>
    void written(Work&& work);
    // Runs `work(database)` once the queries may read.
    template <typename Work>
    auto read(Work&& work) -> decltype(work(std::declval<const EventDatabase&>()));

    LogStore& store_;
};

} // namespace tracelet::bwdb
