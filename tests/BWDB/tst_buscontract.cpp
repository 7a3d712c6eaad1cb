/*
 * Checks that two servers keep their bus contract. Each test starts its own test bus and binds a
 * remote object to a service's class and interface. It then introspects the methods exported at
 * that object's path and compares them, in order, against a fixed list of signatures. membersOf
 * shortens every recordset signature to "R" so the expected lists stay readable. A member that is
 * added, removed, renamed, moved or retyped makes the comparison fail.
 */
#include "platform/com/RemoteObject.h"
#include "tests/fixtures/Introspection.h"
#include "tests/fixtures/TestBus.h"

#include <QTest>

using namespace tracelet;
using namespace Qt::StringLiterals;

namespace {

// A recordset on the bus: fields (name, type), values column by column, the
// null marks and the record count.
const QString kRecordset = u"(a(si)avaaii)"_s;

// The members of a server's class as its clients bind to them: in slot order,
// with every argument's bus type, name and direction ("R" stands for a recordset).
QStringList membersOf(const testing::TestBus& bus, const QString& service, const QString& className, const QString& interface)
{
    // Only the object's path() is used from here on; introspection runs on the same bus connection
    // against that path and interface.
    com::RemoteObject object(bus.connection(), service, className, interface);
    QStringList members = testing::introspectedMethods(bus.connection(), service, object.path(), interface);
    // replace() rewrites every occurrence, so each recordset in a member is shortened, whether it
    // is an argument or a result; for instance the expected "importevents(R PossEventsRs) -> ()"
    // matches "importevents((a(si)avaaii) PossEventsRs) -> ()" as introspected.
    for (QString& member : members)
        member.replace(kRecordset, u"R"_s);
    return members;
}

} // namespace

