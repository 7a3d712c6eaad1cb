// The rescan of the open projects: the tree it builds, the repairs it
// makes, and the lines it leaves alone.

#include "tests/TLAddin/editor/FormHarness.h"
#include "tests/TLAddin/editor/Scratch.h"

#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "TLAddin/instrument/LogLine.h"
#include "TLAddin/instrument/Rescan.h"

#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using testing::vb6::bytes;
using testing::vb6::snapshot;

namespace {

// Tests of the rescan run by RefreshTree over the open projects: it builds tvwAllEvents from
// objBrackwell.LogEvent lines, renames duplicate events, corrects stale project names and leaves
// damaged lines as they are. Each test opens a fixture through h_, pre-answers a fixed number of
// message boxes with okToMessages, runs RefreshTree, then checks the messages, the indented
// rendering from h_->tree(), nodes found by key, and the saved files against golden copies or
// snapshots. One test runs Rescan directly inside addin::procedure to read its Result of steps and
// repairs without any dialog. kFixtures supplies the Repairs fixture through the open call's third
// argument.
const QString kFixtures = QStringLiteral(TRACELET_INSTRUMENT_FIXTURES);
const QString kGolden = QStringLiteral(TRACELET_GOLDEN);

} // namespace

class TestRescan : public FormTestCase {
    Q_OBJECT

private slots:
    void noProjectLeavesAnEmptyTree()
    {
        // Starting from 0 shows that RefreshTree assigns the index even when no project is open.
        lngOtherImageIndex = 0;
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->ui.tvwAllEvents->Count(), 0);
        QCOMPARE(lngOtherImageIndex, 17);
        // The wait form is closed again once the refresh returns.
        QVERIFY(!frmWaitRefresh::isLoaded());
    }

    void theInstrumentedProject()
    {
        ide::VBProject& project = h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        h_->okToMessages(2);
        QVERIFY(h_->form->RefreshTree());
        // The second Restock in Form_Load is reported and renamed Restock2, which appears in the
        // tree below as a disabled event under Form_Load.
        QCOMPARE(h_->messages(), (QStringList{
            u"Refresh Tree Error: Warning, event logging code has Duplicate event 'Restock' found in Form_Load"_s,
            u"Remove Event Error: Event 'SaveFailed' not found in treeview."_s,
        }));
        // Each level of the rendering is indented two more spaces: application, category, event,
        // property group, then values.
        QCOMPARE(h_->tree(), (QStringList{
            u"Inventory [Application]"_s,
            u"  Database [a]"_s,
            u"    SaveFailed [EventEnabled] {Enabled}"_s,
            u"      Description [Property]"_s,
            u"        High [High]"_s,
            u"        Flagged [Flagged]"_s,
            u"      Location [Property]"_s,
            u"        StockKeeper [Project]"_s,
            u"        modStock [Module]"_s,
            u"        SaveItem [Function]"_s,
            u"      Variables [Property]"_s,
            u"      System Information [Property]"_s,
            u"        Current User [SysInfo]"_s,
            u"    SaveStarted [EventEnabled] {Enabled}"_s,
            u"      Description [Property]"_s,
            u"        Low [Low]"_s,
            u"        Saving one item [Description]"_s,
            u"      Location [Property]"_s,
            u"        StockKeeper [Project]"_s,
            u"        modStock [Module]"_s,
            u"        SaveItem [Function]"_s,
            u"      Variables [Property]"_s,
            u"        strItem [LocalVar]"_s,
            u"        lngQty [LocalVar]"_s,
            u"      System Information [Property]"_s,
            u"        Operating System [SysInfo]"_s,
            u"        Current User [SysInfo]"_s,
            u"  Stock [Other]"_s,
            u"    Restock [EventEnabled] {Enabled}"_s,
            u"      Description [Property]"_s,
            u"        Low [Low]"_s,
            u"        Restock pressed [Description]"_s,
            u"      Location [Property]"_s,
            u"        StockKeeper [Project]"_s,
            u"        frmStock [Module]"_s,
            u"        cmdRestock_Click [Function]"_s,
            u"      Variables [Property]"_s,
            u"        intCount [LocalVar]"_s,
            u"      System Information [Property]"_s,
            u"        Current User [SysInfo]"_s,
            u"    Restock2 [EventDisabled] {Disabled}"_s,
            u"      Description [Property]"_s,
            u"        Low [Low]"_s,
            u"        Form opened [Description]"_s,
            u"      Location [Property]"_s,
            u"        StockKeeper [Project]"_s,
            u"        frmStock [Module]"_s,
            u"        Form_Load [Function]"_s,
            u"      Variables [Property]"_s,
            u"      System Information [Property]"_s,
            u"    StockLoaded [EventDisabled] {Disabled}"_s,
            u"      Description [Property]"_s,
            u"        Moderate [Moderate]"_s,
            u"        Stock read from file [Description]"_s,
            u"      Location [Property]"_s,
            u"        StockKeeper [Project]"_s,
            u"        modStock [Module]"_s,
            u"        LoadStock [Function]"_s,
            u"      Variables [Property]"_s,
            u"        mlngOnHand [ModuleVar]"_s,
            u"      System Information [Property]"_s,
            u"        Current User [SysInfo]"_s,
        }));
        QVERIFY(!frmWaitRefresh::isLoaded());
        project.Save();
        const QString folder = h_->path(u"Instrumented"_s);
        COMPARE_GOLDEN(bytes(folder + u"/frmStock.frm"_s), kGolden + u"/rescan/Instrumented/frmStock.frm"_s);
        COMPARE_GOLDEN(bytes(folder + u"/modStock.bas"_s), kGolden + u"/rescan/Instrumented/modStock.bas"_s);
        // modTracelet must come back byte for byte as the fixture has it, so the rescan does not
        // rewrite it.
        QCOMPARE(bytes(folder + u"/modTracelet.bas"_s),
                 bytes(testing::vb6::fixturesDir() + u"/Instrumented/modTracelet.bas"_s));
    }

    // A file that two projects of a group list is read once: its one
    // logging line is no duplicate, and the name of either project is right.
    void aFileSharedInAGroupIsReadOnce()
    {
        h_->open(u"SharedGroup"_s, u"Suite.vbg"_s);
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->messages(), QStringList());
        QVERIFY(h_->form->commands().CheckNodeExist(nodekey::event(u"Suite"_s, u"Ticked"_s)));
        QVERIFY(!h_->form->commands().CheckNodeExist(nodekey::event(u"Suite"_s, u"Ticked2"_s)));
        // Saved() staying true for every project shows that the scan changed nothing in either.
        for (ide::VBProject& project : h_->vbe.VBProjects())
            QVERIFY2(project.Saved(), qPrintable(project.Name()));
    }

    void staleNamesDuplicatesAndDamagedLines()
    {
        // The Repairs fixture comes from kFixtures rather than the default fixture folder; five
        // messages are answered.
        ide::VBProject& project = h_->open(u"Repairs"_s, u"Repairs.vbp"_s, kFixtures);
        h_->okToMessages(5);
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->messages(), (QStringList{
            u"Remove Event Error: Event 'Placed' not found in treeview."_s,
            u"Refresh Tree Error: Warning, event logging code has Duplicate event 'Placed' found in PlaceOrder"_s,
            u"Tracelet: System Options corrupt. Using default"_s,
            u"Refresh Tree Error: Damaged event logging code found in PlaceOrder, line 18 of modOrders: text follows the "
            u"arguments. It is left as it stands."_s,
            u"Refresh Tree Error: Warning, event logging code has Duplicate event 'Placed' found in Add"_s,
        }));
        // Keeps the lines indented by two to five spaces, that is categories (two) and events
        // (four), and drops the property levels at six and deeper.
        QStringList events;
        for (const QString& line : h_->tree()) {
            if (line.startsWith(u"  "_s) && !line.startsWith(u"      "_s))
                events << line.trimmed();
        }
        // Duplicates of Placed are renamed with numbers (Placed4, Placed5, Placed8), following the
        // running count of logging lines described further down.
        QCOMPARE(events, (QStringList{
            u"Cart [Other]"_s,
            u"Placed4 [EventEnabled] {Enabled}"_s,
            u"Placed8 [EventEnabled] {Enabled}"_s,
            u"Orders [a]"_s,
            u"AutoSave [EventEnabled] {Enabled}"_s,
            u"Cancelled [EventEnabled] {Enabled}"_s,
            u"Placed [EventEnabled] {Enabled}"_s,
            u"Placed5 [EventDisabled] {Disabled}"_s,
            u"Save [EventEnabled] {Enabled}"_s,
        }));
        // The damaged line shows where it stands, with the default options.
        QVERIFY(h_->form->commands().CheckNodeExist(u"KFnc\nShop\nCancelled"_s));
        // Keys join a prefix, the application and the event name with newlines; the damaged line's
        // event still shows PlaceOrder as its procedure.
        QCOMPARE(h_->ui.tvwAllEvents->Item(u"KFnc\nShop\nCancelled"_s)->text(0), u"PlaceOrder"_s);
        QCOMPARE(h_->ui.tvwAllEvents->Item(u"KSlg\nShop\nCancelled"_s)->childCount(), 1);

        project.Save();
        const QString folder = h_->path(u"Repairs"_s);
        COMPARE_GOLDEN(bytes(folder + u"/modOrders.bas"_s), kGolden + u"/rescan/Repairs/modOrders.bas"_s);
        COMPARE_GOLDEN(bytes(folder + u"/clsCart.cls"_s), kGolden + u"/rescan/Repairs/clsCart.cls"_s);

        // A second rescan finds nothing left to repair.
        const auto repaired = snapshot(folder);
        // The tree is cleared because nodes already in it count when free names are chosen, which
        // would make the second pass differ from the first.
        h_->ui.tvwAllEvents->Clear();
        h_->okToMessages(2);
        QVERIFY(h_->form->RefreshTree());
        // The second scan still reports two messages even though saving leaves the folder exactly
        // as the first repair left it.
        QCOMPARE(h_->messages().size(), 2);
        project.Save();
        QCOMPARE(snapshot(folder), repaired);
    }

    // The scan itself asks the user nothing: what it found, repaired and has
    // to tell comes back in the order the dialog shows it.
    void theScanHandsBackWhatItFound()
    {
        h_->open(u"Repairs"_s, u"Repairs.vbp"_s, kFixtures);
        Rescan::Result result;
        // Runs the scan inside a guarded procedure named like the form's RefreshTree, so the
        // result can be read without the form showing anything.
        addin::procedure(u"frmEventMaint"_s, u"RefreshTree"_s, [&](guard::Procedure& p) {
            result = Rescan(pictures::ImageList::treeview(), [](const QString&) { return false; }).run(p);
        });
        QCOMPARE(h_->test.script.shown().size(), 0);
        QStringList notices;
        QStringList events;
        for (const Rescan::Step& step : result.steps) {
            if (step.kind == Rescan::Step::Kind::Notice)
                notices << step.notice.title + u": "_s + step.notice.text;
            else if (step.kind == Rescan::Step::Kind::Event)
                events << step.event->EventName();
        }
        QCOMPARE(notices, (QStringList{
            u"Remove Event Error: Event 'Placed' not found in treeview."_s,
            u"Refresh Tree Error: Warning, event logging code has Duplicate event 'Placed' found in PlaceOrder"_s,
            u": System Options corrupt. Using default"_s,
            u"Refresh Tree Error: Damaged event logging code found in PlaceOrder, line 18 of modOrders: text follows the "
            u"arguments. It is left as it stands."_s,
            u"Refresh Tree Error: Warning, event logging code has Duplicate event 'Placed' found in Add"_s,
        }));
        // Seven events: the nine entries of the tree in staleNamesDuplicatesAndDamagedLines minus
        // its two categories.
        QCOMPARE(events.size(), 7);
        QVERIFY(events.contains(u"Placed4"_s) && events.contains(u"Placed8"_s));
        // Each repair put a strictly readable line where the old one stood.
        QCOMPARE(result.repairs.size(), 3);
        for (const Rescan::Repair& repair : result.repairs) {
            // Each repair must change the line, leave one that parses strictly, and match what now
            // stands at that line of the module.
            QVERIFY(repair.before != repair.after);
            QVERIFY2(logline::parse(repair.after).strict(), qPrintable(repair.after));
            QCOMPARE(h_->module(u"Repairs"_s, repair.component).Lines(repair.line, 1), repair.after);
        }
    }

    void theDamagedProjectIsLeftAsItIs()
    {
        // The snapshot is taken before the scan, so the comparison after saving proves no file was
        // rewritten.
        ide::VBProject& project = h_->open(u"Damaged"_s, u"Ledger.vbp"_s);
        const auto before = snapshot(h_->path(u"Damaged"_s));
        h_->okToMessages(3);
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->messages(), (QStringList{
            u"Tracelet: System Options corrupt. Using default"_s,
            u"Tracelet: Icon ID of event BadOptions is corrupt.  Using default"_s,
            u"Unknown Variable: Variable not found 'mcurBalance', Event name 'BalanceRead', Function 'Balance'"_s,
        }));
        // Descriptions keep commas and embedded quotes as written in the code.
        QCOMPARE(h_->ui.tvwAllEvents->Item(u"KDsc\nLedger\nPostFailed"_s)->text(0), u"Posting failed, retrying"_s);
        QCOMPARE(h_->ui.tvwAllEvents->Item(u"KDsc\nLedger\nQuoted"_s)->text(0), u"Customer said \"no\""_s);
        QVERIFY(h_->form->commands().CheckNodeExist(u"KNam\nLedger\nDayClosed"_s));
        QVERIFY(h_->form->commands().CheckNodeExist(u"KNam\nLedger\nBalanceRead"_s));
        // Application, two categories, four events with comments and one
        // without, PostFailed's capture of its ByVal parameter strAccount.
        QCOMPARE(h_->ui.tvwAllEvents->Count(), 3 + 4 * 11 + 10 + 1);
        project.Save();
        QCOMPARE(snapshot(h_->path(u"Damaged"_s)), before);
    }

    void aCopiedLineIsRepairedInItsOwnProjectOfAGroup()
    {
        h_->open(u"Group"_s, u"Suite.vbg"_s);
        // The client is the active project, yet the copied line sits in the server's module.
        QCOMPARE(h_->vbe.ActiveVBProject().Name(), u"SuiteClient"_s);
        // A line copied from the client into the server's module of the same name.
        h_->module(u"SuiteServer"_s, u"modMain"_s)
            .InsertLines(4, u"    objBrackwell.LogEvent 16, \"Suite\", \"SuiteClient\", \"Start\", \"Started\", \"Main\", \"Up\", "
                            u"\"Low\", 1, \"NoFlag\""_s);
        h_->okToMessages();
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->messages(), QStringList{u"Remove Event Error: Event 'Started' not found in treeview."_s});
        for (ide::VBProject& project : h_->vbe.VBProjects())
            project.Save();
        const QString fixtures = testing::vb6::fixturesDir();
        // The client's file is untouched, while the server's line is rewritten and its node names
        // SuiteServer as the project that holds the line.
        QCOMPARE(bytes(h_->path(u"Group/Client/modMain.bas"_s)), bytes(fixtures + u"/Group/Client/modMain.bas"_s));
        COMPARE_GOLDEN(bytes(h_->path(u"Group/Server/modMain.bas"_s)), kGolden + u"/rescan/Group/Server/modMain.bas"_s);
        QCOMPARE(h_->ui.tvwAllEvents->Item(u"KPrj\nSuite\nStarted"_s)->text(0), u"SuiteServer"_s);
    }

    // A second event of a name is renamed with the running count of logging
    // lines; the new name is one no other event has, whether a later line
    // of the code or a node already in the tree holds it. The tree is not
    // emptied first: what is in it counts.
    void aRenamedDuplicateTakesAFreeName_data()
    {
        QTest::addColumn<QString>("laterLine");
        QTest::addColumn<QString>("inTree");
        QTest::addColumn<QString>("renamed");
        // Example: the second Placed is the second logging line, so it becomes Placed2; if that
        // name is taken it becomes Placed3, and with both Placed2 and Placed3 taken it becomes
        // Placed4.
        QTest::newRow("no other event") << QString() << QString() << u"Placed2"_s;
        QTest::newRow("a later line has the name") << u"Placed2"_s << QString() << u"Placed3"_s;
        QTest::newRow("the tree has the name") << QString() << u"Placed2"_s << u"Placed3"_s;
        QTest::newRow("both, one name after the other") << u"Placed3"_s << u"Placed2"_s << u"Placed4"_s;
    }

    void aRenamedDuplicateTakesAFreeName()
    {
        QFETCH(QString, laterLine);
        QFETCH(QString, inTree);
        QFETCH(QString, renamed);
        // Builds a logging call in Main that differs only in the event name.
        const auto line = [](const QString& name) {
            return u"    objBrackwell.LogEvent 16, \"Shop\", \"Project1\", \"Orders\", \""_s + name
                + u"\", \"Main\", \" \", \"Low\", 1, \"NoFlag\""_s;
        };
        QStringList code{u"Sub Main()"_s, line(u"Placed"_s), line(u"Placed"_s)};
        if (!laterLine.isEmpty())
            code << line(laterLine);
        ide::VBComponent& module = scratchModule(*h_, code << u"End Sub"_s);
        // The extra node is parsed from a built line and written straight into the tree as if it
        // came from Module1, before the rescan runs.
        if (!inTree.isEmpty()) {
            clsEvent other;
            h_->form->commands().GetLogCallParameters(line(inTree), other);
            other.setComponentName(u"Module1"_s);
            h_->form->commands().WriteTree(other);
        }
        h_->okToMessages();
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->messages(),
                 QStringList{u"Refresh Tree Error: Warning, event logging code has Duplicate event 'Placed' found in Main"_s});
        QCOMPARE(module.CodeModule().Lines(3, 1), line(renamed));
        QVERIFY(h_->form->commands().CheckNodeExist(nodekey::event(u"Shop"_s, renamed)));
    }

    // Empty statements (a colon alone) in the declarations and in a
    // procedure take nothing from the scan.
    void emptyStatementsAreScannedPast()
    {
        const QString call =
            u"    objBrackwell.LogEvent 16, \"Shop\", \"Project1\", \"Orders\", \"Placed\", \"Main\", \" \", \"Low\", 1, \"NoFlag\""_s;
        // Colons appear alone, before a statement and among spaces, both above Main and inside it.
        scratchModule(*h_, {u":"_s, u": x = 1"_s, u"  :  Dim y As Long"_s, u"Sub Main()"_s, u"    :"_s, call, u"End Sub"_s});
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->messages(), QStringList());
        // The event is still found and placed in Main, with no message raised.
        QCOMPARE(EventTree::Text(h_->ui.tvwAllEvents->Item(nodekey::detail(nodekey::kProcedure, u"Shop"_s, u"Placed"_s))),
                 u"Main"_s);
    }

    void publicOrPrivateInALineHidesNothing()
    {
        h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        // The event name begins with Private and the description with Public; the event must still
        // be found.
        h_->module(u"StockKeeper"_s, u"modStock"_s)
            .InsertLines(16, u"    objBrackwell.LogEvent 16, \"Inventory\", \"StockKeeper\", \"Stock\", \"PrivateData\", "
                             u"\"LoadStock\", \"Public total\", \"Low\", 1, \"NoFlag\""_s);
        h_->okToMessages(2);
        QVERIFY(h_->form->RefreshTree());
        // The messages are read to clear them; only the node check matters here.
        h_->messages();
        QVERIFY(h_->form->commands().CheckNodeExist(u"KNam\nInventory\nPrivateData"_s));
    }

};

QTEST_MAIN(TestRescan)
#include "tst_rescan.moc"
