// The Location page's lists, the variable list's focus handler, the
// preselection of a new event's location and the progress window.

#include "tests/TLAddin/editor/Scratch.h"

#include "TLAddin/host/frmWaitRefresh.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

// Returns the combo's texts in list order, so the tests compare order as well as content.
QStringList items(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Returns the variable list's texts in list order, as above.
QStringList items(const VariableList* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

class TestLocationLists : public FormTestCase {
    Q_OBJECT

private slots:
    void withNoProjectTheListsStayEmpty()
    {
        // No fixture is opened here, so choosing with empty names finds nothing to list.
        chooseLocation(*h_->form, QString(), QString(), QString());
        QCOMPARE(h_->ui.cmbProject->count(), 0);
        QCOMPARE(h_->ui.cmbModule->count(), 0);
        QCOMPARE(h_->ui.cmbFunction->count(), 0);
        // The variables page then tells the missing project.
        describeEvent(*h_->form);
        h_->okToMessages();
        // Focus on the variables list checks the location first, so the missing project is
        // reported there.
        h_->form->SetFocus(h_->ui.lvwVariables);
        QCOMPARE(h_->messages(), QStringList{u"Error: Entry required in the project field"_s});
    }

    // Both lists are in order of the alphabet, whatever the projects' and
    // components' own order (a module added last, named to sort second).
    void projectsAndComponentsInOrder()
    {
        h_->open(u"Group"_s, u"Suite.vbg"_s);
        ide::VBProject& inventory = h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        inventory.VBComponents().Add(ide::StdModule).setName(u"modAudit"_s);
        // Focusing the project list fills it and switches to page 1.
        h_->form->cmbProject_GotFocus();
        QCOMPARE(items(h_->ui.cmbProject), (QStringList{u"StockKeeper"_s, u"SuiteClient"_s, u"SuiteServer"_s}));
        QCOMPARE(h_->form->state().intCurrentPage, 1);
        // Index 0 is StockKeeper, first in sorted order; focusing the module list then lists that
        // project's components.
        h_->ui.cmbProject->setListIndex(0);
        h_->form->cmbModule_GotFocus();
        QCOMPARE(items(h_->ui.cmbModule),
                 (QStringList{u"frmStock"_s, u"modAudit"_s, u"modStock"_s, u"modTracelet"_s}));
    }

    void theProceduresOffered()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        chooseLocation(*h_->form, u"PayCalc"_s, u"modPayroll"_s, QString());
        // Not the Declare statements, not the property procedures.
        QCOMPARE(items(h_->ui.cmbFunction), (QStringList{u"AddPay"_s, u"CountRuns"_s, u"LogTotals"_s, u"Total"_s}));
        chooseLocation(*h_->form, u"PayCalc"_s, u"frmMain"_s, QString());
        // A form's list holds its event procedures, such as Form_Load and cmdAction_Click, sorted
        // like the rest.
        QCOMPARE(items(h_->ui.cmbFunction), (QStringList{u"cmdAction_Click"_s, u"Form_Load"_s,
                                                            u"mobjWatched_SalaryChanged"_s, u"tmrClock_Timer"_s}));
        // An event declaration is no place for a line.
        chooseLocation(*h_->form, u"PayCalc"_s, u"clsEmployee"_s, QString());
        QCOMPARE(items(h_->ui.cmbFunction), (QStringList{u"Class_Initialize"_s, u"Reset"_s}));
    }

    // Procedures on one line are offered; one defined in both branches of an
    // #If, or named like an Event, is offered once.
    void theProceduresOfConditionalCode()
    {
        h_->open(u"Gadgets"_s, u"Gadgets.vbp"_s);
        chooseLocation(*h_->form, u"Gadgets"_s, u"modGadgets"_s, QString());
        QCOMPARE(items(h_->ui.cmbFunction),
                 (QStringList{u"Platform"_s, u"Reset"_s, u"Tick"_s, u"Wait"_s}));
        chooseLocation(*h_->form, u"Gadgets"_s, u"clsWorker"_s, QString());
        QCOMPARE(items(h_->ui.cmbFunction), (QStringList{u"Progress"_s, u"Run"_s}));
    }

    void aModuleOfDeclarationsOffersNoProcedure()
    {
        h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        chooseLocation(*h_->form, u"StockKeeper"_s, u"modTracelet"_s, QString());
        // A module of declarations leaves the list with no entry at all, not even a blank one.
        QCOMPARE(h_->ui.cmbFunction->count(), 0);
    }

    void choosingAgainEmptiesWhatFollows()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        chooseLocation(*h_->form, u"PayCalc"_s, u"modPayroll"_s, u"AddPay"_s);
        // The last option is set so that its clearing can be seen.
        h_->ui.optInsertLoc[2]->setValue(true);
        // Focusing the procedure list again clears the procedure and the option chosen for it.
        h_->form->cmbFunction_GotFocus();
        QVERIFY(!h_->ui.optInsertLoc[2]->Value());
        QCOMPARE(h_->ui.cmbFunction->Text(), QString());
        // Focusing the project list clears the project and empties the module list that depends on
        // it.
        h_->form->cmbProject_GotFocus();
        QCOMPARE(h_->ui.cmbProject->Text(), QString());
        QCOMPARE(h_->ui.cmbModule->count(), 0);
    }

    void tabbingIntoTheProjectListTellsTheMissingProject()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        // describeEvent runs with no location chosen, so tabbing into the project list reports the
        // missing project and moves to page 1, yet still fills the list.
        describeEvent(*h_->form);
        h_->okToMessages();
        h_->form->SetFocus(h_->ui.cmbProject);
        QCOMPARE(h_->messages(), QStringList{u"Error: Entry required in the project field"_s});
        QCOMPARE(h_->form->state().intCurrentPage, 1);
        QCOMPARE(items(h_->ui.cmbProject), QStringList{u"PayCalc"_s});
    }

    void theVariablesPageListsOnceAndKeepsTheSelection()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        chooseLocation(*h_->form, u"PayCalc"_s, u"modPayroll"_s, u"AddPay"_s);
        describeEvent(*h_->form);
        h_->form->SetFocus(h_->ui.lvwVariables);
        // Focus on the variables list moves to page 2.
        QCOMPARE(h_->form->state().intCurrentPage, 2);
        // The names keep the list's own order and are not sorted: the names beginning g come
        // first, then m, then the rest.
        QCOMPARE(items(h_->ui.lvwVariables),
                 (QStringList{u"gstrCompany"_s, u"gintRuns"_s, u"gdtmStart"_s, u"mlngCount"_s, u"mblnBusy"_s,
                              u"mstrHeader"_s, u"mstrFooter"_s, u"lngAmount"_s, u"blnBonus"_s, u"lngCalls"_s,
                              u"lngTotal"_s}));
        QVERIFY(h_->ui.lvwVariables->selectedItems().isEmpty());
        // The last of the eleven names is selected, then focus leaves the list and returns.
        h_->ui.lvwVariables->item(10)->setSelected(true);
        h_->form->SetFocus(h_->ui.txtName);
        h_->form->SetFocus(h_->ui.lvwVariables);
        // The second focus neither lists the names twice nor loses the selection.
        QCOMPARE(h_->ui.lvwVariables->count(), 11);
        QVERIFY(h_->ui.lvwVariables->item(10)->isSelected());
    }

    void theNewEventStartsWhereTheUserWorks()
    {
        h_->open(u"Group"_s, u"Suite.vbg"_s);
        h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        // The active project and code pane are what PrePopulateData reads to preselect the
        // location.
        h_->vbe.setActiveVBProject(&h_->vbe.VBProjects().Item(u"StockKeeper"_s));
        h_->vbe.setActiveCodePane(&h_->vbe.VBProjects().Item(u"StockKeeper"_s).VBComponents().Item(u"frmStock"_s));
        // A name typed earlier must be cleared for the new event.
        h_->ui.txtName->setText(u"old"_s);
        h_->form->PrePopulateData();
        QCOMPARE(h_->ui.cmbProject->Text(), u"StockKeeper"_s);
        // The last entry of the component list, which is not in sorted order.
        QCOMPARE(h_->ui.cmbModule->Text(), u"frmStock"_s);
        QVERIFY(h_->ui.txtName->text().isEmpty());
    }

    // Only what exists is chosen, without an error report.
    void withoutACodeWindowOnlyTheProjectIsChosen()
    {
        h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        h_->form->PrePopulateData();
        QCOMPARE(h_->ui.cmbProject->Text(), u"StockKeeper"_s);
        // No component is chosen, yet the component list is filled.
        QCOMPARE(h_->ui.cmbModule->ListIndex(), -1);
        QVERIFY(h_->ui.cmbModule->ListCount() > 0);
    }

    void withoutAnyProjectNothingIsChosen()
    {
        // With nothing open, no project is chosen and the module list stays empty.
        h_->form->PrePopulateData();
        QCOMPARE(h_->ui.cmbProject->ListIndex(), -1);
        QCOMPARE(h_->ui.cmbModule->ListCount(), 0);
    }

    void theProgressWindow()
    {
        h_->open(u"Group"_s, u"Suite.vbg"_s);
        // ShowSplash shows the shared window reached through frmWaitRefresh::instance.
        h_->form->ShowSplash();
        frmWaitRefresh& window = frmWaitRefresh::instance();
        QCOMPARE(window.Caption(), u"Scanning for Events"_s);
        QCOMPARE(window.Label1->text(), u"Please wait while event list is updated"_s);
        // With the Suite group open, the bar runs to 4 and starts at 0.
        QCOMPARE(window.ProgressBar1->maximum(), 4);
        QCOMPARE(window.ProgressBar1->value(), 0);
        QVERIFY(window.isVisible());
    }

};

QTEST_MAIN(TestLocationLists)
#include "tst_locationlists.moc"
