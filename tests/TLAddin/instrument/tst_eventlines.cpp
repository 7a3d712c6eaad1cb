// An event's logging line in a code module: located, removed and inserted.

#include "tests/TLAddin/editor/Scratch.h"

#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/clsEvent.h"
#include "platform/base/RuntimeGuard.h"

#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using testing::vb6::bytes;

namespace {

// Fixture and golden directories come from build-time macros.
const QString kFixtures = QStringLiteral(TRACELET_INSTRUMENT_FIXTURES);
const QString kGolden = QStringLiteral(TRACELET_GOLDEN);

// The "Save" event of the Repairs fixture, as its line defines it.
void fillSave(clsEvent& event)
{
    event.setStatus(u"Enabled"_s);
    // SysOpts 16 becomes the first argument of the built logging line.
    event.setSysOpts(16);
    event.setApplication(u"Shop"_s);
    event.setProjectName(u"Repairs"_s);
    event.setCategory(u"Orders"_s);
    event.setEventName(u"Save"_s);
    event.setMethodName(u"Main"_s);
    event.setComment(u"Saving, then \"closing\""_s);
    event.setSeverity(u"Low"_s);
    event.setIconKey(u"Other"_s);
    event.setFlag(u"NoFlag"_s);
    event.setComponentName(u"modOrders"_s);
    // This single variable becomes the trailing name and value pair of the logging line, as in
    // "strUser", strUser.
    event.colVariables()->Add(u"strUser"_s, {}, u"strUser"_s, {}, {});
}

} // namespace

class TestEventLines : public FormTestCase {
    Q_OBJECT

protected:
    void prepare() override
    {
        // Opens the Repairs fixture project; the tests locate, remove and insert lines in its
        // modOrders module.
        h_->open(u"Repairs"_s, u"Repairs.vbp"_s, kFixtures);
    }

private slots:
    // Locating

