// The event tree: node keys, the tree builder and the existence test.

#include "FormHarness.h"

#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/clsEvent.h"

#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

// An event of the Payroll fixture's AddPay procedure.
void fill(clsEvent& event, const QString& name = u"Paid"_s, const QStringList& variables = {})
{
    event.setApplication(u"Payroll"_s);
    event.setCategory(u"Money"_s);
    event.setIconKey(u"aa"_s);
    event.setEventName(name);
    event.setStatus(u"Enabled"_s);
    event.setFlag(u"NoFlag"_s);
    event.setSeverity(u"Moderate"_s);
    event.setComment(u"A pay amount was added"_s);
    event.setProjectName(u"PayCalc"_s);
    event.setComponentName(u"modPayroll"_s);
    event.setMethodName(u"AddPay"_s);
    // A SysOpts of 16 selects the single fact that the first test expects as "Current User".
    event.setSysOpts(16);
    for (const QString& variable : variables)
        event.colVariables()->Add(variable, {}, variable, {}, {});
}

} // namespace

// Each event is written through the form's commands into tvwAllEvents, and the tests check the
// nodes that result.
class TestEventTree : public FormTestCase {
    Q_OBJECT

protected:
    void prepare() override
    {
        // Opening the Payroll fixture lets WriteTree find AddPay and the variables declared around
        // it in the code.
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
    }

private slots:
    void theFirstEventOfAnApplicationBuildsItsBranch()
    {
        clsEvent event;
        fill(event);
        h_->form->commands().WriteTree(event);
        // Each line is a node's text with its image in brackets and, for the event, its tag in
        // braces, indented two spaces per level. The Variables group is empty because fill gave no
        // variables.
        const QStringList expected{
            u"Payroll [Application]"_s,
            u"  Money [aa]"_s,
            u"    Paid [EventEnabled] {Enabled}"_s,
            u"      Description [Property]"_s,
            u"        Moderate [Moderate]"_s,
            u"        A pay amount was added [Description]"_s,
            u"      Location [Property]"_s,
            u"        PayCalc [Project]"_s,
            u"        modPayroll [Module]"_s,
            u"        AddPay [Function]"_s,
            u"      Variables [Property]"_s,
            u"      System Information [Property]"_s,
            u"        Current User [SysInfo]"_s,
        };
        QCOMPARE(h_->tree(), expected);
        QCOMPARE(h_->form->state().strCurrentEventKey, nodekey::event(u"Payroll"_s, u"Paid"_s));
        // The key's parts follow "KNam" and are separated by newlines. Because the lookup ignores
        // case, "payroll" and "PAID" find the event written as Payroll and Paid.
        QVERIFY(h_->form->commands().CheckNodeExist(u"KNam\npayroll\nPAID"_s));
    }

    void laterEventsShareTheApplicationAndCategoryNodes()
    {
        clsEvent first;
        fill(first, u"Zeta"_s);
        clsEvent second;
        fill(second, u"Alpha"_s);
        second.setIconKey(u"bb"_s);
        // The second event differs only in the case of its application and in its icon. It joins
        // the existing Payroll node, and the category keeps its first icon "aa".
        second.setApplication(u"PAYROLL"_s);
        h_->form->commands().WriteTree(first);
        h_->form->commands().WriteTree(second);
        QCOMPARE(h_->ui.tvwAllEvents->topLevelItemCount(), 1);
        QTreeWidgetItem* category = h_->ui.tvwAllEvents->Item(nodekey::category(u"Payroll"_s, u"Money"_s));
        QCOMPARE(EventTree::Image(category), u"aa"_s);
        QCOMPARE(category->childCount(), 2);
        // Events of a category stand in order of their names.
        QCOMPARE(category->child(0)->text(0), u"Alpha"_s);
        QCOMPARE(category->child(1)->text(0), u"Zeta"_s);
    }