// Clients bind to the servers' members by position and signature: these lists
// are the contract, and a change to either is a change for every client.
class TestBusContract : public QObject {
    Q_OBJECT

private slots:
    // Each test builds its own TestBus, so the two servers' lists are checked on separate buses.
    void theLogStoresMembersInSlotOrder()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        // Names, argument names and their spellings are compared as exact strings, so a misspelt
        // member here is as much a part of the contract as a correct one.
        const QStringList expected = {
            // the class's own members, slots 7 to 54
            u"testfunction1(n inputvariable) -> (n outputvariable)"_s,
            u"SetFinished(b val) -> ()"_s,
            u"SetDebug(b val) -> ()"_s,
            u"LogEvent(av EventInformation) -> ()"_s,
            u"LogEvents(a(sssssssssbsasas) colEs) -> ()"_s,
            u"GetEventGroups(s ApplicationName) -> (R)"_s,
            u"GetEvents() -> (R)"_s,
            u"GetEventsForGraphs() -> (R)"_s,
            u"GetEventVariables() -> (R rs)"_s,
            u"GetContact() -> (R)"_s,
            u"GetVariablesForEventID(i EventID) -> (R)"_s,
            u"ChooseEvents(b hasProjectName, s ProjectName, b hasNumberOfRecords, i NumberOfRecords, b hasFilterDate, s FilterDate) -> (R)"_s,
            u"AddEmailContact(s ContactName, s EmailAddress, s PagerNumber, s PagerAccess) -> (b Success)"_s,
            u"AddContact(s ContactName) -> (b Success)"_s,
            u"AddPagerContact(s ContactName, s PagerNumber, s PagerInfo) -> (b Success)"_s,
            u"DeleteContact(s ContactName) -> (b Success)"_s,
            u"DeleteContactNotifications(s ContactName) -> ()"_s,
            u"DeletePagerContact(s ContactName) -> (b Success)"_s,
            u"ModifyContact(s OldName, s OldEmail, s OldPager, s NewName, s NewEmail, s NewPager, s NewPagerAccess) -> (b Success)"_s,
            u"ModifyPagerContact(s ContactName, s ContactInfo) -> ()"_s,
            u"GetEventTypes() -> (R)"_s,
            u"AddToNotifications(s ApplicationName, s EventTypesName, s ContactName, s ContactMethod) -> (b Repeat)"_s,
            u"GetClientMachines() -> (R)"_s,
            u"GetApplicationName() -> (R)"_s,
            u"GetEventNameForApp(s ApplicationName) -> (R)"_s,
            u"GetUser() -> (R)"_s,
            u"GetEventGroupsName() -> (R)"_s,
            u"GetEventNames() -> (R)"_s,
            u"GetRestoreRequests() -> (R)"_s,
            u"GetNotifications() -> (R)"_s,
            u"GetRestoreRequestsName(s RestoreRequestID) -> (R)"_s,
            u"GetEventIdforEventName(s EventTypesString, s ApplicationName) -> (R)"_s,
            u"RemoveNotification(s ContactName, b hasEventTypesName, s EventTypesName, b hasSelectedApplication, s SelectedApplication) -> ()"_s,
            u"ModifyNotifications(s ApplicationName, s EventTypesName, s OriginalContactName, s OriginalContactMethod, s NewContactName, s NewContactMethod) -> (b Repeat)"_s,
            u"DelInOfApp(s ApplicationName) -> ()"_s,
            u"DelEvtOfApp(s ApplicationName) -> ()"_s,
            u"DeleteAllEvents() -> ()"_s,
            u"DelEventsBefore(s cutdate) -> ()"_s,
            u"FreeDataBase() -> ()"_s,
            u"getmaintenence() -> (R)"_s,
            u"SetMaintenence(b SizeValidity, i DBSize, b DPeriodValidity, i DeletionPeriod) -> ()"_s,
            u"BackUpDB() -> ()"_s,
            u"BackUpDBAs(s FileName) -> ()"_s,
            u"NotifyOfEvent() -> (R)"_s,
            u"CheckNotification(i EventID) -> (R)"_s,
            u"GetGraphs() -> (R)"_s,
            u"delevent(ai deleventid) -> ()"_s,
            u"importevents(R PossEventsRs) -> ()"_s,
            // the hand-over forms and paged answers of this system's clients
            u"ChooseEventsPaged(b hasProjectName, s ProjectName, b hasNumberOfRecords, i NumberOfRecords, b hasFilterDate, s FilterDate) -> (R, i TotalRows, i PageCount, u ResultID)"_s,
            u"GetGraphsPaged() -> (R, i TotalRows, i PageCount, u ResultID)"_s,
            u"NextRows(u ResultID) -> (R)"_s,
            u"LogEventsOnce(s HandOverKey, a(sssssssssbsasas) colEs) -> ()"_s,
            u"LogEventsPacked(s HandOverKey, ay Events) -> ()"_s,
            u"LogEventsPackedFile(s HandOverKey, h Events) -> ()"_s,
            u"GetEventsForGraphsPaged() -> (R, i TotalRows, i PageCount, u ResultID)"_s,
            u"NextRowsFile(u ResultID) -> (h)"_s,
        };
        // QCOMPARE on two string lists reports the first entry where they differ, which shows
        // where a member was inserted or moved.
        QCOMPARE(membersOf(bus, u"com.brackwell.BWDB"_s, u"Logs"_s, u"com.brackwell.BWDB.Logs"_s), expected);
    }

    // The data-logging server is checked separately because it lives under its own service, class
    // and interface.
    void theDataMarshalsMembersInSlotOrder()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        // This server's LogEvent is not the log store's: it takes ten strings before the variant
        // array and answers with a string.
        const QStringList expected = {
            u"TLPause(b Pause, s ProjName) -> ()"_s,
            u"LogEvent(s SystemOpts, s Application, s Project, s Category, s EventName, s EventFunction, s Comment, s Severity, s Icon, s FlagState, av EventVariables) -> (s)"_s,
        };
        // In both calls the interface name is the service name followed by the class name.
        QCOMPARE(membersOf(bus, u"com.brackwell.BWDataLog"_s, u"LogData"_s, u"com.brackwell.BWDataLog.LogData"_s), expected);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed; the moc include
// supplies the meta-object code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestBusContract)
#include "tst_buscontract.moc"
