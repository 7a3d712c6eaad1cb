#include "BWDB/Logs.h"

#include "BWDB/Backups.h"
#include "BWDB/Contacts.h"
#include "BWDB/EventDeletion.h"
#include "BWDB/EventImport.h"
#include "BWDB/EventQueries.h"
#include "BWDB/LogStore.h"
#include "BWDB/NotificationRules.h"
#include "BWDB/OlderLayout.h"
#include "BWDB/OlderSource.h"
#include "BWDB/SizeMaintenance.h"
#include "common/EventPack.h"
#include "platform/base/Error.h"

#include <limits>

namespace tracelet::bwdb {

namespace {

const QString& keyOf(const QString& key, const char* member)
{
    if (key.isEmpty())
        throw invalidArgument(QStringLiteral("%1 needs a hand-over key").arg(QLatin1String(member)));
    return key;
}

HandOver eventsOnce(const QString& key, const EventRecordList& records)
{
    return HandOver(keyOf(key, "LogEventsOnce"), eventpack::list(records));
}

HandOver packed(const QString& key, const QByteArray& events)
{
    return HandOver(keyOf(key, "LogEventsPacked"), events);
}

HandOver packedFile(const QString& key, int file)
{
    return HandOver::fromFile(keyOf(key, "LogEventsPackedFile"), file);
}

} // namespace

Logs::Logs(LogStore& store)
    : store_(store)
{
    store_.objectStarted();
}

void Logs::testfunction1(qint16 inputvariable, qint16& outputvariable)
{
    if (inputvariable == std::numeric_limits<qint16>::max())
        throw Error(QStringLiteral("Overflow"), QStringLiteral("Overflow"));
    outputvariable = qint16(inputvariable + 1);
}

void Logs::SetFinished(bool val)
{
    store_.setFinished(val);
}

void Logs::SetDebug(bool val)
{
    CommitEngine& engine = store_.engine();
    engine.setDebug(val);
    engine.captions().setVisible(val);
}

void Logs::LogEvent(const QVariantList& EventInformation)
{
    store_.keepEventInformation(EventInformation);
    store_.engine().captions().setVisible(true);
}

void Logs::LogEvents(const EventRecordList& colEs)
{
    store_.queue(colEs);
}

void Logs::LogEventsOnce(const QString& HandOverKey, const EventRecordList& colEs)
{
    store_.queuePacked(eventsOnce(HandOverKey, colEs));
}

void Logs::LogEventsPacked(const QString& HandOverKey, const QByteArray& Events)
{
    store_.queuePacked(packed(HandOverKey, Events));
}

void Logs::LogEventsPackedFile(const QString& HandOverKey, int EventsFile)
{
    store_.queuePacked(packedFile(HandOverKey, EventsFile));
}

void Logs::LogEvents(const EventRecordList& colEs, Answer answer)
{
    store_.handOver(HandOver(QString(), eventpack::list(colEs)), std::move(answer));
}

void Logs::LogEventsOnce(const QString& HandOverKey, const EventRecordList& colEs, Answer answer)
{
    store_.handOver(eventsOnce(HandOverKey, colEs), std::move(answer));
}

void Logs::LogEventsPacked(const QString& HandOverKey, const QByteArray& Events, Answer answer)
{
    store_.handOver(packed(HandOverKey, Events), std::move(answer));
}

void Logs::LogEventsPackedFile(const QString& HandOverKey, int EventsFile, Answer answer)
{
    store_.handOver(packedFile(HandOverKey, EventsFile), std::move(answer));
}

db::Recordset Logs::getmaintenence()
{
    return SizeMaintenance(store_.database()).settings();
}

void Logs::SetMaintenence(bool SizeValidity, qint32 DBSize, bool DPeriodValidity, qint32 DeletionPeriod)
{
    SizeMaintenance(store_.database()).setSettings(SizeValidity, DBSize, DPeriodValidity, DeletionPeriod);
}

// The backup puts a compacted copy in the database's place: it runs in turn
// with what the intake writes, which would otherwise go into the file replaced.
void Logs::BackUpDB()
{
    store_.inTurnNow([&database = store_.database()] { Backups(database).backUp(); });
}

void Logs::BackUpDB(Answer answer)
{
    store_.inTurn([&database = store_.database()] { Backups(database).backUp(); }, std::move(answer));
}

void Logs::BackUpDBAs(const QString& FileName)
{
    Backups(store_.database()).backUpAs(FileName);
}


db::Recordset Logs::GetEventGroups(const QString&)
{
    return EventQueries(store_.database()).eventGroups();
}

db::Recordset Logs::GetEvents()
{
    return OlderSource().events();
}

db::Recordset Logs::GetEventsForGraphs()
{
    return EventQueries(store_.database()).eventsForGraphs();
}

void Logs::GetEventVariables(db::Recordset& rs)
{
    rs = OlderSource().eventVariables();
}

db::Recordset Logs::GetContact()
{
    return Contacts(store_.database()).list();
}

db::Recordset Logs::GetVariablesForEventID(qint32 EventID)
{
    return EventQueries(store_.database()).variablesForEvent(EventID);
}

db::Recordset Logs::ChooseEvents(const std::optional<QString>& ProjectName, const std::optional<qint32>& NumberOfRecords,
                                 const std::optional<QString>& FilterDate)
{
    return EventQueries(store_.database()).chooseEvents(ProjectName, NumberOfRecords, FilterDate);
}

void Logs::AddEmailContact(const QString& ContactName, const QString& EmailAddress, const QString& PagerNumber,
                           const QString& PagerAccess, bool& Success)
{
    Success = false;
    Success = Contacts(store_.database()).addOrUpdate(ContactName, EmailAddress, PagerNumber, PagerAccess);
}

void Logs::AddContact(const QString& ContactName, bool& Success)
{
    Success = OlderLayout().addContact(ContactName);
}

void Logs::AddPagerContact(const QString& ContactName, const QString& PagerNumber, const QString&, bool&)
{
    OlderLayout().addPagerContact(ContactName, PagerNumber);
}

void Logs::DeleteContact(const QString& ContactName, bool& Success)
{
    Success = false;
    Success = Contacts(store_.database()).remove(ContactName);
}

void Logs::DeleteContactNotifications(const QString& ContactName)
{
    Contacts(store_.database()).removeWithRules(ContactName);
}

void Logs::DeletePagerContact(const QString& ContactName, bool&)
{
    OlderLayout().deletePagerContact(ContactName);
}

void Logs::ModifyContact(const QString& OldName, const QString&, const QString&, const QString& NewName,
                         const QString& NewEmail, const QString& NewPager, const QString& NewPagerAccess, bool& Success)
{
    Success = Contacts(store_.database()).modify(OldName, NewName, NewEmail, NewPager, NewPagerAccess);
}

void Logs::ModifyPagerContact(const QString& ContactName, const QString& ContactInfo)
{
    OlderLayout().modifyPagerContact(ContactName, ContactInfo);
}

db::Recordset Logs::GetEventTypes()
{
    return OlderSource().eventTypes();
}

void Logs::AddToNotifications(const QString& ApplicationName, const QString& EventTypesName, const QString& ContactName,
                              const QString& ContactMethod, bool& Repeat)
{
    Repeat = NotificationRules(store_.database()).add(ApplicationName, EventTypesName, ContactName, ContactMethod);
}

db::Recordset Logs::GetClientMachines()
{
    return EventQueries(store_.database()).clientMachines();
}

db::Recordset Logs::GetApplicationName()
{
    return EventQueries(store_.database()).applicationNames();
}

db::Recordset Logs::GetEventNameForApp(const QString& ApplicationName)
{
    return EventQueries(store_.database()).eventNamesForApplication(ApplicationName);
}

db::Recordset Logs::GetUser()
{
    return EventQueries(store_.database()).users();
}

db::Recordset Logs::GetEventGroupsName()
{
    return EventQueries(store_.database()).eventGroups();
}

db::Recordset Logs::GetEventNames()
{
    return EventQueries(store_.database()).eventNames();
}

db::Recordset Logs::GetRestoreRequests()
{
    return NotificationRules(store_.database()).restoreRequests();
}

db::Recordset Logs::GetNotifications()
{
    return NotificationRules(store_.database()).list();
}

db::Recordset Logs::GetRestoreRequestsName(const QString& RestoreRequestID)
{
    return NotificationRules(store_.database()).restoreRequestsName(RestoreRequestID);
}

db::Recordset Logs::GetEventIdforEventName(const QString& EventTypesString, const QString& ApplicationName)
{
    return EventQueries(store_.database()).eventTypeIds(EventTypesString, ApplicationName);
}

void Logs::RemoveNotification(const QString& ContactName, const std::optional<QString>& EventTypesName,
                              const std::optional<QString>& SelectedApplication)
{
    NotificationRules(store_.database()).remove(ContactName, EventTypesName, SelectedApplication);
}

void Logs::ModifyNotifications(const QString& ApplicationName, const QString& EventTypesName,
                               const QString& OriginalContactName, const QString&, const QString& NewContactName,
                               const QString&, bool& Repeat)
{
    Repeat = NotificationRules(store_.database()).move(ApplicationName, EventTypesName, OriginalContactName,
                                                       NewContactName);
}

void Logs::DelInOfApp(const QString& ApplicationName)
{
    EventDeletion(store_.database()).deleteApplication(ApplicationName);
}

void Logs::DelEvtOfApp(const QString& ApplicationName)
{
    EventDeletion(store_.database()).deleteApplicationEvents(ApplicationName);
}

void Logs::DeleteAllEvents()
{
    EventDeletion(store_.database()).deleteAllEvents();
}

void Logs::DelEventsBefore(const QString& cutdate)
{
    EventDeletion(store_.database()).deleteEventsBefore(cutdate);
}

void Logs::FreeDataBase()
{
    EventDeletion(store_.database()).freeDatabase();
}

db::Recordset Logs::NotifyOfEvent()
{
    return OlderLayout().notifyOfEvent();
}

db::Recordset Logs::CheckNotification(qint32 EventID)
{
    return OlderLayout().checkNotification(EventID);
}

db::Recordset Logs::GetGraphs()
{
    return EventQueries(store_.database()).graphs();
}

void Logs::delevent(const QList<qint32>& deleventid)
{
    EventDeletion(store_.database()).deleteEvents(deleventid);
}

void Logs::importevents(const db::Recordset& PossEventsRs)
{
    EventImport(store_.database()).importEvents(PossEventsRs, store_.importStop());
}

void Logs::importevents(std::function<db::Recordset()> read, Answer answer)
{
    const EventDatabase& database = store_.database(); // the Logs object may be gone by then
    store_.inTurn([&database, read = std::move(read), stop = store_.importStop()] {
        EventImport(database).importEvents(read(), stop);
    }, std::move(answer));
}

} // namespace tracelet::bwdb