    void statusFlagAndComment_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QStringList>("description");
        QTest::addColumn<QString>("image");
        // Status is compared without regard to case, and an empty status counts as disabled. Only
        // the flag "flag" adds a Flagged line; "Flagged" and "Not Flagged" add none.
        QTest::newRow("enabled in lower case, flagged") << u"enabled"_s << u"flag"_s << u"x"_s
                                                         << QStringList{u"Moderate"_s, u"x"_s, u"Flagged"_s} << u"EventEnabled"_s;
        QTest::newRow("disabled, NoFlag") << u"Disabled"_s << u"NoFlag"_s << u"x"_s
                                          << QStringList{u"Moderate"_s, u"x"_s} << u"EventDisabled"_s;
        QTest::newRow("empty status, Not Flagged") << QString() << u"Not Flagged"_s << u"x"_s
                                                   << QStringList{u"Moderate"_s, u"x"_s} << u"EventDisabled"_s;
        QTest::newRow("Flagged is no flag") << u"Enabled"_s << u"Flagged"_s << u"x"_s
                                            << QStringList{u"Moderate"_s, u"x"_s} << u"EventEnabled"_s;
        // A comment of one space adds no comment line, while other spaces are kept as written.
        QTest::newRow("a blank comment") << u"Enabled"_s << u"NoFlag"_s << u" "_s << QStringList{u"Moderate"_s}
                                         << u"EventEnabled"_s;
        QTest::newRow("spaces kept") << u"Enabled"_s << u"NoFlag"_s << u" a b "_s
                                     << QStringList{u"Moderate"_s, u" a b "_s} << u"EventEnabled"_s;
    }

    void statusFlagAndComment()
    {
        QFETCH(QString, status);
        QFETCH(QString, flag);
        QFETCH(QString, comment);
        QFETCH(QStringList, description);
        QFETCH(QString, image);
        clsEvent event;
        fill(event);
        event.setStatus(status);
        event.setFlag(flag);
        event.setComment(comment);
        h_->form->commands().WriteTree(event);
        QTreeWidgetItem* node = h_->ui.tvwAllEvents->Item(nodekey::event(u"Payroll"_s, u"Paid"_s));
        QCOMPARE(EventTree::Image(node), image);
        // The tag follows the image: Enabled with EventEnabled, Disabled otherwise.
        QCOMPARE(EventTree::Tag(node), image == u"EventEnabled" ? u"Enabled"_s : u"Disabled"_s);
        QTreeWidgetItem* group = h_->ui.tvwAllEvents->Item(nodekey::detail(nodekey::kDescription, u"Payroll"_s, u"Paid"_s));
        QStringList texts;
        for (int i = 0; i < group->childCount(); ++i)
            texts << group->child(i)->text(0);
        QCOMPARE(texts, description);
    }

    void variablesMatchTheDeclarationsInScope()
    {
        // A local of the same name as a module variable: both are listed.
        ide::CodeModule& code = h_->module(u"PayCalc"_s, u"modPayroll"_s);
        // Adds a local declaration three lines past the start of AddPay's body, with the same name
        // as a module-level variable.
        code.InsertLines(code.ProcBodyLine(u"AddPay"_s, 0) + 3, u"    Dim mlngCount As Long"_s);
        clsEvent event;
        // Names match declarations without regard to case: MLNGCOUNT is listed in its declared
        // case, as both the module and the local variable. nosuch is reported once and left out.
        fill(event, u"Paid"_s, {u"lngTotal"_s, u"MLNGCOUNT"_s, u"nosuch"_s, u"gstrCompany"_s});
        h_->okToMessages();
        h_->form->commands().WriteTree(event);
        QCOMPARE(h_->messages(),
                 QStringList{u"Unknown Variable: Variable not found 'nosuch', Event name 'Paid', Function 'AddPay'"_s});
        QTreeWidgetItem* group = h_->ui.tvwAllEvents->Item(nodekey::detail(nodekey::kVariables, u"Payroll"_s, u"Paid"_s));
        QStringList found;
        for (int i = 0; i < group->childCount(); ++i)
            found << group->child(i)->text(0) + u' ' + EventTree::Image(group->child(i)) + u' '
                    + EventTree::Key(group->child(i)).section(u'\n', 3);
        QCOMPARE(found, (QStringList{u"lngTotal LocalVar 1"_s, u"mlngCount ModuleVar 2"_s, u"mlngCount LocalVar 3"_s,
                                     u"gstrCompany GlobalVar 4"_s}));
    }

    void systemFacts_data()
    {
        QTest::addColumn<qint32>("sysOpts");
        QTest::addColumn<int>("facts");
        // 8191 sets the thirteen low bits and gives one fact for each bit. In 8192|16384|1 only
        // bit 1 counts, so one fact is listed.
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("all thirteen") << 8191 << 13;
        QTest::newRow("bits above 4096 add nothing") << (8192 | 16384 | 1) << 1;
    }

    void systemFacts()
    {
        QFETCH(qint32, sysOpts);
        QFETCH(int, facts);
        clsEvent event;
        fill(event);
        event.setSysOpts(sysOpts);
        h_->form->commands().WriteTree(event);
        QTreeWidgetItem* group = h_->ui.tvwAllEvents->Item(nodekey::detail(nodekey::kSysInfo, u"Payroll"_s, u"Paid"_s));
        QCOMPARE(group->childCount(), facts);
        if (facts == 13) {
            QCOMPARE(group->child(0)->text(0), u"Operating System"_s);
            QCOMPARE(group->child(12)->text(0), u"Page File Available"_s);
            // A fact's key uses its own code word, here OPSYSTEM for the first fact, Operating
            // System.
            QVERIFY(h_->form->commands().CheckNodeExist(nodekey::sysInfoFact(u"OPSYSTEM"_s, u"Payroll"_s, u"Paid"_s)));
        }
    }

    // Joining the parts without a separator would give the same string, ABC, for AB/C and A/BC.
    // The separated keys stay distinct, so two applications appear and the unseparated "KNamABC"
    // finds nothing.
    void keysKeepTheirPartsApart()
    {
        clsEvent first;
        fill(first, u"C"_s);
        first.setApplication(u"AB"_s);
        clsEvent second;
        fill(second, u"BC"_s);
        second.setApplication(u"A"_s);
        h_->form->commands().WriteTree(first);
        h_->form->commands().WriteTree(second);
        QVERIFY(h_->form->commands().CheckNodeExist(nodekey::event(u"AB"_s, u"C"_s)));
        QVERIFY(h_->form->commands().CheckNodeExist(nodekey::event(u"A"_s, u"BC"_s)));
        QCOMPARE(h_->ui.tvwAllEvents->topLevelItemCount(), 2);
        QVERIFY(!h_->form->commands().CheckNodeExist(u"KNamABC"_s));
    }

    void theExistenceTestOnAnEmptyTree()
    {
        // On an empty tree both an empty key and a key without separators are reported absent.
        QVERIFY(!h_->form->commands().CheckNodeExist(QString()));
        QVERIFY(!h_->form->commands().CheckNodeExist(u"KAppPayroll"_s));
    }

    void theExistenceTestServesLargeTrees()
    {
        // More than 32767 top-level nodes, beyond a signed 16-bit count, are added, and the last
        // one is still found while the next number is not.
        for (int i = 0; i < 33000; ++i)
            h_->ui.tvwAllEvents->Add({}, EventTree::TopLevel, u"KApp\n"_s + QString::number(i), QString::number(i), {});
        QCOMPARE(h_->ui.tvwAllEvents->Count(), 33000);
        QVERIFY(h_->form->commands().CheckNodeExist(u"KApp\n32999"_s));
        QVERIFY(!h_->form->commands().CheckNodeExist(u"KApp\n33000"_s));
    }

    void aSecondWriteOfAnEventIsAFailure()
    {
        clsEvent event;
        fill(event);
        h_->form->commands().WriteTree(event);
        QStringList reports;
        // Writing the same event again shows an error report, answered with Abort, and then throws
        // RuntimeFailure. The report's text includes 35602.
        h_->test.script.answerForm(pressInReport(kAbortButton, &reports));
        QVERIFY_THROWS_EXCEPTION(guard::RuntimeFailure, h_->form->commands().WriteTree(event));
        QVERIFY2(reports.value(0).contains(u"35602"_s), qPrintable(reports.value(0)));
    }

};

QTEST_MAIN(TestEventTree)
#include "tst_eventtree.moc"
