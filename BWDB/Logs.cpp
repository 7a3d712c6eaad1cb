/*
 * Implements Logs by handing each member to the shared LogStore, or to a helper built for the one
 * call on the store's EventDatabase. Members that change the database run through written(), which
 * runs the work in the store's turn and waits for it. Queries run through read(), which first
 * waits until the store is readable. Event hand-overs either queue records directly or build a
 * HandOver and pass it to queuePacked or to handOver with an Answer. Members served by OlderSource
 * or OlderLayout go through neither written() nor read().
 */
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

// Refuses an empty key with an error naming the calling member, so a keyed hand-over is never
// built without its key. It returns the same reference, so the check can sit inline as a
// constructor argument.
const QString& keyOf(const QString& key, const char* member)
{
    if (key.isEmpty())
        throw invalidArgument(QStringLiteral("%1 needs a hand-over key").arg(QLatin1String(member)));
    return key;
}

// An empty key throws, so no HandOver is made; otherwise the records travel in their packed form
// from eventpack::list.
HandOver eventsOnce(const QString& key, const EventRecordList& records)
{
    return HandOver(keyOf(key, "LogEventsOnce"), eventpack::list(records));
}

// The bytes go into the hand-over as they are; nothing here looks inside them.
HandOver packed(const QString& key, const QByteArray& events)
{
    return HandOver(keyOf(key, "LogEventsPacked"), events);
}

// The hand-over is built from the descriptor through HandOver::fromFile; the key is checked the
// same way as for the byte form.
HandOver packedFile(const QString& key, int file)
{
    return HandOver::fromFile(keyOf(key, "LogEventsPackedFile"), file);
}

} // namespace

// The lambda captures work by reference, which holds because inTurnNow waits until the work has
// run.
template <typename Work>
void Logs::written(Work&& work)
{
    store_.inTurnNow([&] { work(store_.database()); });
}

// The return type is whatever work yields on the database, so each query's Recordset comes back
// unchanged.
template <typename Work>
auto Logs::read(Work&& work) -> decltype(work(std::declval<const EventDatabase&>()))
{
    // Waiting first means database() is read only once the store may be read.
    store_.waitUntilReadable();
    return work(store_.database());
}

// Only this constructor calls objectStarted; a Logs copied from another one (as the adaptor's
// copies are) reaches the store without it.
Logs::Logs(LogStore& store)
    : store_(store)
{
    store_.objectStarted();
}

// Adds one with an overflow check, e.g. 5 gives 6 and -32768 gives -32767, while 32767 throws
// instead of wrapping to -32768.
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
    // The commit engine's debug flag and the visibility of its captions both follow val, so
    // SetDebug(false) also hides the captions.
    CommitEngine& engine = store_.engine();
    engine.setDebug(val);
    engine.captions().setVisible(val);
}

void Logs::LogEvent(const QVariantList& EventInformation)
{
    store_.keepEventInformation(EventInformation);
    // Captions are shown on every logged event, whatever SetDebug last set.
    store_.engine().captions().setVisible(true);
}

void Logs::LogEvents(const EventRecordList& colEs)
{
    // Queues the records as they are: no key and no packing, unlike the answered overload below.
    store_.queue(colEs);
}

void Logs::LogEventsOnce(const QString& HandOverKey, const EventRecordList& colEs)
{
    // The keyed synchronous forms all go through queuePacked, once their key has passed keyOf.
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
    // The answered form packs the records and passes an empty key straight to HandOver, skipping
    // keyOf, so it is handed over unkeyed. The answer moves to the store, which calls it when the
    // hand-over is done.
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
    return read([](const EventDatabase& database) { return SizeMaintenance(database).settings(); });
}

void Logs::SetMaintenence(bool SizeValidity, qint32 DBSize, bool DPeriodValidity, qint32 DeletionPeriod)
{
    // Capturing the arguments by reference is enough, because written() returns only after the
    // work has run.
    written([&](const EventDatabase& database) {
        SizeMaintenance(database).setSettings(SizeValidity, DBSize, DPeriodValidity, DeletionPeriod);
    });
}

