// Where in a procedure a logging line goes: the top and end finders, the
// insert-location options and the line picker.

#include "tests/TLAddin/editor/Scratch.h"
#include "tests/windows/CaptionCheck.h"

#include "TLAddin/host/clsEvent.h"
#include "TLAddin/editor/frmInsertCall.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

// The event "Ticked" of application Gadgets, to go into the procedure given.
clsEvent ticked(const QString& project, const QString& component, const QString& procedure)
{
    // Only project, component and procedure vary; every other field is fixed. Icon key "Other" is
    // the key the logging line writes as number 1.
    clsEvent event;
    event.setStatus(u"Enabled"_s);
    event.setApplication(u"Gadgets"_s);
    event.setProjectName(project);
    event.setComponentName(component);
    event.setMethodName(procedure);
    event.setCategory(u"Timing"_s);
    event.setEventName(u"Ticked"_s);
    event.setSeverity(u"Low"_s);
    event.setIconKey(u"Other"_s);
    event.setFlag(u"NoFlag"_s);
    return event;
}

} // namespace

// Each slot works through the harness h_. It opens a fixture project or builds a scratch module,
// then chooses project, component and procedure with chooseLocation. It then checks the line
// numbers that the form's finders, its three insert-location options and the picker produce, or
// the messages recorded when they refuse.
class TestInsertLocation : public FormTestCase {
    Q_OBJECT

private slots:
    void findersInFixtureModules_data()
    {
        // fixture names both the fixture folder and its .vbp file. top is the line
        // GetTopInsertLocation must return, and end the line InsertAtEnd must return.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("end");
        const QStringList payroll{u"Payroll"_s, u"PayCalc"_s, u"modPayroll"_s};
        const QStringList gadgets{u"Gadgets"_s, u"Gadgets"_s, u"modGadgets"_s};
        // Each triple gives fixture, project and component in column order; the Gadgets fixture's
        // project is also named Gadgets.
        auto row = [](const char* name, const QStringList& module, const QString& procedure, int top, int end) {
            QTest::newRow(name) << module[0] << module[1] << module[2] << procedure << top << end;
        };
        // theOptionsSetTheInsertPoint expects the same 34 and 38 from the first and last options,
        // so this row also fixes what those options write for AddPay.
        row("Static and Dim lines", payroll, u"AddPay"_s, 34, 38);
        row("a Dim line", payroll, u"LogTotals"_s, 42, 46);
        row("a Static procedure", payroll, u"CountRuns"_s, 50, 51);
        // The whole continued declaration comes before the top.
        row("continued declaration", payroll, u"Total"_s, 55, 56);
        // Beside procedures written on one line and in both branches of an #If.
        row("after two one-line procedures", gadgets, u"Wait"_s, 18, 21);
        // Platform is defined once in each #If branch; the numbers expected are those of the first
        // definition.
        row("first of two copies", gadgets, u"Platform"_s, 25, 26);
    }

