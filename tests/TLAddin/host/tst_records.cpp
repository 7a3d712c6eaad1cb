/*
 * Tests the add-in's record classes. It covers clsEvent fields and the event's variable
 * collection, colVariables order, duplicates, optional keys that match without regard to case, and
 * index-based removal. It also checks how colEvents.Add maps its arguments onto an event. Failures
 * such as bad indexes, missing keys and duplicate keys go to the error report form. The scripted
 * dialog service answers that form, and each report is checked only by its error number, module
 * and procedure.
 */
#include "AddinTestEnv.h"

#include "TLAddin/host/clsEvent.h"
#include "TLAddin/host/colEvents.h"
#include "TLAddin/host/colVariables.h"
#include "platform/dialogs/ScriptedDialogService.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using dialogs::ScriptedDialogService;

namespace {

// "number module.procedure" of a shown report.
QString summary(const QString& report)
{
    const QStringList lines = report.split(u'\n');
    return lines[0].mid(16) + u' ' + lines[3].mid(16) + u'.' + lines[4].mid(16);
}

// Variable names in iteration order, used to check both order and duplicates.
QStringList names(const colVariables& variables)
{
    QStringList found;
    for (const auto& variable : variables)
        found << variable->Variable();
    return found;
}

} // namespace

class TestRecords : public AddinTestCase {
    Q_OBJECT

private slots:
    void aFreshEventIsEmpty()
    {
        clsEvent event;
        // A fresh event has every text member empty, including Key, which is read as a plain
        // field.
        for (const QString& text : {event.Key, event.IconKey(), event.UserName(), event.Status(), event.Severity(),
                                    event.ProjectName(), event.MethodName(), event.Flag(), event.EventName(),
                                    event.ComputerName(), event.ComponentName(), event.Comment(), event.Category(),
                                    event.Application()})
            QVERIFY(text.isEmpty());
        QCOMPARE(event.SysOpts(), 0);
        QCOMPARE(event.Icon(), 0);
        const auto variables = event.colVariables();
        QVERIFY(variables);
        QCOMPARE(variables->Count(), 0);
        // A second call returns the same collection, so the event keeps one collection rather than
        // making a new one per call.
        QCOMPARE(event.colVariables(), variables);
    }

    void everyMemberKeepsWhatItIsGiven()
    {
        clsEvent event;
        event.setIconKey(u"Other"_s);
        // Arbitrary values, including a negative Icon and a single-space Comment, must come back
        // unchanged.
        event.setSysOpts(8191);
        event.setUserName(u"ann"_s);
        event.setStatus(u"Disabled"_s);
        event.setSeverity(u"High"_s);
        event.setProjectName(u"Payroll"_s);
        event.setMethodName(u"Form_Load"_s);
        event.setIcon(-3);
        event.setFlag(u"Not Flagged"_s);
        event.setEventName(u"Start, again"_s);
        event.setComputerName(u"PC1"_s);
        event.setComponentName(u"frmMain"_s);
        event.setComment(u" "_s);
        event.setCategory(u"Startup"_s);
        event.setApplication(u"Pay 'R' Us"_s);
        QCOMPARE(event.IconKey(), u"Other"_s);
        QCOMPARE(event.SysOpts(), 8191);
        QCOMPARE(event.UserName(), u"ann"_s);
        QCOMPARE(event.Status(), u"Disabled"_s);
        QCOMPARE(event.Severity(), u"High"_s);
        QCOMPARE(event.ProjectName(), u"Payroll"_s);
        QCOMPARE(event.MethodName(), u"Form_Load"_s);
        QCOMPARE(event.Icon(), -3);
        QCOMPARE(event.Flag(), u"Not Flagged"_s);
        QCOMPARE(event.EventName(), u"Start, again"_s);
        QCOMPARE(event.ComputerName(), u"PC1"_s);
        QCOMPARE(event.ComponentName(), u"frmMain"_s);
        QCOMPARE(event.Comment(), u" "_s);
        QCOMPARE(event.Category(), u"Startup"_s);
        QCOMPARE(event.Application(), u"Pay 'R' Us"_s);
    }

    void aSetCollectionIsShared()
    {
        auto variables = std::make_shared<colVariables>();
        clsEvent first;
        clsEvent second;
        // Giving two events the same shared_ptr makes them share one collection, so an Add through
        // one is seen through the other.
        first.setColVariables(variables);
        second.setColVariables(variables);
        first.colVariables()->Add(u"k"_s, u"LocalVar"_s, u"modMain.x"_s, u"Long"_s, u"v"_s);
        QCOMPARE(second.colVariables()->Count(), 1);
        QCOMPARE(variables->Item(1)->Variable(), u"modMain.x"_s);
    }

    void variablesKeepTheirOrderAndDuplicates()
    {
        colVariables variables;
        // The first argument is stored as the record's Key but is not a collection key, so
        // repeating "Key2" is accepted and three records result.
        const auto added = variables.Add(u"Key1"_s, u"GlobalVar"_s, u"modMain.gTotal"_s, u"Double"_s, u"Value1"_s);
        variables.Add(u"Key2"_s, u"ModuleVar"_s, u"modMain.count"_s, QString(), QString());
        variables.Add(u"Key2"_s, u"ModuleVar"_s, u"modMain.count"_s, QString(), QString());
        QCOMPARE(variables.Count(), 3);
        QCOMPARE(names(variables), (QStringList{u"modMain.gTotal"_s, u"modMain.count"_s, u"modMain.count"_s}));
        QCOMPARE(added->Key, u"Key1"_s);
        QCOMPARE(added->Scope(), u"GlobalVar"_s);
        QCOMPARE(added->VariableType(), u"Double"_s);
        QCOMPARE(added->Value(), u"Value1"_s);
        // Item is 1-based and returns the same shared pointer Add returned.
        QCOMPARE(variables.Item(1), added);

        const int count = variables.Count();
        // Removing index 1 once per record empties the collection, since later records move down
        // after each removal.
        for (int i = 0; i < count; ++i)
            variables.Remove(1);
        QCOMPARE(variables.Count(), 0);
    }