    void anEventIsLocatedByItsApplicationAndName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("application");
        QTest::addColumn<int>("line");
        // "Save" stands after "AutoSave", whose line holds "Save" too.
        QTest::newRow("Save") << u"Save"_s << u"Shop"_s << 9;
        QTest::newRow("AutoSave") << u"AutoSave"_s << u"Shop"_s << 8;
        // Matching ignores letter case in both the event name and the application.
        QTest::newRow("other letter case") << u"SAVE"_s << u"shop"_s << 9;
        QTest::newRow("first of two") << u"Placed"_s << u"Shop"_s << 14;
    }

    void anEventIsLocatedByItsApplicationAndName()
    {
        QFETCH(QString, name);
        QFETCH(QString, application);
        QFETCH(int, line);
        qint32 found = 0;
        // The search writes the matching module line number into found.
        h_->form->commands().GetTrueEventLine(u"Repairs"_s, u"modOrders"_s, u"Main"_s, found, name, application);
        QCOMPARE(found, line);
    }

    void aLineThatIsNotTheEventsIsNotLocated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("application");
        // Names must match in full, and a line whose numbers or layout are damaged is not taken as
        // the event's line.
        QTest::newRow("part of a name") << u"Sav"_s << u"Shop"_s;
        QTest::newRow("another application") << u"Save"_s << u"Store"_s;
        QTest::newRow("damaged numbers") << u"Cancelled"_s << u"Shop"_s;
        QTest::newRow("damaged line") << u"Broken"_s << u"Shop"_s;
    }

    void aLineThatIsNotTheEventsIsNotLocated()
    {
        QFETCH(QString, name);
        QFETCH(QString, application);
        qint32 found = 0;
        h_->okToMessages();
        h_->form->commands().GetTrueEventLine(u"Repairs"_s, u"modOrders"_s, u"Main"_s, found, name, application);
        // A failed search sets found to -1 and shows exactly one message naming the event.
        QCOMPARE(found, -1);
        QCOMPARE(h_->messages(), QStringList{u"Event Error: Event '"_s + name + u"' could not be located"_s});
    }

    // The marker is located only as written: a line holding it in other
    // letter case is passed over.
    void aMarkerInOtherLetterCaseIsNotLocated()
    {
        const QString call = u" 16, \"Shop\", \"Project1\", \"Orders\", \"Lower\", \"Main\", \" \", \"Low\", 1, \"NoFlag\""_s;
        scratchModule(*h_, {u"Sub Main()"_s, u"    objbrackwell.logevent"_s + call, u"    objBrackwell.LogEvent"_s + call,
                            u"End Sub"_s});
        qint32 found = 0;
        h_->form->commands().GetTrueEventLine(u"Project1"_s, u"Module1"_s, u"Main"_s, found, u"Lower"_s, u"Shop"_s);
        QCOMPARE(found, 3);
        h_->vbe.VBProjects().Item(u"Project1"_s).VBComponents().Item(u"Module1"_s).CodeModule().DeleteLines(3, 1);
        h_->okToMessages();
        h_->form->commands().GetTrueEventLine(u"Project1"_s, u"Module1"_s, u"Main"_s, found, u"Lower"_s, u"Shop"_s);
        QCOMPARE(found, -1);
        QCOMPARE(h_->messages(), QStringList{u"Event Error: Event 'Lower' could not be located"_s});
    }

    void anUnknownProcedureIsAnError()
    {
        // found starts at 5 so the check can show that the search overwrote it.
        qint32 found = 5;
        QStringList reports;
        // The unknown procedure raises a runtime failure whose report names GetTrueEventLine;
        // Ignore lets the search go on.
        h_->test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        h_->form->commands().GetTrueEventLine(u"Repairs"_s, u"modOrders"_s, u"Nowhere"_s, found, u"Save"_s, u"Shop"_s);
        QVERIFY2(reports.value(0).contains(u"GetTrueEventLine"_s), qPrintable(reports.value(0)));
        // After Ignore, found ends at 9, the Save line.
        QCOMPARE(found, 9);
    }

    // Removing

    void removingDeletesTheLineAndTheNode()
    {
        // Five OK answers are queued before RefreshTree builds the tree from the code, and
        // messages() collects what it showed so that none carries into the checks below.
        h_->okToMessages(5);
        h_->form->RefreshTree();
        h_->messages();
        ide::CodeModule& module = h_->module(u"Repairs"_s, u"modOrders"_s);
        const int lines = module.CountOfLines();
        clsEvent event;
        fillSave(event);
        h_->form->state().strCurrentEventKey = nodekey::event(u"Shop"_s, u"Save"_s);
        h_->form->state().lngInsertPoint = 9;
        QVERIFY(h_->form->commands().RemoveEventFromCode(event));
        QCOMPARE(module.CountOfLines(), lines - 1);
        QCOMPARE(module.Lines(9, 1), u"End Sub"_s);
        QVERIFY(!h_->form->commands().CheckNodeExist(nodekey::event(u"Shop"_s, u"Save"_s)));
        // Removing the event's node leaves its category node in place.
        QVERIFY(h_->form->commands().CheckNodeExist(nodekey::category(u"Shop"_s, u"Orders"_s)));
        // The insert point keeps the removed line's number.
        QCOMPARE(h_->form->state().lngInsertPoint, 9);
    }

    void removingTheLastEventsTakesTheirCategoryAndApplication()
    {
        clsEvent event;
        fillSave(event);
        // WriteTree adds only this one event, so removing it empties the tree completely.
        h_->form->commands().WriteTree(event);
        h_->form->state().lngInsertPoint = 9;
        QVERIFY(h_->form->commands().RemoveEventFromCode(event));
        QCOMPARE(h_->ui.tvwAllEvents->Count(), 0);
    }

    void anotherEventsLineIsNotRemoved()
    {
        clsEvent event;
        fillSave(event);
        h_->form->commands().WriteTree(event);
        const QString before = h_->module(u"Repairs"_s, u"modOrders"_s).Lines(1, 30);
        h_->form->state().lngInsertPoint = 8; // AutoSave's line
        h_->okToMessages();
        QVERIFY(!h_->form->commands().RemoveEventFromCode(event));
        QCOMPARE(h_->messages(), QStringList{u"Event Call Missing: Event Save not in code."_s});
        QCOMPARE(h_->test.script.shown().size(), 0);
        QCOMPARE(h_->module(u"Repairs"_s, u"modOrders"_s).Lines(1, 30), before);
        // The tree no longer shows an event whose line is gone.
        QVERIFY(!h_->form->commands().CheckNodeExist(nodekey::event(u"Shop"_s, u"Save"_s)));
    }

    void aLineNotFoundRemovesNothing()
    {
        clsEvent event;
        fillSave(event);
        h_->form->commands().WriteTree(event);
        // -1 is the value a failed search leaves; removal then changes nothing, and even the tree
        // node stays.
        h_->form->state().lngInsertPoint = -1;
        QVERIFY(!h_->form->commands().RemoveEventFromCode(event));
        QVERIFY(h_->form->commands().CheckNodeExist(nodekey::event(u"Shop"_s, u"Save"_s)));
    }

    void withoutANodeTheLineGoesAndTheTreeIsReported()
    {
        clsEvent event;
        fillSave(event);
        // Without WriteTree the event has no node; the line is still removed, and the message
        // about the tree is answered with Cancel.
        h_->form->state().lngInsertPoint = 9;
        h_->test.script.answerMessage(dialogs::Cancel);
        QVERIFY(h_->form->commands().RemoveEventFromCode(event));
        const auto shown = h_->test.script.takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, u"Remove Event Error"_s);
        QCOMPARE(shown[0].text, u"Event 'Save' not found in treeview."_s);
        QCOMPARE(shown[0].style, int(dialogs::OkCancel | dialogs::Exclamation));
        QCOMPARE(h_->module(u"Repairs"_s, u"modOrders"_s).Lines(9, 1), u"End Sub"_s);
    }

    // Inserting

    void noInsertPointNoLine()
    {
        clsEvent event;
        fillSave(event);
        const QString before = h_->module(u"Repairs"_s, u"modOrders"_s).Lines(1, 30);
        // An insert point of 0 is rejected before anything is written to the module or the tree.
        h_->form->state().lngInsertPoint = 0;
        h_->okToMessages();
        QVERIFY(!h_->form->commands().AddEventToTree(event));
        QCOMPARE(h_->messages(), QStringList{u"Add Event: Invalid Insert Point.  Log call NOT inserted"_s});
        QCOMPARE(h_->module(u"Repairs"_s, u"modOrders"_s).Lines(1, 30), before);
        QCOMPARE(h_->ui.tvwAllEvents->Count(), 0);
    }

    void aLineThatCannotBeBuiltIsNotInserted()
    {
        clsEvent event;
        fillSave(event);
        // A two-line comment cannot be built into one logging line; the failure is reported,
        // answered with Ignore, and the module is left unchanged.
        event.setComment(u"two\nlines"_s);
        const QString before = h_->module(u"Repairs"_s, u"modOrders"_s).Lines(1, 30);
        h_->form->state().lngInsertPoint = 9;
        h_->test.script.answerForm(pressInReport(kIgnoreButton));
        QVERIFY(!h_->form->commands().AddEventToTree(event));
        QCOMPARE(h_->module(u"Repairs"_s, u"modOrders"_s).Lines(1, 30), before);
    }

    void aChangedEventTakesItsOldLinesPlace()
    {
        h_->okToMessages(5);
        h_->form->RefreshTree();
        h_->messages();
        ide::CodeModule& module = h_->module(u"Repairs"_s, u"modOrders"_s);
        const int lines = module.CountOfLines();
        const QString tail = module.Lines(10, lines - 9);

        // As the editor flags an event: find, remove, change, insert.
        clsEvent event;
        fillSave(event);
        h_->form->state().strCurrentEventKey = nodekey::event(u"Shop"_s, u"Save"_s);
        // GetTrueEventLine writes Save's line number straight into the insert point.
        h_->form->commands().GetTrueEventLine(u"Repairs"_s, u"modOrders"_s, u"Main"_s, h_->form->state().lngInsertPoint, u"Save"_s, u"Shop"_s);
        QCOMPARE(h_->form->state().lngInsertPoint, 9);
        const auto removed = h_->form->commands().RemoveEventFromCode(event);
        QVERIFY(removed);
        event.setFlag(u"Flag"_s);
        // Passing the removed line tells the insertion what it replaces, so the new line takes its
        // place and the line count stays the same.
        QVERIFY(h_->form->commands().AddEventToTree(event, {}, nullptr, &*removed));
        QCOMPARE(module.CountOfLines(), lines);
        QCOMPARE(module.Lines(10, lines - 9), tail);
        // The node now sits under a key that includes the new flag, while strCurrentEventKey keeps
        // the plain event key.
        QVERIFY(h_->form->commands().CheckNodeExist(u"KFlgFlag\nShop\nSave"_s));
        QCOMPARE(h_->form->state().strCurrentEventKey, nodekey::event(u"Shop"_s, u"Save"_s));

        // And disables another one.
        clsEvent autoSave;
        h_->form->state().lngInsertPoint = 8;
        // AutoSave is read from its own logging line; the component name is set separately before
        // the removal.
        QVERIFY(h_->form->commands().GetLogCallParameters(module.Lines(8, 1), autoSave));
        autoSave.setComponentName(u"modOrders"_s);
        h_->form->state().strCurrentEventKey = nodekey::event(u"Shop"_s, u"AutoSave"_s);
        const auto autoSaveLine = h_->form->commands().RemoveEventFromCode(autoSave);
        QVERIFY(autoSaveLine);
        autoSave.setStatus(u"Disabled"_s);
        QVERIFY(h_->form->commands().AddEventToTree(autoSave, {}, nullptr, &*autoSaveLine));

        // Saving writes the module to disk so the file can be compared with the golden copy.
        h_->vbe.VBProjects().Item(u"Repairs"_s).Save();
        COMPARE_GOLDEN(bytes(h_->path(u"Repairs/modOrders.bas"_s)), kGolden + u"/eventlines/modOrders.bas"_s);
    }

    void aFailedInsertionPutsTheRemovedLineBack()
    {
        ide::CodeModule& module = h_->module(u"Repairs"_s, u"modOrders"_s);
        const QString before = module.Lines(1, module.CountOfLines());
        clsEvent event;
        fillSave(event);
        h_->form->commands().WriteTree(event);
        h_->form->state().strCurrentEventKey = nodekey::event(u"Shop"_s, u"Save"_s);
        h_->form->state().lngInsertPoint = 9;
        const auto removed = h_->form->commands().RemoveEventFromCode(event);
        QVERIFY(removed);
        // The two-line comment makes the insertion fail; because the removed line is given, the
        // failure puts it back and the module is as it began.
        event.setComment(u"two\nlines"_s);
        h_->test.script.answerForm(pressInReport(kIgnoreButton));
        QVERIFY(!h_->form->commands().AddEventToTree(event, {}, nullptr, &*removed));
        QCOMPARE(module.Lines(1, module.CountOfLines()), before);
    }

    // Only an insertion told what it replaces takes anything from a removed line.
    void aRemovedLineIsGoneForLaterInsertions()
    {
        ide::CodeModule& module = h_->module(u"Repairs"_s, u"modOrders"_s);
        clsEvent event;
        fillSave(event);
        h_->form->commands().WriteTree(event);
        h_->form->state().strCurrentEventKey = nodekey::event(u"Shop"_s, u"Save"_s);
        h_->form->state().lngInsertPoint = 9;
        QVERIFY(h_->form->commands().RemoveEventFromCode(event));
        const QString afterRemoval = module.Lines(1, module.CountOfLines());

        clsEvent shipped;
        fillSave(shipped);
        shipped.setEventName(u"Shipped"_s);
        shipped.setComment(u"two\nlines"_s);
        h_->test.script.answerForm(pressInReport(kIgnoreButton));
        // A failing insertion that is not told what it replaces leaves the module exactly as the
        // removal left it.
        QVERIFY(!h_->form->commands().AddEventToTree(shipped));
        QCOMPARE(module.Lines(1, module.CountOfLines()), afterRemoval);

        shipped.setComment(u"Shipped"_s);
        QVERIFY(h_->form->commands().AddEventToTree(shipped));
        // The new line goes in at insert point 9, with the comment Shipped and the other values
        // taken from the event.
        QCOMPARE(module.Lines(9, 1),
                 u"    objBrackwell.LogEvent 16, \"Shop\", \"Repairs\", \"Orders\", \"Shipped\", \"Main\", \"Shipped\", "
                 "\"Low\", 1, \"NoFlag\", \"strUser\", strUser"_s);
    }

};

QTEST_MAIN(TestEventLines)
#include "tst_eventlines.moc"
