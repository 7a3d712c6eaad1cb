#pragma once

#include "BWDB/Logs.h"
#include "BWDB/ResultPages.h"
#include "common/EventRecord.h"
#include "platform/com/OwnedObject.h"
#include "platform/db/Recordset.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QObject>

namespace tracelet::bwdb {

// importevents's argument as it crosses the bus (a recordset), kept as it
// came until read() reads it (off the server's thread): its fields are
// checked before its rows are read.
struct ExportedEventsArgument {
    QDBusArgument wire;
    // The recordset; throws InvalidArgument saying why it cannot be taken (a
    // needed field missing, columns that do not match the fields).
    db::Recordset read() const;
};

// The bus face of one Logs object (interface com.brackwell.BWDB.Logs). Each
// slot converts its arguments and forwards to Logs; failures become the named
// errors "com.brackwell.BWDB.Error.<kind>". An optional argument comes with a
// "has..." flag before it, since the bus has no omitted arguments. The object
// answers only the client that created it (OwnedObject).
class LogsAdaptor : public com::OwnedObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.BWDB.Logs")

public:
    LogsAdaptor(LogStore& store, com::ObjectContext context, QObject* parent = nullptr);

public Q_SLOTS:
    void testfunction1(qint16 inputvariable, qint16& outputvariable);
    void SetFinished(bool val);
    void SetDebug(bool val);
    void LogEvent(const QVariantList& EventInformation);
    void LogEvents(const tracelet::EventRecordList& colEs);
    tracelet::db::Recordset GetEventGroups(const QString& ApplicationName);
    tracelet::db::Recordset GetEvents();
    tracelet::db::Recordset GetEventsForGraphs();
    void GetEventVariables(tracelet::db::Recordset& rs);
    tracelet::db::Recordset GetContact();
    tracelet::db::Recordset GetVariablesForEventID(qint32 EventID);
    tracelet::db::Recordset ChooseEvents(bool hasProjectName, const QString& ProjectName, bool hasNumberOfRecords,
                                         qint32 NumberOfRecords, bool hasFilterDate, const QString& FilterDate);
    void AddEmailContact(const QString& ContactName, const QString& EmailAddress, const QString& PagerNumber,
                         const QString& PagerAccess, bool& Success);
    void AddContact(const QString& ContactName, bool& Success);
    void AddPagerContact(const QString& ContactName, const QString& PagerNumber, const QString& PagerInfo,
                         bool& Success);
    void DeleteContact(const QString& ContactName, bool& Success);
    void DeleteContactNotifications(const QString& ContactName);
    void DeletePagerContact(const QString& ContactName, bool& Success);
    void ModifyContact(const QString& OldName, const QString& OldEmail, const QString& OldPager, const QString& NewName,
                       const QString& NewEmail, const QString& NewPager, const QString& NewPagerAccess, bool& Success);
    void ModifyPagerContact(const QString& ContactName, const QString& ContactInfo);
    tracelet::db::Recordset GetEventTypes();
    void AddToNotifications(const QString& ApplicationName, const QString& EventTypesName, const QString& ContactName,
                            const QString& ContactMethod, bool& Repeat);
    tracelet::db::Recordset GetClientMachines();
    tracelet::db::Recordset GetApplicationName();
    tracelet::db::Recordset GetEventNameForApp(const QString& ApplicationName);
    tracelet::db::Recordset GetUser();
    tracelet::db::Recordset GetEventGroupsName();
    tracelet::db::Recordset GetEventNames();
    tracelet::db::Recordset GetRestoreRequests();
    tracelet::db::Recordset GetNotifications();
    tracelet::db::Recordset GetRestoreRequestsName(const QString& RestoreRequestID);
    tracelet::db::Recordset GetEventIdforEventName(const QString& EventTypesString, const QString& ApplicationName);
    void RemoveNotification(const QString& ContactName, bool hasEventTypesName, const QString& EventTypesName,
                            bool hasSelectedApplication, const QString& SelectedApplication);
    void ModifyNotifications(const QString& ApplicationName, const QString& EventTypesName,
                             const QString& OriginalContactName, const QString& OriginalContactMethod,
                             const QString& NewContactName, const QString& NewContactMethod, bool& Repeat);
    void DelInOfApp(const QString& ApplicationName);
    void DelEvtOfApp(const QString& ApplicationName);
    void DeleteAllEvents();
    void DelEventsBefore(const QString& cutdate);
    void FreeDataBase();
    tracelet::db::Recordset getmaintenence();
    void SetMaintenence(bool SizeValidity, qint32 DBSize, bool DPeriodValidity, qint32 DeletionPeriod);
    void BackUpDB();
    void BackUpDBAs(const QString& FileName);
    tracelet::db::Recordset NotifyOfEvent();
    tracelet::db::Recordset CheckNotification(qint32 EventID);
    tracelet::db::Recordset GetGraphs();
    void delevent(const QList<qint32>& deleventid);
    void importevents(const tracelet::bwdb::ExportedEventsArgument& PossEventsRs);