    void keysAreOptionalAndMatchWithoutCase()
    {
        colVariables variables;
        // The sixth argument is the optional collection key; the second record is added without
        // one.
        variables.Add(u"a"_s, u"LocalVar"_s, u"frmMain.a"_s, u"Long"_s, QString(), u"First"_s);
        variables.Add(u"b"_s, u"LocalVar"_s, u"frmMain.b"_s, u"Long"_s, QString());
        // Key lookup ignores case: "FIRST" finds the record keyed "First", and "first" removes it.
        QCOMPARE(variables.Item(u"FIRST"_s)->Variable(), u"frmMain.a"_s);
        variables.Remove(u"first"_s);
        QCOMPARE(names(variables), QStringList{u"frmMain.b"_s});
    }

    // Each row picks a failing call and its expected summary: 9 for index 0 or past the count, 5
    // for a missing key, 457 for a duplicate key.
    void aFailingMemberGoesToTheErrorReport_data()
    {
        QTest::addColumn<int>("member");
        QTest::addColumn<QString>("report");
        QTest::newRow("item 0") << 0 << u"9 colVariables.Item[Property Get]"_s;
        QTest::newRow("item past the count") << 1 << u"9 colVariables.Item[Property Get]"_s;
        QTest::newRow("missing key") << 2 << u"5 colVariables.Item[Property Get]"_s;
        QTest::newRow("remove past the count") << 3 << u"9 colVariables.Remove"_s;
        QTest::newRow("duplicate key") << 4 << u"457 colVariables.Add"_s;
        QTest::newRow("event item 1 of none") << 5 << u"9 colEvents.Item[Property Get]"_s;
    }

    void aFailingMemberGoesToTheErrorReport()
    {
        QFETCH(int, member);
        QFETCH(QString, report);
        colVariables variables;
        variables.Add(u"a"_s, u"LocalVar"_s, u"frmMain.a"_s, u"Long"_s, QString(), u"First"_s);
        colEvents events;
        QStringList reports;
        // Ignore is pressed, so every failing call returns to the test after one report.
        test_->script.answerForm(pressInReport(kIgnoreButton, &reports));
        switch (member) {
        case 0: QVERIFY(!variables.Item(0)); break;
        case 1: QVERIFY(!variables.Item(2)); break;
        case 2: QVERIFY(!variables.Item(u"Second"_s)); break;
        case 3: variables.Remove(2); break;
        case 4: {
            // After Ignore the new record comes back without having been stored.
            const auto unstored = variables.Add(u"b"_s, u"LocalVar"_s, u"frmMain.b"_s, u"Long"_s, QString(), u"first"_s);
            QVERIFY(unstored);
            QCOMPARE(unstored->Variable(), u"frmMain.b"_s);
            break;
        }
        case 5: QVERIFY(!events.Item(1)); break;
        }
        // In every row the one stored variable is still the only one, so no failure changes the
        // collection.
        QCOMPARE(variables.Count(), 1);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(summary(reports.first()), report);
    }

    void leavingAddReturnsNothing()
    {
        colVariables variables;
        variables.Add(u"a"_s, u"LocalVar"_s, u"frmMain.a"_s, u"Long"_s, QString(), u"k"_s);
        // The report ends without an answer (only the program can end it so).
        test_->script.answerForm([](QDialog& form) { form.done(0); });
        QVERIFY(!variables.Add(u"b"_s, u"LocalVar"_s, u"frmMain.b"_s, u"Long"_s, QString(), u"k"_s));
    }

    void colEventsAddSetsItsThirteenFields()
    {
        colEvents events;
        auto variables = std::make_shared<colVariables>();
        // After the key and variables come twelve strings in the order checked below, then Icon 3,
        // and last "ev1" as the collection key.
        const auto event = events.Add(u"K1"_s, variables, u"Payroll"_s, u"Startup"_s, u"Begins"_s, u"frmMain"_s,
                                      u"PC1"_s, u"Start"_s, u"Flag"_s, 3, u"Form_Load"_s, u"PayrollPrj"_s,
                                      u"Low"_s, u"Enabled"_s, u"ann"_s, u"ev1"_s);
        QCOMPARE(events.Count(), 1);
        // The event is found by its collection key without regard to case.
        QCOMPARE(events.Item(u"EV1"_s), event);
        QCOMPARE(event->Key, u"K1"_s);
        QCOMPARE(event->colVariables(), variables);
        const QStringList fields{event->Application(), event->Category(), event->Comment(), event->ComponentName(),
                                 event->ComputerName(), event->EventName(), event->Flag(), event->MethodName(),
                                 event->ProjectName(), event->Severity(), event->Status(), event->UserName()};
        QCOMPARE(fields, (QStringList{u"Payroll"_s, u"Startup"_s, u"Begins"_s, u"frmMain"_s, u"PC1"_s, u"Start"_s,
                                      u"Flag"_s, u"Form_Load"_s, u"PayrollPrj"_s, u"Low"_s, u"Enabled"_s, u"ann"_s}));
        QCOMPARE(event->Icon(), 3);
        // Add leaves SysOpts at 0 and IconKey empty.
        QCOMPARE(event->SysOpts(), 0);
        QVERIFY(event->IconKey().isEmpty());
        int seen = 0;
        // Iteration yields the added event exactly once.
        for (const auto& each : events)
            seen += each == event;
        QCOMPARE(seen, 1);
    }

};

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