// The backup puts a compacted copy in the database's place: it takes its
// turn with every write, none of which then lands in the file replaced.
void Logs::BackUpDB()
{
    written([](const EventDatabase& database) { Backups(database).backUp(); });
}

void Logs::BackUpDBAs(const QString& FileName)
{
    written([&](const EventDatabase& database) { Backups(database).backUpAs(FileName); });
}


// The application name is ignored; the rows are the same as GetEventGroupsName's, since both call
// eventGroups().
db::Recordset Logs::GetEventGroups(const QString&)
{
    return read([&](const EventDatabase& database) { return EventQueries(database).eventGroups(); });
}

db::Recordset Logs::GetEvents()
{
    // Read from OlderSource without read(), so this call does not wait for the store to become
    // readable; GetEventVariables and GetEventTypes work the same way.
    return OlderSource().events();
}

db::Recordset Logs::GetEventsForGraphs()
{
    return read([&](const EventDatabase& database) { return EventQueries(database).eventsForGraphs(); });
}

void Logs::GetEventVariables(db::Recordset& rs)
{
    rs = OlderSource().eventVariables();
}

db::Recordset Logs::GetContact()
{
    return read([](const EventDatabase& database) { return Contacts(database).list(); });
}

db::Recordset Logs::GetVariablesForEventID(qint32 EventID)
{
    return read([&](const EventDatabase& database) { return EventQueries(database).variablesForEvent(EventID); });
}

db::Recordset Logs::ChooseEvents(const std::optional<QString>& ProjectName, const std::optional<qint32>& NumberOfRecords,
                                 const std::optional<QString>& FilterDate)
{
    return read([&](const EventDatabase& database) {
        return EventQueries(database).chooseEvents(ProjectName, NumberOfRecords, FilterDate);
    });
}

void Logs::AddEmailContact(const QString& ContactName, const QString& EmailAddress, const QString& PagerNumber,
                           const QString& PagerAccess, bool& Success)
{
    // Starting from false means that when the turn throws, the caller is still left with false.
    Success = false;
    written([&](const EventDatabase& database) {
        Success = Contacts(database).addOrUpdate(ContactName, EmailAddress, PagerNumber, PagerAccess);
    });
}

void Logs::AddContact(const QString& ContactName, bool& Success)
{
    // Goes to OlderLayout outside the store's turn, as do the other pager and notification members
    // that use it.
    Success = OlderLayout().addContact(ContactName);
}

void Logs::AddPagerContact(const QString& ContactName, const QString& PagerNumber, const QString&, bool&)
{
    OlderLayout().addPagerContact(ContactName, PagerNumber);
}

void Logs::DeleteContact(const QString& ContactName, bool& Success)
{
    Success = false;
    written([&](const EventDatabase& database) { Success = Contacts(database).remove(ContactName); });
}

void Logs::DeleteContactNotifications(const QString& ContactName)
{
    written([&](const EventDatabase& database) { Contacts(database).removeWithRules(ContactName); });
}

void Logs::DeletePagerContact(const QString& ContactName, bool&)
{
    OlderLayout().deletePagerContact(ContactName);
}

// The old email and old pager are not used. Success is not reset first, so if the turn throws it
// keeps the caller's value.
void Logs::ModifyContact(const QString& OldName, const QString&, const QString&, const QString& NewName,
                         const QString& NewEmail, const QString& NewPager, const QString& NewPagerAccess, bool& Success)
{
    written([&](const EventDatabase& database) {
        Success = Contacts(database).modify(OldName, NewName, NewEmail, NewPager, NewPagerAccess);
    });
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
    // Repeat carries the result of NotificationRules::add and is not reset before the turn.
    written([&](const EventDatabase& database) {
        Repeat = NotificationRules(database).add(ApplicationName, EventTypesName, ContactName, ContactMethod);
    });
}

db::Recordset Logs::GetClientMachines()
{
    return read([&](const EventDatabase& database) { return EventQueries(database).clientMachines(); });
}

db::Recordset Logs::GetApplicationName()
{
    return read([&](const EventDatabase& database) { return EventQueries(database).applicationNames(); });
}