    void findersInFixtureModules()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, project);
        QFETCH(QString, component);
        QFETCH(QString, procedure);
        QFETCH(int, top);
        QFETCH(int, end);
        h_->open(fixture, fixture + u".vbp"_s);
        chooseLocation(*h_->form, project, component, procedure);
        // The module handed to the finders is looked up by the same project and component names
        // that chooseLocation selected.
        ide::VBComponent& module = h_->vbe.VBProjects().Item(project).VBComponents().Item(component);
        // GetTopInsertLocation works from the module alone, while InsertAtEnd also needs the
        // procedure name. Both return module line numbers counted from 1.
        QCOMPARE(h_->form->GetTopInsertLocation(module), top);
        QCOMPARE(h_->form->InsertAtEnd(module, procedure), end);
    }

    void findersInSmallProcedures_data()
    {
        QTest::addColumn<QStringList>("code");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("end");
        QTest::newRow("two Dims, a Static and a comment")
            << QStringList{u"Sub P()"_s, u"  Dim a As Long"_s, u"  dim b As Long"_s, u"  Static c As Long"_s,
                           u"  ' note"_s, u"  a = 1"_s, u"End Sub"_s}
            << 6 << 7;
        QTest::newRow("a blank line after the declaration")
            << QStringList{u"Sub P()"_s, QString(), u"  Dim a As Long"_s, u"End Sub"_s} << 2 << 4;
        // With no body at all, both finders land on the End Function line, 2.
        QTest::newRow("an empty body") << QStringList{u"Function P() As Long"_s, u"End Function"_s} << 2 << 2;
        QTest::newRow("a continued Dim")
            << QStringList{u"Sub P()"_s, u"  Dim a As Long, _"_s, u"      b As Long"_s, u"  a = b"_s, u"End Sub"_s} << 4 << 5;
        // A comment continued with " _" likewise takes its next line along, so the top is 4, not
        // 3.
        QTest::newRow("a continued comment")
            << QStringList{u"Sub P()"_s, u"  ' one _"_s, u"    two"_s, u"  a = 1"_s, u"End Sub"_s} << 4 << 5;
        // When only declarations and comments follow the header, the top falls on the End line, 4,
        // the same as the end.
        QTest::newRow("only declarations and comments")
            << QStringList{u"Sub P()"_s, u"  Dim a As Long"_s, u"  ' x"_s, u"End Sub"_s} << 4 << 4;
    }

    void findersInSmallProcedures()
    {
        QFETCH(QStringList, code);
        QFETCH(int, top);
        QFETCH(int, end);
        // scratchModule builds a module from the given lines; chooseLocation then selects it as
        // Project1, Module1 and procedure P.
        ide::VBComponent& module = scratchModule(*h_, code);
        chooseLocation(*h_->form, u"Project1"_s, u"Module1"_s, u"P"_s);
        QCOMPARE(h_->form->GetTopInsertLocation(module), top);
        QCOMPARE(h_->form->InsertAtEnd(module, u"P"_s), end);
    }

    // A procedure written on one line has no line of its own for a logging
    // line: no option gives an insert point, and the inserter refuses.
    void aOneLineProcedureTakesNoLoggingLine_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("line");
        QTest::newRow("between procedures") << u"Tick"_s << 13;
        QTest::newRow("last of the module") << u"Reset"_s << 34;
    }

    void aOneLineProcedureTakesNoLoggingLine()
    {
        QFETCH(QString, procedure);
        QFETCH(int, line);
        h_->open(u"Gadgets"_s, u"Gadgets.vbp"_s);
        chooseLocation(*h_->form, u"Gadgets"_s, u"modGadgets"_s, procedure);
        QCOMPARE(h_->ui.cmbFunction->Text(), procedure);
        // Edit mode 1 lets the middle option open the picker; the empty message record checked
        // afterwards shows that it did not.
        h_->form->state().intEditMode = 1;
        for (int index = 0; index < 3; ++index) {
            // The point is reset to 5 before each option, so the 0 that follows can only have been
            // written by that option.
            h_->form->state().lngInsertPoint = 5;
            // Index 0 is the top option, 1 the picker and 2 the end, as
            // theOptionsSetTheInsertPoint shows for AddPay.
            h_->ui.optInsertLoc[std::size_t(index)]->setValue(true);
            QCOMPARE(h_->form->state().lngInsertPoint, 0);
        }
        QCOMPARE(h_->messages(), QStringList()); // no picker, no missing End line

        ide::CodeModule& module = h_->module(u"Gadgets"_s, u"modGadgets"_s);
        // The module text is kept to show, after both refusals, that nothing was written.
        const QString before = module.Lines(1, module.CountOfLines());
        clsEvent event = ticked(u"Gadgets"_s, u"modGadgets"_s, procedure);
        for (int at : {line, line + 1}) {
            h_->form->state().lngInsertPoint = at;
            // A fresh OK answer is queued each round; after each round the record holds only that
            // round's refusal.
            h_->okToMessages();
            QVERIFY(!h_->form->commands().AddEventToTree(event));
            QCOMPARE(h_->messages(), QStringList{u"Add Event: Invalid Insert Point.  Log call NOT inserted"_s});
        }
        QCOMPARE(module.Lines(1, module.CountOfLines()), before);
        // A refused insertion also adds no entry to the events tree.
        QCOMPARE(h_->ui.tvwAllEvents->Count(), 0);
    }

    // The inserter puts a logging line into the chosen procedure's body
    // only: after its whole declaration, at the latest on its End line. A
    // line that replaces one removed outside the body may go back only
    // where that one stood.
    void aPlaceOutsideTheProcedureIsRefused_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("inserted");
        QTest::addColumn<int>("replacedAt"); // where the line it replaces stood; 0: none
        QTest::newRow("its leading comment") << 1 << false << 0;
        QTest::newRow("its declaration") << 2 << false << 0;
        QTest::newRow("inside its continued declaration") << 3 << false << 0;
        QTest::newRow("its first statement") << 4 << true << 0;
        QTest::newRow("its End line") << 5 << true << 0;
        QTest::newRow("after its End line") << 6 << false << 0;
        QTest::newRow("in the next procedure") << 8 << false << 0;
        QTest::newRow("replacing a line that stood elsewhere outside it") << 1 << false << 6;
    }

    void aPlaceOutsideTheProcedureIsRefused()
    {
        QFETCH(int, line);
        QFETCH(bool, inserted);
        QFETCH(int, replacedAt);
        ide::CodeModule& module = scratchModule(*h_, {u"' note"_s, u"Sub P(a As Long, _"_s, u"      b As Long)"_s,
                                                      u"    x = 1"_s, u"End Sub"_s, QString(), u"Sub Q()"_s,
                                                      u"End Sub"_s})
                                      .CodeModule();
        std::optional<eventlines::RemovedLine> replaced;
        if (replacedAt > 0) {
            // The line inserted here pushes the blank line down one, and it is the line
            // eventlines::remove takes out below.
            module.InsertLines(replacedAt, u"objBrackwell.LogEvent 16, \"Gadgets\", \"Project1\", \"Timing\", "
                                           "\"Ticked\", \"P\", \" \", \"Low\", 1, \"NoFlag\""_s);
        }
        // The text is taken while the inserted line still stands, so a refused case must end with
        // the module matching this text, that line included.
        const QString before = module.Lines(1, module.CountOfLines());
        if (replacedAt > 0)
            replaced = eventlines::remove(module.Parent(), replacedAt);
        clsEvent event = ticked(u"Project1"_s, u"Module1"_s, u"P"_s);
        // The insert point alone tells the inserter where to write; no option or picker is used.
        h_->form->state().lngInsertPoint = line;
        // Only a refusal shows a message, so OK is queued for that case alone.
        if (!inserted)
            h_->okToMessages();
        // AddEventToTree returns whether the line went in; the removed line, when there is one, is
        // passed by pointer as the fourth argument.
        QCOMPARE(h_->form->commands().AddEventToTree(event, {}, nullptr, replaced ? &*replaced : nullptr), inserted);
        if (inserted) {
            // ProcOfLine fills kind as an out argument; only the procedure name is checked.
            int kind = 0;
            QCOMPARE(module.ProcOfLine(line, kind), u"P"_s);
            // The new line stands at the insert point itself, with the line that was there pushed
            // down.
            QVERIFY(module.Lines(line, 1).contains(u"objBrackwell.LogEvent"_s));
        } else {
            QCOMPARE(h_->messages(), QStringList{u"Add Event: Invalid Insert Point.  Log call NOT inserted"_s});
            QCOMPARE(module.Lines(1, module.CountOfLines()), before);
        }
    }

    void noEndLineGivesNoPlace()
    {
        // Written in lower case, "end sub" is not taken as P's End line, unlike "dim b", which the
        // top finder skipped as a declaration.
        ide::VBComponent& module = scratchModule(*h_, {u"Sub P()"_s, u"  a = 1"_s, u"end sub"_s});
        chooseLocation(*h_->form, u"Project1"_s, u"Module1"_s, u"P"_s);
        h_->okToMessages();
        // InsertAtEnd reports the missing End line and returns 0, the same value the options gave
        // for a one-line procedure.
        QCOMPARE(h_->form->InsertAtEnd(module, u"P"_s), 0);
        QCOMPARE(h_->messages(), QStringList{u"Insertion Error: End of method P not found"_s});
    }

    // The options

    void anOptionWithoutAProcedureIsRefused()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        // An empty procedure name leaves the form with a project and a component only.
        chooseLocation(*h_->form, u"PayCalc"_s, u"modPayroll"_s, QString());
        h_->form->state().lngInsertPoint = 7;
        h_->okToMessages();
        // Choosing the first option then only shows the error: the option is set back off and the
        // earlier insert point, 7, is kept.
        h_->ui.optInsertLoc[0]->setValue(true);
        QCOMPARE(h_->messages(), QStringList{u"Event Definition Error: Function must be selected first"_s});
        QVERIFY(!h_->ui.optInsertLoc[0]->Value());
        QCOMPARE(h_->form->state().lngInsertPoint, 7);
    }

    void theOptionsSetTheInsertPoint()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        chooseLocation(*h_->form, u"PayCalc"_s, u"modPayroll"_s, u"AddPay"_s);
        // The first option writes AddPay's top, 34; the last writes its end, 38, and turns the
        // first one off.
        h_->ui.optInsertLoc[0]->setValue(true);
        QCOMPARE(h_->form->state().lngInsertPoint, 34);
        h_->ui.optInsertLoc[2]->setValue(true);
        QCOMPARE(h_->form->state().lngInsertPoint, 38);
        QVERIFY(!h_->ui.optInsertLoc[0]->Value());
        // Only while an event is added or changed does the middle option ask.
        h_->form->state().intEditMode = 0;
        // With edit mode 0 the middle option opens nothing, so the 38 from the last option stays.
        h_->ui.optInsertLoc[1]->setValue(true);
        QCOMPARE(h_->form->state().lngInsertPoint, 38);
    }

    // The picker

    void thePickerOffersTheProceduresOwnLines()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        chooseLocation(*h_->form, u"PayCalc"_s, u"modPayroll"_s, u"Total"_s);
        h_->form->state().intEditMode = 1;
        QStringList keys;
        QStringList problems;
        // answerForm runs this lambda on the picker once it opens, and the lambda ends it by
        // pressing OK.
        h_->test.script.answerForm([&](QDialog& dialog) {
            auto& picker = static_cast<frmInsertCall&>(dialog);
            QCOMPARE(picker.windowTitle(), u"Insert Location"_s);
            const QStringList cut = testing::CaptionCheck(picker).faults();
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
            // Each item's key is collected to show which module lines the picker lists.
            for (int i = 0; i < picker.lstCodeSample->topLevelItemCount(); ++i)
                keys << frmInsertCall::Key(picker.lstCodeSample->topLevelItem(i));
            // OK stays disabled until an acceptable line is clicked.
            QVERIFY(!picker.cmdOK->isEnabled());
            // The declaration, and the line that continues it, cannot be accepted.
            picker.lstCodeSample_ItemClick(picker.lstCodeSample->topLevelItem(0));
            QVERIFY(!picker.bLineChosen);
            picker.lstCodeSample_ItemClick(picker.lstCodeSample->topLevelItem(1));
            QVERIFY(!picker.bLineChosen);
            QVERIFY(!picker.cmdOK->isEnabled());
            picker.lstCodeSample_ItemClick(picker.lstCodeSample->topLevelItem(3));
            QCOMPARE(picker.lngChosenLine, 56);
            QVERIFY(picker.cmdOK->isEnabled());
            picker.cmdOK->click();
        });
        // In edit mode 1 the middle option opens the picker, and the answer above chooses the
        // line.
        h_->ui.optInsertLoc[1]->setValue(true);
        // The picker lists Total's lines, from its declaration at 53 through 56, each keyed "Key"
        // plus its line number.
        QCOMPARE(keys, (QStringList{u"Key53"_s, u"Key54"_s, u"Key55"_s, u"Key56"_s}));
        QCOMPARE(h_->form->state().lngInsertPoint, 56);
        // The picker's showing is recorded as this single entry.
        QCOMPARE(h_->messages(), QStringList{u"Insert Location: frmInsertCall"_s});
    }

    // The line reached with the arrow keys is the one chosen: a
    // continuation line reached so disables OK, the next line enables it.
    void thePickerFollowsTheKeyboard()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        chooseLocation(*h_->form, u"PayCalc"_s, u"modPayroll"_s, u"Total"_s);
        h_->form->state().intEditMode = 1;
        h_->test.script.answerForm([&](QDialog& dialog) {
            auto& picker = static_cast<frmInsertCall&>(dialog);
            QTreeWidget* list = picker.lstCodeSample;
            list->setFocus();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(3)).center());
            QCOMPARE(picker.lngChosenLine, 56);
            QTest::keyClick(list, Qt::Key_Up);
            QCOMPARE(picker.lngChosenLine, 55);
            QVERIFY(picker.cmdOK->isEnabled());
            QTest::keyClick(list, Qt::Key_Up); // the declaration's continuation
            QVERIFY(!picker.bLineChosen);
            QVERIFY(!picker.cmdOK->isEnabled());
            QTest::keyClick(list, Qt::Key_Down);
            QVERIFY(picker.cmdOK->isEnabled());
            picker.cmdOK->click();
        });
        h_->ui.optInsertLoc[1]->setValue(true);
        QCOMPARE(h_->form->state().lngInsertPoint, 55);
    }

    void thePickerIsLeftOnlyByAcceptingALine()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        chooseLocation(*h_->form, u"PayCalc"_s, u"modPayroll"_s, u"AddPay"_s);
        // Edit mode 2 also lets the middle option open the picker, and the insert point 3 is there
        // to show that it gets overwritten.
        h_->form->state().intEditMode = 2;
        h_->form->state().lngInsertPoint = 3;
        h_->test.script.answerForm([&](QDialog& dialog) {
            auto& picker = static_cast<frmInsertCall&>(dialog);
            dialog.reject(); // the close box
            // Closing is refused while no line is accepted, and the picker stays open.
            QVERIFY(dialog.isVisible());
            picker.lstCodeSample_ItemClick(picker.lstCodeSample->topLevelItem(2));
            picker.lstCodeSample_ItemClick(picker.lstCodeSample->topLevelItem(0));
            // A refused item after an accepted one: the earlier line is written,
            // the closing refused.
            QVERIFY(!picker.bLineChosen);
            // A double-click with no accepted line is refused like the close box, and the picker
            // stays open.
            picker.lstCodeSample_DblClick();
            QVERIFY(dialog.isVisible());
            // The insert point already holds 33 from the accepted click, before any closing.
            QCOMPARE(h_->form->state().lngInsertPoint, 33);
            picker.lstCodeSample_ItemClick(picker.lstCodeSample->topLevelItem(7));
            picker.lstCodeSample_DblClick();
        });
        // Two OK answers are queued for the two "Please select insert location" prompts expected
        // below.
        h_->okToMessages(2);
        h_->ui.optInsertLoc[1]->setValue(true);
        QCOMPARE(h_->form->state().lngInsertPoint, 38);
        QCOMPARE(h_->messages(), (QStringList{u"Insert Location: frmInsertCall"_s,
                                              u"Select Insert Location: Please select insert location"_s,
                                              u"Select Insert Location: Please select insert location"_s}));
    }

};

QTEST_MAIN(TestInsertLocation)
#include "tst_insertlocation.moc"