    // Paged forms of the answers that grow with the log: the first page, the
    // total row count, the number of pages, and the number to pass to NextRows
    // once for each further page (0 when nothing follows). See ResultPages.
    tracelet::db::Recordset ChooseEventsPaged(bool hasProjectName, const QString& ProjectName, bool hasNumberOfRecords,
                                              qint32 NumberOfRecords, bool hasFilterDate, const QString& FilterDate,
                                              qint32& TotalRows, qint32& PageCount, quint32& ResultID);
    tracelet::db::Recordset GetGraphsPaged(qint32& TotalRows, qint32& PageCount, quint32& ResultID);
    tracelet::db::Recordset NextRows(quint32 ResultID);

    // LogEvents that a retry with the same key cannot queue twice.
    void LogEventsOnce(const QString& HandOverKey, const tracelet::EventRecordList& colEs);
    // LogEventsOnce with the records packed into one byte array.
    void LogEventsPacked(const QString& HandOverKey, const QByteArray& Events);
    // LogEventsPacked with the bytes in a memory file passed by descriptor.
    void LogEventsPackedFile(const QString& HandOverKey, const QDBusUnixFileDescriptor& Events);

    // GetEventsForGraphs in pages, as ChooseEventsPaged.
    tracelet::db::Recordset GetEventsForGraphsPaged(qint32& TotalRows, qint32& PageCount, quint32& ResultID);
    // Every page NextRows would still give, in one sealed memory file passed
    // by descriptor (see db::RecordsetFileWriter), for a client whose
    // connection passes descriptors: the rows then skip the bus daemon.
    QDBusUnixFileDescriptor NextRowsFile(quint32 ResultID);

private:
    using Values = QVariantList;
    // Whole recordset answers are refused (ResultTooLarge) when over the bus's message limit.
    template <typename Work>
    auto serve(Work&& work) -> decltype(work());
    // A hand-over, whose work takes its turn on the store's thread: a call
    // over the bus is answered once it is done (`later` gets the answer to
    // give), a direct one waits (`now`).
    template <typename Now, typename Later>
    void inTurn(Now&& now, Later&& later);
    // A member that writes the database, `work` on a Logs object giving the
    // values of its answer: over the bus it runs in its turn on the store's
    // thread while this one serves others, and its caller is answered then
    // (or Busy when its turn did not come in time); a direct call waits, and
    // `out` takes the values.
    void written(std::function<Values(Logs&)> work, const std::function<void(const Values&)>& out);
    // The same for a member that answers with nothing,
    void written(const std::function<void(Logs&)>& work);
    // and for one that answers with a flag (Success, Repeat).
    void written(const std::function<void(Logs&, bool&)>& work, bool& flag);
    // A member that reads: a call over the bus while the store follows a
    // file put in place is answered once it has, by `work` run then on this
    // thread (or Busy when it did not in time); any other at once.
    template <typename Work>
    db::Recordset read(Work work);
    // Answers the call being served later, once the store may read, with
    // what `values` gives then (on this object, still there).
    void answerWhenReadable(std::function<Values(LogsAdaptor&)> values);
    // The same for a paged answer: `query` gives what to read.
    template <typename Query>
    db::Recordset readPages(Query query, qint32& totalRows, qint32& pageCount, quint32& resultId);
    // Makes the call being served one that is answered later, by the
    // function returned: the reply with its values, or the named error.
    std::function<void(const std::optional<Error>&, const Values&)> laterAnswer();
    tracelet::db::Recordset firstPage(const tracelet::db::Query& query, qint32& totalRows, qint32& pageCount,
                                      quint32& resultId);

    LogStore& store_;
    Logs logs_;
    ResultPages pages_;
};

// Registers the types that cross the bus (event records, recordsets).
void registerBusTypes();

} // namespace tracelet::bwdb

Q_DECLARE_METATYPE(tracelet::bwdb::ExportedEventsArgument)
