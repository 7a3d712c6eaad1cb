#include "BWDB/LogsAdaptor.h"

#include "BWDB/EventDatabase.h"
#include "BWDB/EventImport.h"
#include "BWDB/EventQueries.h"
#include "BWDB/LogStore.h"
#include "platform/base/Error.h"
#include "platform/com/BusCall.h"
#include "platform/com/HeldCall.h"
#include "platform/com/PlainValue.h"
#include "platform/db/RecordsetDBus.h"

#include <QDBusConnection>
#include <QDBusMetaType>

namespace tracelet::bwdb {

namespace {

const QString kErrorPrefix = QStringLiteral("com.brackwell.BWDB.Error");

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

const QDBusArgument& operator>>(const QDBusArgument& arg, ExportedEventsArgument& events)
{
    events.wire = arg; // read later, off the server's thread
    return arg;
}

db::Recordset ExportedEventsArgument::read() const
{
    db::Recordset recordset;
    if (const QString fault = db::readRecordset(wire, recordset, &EventImport::missingField); !fault.isEmpty())
        throw invalidArgument(QStringLiteral("importevents: ") + fault);
    return recordset;
}

void registerBusTypes()
{
    registerEventRecordTypes();
    db::registerRecordsetType();
    qDBusRegisterMetaType<ExportedEventsArgument>();
    // delevent's numbers (ai): the bus finds the slot's argument type by its spelling.
    qRegisterMetaType<QList<qint32>>("QList<qint32>");
}

LogsAdaptor::LogsAdaptor(LogStore& store, com::ObjectContext context, QObject* parent)
    : com::OwnedObject(std::move(context), parent), store_(store), logs_(store)
{
}

template <typename Work>
auto LogsAdaptor::serve(Work&& work) -> decltype(work())
{
    return com::serve(*this, kErrorPrefix, [&]() -> decltype(work()) {
        if constexpr (std::is_same_v<decltype(work()), db::Recordset>)
            return ResultPages::checkedWhole(work());
        else
            return work();
    });
}

template <typename Now, typename Later>
void LogsAdaptor::inTurn(Now&& now, Later&& later)
{
    serve([&] {
        if (calledFromDBus())
            later(laterAnswer());
        else
            now();
    });
}

Logs::Answer LogsAdaptor::laterAnswer()
{
    return [call = std::make_shared<com::HeldCall>(*this)](const std::optional<Error>& error) {
        if (error)
            call->replyWithError(kErrorPrefix + QLatin1Char('.') + error->kind(), error->message());
        else
            call->reply();
    };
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
    serve([&] { logs_.LogEvent(unwrapped(EventInformation)); });
}
void LogsAdaptor::LogEvents(const EventRecordList& colEs)
{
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
    inTurn([&] { logs_.LogEventsPackedFile(HandOverKey, Events.fileDescriptor()); },
             [&](Logs::Answer answer) { logs_.LogEventsPackedFile(HandOverKey, Events.fileDescriptor(), std::move(answer)); });
}

Recordset LogsAdaptor::GetEventGroups(const QString& ApplicationName)
{
    return serve([&] { return logs_.GetEventGroups(ApplicationName); });
}
Recordset LogsAdaptor::GetEvents() { return serve([&] { return logs_.GetEvents(); }); }
Recordset LogsAdaptor::GetEventsForGraphs() { return serve([&] { return logs_.GetEventsForGraphs(); }); }
void LogsAdaptor::GetEventVariables(Recordset& rs)
{
    serve([&] {
        logs_.GetEventVariables(rs);
        ResultPages::checkedWhole(rs);
    });
}
Recordset LogsAdaptor::GetContact() { return serve([&] { return logs_.GetContact(); }); }
Recordset LogsAdaptor::GetVariablesForEventID(qint32 EventID)
{
    return serve([&] { return logs_.GetVariablesForEventID(EventID); });
}

Recordset LogsAdaptor::ChooseEvents(bool hasProjectName, const QString& ProjectName, bool hasNumberOfRecords,
                                    qint32 NumberOfRecords, bool hasFilterDate, const QString& FilterDate)
{
    return serve([&] {
        return logs_.ChooseEvents(optional(hasProjectName, ProjectName), optional(hasNumberOfRecords, NumberOfRecords),
                                  optional(hasFilterDate, FilterDate));
    });
}

void LogsAdaptor::AddEmailContact(const QString& ContactName, const QString& EmailAddress, const QString& PagerNumber,
                                  const QString& PagerAccess, bool& Success)
{
    serve([&] { logs_.AddEmailContact(ContactName, EmailAddress, PagerNumber, PagerAccess, Success); });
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
    serve([&] { logs_.DeleteContact(ContactName, Success); });
}
void LogsAdaptor::DeleteContactNotifications(const QString& ContactName)
{
    serve([&] { logs_.DeleteContactNotifications(ContactName); });
}
void LogsAdaptor::DeletePagerContact(const QString& ContactName, bool& Success)
{
    serve([&] { logs_.DeletePagerContact(ContactName, Success); });
}
void LogsAdaptor::ModifyContact(const QString& OldName, const QString& OldEmail, const QString& OldPager,
                                const QString& NewName, const QString& NewEmail, const QString& NewPager,
                                const QString& NewPagerAccess, bool& Success)
{
    serve([&] {
        logs_.ModifyContact(OldName, OldEmail, OldPager, NewName, NewEmail, NewPager, NewPagerAccess, Success);
    });
}
void LogsAdaptor::ModifyPagerContact(const QString& ContactName, const QString& ContactInfo)
{
    serve([&] { logs_.ModifyPagerContact(ContactName, ContactInfo); });
}
Recordset LogsAdaptor::GetEventTypes() { return serve([&] { return logs_.GetEventTypes(); }); }
void LogsAdaptor::AddToNotifications(const QString& ApplicationName, const QString& EventTypesName,
                                     const QString& ContactName, const QString& ContactMethod, bool& Repeat)
{
    serve([&] { logs_.AddToNotifications(ApplicationName, EventTypesName, ContactName, ContactMethod, Repeat); });
}
Recordset LogsAdaptor::GetClientMachines() { return serve([&] { return logs_.GetClientMachines(); }); }
Recordset LogsAdaptor::GetApplicationName() { return serve([&] { return logs_.GetApplicationName(); }); }
Recordset LogsAdaptor::GetEventNameForApp(const QString& ApplicationName)
{
    return serve([&] { return logs_.GetEventNameForApp(ApplicationName); });
}
Recordset LogsAdaptor::GetUser() { return serve([&] { return logs_.GetUser(); }); }
Recordset LogsAdaptor::GetEventGroupsName() { return serve([&] { return logs_.GetEventGroupsName(); }); }
Recordset LogsAdaptor::GetEventNames() { return serve([&] { return logs_.GetEventNames(); }); }
Recordset LogsAdaptor::GetRestoreRequests() { return serve([&] { return logs_.GetRestoreRequests(); }); }
Recordset LogsAdaptor::GetNotifications() { return serve([&] { return logs_.GetNotifications(); }); }
Recordset LogsAdaptor::GetRestoreRequestsName(const QString& RestoreRequestID)
{
    return serve([&] { return logs_.GetRestoreRequestsName(RestoreRequestID); });
}
Recordset LogsAdaptor::GetEventIdforEventName(const QString& EventTypesString, const QString& ApplicationName)
{
    return serve([&] { return logs_.GetEventIdforEventName(EventTypesString, ApplicationName); });
}
void LogsAdaptor::RemoveNotification(const QString& ContactName, bool hasEventTypesName, const QString& EventTypesName,
                                     bool hasSelectedApplication, const QString& SelectedApplication)
{
    serve([&] {
        logs_.RemoveNotification(ContactName, optional(hasEventTypesName, EventTypesName),
                                 optional(hasSelectedApplication, SelectedApplication));
    });
}
void LogsAdaptor::ModifyNotifications(const QString& ApplicationName, const QString& EventTypesName,
                                      const QString& OriginalContactName, const QString& OriginalContactMethod,
                                      const QString& NewContactName, const QString& NewContactMethod, bool& Repeat)
{
    serve([&] {
        logs_.ModifyNotifications(ApplicationName, EventTypesName, OriginalContactName, OriginalContactMethod,
                                  NewContactName, NewContactMethod, Repeat);
    });
}
void LogsAdaptor::DelInOfApp(const QString& ApplicationName) { serve([&] { logs_.DelInOfApp(ApplicationName); }); }
void LogsAdaptor::DelEvtOfApp(const QString& ApplicationName) { serve([&] { logs_.DelEvtOfApp(ApplicationName); }); }
void LogsAdaptor::DeleteAllEvents() { serve([&] { logs_.DeleteAllEvents(); }); }
void LogsAdaptor::DelEventsBefore(const QString& cutdate) { serve([&] { logs_.DelEventsBefore(cutdate); }); }
void LogsAdaptor::FreeDataBase() { serve([&] { logs_.FreeDataBase(); }); }
Recordset LogsAdaptor::getmaintenence() { return serve([&] { return logs_.getmaintenence(); }); }
void LogsAdaptor::SetMaintenence(bool SizeValidity, qint32 DBSize, bool DPeriodValidity, qint32 DeletionPeriod)
{
    serve([&] { logs_.SetMaintenence(SizeValidity, DBSize, DPeriodValidity, DeletionPeriod); });
}
void LogsAdaptor::BackUpDB()
{
    inTurn([&] { logs_.BackUpDB(); }, [&](Logs::Answer answer) { logs_.BackUpDB(std::move(answer)); });
}
void LogsAdaptor::BackUpDBAs(const QString& FileName) { serve([&] { logs_.BackUpDBAs(FileName); }); }
Recordset LogsAdaptor::NotifyOfEvent() { return serve([&] { return logs_.NotifyOfEvent(); }); }
Recordset LogsAdaptor::CheckNotification(qint32 EventID) { return serve([&] { return logs_.CheckNotification(EventID); }); }
Recordset LogsAdaptor::GetGraphs() { return serve([&] { return logs_.GetGraphs(); }); }
void LogsAdaptor::delevent(const QList<qint32>& deleventid) { serve([&] { logs_.delevent(deleventid); }); }
void LogsAdaptor::importevents(const ExportedEventsArgument& PossEventsRs)
{
    inTurn([&] { logs_.importevents(PossEventsRs.read()); }, [&](Logs::Answer answer) {
        logs_.importevents([PossEventsRs] { return PossEventsRs.read(); }, std::move(answer));
    });
}

Recordset LogsAdaptor::firstPage(const db::Query& query, qint32& totalRows, qint32& pageCount, quint32& resultId)
{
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
    return com::serve(*this, kErrorPrefix, [&] {
        const EventQueries queries(store_.database());
        return firstPage(queries.chooseEventsQuery(optional(hasProjectName, ProjectName),
                                                   optional(hasNumberOfRecords, NumberOfRecords),
                                                   optional(hasFilterDate, FilterDate)),
                         TotalRows, PageCount, ResultID);
    });
}

Recordset LogsAdaptor::GetGraphsPaged(qint32& TotalRows, qint32& PageCount, quint32& ResultID)
{
    return com::serve(*this, kErrorPrefix, [&] {
        return firstPage(EventQueries(store_.database()).graphsQuery(), TotalRows, PageCount, ResultID);
    });
}

Recordset LogsAdaptor::GetEventsForGraphsPaged(qint32& TotalRows, qint32& PageCount, quint32& ResultID)
{
    return com::serve(*this, kErrorPrefix, [&] {
        return firstPage(EventQueries(store_.database()).eventsForGraphsQuery(), TotalRows, PageCount, ResultID);
    });
}

Recordset LogsAdaptor::NextRows(quint32 ResultID)
{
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