db::Recordset Logs::GetEventNameForApp(const QString& ApplicationName)
{
    return read([&](const EventDatabase& database) {
        return EventQueries(database).eventNamesForApplication(ApplicationName);
    });
}

db::Recordset Logs::GetUser()
{
    return read([&](const EventDatabase& database) { return EventQueries(database).users(); });
}

db::Recordset Logs::GetEventGroupsName()
{
    return read([&](const EventDatabase& database) { return EventQueries(database).eventGroups(); });
}

db::Recordset Logs::GetEventNames()
{
    return read([&](const EventDatabase& database) { return EventQueries(database).eventNames(); });
}

db::Recordset Logs::GetRestoreRequests()
{
    return read([&](const EventDatabase& database) { return NotificationRules(database).restoreRequests(); });
}

db::Recordset Logs::GetNotifications()
{
    return read([&](const EventDatabase& database) { return NotificationRules(database).list(); });
}

db::Recordset Logs::GetRestoreRequestsName(const QString& RestoreRequestID)
{
    return read([&](const EventDatabase& database) {
        return NotificationRules(database).restoreRequestsName(RestoreRequestID);
    });
}

db::Recordset Logs::GetEventIdforEventName(const QString& EventTypesString, const QString& ApplicationName)
{
    return read([&](const EventDatabase& database) {
        return EventQueries(database).eventTypeIds(EventTypesString, ApplicationName);
    });
}

// Absent optionals are passed on as absent; here nothing chooses a default.
void Logs::RemoveNotification(const QString& ContactName, const std::optional<QString>& EventTypesName,
                              const std::optional<QString>& SelectedApplication)
{
    written([&](const EventDatabase& database) {
        NotificationRules(database).remove(ContactName, EventTypesName, SelectedApplication);
    });
}

// Both contact methods are ignored: only the contact name moves, for this application and event
// type.
void Logs::ModifyNotifications(const QString& ApplicationName, const QString& EventTypesName,
                               const QString& OriginalContactName, const QString&, const QString& NewContactName,
                               const QString&, bool& Repeat)
{
    written([&](const EventDatabase& database) {
        Repeat = NotificationRules(database).move(ApplicationName, EventTypesName, OriginalContactName, NewContactName);
    });
}

void Logs::DelInOfApp(const QString& ApplicationName)
{
    // Each deletion below runs in the store's turn, so none of them overlaps a queued write or a
    // backup.
    written([&](const EventDatabase& database) { EventDeletion(database).deleteApplication(ApplicationName); });
}

void Logs::DelEvtOfApp(const QString& ApplicationName)
{
    written([&](const EventDatabase& database) { EventDeletion(database).deleteApplicationEvents(ApplicationName); });
}

void Logs::DeleteAllEvents()
{
    written([&](const EventDatabase& database) { EventDeletion(database).deleteAllEvents(); });
}

void Logs::DelEventsBefore(const QString& cutdate)
{
    written([&](const EventDatabase& database) { EventDeletion(database).deleteEventsBefore(cutdate); });
}

void Logs::FreeDataBase()
{
    written([&](const EventDatabase& database) { EventDeletion(database).freeDatabase(); });
}

db::Recordset Logs::NotifyOfEvent()
{
    // Served by OlderLayout without waiting for the store to become readable.
    return OlderLayout().notifyOfEvent();
}

db::Recordset Logs::CheckNotification(qint32 EventID)
{
    return OlderLayout().checkNotification(EventID);
}

db::Recordset Logs::GetGraphs()
{
    return read([&](const EventDatabase& database) { return EventQueries(database).graphs(); });
}

void Logs::delevent(const QList<qint32>& deleventid)
{
    written([&](const EventDatabase& database) { EventDeletion(database).deleteEvents(deleventid); });
}

// The store's importStop() is fetched inside the turn and passed to the import together with the
// records.
void Logs::importevents(const db::Recordset& PossEventsRs)
{
    written([&](const EventDatabase& database) {
        EventImport(database).importEvents(PossEventsRs, store_.importStop());
    });
}

} // namespace tracelet::bwdb
