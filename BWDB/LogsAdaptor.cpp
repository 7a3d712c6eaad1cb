/*
 * Puts Logs on the D-Bus by serving each bus method through a Logs member. Each call runs through
 * serve, which hands the work to com::serve with the error prefix, turns a database held by
 * another program into the store's Busy error, and checks a whole recordset result with
 * ResultPages. For a bus call, a write is queued with store_.inTurn and a query made while the
 * store is unreadable waits in whenReadable; both are answered later through a HeldCall. A caller
 * that is not on the bus is served at once. Paged queries keep their rows in pages_ and hand the
 * rest out by ResultID through NextRows and NextRowsFile.
 */
#include "BWDB/LogsAdaptor.h"

#include "BWDB/EventDatabase.h"
#include "BWDB/EventImport.h"
#include "BWDB/EventQueries.h"
#include "BWDB/LogStore.h"
#include "platform/base/Error.h"
#include "platform/com/BusCall.h"
#include "platform/com/HeldCall.h"
#include "platform/com/PlainValue.h"
#include "platform/db/EngineError.h"
#include "platform/db/RecordsetDBus.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QPointer>

namespace tracelet::bwdb {

namespace {

// An error answered later is sent under this prefix, a dot and the error's kind.
const QString kErrorPrefix = QStringLiteral("com.brackwell.BWDB.Error");

// The bus has no optional type, so each optional argument arrives as a flag plus a value. For
// example, hasNumberOfRecords false with NumberOfRecords 50 gives nullopt, and the 50 is dropped.
template <typename T>
std::optional<T> optional(bool present, const T& value)
{
    return present ? std::optional<T>(value) : std::nullopt;
}

// Elements of LogEvent's array arrive wrapped, some still marshalled; keep
// their plain values, which no longer hold on to the call's message.
QVariantList unwrapped(const QVariantList& values)
{
    QVariantList plain;
    plain.reserve(values.size());
    for (const QVariant& v : values)
        plain.append(com::plainValue(v));
    return plain;
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& arg, const ExportedEventsArgument&)
{
    return arg << db::Recordset(); // its signature: nothing sends one
}

// Parsing is put off, so a malformed recordset does not fail the unmarshalling. Its fault shows up
// from read() instead, inside the import's turn.
const QDBusArgument& operator>>(const QDBusArgument& arg, ExportedEventsArgument& events)
{
    events.wire = arg; // read later, off the server's thread
    return arg;
}

// readRecordset reports a fault as text, where empty means success. Any fault throws an
// InvalidArgument prefixed with "importevents: ".
db::Recordset ExportedEventsArgument::read() const
{
    db::Recordset recordset;
    if (const QString fault = db::readRecordset(wire, recordset, &EventImport::missingField); !fault.isEmpty())
        throw invalidArgument(QStringLiteral("importevents: ") + fault);
    return recordset;
}

// Registers the event record, recordset and ExportedEventsArgument types for the bus, and
// registers the QList<qint32> metatype under that exact spelling.
void registerBusTypes()
{
    registerEventRecordTypes();
    db::registerRecordsetType();
    qDBusRegisterMetaType<ExportedEventsArgument>();
    // delevent's numbers (ai): the bus finds the slot's argument type by its spelling.
    qRegisterMetaType<QList<qint32>>("QList<qint32>");
}

namespace {

// Another program holding the database is the store's Busy: nothing was
// done, and the caller calls again.
template <typename Work>
auto busyWhenHeld(Work&& work) -> decltype(work())
{
    // Only an engine error whose database is held becomes Busy; any other error, engine or not, is
    // rethrown unchanged.
    try {
        return work();
    } catch (const db::EngineError& error) {
        if (error.held())
            throw LogStore::busyError();
        throw;
    }
}

// Used when the adaptor was destroyed while a query waited for the store to become readable.
Error releasedError()
{
    return Error(QStringLiteral("Failed"), QStringLiteral("the object was released before the call was answered"));
}

} // namespace

// Building logs_ from the store runs Logs' constructor, so each adaptor counts as a started
// object.
LogsAdaptor::LogsAdaptor(LogStore& store, com::ObjectContext context, QObject* parent)
    : com::OwnedObject(std::move(context), parent), store_(store), logs_(store)
{
}

// com::serve is outermost, so the Busy error from busyWhenHeld and a refusal from checkedWhole
// both reach it. The check is compiled in only for work that returns a Recordset.
template <typename Work>
auto LogsAdaptor::serve(Work&& work) -> decltype(work())
{
    return com::serve(*this, kErrorPrefix, [&] {
        return busyWhenHeld([&]() -> decltype(work()) {
            if constexpr (std::is_same_v<decltype(work()), db::Recordset>)
                return ResultPages::checkedWhole(work());
            else
                return work();
        });
    });
}

// A bus caller is not kept waiting: later gets an Answer that replies with the error or with no
// values once the store is done. A caller not on the bus runs now and waits.
template <typename Now, typename Later>
void LogsAdaptor::inTurn(Now&& now, Later&& later)
{
    serve([&] {
        if (calledFromDBus())
            later([answer = laterAnswer()](const std::optional<Error>& error) { answer(error, {}); });
        else
            now();
    });
}

std::function<void(const std::optional<Error>&, const LogsAdaptor::Values&)> LogsAdaptor::laterAnswer()
{
    // The HeldCall is made when laterAnswer runs, which each caller here does while serving the
    // bus call. The shared_ptr keeps the returned function copyable.
    return [call = std::make_shared<com::HeldCall>(*this)](const std::optional<Error>& error, const Values& values) {
        if (error)
            call->replyWithError(kErrorPrefix + QLatin1Char('.') + error->kind(), error->message());
        else
            call->reply(values);
    };
}

void LogsAdaptor::written(std::function<Values(Logs&)> work, const std::function<void(const Values&)>& out)
{
    // The out callback is used only off the bus. A bus caller gets the values in the later reply,
    // so its reference arguments are not written here.
    serve([&] {
        if (!calledFromDBus()) {
            Logs logs = logs_;
            const Values values = work(logs);
            if (out)
                out(values);
            return;
        }
        // The values are shared by the work, which fills them in the store's turn, and by the
        // answer, which sends them afterwards.
        auto values = std::make_shared<Values>();
        // A copy of the Logs object: the client may release this one before the turn comes.
        store_.inTurn([logs = logs_, work = std::move(work), values]() mutable { *values = work(logs); },
                      [answer = laterAnswer(), values](const std::optional<Error>& error) { answer(error, *values); });
    });
}

void LogsAdaptor::written(const std::function<void(Logs&)>& work)
{
    // Work with no results answers with an empty list, and no out is given, so nothing is copied
    // back.
    written(
        [work](Logs& logs) {
            work(logs);
            return Values{};
        },
        {});
}

void LogsAdaptor::written(const std::function<void(Logs&, bool&)>& work, bool& flag)
{
    written(
        [work](Logs& logs) {
            // The flag starts false, so the reply is false unless the work sets it. Off the bus,
            // the first value is copied back into the caller's flag.
            bool value = false;
            work(logs, value);
            return Values{value};
        },
        [&flag](const Values& values) { flag = values.value(0).toBool(); });
}

void LogsAdaptor::answerWhenReadable(std::function<Values(LogsAdaptor&)> values)
{
    // QPointer lets a released adaptor be detected: its waiting query is answered with
    // releasedError instead of running against a destroyed object.
    store_.whenReadable([self = QPointer<LogsAdaptor>(this), answer = laterAnswer(),
                         values = std::move(values)](const std::optional<Error>& error) {
        // An error from the store takes precedence and is passed on as it is.
        if (error || !self) {
            answer(error ? *error : releasedError(), {});
            return;
        }
        Values answered;
        // The held-database mapping applies here too, since this work runs outside serve.
        const std::optional<Error> failed = errorOf([&] { answered = busyWhenHeld([&] { return values(*self); }); });
        answer(failed, answered);
    });
}

template <typename Work>
db::Recordset LogsAdaptor::read(Work work)
{
    // The empty Recordset returned on the deferred path is not the answer; the held call replies
    // later with the checked rows. Callers capture by value ([=, this]) because the work may run
    // after this method has returned.
    if (!calledFromDBus() || store_.readable())
        return serve(work);
    answerWhenReadable([work](LogsAdaptor&) { return Values{QVariant::fromValue(ResultPages::checkedWhole(work()))}; });
    return {};
}

template <typename Query>
db::Recordset LogsAdaptor::readPages(Query query, qint32& totalRows, qint32& pageCount, quint32& resultId)
{
    // On the deferred path, the reply carries the first page followed by the total rows, the page
    // count and the result id, in that order.
    if (!calledFromDBus() || store_.readable())
        return serve([&] { return firstPage(query(), totalRows, pageCount, resultId); });
    answerWhenReadable([query](LogsAdaptor& self) {
        qint32 rows = 0;
        qint32 pages = 0;
        quint32 id = 0;
        const db::Recordset first = self.firstPage(query(), rows, pages, id);
        return Values{QVariant::fromValue(first), rows, pages, id};
    });
    return {};
}

using db::Recordset;

void LogsAdaptor::testfunction1(qint16 inputvariable, qint16& outputvariable)
{
    serve([&] { logs_.testfunction1(inputvariable, outputvariable); });
}

void LogsAdaptor::SetFinished(bool val) { serve([&] { logs_.SetFinished(val); }); }
void LogsAdaptor::SetDebug(bool val) { serve([&] { logs_.SetDebug(val); }); }
void LogsAdaptor::LogEvent(const QVariantList& EventInformation)
{
    // Unwrapping first means the kept values do not refer to the call's message.
    serve([&] { logs_.LogEvent(unwrapped(EventInformation)); });
}
void LogsAdaptor::LogEvents(const EventRecordList& colEs)
{
    // The later path packs the records while the call is still running, so capturing by reference
    // is enough on both paths.
    inTurn([&] { logs_.LogEvents(colEs); }, [&](Logs::Answer answer) { logs_.LogEvents(colEs, std::move(answer)); });
}
void LogsAdaptor::LogEventsOnce(const QString& HandOverKey, const EventRecordList& colEs)
{
    inTurn([&] { logs_.LogEventsOnce(HandOverKey, colEs); },
             [&](Logs::Answer answer) { logs_.LogEventsOnce(HandOverKey, colEs, std::move(answer)); });
}
void LogsAdaptor::LogEventsPacked(const QString& HandOverKey, const QByteArray& Events)
{
    inTurn([&] { logs_.LogEventsPacked(HandOverKey, Events); },
             [&](Logs::Answer answer) { logs_.LogEventsPacked(HandOverKey, Events, std::move(answer)); });
}
void LogsAdaptor::LogEventsPackedFile(const QString& HandOverKey, const QDBusUnixFileDescriptor& Events)
{
    // Only the descriptor's number is passed on; the QDBusUnixFileDescriptor stays with this call.
    inTurn([&] { logs_.LogEventsPackedFile(HandOverKey, Events.fileDescriptor()); },
             [&](Logs::Answer answer) { logs_.LogEventsPackedFile(HandOverKey, Events.fileDescriptor(), std::move(answer)); });
}

Recordset LogsAdaptor::GetEventGroups(const QString& ApplicationName)
{
    return read([=, this] { return logs_.GetEventGroups(ApplicationName); });
}
// Uses serve rather than read, because OlderSource does not depend on the store being readable;
// the same holds for the other members below that call serve directly.
Recordset LogsAdaptor::GetEvents() { return serve([&] { return logs_.GetEvents(); }); }
Recordset LogsAdaptor::GetEventsForGraphs() { return read([=, this] { return logs_.GetEventsForGraphs(); }); }
void LogsAdaptor::GetEventVariables(Recordset& rs)
{
    serve([&] {
        logs_.GetEventVariables(rs);
        // The returned copy is dropped, so only checkedWhole's check of the whole recordset has
        // any effect.
        ResultPages::checkedWhole(rs);
    });
}
Recordset LogsAdaptor::GetContact() { return read([=, this] { return logs_.GetContact(); }); }
Recordset LogsAdaptor::GetVariablesForEventID(qint32 EventID)
{
    return read([=, this] { return logs_.GetVariablesForEventID(EventID); });
}

Recordset LogsAdaptor::ChooseEvents(bool hasProjectName, const QString& ProjectName, bool hasNumberOfRecords,
                                    qint32 NumberOfRecords, bool hasFilterDate, const QString& FilterDate)
{
    return read([=, this] {
        return logs_.ChooseEvents(optional(hasProjectName, ProjectName), optional(hasNumberOfRecords, NumberOfRecords),
                                  optional(hasFilterDate, FilterDate));
    });
}

void LogsAdaptor::AddEmailContact(const QString& ContactName, const QString& EmailAddress, const QString& PagerNumber,
                                  const QString& PagerAccess, bool& Success)
{
    // The arguments are captured by value because, on the bus, the work runs later in the store's
    // turn.
    written([=](Logs& logs, bool& success) {
        logs.AddEmailContact(ContactName, EmailAddress, PagerNumber, PagerAccess, success);
    }, Success);
}
void LogsAdaptor::AddContact(const QString& ContactName, bool& Success)
{
    serve([&] { logs_.AddContact(ContactName, Success); });
}
void LogsAdaptor::AddPagerContact(const QString& ContactName, const QString& PagerNumber, const QString& PagerInfo,
                                  bool& Success)
{
    serve([&] { logs_.AddPagerContact(ContactName, PagerNumber, PagerInfo, Success); });
}
void LogsAdaptor::DeleteContact(const QString& ContactName, bool& Success)
{
    written([=](Logs& logs, bool& success) { logs.DeleteContact(ContactName, success); }, Success);
}
void LogsAdaptor::DeleteContactNotifications(const QString& ContactName)
{
    written([=](Logs& logs) { logs.DeleteContactNotifications(ContactName); });
}
void LogsAdaptor::DeletePagerContact(const QString& ContactName, bool& Success)
{
    serve([&] { logs_.DeletePagerContact(ContactName, Success); });
}
void LogsAdaptor::ModifyContact(const QString& OldName, const QString& OldEmail, const QString& OldPager,
                                const QString& NewName, const QString& NewEmail, const QString& NewPager,
                                const QString& NewPagerAccess, bool& Success)
{
    written([=](Logs& logs, bool& success) {
        logs.ModifyContact(OldName, OldEmail, OldPager, NewName, NewEmail, NewPager, NewPagerAccess, success);
    }, Success);
}
void LogsAdaptor::ModifyPagerContact(const QString& ContactName, const QString& ContactInfo)
{
    serve([&] { logs_.ModifyPagerContact(ContactName, ContactInfo); });
}
Recordset LogsAdaptor::GetEventTypes() { return serve([&] { return logs_.GetEventTypes(); }); }
void LogsAdaptor::AddToNotifications(const QString& ApplicationName, const QString& EventTypesName,
                                     const QString& ContactName, const QString& ContactMethod, bool& Repeat)
{
    written([=](Logs& logs, bool& repeat) {
        logs.AddToNotifications(ApplicationName, EventTypesName, ContactName, ContactMethod, repeat);
    }, Repeat);
}
Recordset LogsAdaptor::GetClientMachines() { return read([=, this] { return logs_.GetClientMachines(); }); }
Recordset LogsAdaptor::GetApplicationName() { return read([=, this] { return logs_.GetApplicationName(); }); }
Recordset LogsAdaptor::GetEventNameForApp(const QString& ApplicationName)
{
    return read([=, this] { return logs_.GetEventNameForApp(ApplicationName); });
}
Recordset LogsAdaptor::GetUser() { return read([=, this] { return logs_.GetUser(); }); }
Recordset LogsAdaptor::GetEventGroupsName() { return read([=, this] { return logs_.GetEventGroupsName(); }); }
Recordset LogsAdaptor::GetEventNames() { return read([=, this] { return logs_.GetEventNames(); }); }
Recordset LogsAdaptor::GetRestoreRequests() { return read([=, this] { return logs_.GetRestoreRequests(); }); }
Recordset LogsAdaptor::GetNotifications() { return read([=, this] { return logs_.GetNotifications(); }); }
Recordset LogsAdaptor::GetRestoreRequestsName(const QString& RestoreRequestID)
{
    return read([=, this] { return logs_.GetRestoreRequestsName(RestoreRequestID); });
}
Recordset LogsAdaptor::GetEventIdforEventName(const QString& EventTypesString, const QString& ApplicationName)
{
    return read([=, this] { return logs_.GetEventIdforEventName(EventTypesString, ApplicationName); });
}
void LogsAdaptor::RemoveNotification(const QString& ContactName, bool hasEventTypesName, const QString& EventTypesName,
                                     bool hasSelectedApplication, const QString& SelectedApplication)
{
    written([=](Logs& logs) {
        logs.RemoveNotification(ContactName, optional(hasEventTypesName, EventTypesName),
                                optional(hasSelectedApplication, SelectedApplication));
    });
}
void LogsAdaptor::ModifyNotifications(const QString& ApplicationName, const QString& EventTypesName,
                                      const QString& OriginalContactName, const QString& OriginalContactMethod,
                                      const QString& NewContactName, const QString& NewContactMethod, bool& Repeat)
{
    written([=](Logs& logs, bool& repeat) {
        logs.ModifyNotifications(ApplicationName, EventTypesName, OriginalContactName, OriginalContactMethod,
                                 NewContactName, NewContactMethod, repeat);
    }, Repeat);
}
void LogsAdaptor::DelInOfApp(const QString& ApplicationName)
{
    written([=](Logs& logs) { logs.DelInOfApp(ApplicationName); });
}
void LogsAdaptor::DelEvtOfApp(const QString& ApplicationName)
{
    written([=](Logs& logs) { logs.DelEvtOfApp(ApplicationName); });
}
void LogsAdaptor::DeleteAllEvents()
{
    written([](Logs& logs) { logs.DeleteAllEvents(); });
}
void LogsAdaptor::DelEventsBefore(const QString& cutdate)
{
    written([=](Logs& logs) { logs.DelEventsBefore(cutdate); });
}
void LogsAdaptor::FreeDataBase()
{
    written([](Logs& logs) { logs.FreeDataBase(); });
}
Recordset LogsAdaptor::getmaintenence() { return read([=, this] { return logs_.getmaintenence(); }); }
void LogsAdaptor::SetMaintenence(bool SizeValidity, qint32 DBSize, bool DPeriodValidity, qint32 DeletionPeriod)
{
    written([=](Logs& logs) { logs.SetMaintenence(SizeValidity, DBSize, DPeriodValidity, DeletionPeriod); });
}
void LogsAdaptor::BackUpDB()
{
    written([](Logs& logs) { logs.BackUpDB(); });
}
void LogsAdaptor::BackUpDBAs(const QString& FileName)
{
    written([=](Logs& logs) { logs.BackUpDBAs(FileName); });
}
Recordset LogsAdaptor::NotifyOfEvent() { return serve([&] { return logs_.NotifyOfEvent(); }); }
Recordset LogsAdaptor::CheckNotification(qint32 EventID) { return serve([&] { return logs_.CheckNotification(EventID); }); }
Recordset LogsAdaptor::GetGraphs() { return read([=, this] { return logs_.GetGraphs(); }); }
void LogsAdaptor::delevent(const QList<qint32>& deleventid)
{
    written([=](Logs& logs) { logs.delevent(deleventid); });
}
// An unreadable recordset fails this write's answer with InvalidArgument, because read() runs
// inside the work.
void LogsAdaptor::importevents(const ExportedEventsArgument& PossEventsRs)
{
    // The recordset is read off this thread, in its turn.
    written([=](Logs& logs) { logs.importevents(PossEventsRs.read()); });
}

Recordset LogsAdaptor::firstPage(const db::Query& query, qint32& totalRows, qint32& pageCount, quint32& resultId)
{
    // The first page comes from the database's reader, and pages_ keeps the rest under the
    // returned result id.
    ResultPages::Page page = pages_.first(store_.database().reader(), query);
    totalRows = page.totalRows;
    pageCount = page.pageCount;
    resultId = page.resultId;
    return std::move(page.rows);
}

Recordset LogsAdaptor::ChooseEventsPaged(bool hasProjectName, const QString& ProjectName, bool hasNumberOfRecords,
                                         qint32 NumberOfRecords, bool hasFilterDate, const QString& FilterDate,
                                         qint32& TotalRows, qint32& PageCount, quint32& ResultID)
{
    return readPages([=, this] {
        // The query is built only when the read actually runs, which may be after the store has
        // become readable.
        return EventQueries(store_.database()).chooseEventsQuery(optional(hasProjectName, ProjectName),
                                                                 optional(hasNumberOfRecords, NumberOfRecords),
                                                                 optional(hasFilterDate, FilterDate));
    }, TotalRows, PageCount, ResultID);
}

Recordset LogsAdaptor::GetGraphsPaged(qint32& TotalRows, qint32& PageCount, quint32& ResultID)
{
    return readPages([this] { return EventQueries(store_.database()).graphsQuery(); }, TotalRows, PageCount, ResultID);
}

Recordset LogsAdaptor::GetEventsForGraphsPaged(qint32& TotalRows, qint32& PageCount, quint32& ResultID)
{
    return readPages([this] { return EventQueries(store_.database()).eventsForGraphsQuery(); }, TotalRows, PageCount,
                     ResultID);
}

Recordset LogsAdaptor::NextRows(quint32 ResultID)
{
    // Pages already held in pages_ are served through com::serve alone, without the Busy mapping
    // or the whole-recordset check.
    return com::serve(*this, kErrorPrefix, [&] { return pages_.next(ResultID); });
}

QDBusUnixFileDescriptor LogsAdaptor::NextRowsFile(quint32 ResultID)
{
    return com::serve(*this, kErrorPrefix, [&] {
        // The answer holds a copy of the descriptor until it is sent.
        return QDBusUnixFileDescriptor(pages_.restInFile(ResultID).get());
    });
}

} // namespace tracelet::bwdb
