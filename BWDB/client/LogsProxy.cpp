/*
 * Forwards each member of the Logs interface as a bus call to the log store's object held in
 * com::RemoteObject, turning arguments into bus types and reading answers with com::answer. Nearly
 * every member goes through call(), which turns a bus failure into plain words with inPlainWords.
 * A paged member is put together in pagedRecordset from its first page and the rest, taken either
 * from one memory file or from NextRows calls kept a few ahead of the reader. importevents cuts a
 * large recordset into pieces under a byte limit before it sends any of them.
 */
#include "BWDB/client/LogsProxy.h"

#include "BWDB/client/AnswerFile.h"
#include "BWDB/client/PagedAnswer.h"
#include "BWDB/client/Unavailable.h"

#include "platform/base/Error.h"
#include "platform/db/RecordsetDBus.h"

#include <deque>

namespace tracelet::bwdb {

namespace {

// Backups, compaction and imports of a large database take longer than a query.
constexpr int kLongCallTimeoutMs = 10 * 60 * 1000;
// Pages of a large answer asked for before the one being read has arrived.
constexpr std::size_t kPagesAhead = 4;

// The most one importevents call carries, well within the messages and
// arrays a bus takes.
constexpr qsizetype kImportPieceBytes = qsizetype(16) << 20;

// Wraps a recordset in a QVariant so it goes on the bus as the recordset type that registered()
// sets up.
QVariant bus(const db::Recordset& rs) { return QVariant::fromValue(rs); }

// About what one row of a recordset weighs on the bus: its texts, eight bytes
// a number, and room for each value's length and null mark.
qsizetype busWeight(const db::Recordset& rs, qsizetype row)
{
    qsizetype bytes = 0;
    for (int field = 0; field < rs.fieldCount(); ++field) {
        const db::Column& column = rs.column(field);
        const bool text = column.type() == db::FieldType::Text || column.type() == db::FieldType::DateTime;
        // Texts and date-times count their UTF-8 length, other types eight bytes, each plus 16; a
        // row holding a 100-byte text and one number weighs (100 + 16) + (8 + 16) = 140 bytes.
        bytes += (text ? column.utf8(row).size() : 8) + 16;
    }
    return bytes;
}

template <typename T>
QVariantList optionalArgument(const std::optional<T>& value)
{
    // An optional goes as two arguments, a presence flag and then a value; a qint32 of 5 goes as
    // {true, 5}, and nullopt goes as false followed by a default-constructed T.
    return {value.has_value(), QVariant::fromValue(value.value_or(T{}))};
}

// Registers the bus types once per process before the first proxy talks.
const QDBusConnection& registered(const QDBusConnection& connection)
{
    // A function-local static is initialized once per process, even with several threads, and it
    // runs before remote_ is built, because the constructor calls registered() inside its
    // member-initializer list.
    static const bool done = [] {
        registerEventRecordTypes();
        db::registerRecordsetType();
        return true;
    }();
    Q_UNUSED(done);
    return connection;
}

} // namespace

// The function-try-block catches a failure while remote_ is built in the initializer list, which a
// try inside the body could not reach, and throws it again in plain words.
LogsProxy::LogsProxy(const QDBusConnection& connection)
try : remote_(registered(connection), QString::fromLatin1(kService), QStringLiteral("Logs"),
              QString::fromLatin1(kInterface))
{
} catch (const com::BusError& failure) {
    throw inPlainWords(failure);
}

// timeoutMs stays at the remote object's default except for the backup and import members, which
// pass kLongCallTimeoutMs.
QDBusMessage LogsProxy::call(const QString& member, const QVariantList& arguments, int timeoutMs) const
{
    try {
        return remote_.call(member, arguments, timeoutMs);
    } catch (const com::BusError& failure) {
        throw inPlainWords(failure);
    }
}

db::Recordset LogsProxy::recordset(const QString& member, const QVariantList& arguments) const
{
    return com::answer<db::Recordset>(call(member, arguments));
}

const QDBusMessage& LogsProxy::checkedPage(const QDBusMessage& reply) const
{
    try {
        // The NextRows calls are sent with asyncCall and never pass through call(), so their
        // errors are handled here: an error reply first goes to remote_.recover with false, and a
        // BusError from com::checked then comes out in plain words. The reference returned is the
        // reply that was passed in.
        if (reply.type() == QDBusMessage::ErrorMessage)
            remote_.recover(reply, false);
        return com::checked(reply);
    } catch (const com::BusError& failure) {
        throw inPlainWords(failure);
    }
}

db::Recordset LogsProxy::pagedRecordset(const QString& member, const QVariantList& arguments) const
{
    // The reply carries the first page at argument 0, then the total row count, the page count,
    // and an id naming the rest of the result for NextRows and NextRowsFile.
    const QDBusMessage reply = call(member, arguments);
    const qint32 total = com::answer<qint32>(reply, 1);
    const qint32 pageCount = com::answer<qint32>(reply, 2);
    const quint32 resultId = com::answer<quint32>(reply, 3);
    // With a total of 250 and only 200 rows put together, this throws IncompleteResult reading
    // "<member> gave 200 of 250 rows".
    const auto whole = [&](const db::Recordset& result) {
        if (result.recordCount() != total)
            throw incompleteResult(QStringLiteral("%1 gave %2 of %3 rows").arg(member).arg(result.recordCount()).arg(total));
        return result;
    };

    // The other pages come at once in a memory file where the connection
    // passes descriptors, past the bus daemon.
    if (pageCount > 1 && takesAnswerFiles(remote_.connection())) {
        // One NextRowsFile call brings every page after the first; AnswerFile checks its reply and
        // appends the file's pages to the first page.
        AnswerFile rest(remote_.call(QStringLiteral("NextRowsFile"), {QVariant::fromValue(resultId)}), member);
        return whole(rest.appendedTo(com::answer<db::Recordset>(reply, 0)));
    }

    // Otherwise a few pages are asked for ahead, so the log store sends the
    // next ones while this process reads one.
    qint32 asked = 1;
    // asked counts the pages asked for so far, the first page included, which is why it starts at
    // 1.
    std::deque<QDBusPendingCall> pending;
    // At most kPagesAhead calls are in flight. With 10 pages, the first pass sends four NextRows
    // (asked goes from 1 to 5), and each page taken frees one slot, until asked reaches 10 after
    // nine NextRows calls in all.
    const auto askAhead = [&] {
        for (; asked < pageCount && pending.size() < kPagesAhead; ++asked)
            pending.push_back(remote_.asyncCall(QStringLiteral("NextRows"), {QVariant::fromValue(resultId)}));
    };
    askAhead();
    db::Recordset result = com::answer<db::Recordset>(reply, 0);
    while (!pending.empty()) {
        // Each call carries only the result id, so pages are appended in the order their calls
        // were sent: the front of the deque is always the next page.
        QDBusPendingCall next = pending.front();
        pending.pop_front();
        // The freed slot is refilled before this thread blocks, so a request is always travelling
        // while a page is awaited.
        askAhead();
        // Blocks until this one reply arrives, or until it times out.
        next.waitForFinished();
        const db::Recordset page = com::answer<db::Recordset>(checkedPage(next.reply()));
        // Every page must carry exactly the fields of the first page; otherwise appendRows would
        // mix columns.
        if (page.fields() != result.fields())
            throw incompleteResult(QStringLiteral("a page of %1 has other fields").arg(member));
        result.appendRows(page);
    }
    return whole(result);
}

void LogsProxy::testfunction1(qint16 inputvariable, qint16& outputvariable)
{
    outputvariable = com::answer<qint16>(call(QStringLiteral("testfunction1"), {QVariant::fromValue(inputvariable)}));
}

void LogsProxy::SetFinished(bool val) { call(QStringLiteral("SetFinished"), {val}); }
void LogsProxy::SetDebug(bool val) { call(QStringLiteral("SetDebug"), {val}); }

void LogsProxy::LogEvent(const QVariantList& EventInformation)
{
    // Each value is wrapped in a QDBusVariant, so the list goes as an array of variants whatever
    // type each value holds.
    QVariantList wrapped;
    for (const QVariant& v : EventInformation)
        wrapped.append(QVariant::fromValue(QDBusVariant(v)));
    call(QStringLiteral("LogEvent"), {QVariant::fromValue(wrapped)});
}

void LogsProxy::LogEvents(const EventRecordList& colEs)
{
    call(QStringLiteral("LogEvents"), {QVariant::fromValue(colEs)});
}

void LogsProxy::LogEventsOnce(const QString& HandOverKey, const EventRecordList& colEs)
{
    call(QStringLiteral("LogEventsOnce"), {HandOverKey, QVariant::fromValue(colEs)});
}

// The caller reads the outcome from the returned call: its failure is not turned into plain words
// as call() would do.
QDBusPendingCall LogsProxy::LogEventsAsync(const EventRecordList& colEs)
{
    return remote_.asyncCall(QStringLiteral("LogEvents"), {QVariant::fromValue(colEs)});
}

db::Recordset LogsProxy::GetEventGroups(const QString& ApplicationName)
{
    return recordset(QStringLiteral("GetEventGroups"), {ApplicationName});
}
db::Recordset LogsProxy::GetEvents() { return recordset(QStringLiteral("GetEvents")); }
// The paged form of the member is used, yet the whole answer is still returned at once.
db::Recordset LogsProxy::GetEventsForGraphs() { return pagedRecordset(QStringLiteral("GetEventsForGraphsPaged")); }
void LogsProxy::GetEventVariables(db::Recordset& rs) { rs = recordset(QStringLiteral("GetEventVariables")); }
db::Recordset LogsProxy::GetContact() { return recordset(QStringLiteral("GetContact")); }
db::Recordset LogsProxy::GetVariablesForEventID(qint32 EventID)
{
    return recordset(QStringLiteral("GetVariablesForEventID"), {EventID});
}

db::Recordset LogsProxy::ChooseEvents(const std::optional<QString>& ProjectName,
                                      const std::optional<qint32>& NumberOfRecords,
                                      const std::optional<QString>& FilterDate)
{
    // Three optionals make six arguments, a flag and a value for each, in the order the parameters
    // are declared.
    return pagedRecordset(QStringLiteral("ChooseEventsPaged"), optionalArgument(ProjectName)
                                                                   + optionalArgument(NumberOfRecords)
                                                                   + optionalArgument(FilterDate));
}

std::unique_ptr<PagedAnswer> LogsProxy::ChooseEventsAsync(const std::optional<QString>& ProjectName,
                                                          const std::optional<qint32>& NumberOfRecords,
                                                          const std::optional<QString>& FilterDate)
{
    const QVariantList arguments =
        optionalArgument(ProjectName) + optionalArgument(NumberOfRecords) + optionalArgument(FilterDate);
    com::ObjectAddress at;
    try {
        // The PagedAnswer sends its own messages instead of going through remote_, so the object's
        // current owner and path are needed up front; a failure to reach it comes out in plain
        // words.
        at = remote_.reach();
    } catch (const com::BusError& failure) {
        throw inPlainWords(failure);
    }
    auto answer = std::make_unique<PagedAnswer>(remote_.connection(), at.owner, at.path,
                                                QString::fromLatin1(kInterface), QStringLiteral("ChooseEventsPaged"),
                                                arguments);
    // With the remote object's recovery, the PagedAnswer can send its first call again to a new
    // address when recovery gives one (askedAgain).
    answer->setRecovery(remote_.recovery());
    return answer;
}

void LogsProxy::AddEmailContact(const QString& ContactName, const QString& EmailAddress, const QString& PagerNumber,
                                const QString& PagerAccess, bool& Success)
{
    // Success is set only from a successful answer; when the call throws, it keeps the value the
    // caller passed.
    Success = com::answer<bool>(
        call(QStringLiteral("AddEmailContact"), {ContactName, EmailAddress, PagerNumber, PagerAccess}));
}
void LogsProxy::AddContact(const QString& ContactName, bool& Success)
{
    Success = com::answer<bool>(call(QStringLiteral("AddContact"), {ContactName}));
}
void LogsProxy::AddPagerContact(const QString& ContactName, const QString& PagerNumber, const QString& PagerInfo,
                                bool&)
{
    call(QStringLiteral("AddPagerContact"), {ContactName, PagerNumber, PagerInfo});
}
void LogsProxy::DeleteContact(const QString& ContactName, bool& Success)
{
    Success = com::answer<bool>(call(QStringLiteral("DeleteContact"), {ContactName}));
}
void LogsProxy::DeleteContactNotifications(const QString& ContactName)
{
    call(QStringLiteral("DeleteContactNotifications"), {ContactName});
}
void LogsProxy::DeletePagerContact(const QString& ContactName, bool&)
{
    call(QStringLiteral("DeletePagerContact"), {ContactName});
}
void LogsProxy::ModifyContact(const QString& OldName, const QString& OldEmail, const QString& OldPager,
                              const QString& NewName, const QString& NewEmail, const QString& NewPager,
                              const QString& NewPagerAccess, bool& Success)
{
    Success = com::answer<bool>(call(QStringLiteral("ModifyContact"),
                                     {OldName, OldEmail, OldPager, NewName, NewEmail, NewPager, NewPagerAccess}));
}
void LogsProxy::ModifyPagerContact(const QString& ContactName, const QString& ContactInfo)
{
    call(QStringLiteral("ModifyPagerContact"), {ContactName, ContactInfo});
}
db::Recordset LogsProxy::GetEventTypes() { return recordset(QStringLiteral("GetEventTypes")); }
void LogsProxy::AddToNotifications(const QString& ApplicationName, const QString& EventTypesName,
                                   const QString& ContactName, const QString& ContactMethod, bool& Repeat)
{
    Repeat = com::answer<bool>(
        call(QStringLiteral("AddToNotifications"), {ApplicationName, EventTypesName, ContactName, ContactMethod}));
}
db::Recordset LogsProxy::GetClientMachines() { return recordset(QStringLiteral("GetClientMachines")); }
db::Recordset LogsProxy::GetApplicationName() { return recordset(QStringLiteral("GetApplicationName")); }
db::Recordset LogsProxy::GetEventNameForApp(const QString& ApplicationName)
{
    return recordset(QStringLiteral("GetEventNameForApp"), {ApplicationName});
}
db::Recordset LogsProxy::GetUser() { return recordset(QStringLiteral("GetUser")); }
db::Recordset LogsProxy::GetEventGroupsName() { return recordset(QStringLiteral("GetEventGroupsName")); }
db::Recordset LogsProxy::GetEventNames() { return recordset(QStringLiteral("GetEventNames")); }
db::Recordset LogsProxy::GetRestoreRequests() { return recordset(QStringLiteral("GetRestoreRequests")); }
db::Recordset LogsProxy::GetNotifications() { return recordset(QStringLiteral("GetNotifications")); }
db::Recordset LogsProxy::GetRestoreRequestsName(const QString& RestoreRequestID)
{
    return recordset(QStringLiteral("GetRestoreRequestsName"), {RestoreRequestID});
}
db::Recordset LogsProxy::GetEventIdforEventName(const QString& EventTypesString, const QString& ApplicationName)
{
    return recordset(QStringLiteral("GetEventIdforEventName"), {EventTypesString, ApplicationName});
}
void LogsProxy::RemoveNotification(const QString& ContactName, const std::optional<QString>& EventTypesName,
                                   const std::optional<QString>& SelectedApplication)
{
    // ContactName comes first, followed by a flag and a value for each optional, five arguments in
    // all.
    call(QStringLiteral("RemoveNotification"),
         QVariantList{ContactName} + optionalArgument(EventTypesName) + optionalArgument(SelectedApplication));
}
void LogsProxy::ModifyNotifications(const QString& ApplicationName, const QString& EventTypesName,
                                    const QString& OriginalContactName, const QString& OriginalContactMethod,
                                    const QString& NewContactName, const QString& NewContactMethod, bool& Repeat)
{
    Repeat = com::answer<bool>(call(QStringLiteral("ModifyNotifications"),
                                    {ApplicationName, EventTypesName, OriginalContactName, OriginalContactMethod,
                                     NewContactName, NewContactMethod}));
}
void LogsProxy::DelInOfApp(const QString& ApplicationName) { call(QStringLiteral("DelInOfApp"), {ApplicationName}); }
void LogsProxy::DelEvtOfApp(const QString& ApplicationName) { call(QStringLiteral("DelEvtOfApp"), {ApplicationName}); }
void LogsProxy::DeleteAllEvents() { call(QStringLiteral("DeleteAllEvents")); }
void LogsProxy::DelEventsBefore(const QString& cutdate) { call(QStringLiteral("DelEventsBefore"), {cutdate}); }
void LogsProxy::FreeDataBase() { call(QStringLiteral("FreeDataBase")); }
db::Recordset LogsProxy::getmaintenence() { return recordset(QStringLiteral("getmaintenence")); }
void LogsProxy::SetMaintenence(bool SizeValidity, qint32 DBSize, bool DPeriodValidity, qint32 DeletionPeriod)
{
    call(QStringLiteral("SetMaintenence"), {SizeValidity, DBSize, DPeriodValidity, DeletionPeriod});
}
// Ten minutes (600000 ms), where an ordinary call uses the default timeout.
void LogsProxy::BackUpDB() { call(QStringLiteral("BackUpDB"), {}, kLongCallTimeoutMs); }
void LogsProxy::BackUpDBAs(const QString& FileName)
{
    call(QStringLiteral("BackUpDBAs"), {FileName}, kLongCallTimeoutMs);
}
db::Recordset LogsProxy::NotifyOfEvent() { return recordset(QStringLiteral("NotifyOfEvent")); }
db::Recordset LogsProxy::CheckNotification(qint32 EventID)
{
    return recordset(QStringLiteral("CheckNotification"), {EventID});
}
db::Recordset LogsProxy::GetGraphs() { return pagedRecordset(QStringLiteral("GetGraphsPaged")); }
void LogsProxy::delevent(const QList<qint32>& deleventid)
{
    call(QStringLiteral("delevent"), {QVariant::fromValue(deleventid)});
}
void LogsProxy::importevents(const db::Recordset& PossEventsRs)
{
    // Rows go in pieces a bus takes in one message; a row too large for one
    // is refused before anything is sent.
    std::vector<std::pair<qsizetype, qsizetype>> pieces; // first row, count
    qsizetype first = 0;
    qsizetype bytes = 0;
    // The pieces are planned over every row before any call is made, so the check below stops the
    // import before anything reaches the log store.
    for (qsizetype row = 0; row < PossEventsRs.recordCount(); ++row) {
        const qsizetype weight = busWeight(PossEventsRs, row);
        // The row number in the message counts from 1; a 20.5 MB row reads "holds 20.5 MB, and at
        // most 16 MB go in one call".
        if (weight > kImportPieceBytes)
            throw Error(QStringLiteral("TooLarge"),
                        QStringLiteral("row %1 is too large to import: it holds %2 MB, and at most %3 MB go in one call")
                            .arg(row + 1)
                            .arg(double(weight) / (1 << 20), 0, 'f', 1)
                            .arg(kImportPieceBytes >> 20));
        // A row is never split: a piece closes before the row that would push it past 16 MiB, and
        // that row starts the next piece. Rows weighing 10, 10 and 3 MB give the pieces (0, 1) and
        // (1, 2).
        if (bytes + weight > kImportPieceBytes) {
            pieces.emplace_back(first, row - first);
            first = row;
            bytes = 0;
        }
        bytes += weight;
    }
    // The last piece holds the remaining rows; with an empty recordset it is (0, 0), so one call
    // with no rows is still sent.
    pieces.emplace_back(first, PossEventsRs.recordCount() - first);
    for (const auto& [from, count] : pieces)
        call(QStringLiteral("importevents"), {bus(PossEventsRs.rowsOf(from, count))}, kLongCallTimeoutMs);
}

} // namespace tracelet::bwdb
