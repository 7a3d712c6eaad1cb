// The dialog's pages: switching, clearing, the button modes and the checks
// of a definition.

#include "Scratch.h"

#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/clsEvent.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

// Fills the Location page's three combos with one item each and selects it, so the checks find a
// project, component and function; with describeEvent it makes a whole definition.
void locate(frmEventMaint& form)
{
    controls(form).cmbProject->AddItem(u"Payroll"_s);
    controls(form).cmbProject->setListIndex(0);
    controls(form).cmbModule->AddItem(u"modPayroll"_s);
    controls(form).cmbModule->setListIndex(0);
    controls(form).cmbFunction->AddItem(u"AddPay"_s);
    controls(form).cmbFunction->setListIndex(0);
}

} // namespace

// Calls frmEventMaint's check, page and button methods directly and reads the outcome from its
// controls and state().
class TestEventPages : public FormTestCase {
    Q_OBJECT

private slots:
    // Checks of a definition

    void theFirstGapIsNamed_data()
    {
        // filled is how many entries the test gives, in the order application, category, name,
        // project, component, function; label, page and control describe the first one left empty.
        // For example, filled 3 leaves the project empty, so the gap is " project " on page 1 in
        // cmbProject.
        QTest::addColumn<int>("filled"); // entries given, in check order
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        // Rows expect complete to be false only when the gap is project, component or function,
        // and true for gaps on the Description page and for the insert location.
        QTest::addColumn<bool>("procedureComplete");
        QTest::newRow("nothing") << 0 << u" application "_s << 0 << u"cmbApplication"_s << true;
        QTest::newRow("application") << 1 << u" category "_s << 0 << u"imcCategory"_s << true;
        QTest::newRow("category") << 2 << u" name "_s << 0 << u"txtName"_s << true;
        QTest::newRow("name") << 3 << u" project "_s << 1 << u"cmbProject"_s << false;
        QTest::newRow("project") << 4 << u" component "_s << 1 << u"cmbModule"_s << false;
        QTest::newRow("component") << 5 << u" function "_s << 1 << u"cmbFunction"_s << false;
        // All six entries are given but no optInsertLoc button is checked, so the insert location
        // is the gap.
        QTest::newRow("function") << 6 << u" insert location "_s << 1 << u"optInsertLoc_0"_s << true;
    }

    void theFirstGapIsNamed()
    {
        QFETCH(int, filled);
        QFETCH(QString, label);
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(bool, procedureComplete);
        frmEventMaint& form = *h_->form;
        if (filled >= 1)
            controls(form).cmbApplication->setEditText(u"  Payroll"_s);
        if (filled >= 2) {
            controls(form).imcCategory->AddItem(u"Money"_s, u"Money"_s, u"aa"_s);
            controls(form).imcCategory->setCurrentIndex(0);
        }
        if (filled >= 3)
            controls(form).txtName->setText(u"Paid"_s);
        if (filled >= 4) {
            controls(form).cmbProject->AddItem(u"Payroll"_s);
            controls(form).cmbProject->setListIndex(0);
        }
        if (filled >= 5) {
            controls(form).cmbModule->AddItem(u"modPayroll"_s);
            controls(form).cmbModule->setListIndex(0);
        }
        if (filled >= 6) {
            controls(form).cmbFunction->AddItem(u"AddPay"_s);
            controls(form).cmbFunction->setListIndex(0);
        }
        QString missing;
        qint32 missingPage = -1;
        QWidget* missingControl = nullptr;
        bool complete = false;
        // On failure LocationIsDefined returns false and names the gap through its four reference
        // arguments.
        QVERIFY(!form.LocationIsDefined(missing, missingPage, missingControl, complete));
        QCOMPARE(missing, label);
        QCOMPARE(missingPage, page);
        QCOMPARE(missingControl->objectName(), control);
        QCOMPARE(complete, procedureComplete);
    }

    void blanksCountAsMissing()
    {
        // Spaces alone count as no application, unlike the padded name in theFirstGapIsNamed.
        h_->ui.cmbApplication->setEditText(u"   "_s);
        QString missing;
        qint32 page = 0;
        QWidget* control = nullptr;
        bool complete = false;
        QVERIFY(!h_->form->LocationIsDefined(missing, page, control, complete));
        QCOMPARE(missing, u" application "_s);
    }

    void aWholeDefinitionPasses()
    {
        describeEvent(*h_->form);
        locate(*h_->form);
        h_->ui.optInsertLoc[2]->setChecked(true);
        // The arguments start with marker values so the test can show that a passing check leaves
        // missing and page untouched while still setting complete to true.
        QString missing = u"untouched"_s;
        qint32 page = 7;
        QWidget* control = nullptr;
        bool complete = false;
        QVERIFY(h_->form->LocationIsDefined(missing, page, control, complete));
        QCOMPARE(missing, u"untouched"_s);
        QCOMPARE(page, 7);
        QVERIFY(complete);
    }

    void aNewEventsNameMustBeFree()
    {
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        clsEvent event;
        event.setApplication(u"Payroll"_s);
        event.setCategory(u"Money"_s);
        event.setIconKey(u"aa"_s);
        event.setEventName(u"Paid"_s);
        event.setProjectName(u"PayCalc"_s);
        event.setComponentName(u"modPayroll"_s);
        event.setMethodName(u"AddPay"_s);
        // Writing Paid under Payroll into the tree makes the name taken before the Description
        // page is filled with the same name.
        h_->form->commands().WriteTree(event);
        describeEvent(*h_->form);
        QString missing;
        qint32 page = 0;
        QWidget* control = nullptr;
        bool complete = false;
        // In edit mode 2 the taken name is passed over and the check goes on to the empty project,
        // because locate was not called.
        h_->form->state().intEditMode = 2;
        h_->form->LocationIsDefined(missing, page, control, complete);
        QCOMPARE(missing, u" project "_s);
        // In edit mode 1 the taken name is reported as "NameExists" on page 0, before the project
        // gap is reached.
        h_->form->state().intEditMode = 1;
        h_->form->LocationIsDefined(missing, page, control, complete);
        QCOMPARE(missing, u"NameExists"_s);
        QCOMPARE(page, 0);
    }

    void tellingAGap()
    {
        h_->okToMessages();
        // The label " project " becomes "the project field" in an OkOnly, Exclamation message, and
        // the form moves to page 1.
        h_->form->InformMissing(u" project "_s, 1, h_->ui.cmbProject);
        QCOMPARE(h_->test.script.shown().value(0).style, int(dialogs::OkOnly | dialogs::Exclamation));
        QCOMPARE(h_->messages(), QStringList{u"Error: Entry required in the project field"_s});
        QCOMPARE(h_->form->state().intCurrentPage, 1);
    }

    void tellingATakenName()
    {
        h_->ui.txtName->setText(u"Paid"_s);
        h_->form->state().intEditMode = 2;
        // In mode 2 a "NameExists" gap shows nothing. In mode 1 it shows the name-taken message
        // and selects the whole name so it can be typed over.
        h_->form->InformMissing(u"NameExists"_s, 0, h_->ui.txtName);
        QVERIFY(h_->messages().isEmpty());
        h_->form->state().intEditMode = 1;
        h_->okToMessages();
        h_->form->InformMissing(u"NameExists"_s, 0, h_->ui.txtName);
        QCOMPARE(h_->messages(), QStringList{u"Error: Name already exists.\r\nPlease choose another"_s});
        QCOMPARE(h_->ui.txtName->selectedText(), u"Paid"_s);
    }

    void findingInASortedList_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("index");
        const QStringList items{u"alpha"_s, u"Beta"_s, u"beta"_s, u"gamma"_s};
        // The search ignores case and returns the first equal item: "BETA" finds "Beta" at 1
        // before "beta" at 2. An absent item or an empty list gives -1.
        QTest::newRow("first of equals") << items << u"BETA"_s << 1;
        QTest::newRow("absent") << items << u"delta"_s << -1;
        QTest::newRow("last") << items << u"Gamma"_s << 3;
        QTest::newRow("empty list") << QStringList{} << u"x"_s << -1;
    }

    void findingInASortedList()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, search);
        QFETCH(int, index);
        for (const QString& item : items)
            h_->ui.cmbProject->AddItem(item);
        QCOMPARE(h_->form->FindExactInCombo(h_->ui.cmbProject, search), index);
    }

    // Pages

    void theTabStripChoosesThePage_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("page");
        // The boundary between pages 0 and 1 lies between x 81.7 and 81.75, and x 245.25 already
        // opens page 3. A right-button click switches pages too, while y 20 is below the strip and
        // leaves page 0.
        QTest::newRow("description") << 81.7f << 10.f << 1 << 0;
        QTest::newRow("location at its edge") << 81.75f << 10.f << 1 << 1;
        QTest::newRow("variables") << 200.f << 10.f << 1 << 2;
        QTest::newRow("system at its edge") << 245.25f << 10.f << 1 << 3;
        QTest::newRow("right button") << 300.f << 10.f << 2 << 3;
        QTest::newRow("below the strip") << 300.f << 20.f << 1 << 0;
    }

    void theTabStripChoosesThePage()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(int, button);
        QFETCH(int, page);
        h_->form->pctEventTab_MouseDown(0, qint16(button), 0, x, y);
        QCOMPARE(h_->form->state().intCurrentPage, page);
        // A click on the strip moves the chosen page's picture to (270, 7).
        if (y < 20)
            QCOMPARE(h_->ui.pctEventTab[std::size_t(page)]->pos(), QPoint(270, 7));
    }

    void aMissingLocationHoldsTheFocusChangeBack()
    {
        describeEvent(*h_->form);
        h_->okToMessages();
        // The focus entering a System check box from the Description page.
        h_->form->SetFocus(h_->ui.chkSysInfo[3]);
        QCOMPARE(h_->messages(), QStringList{u"Error: Entry required in the project field"_s});
        QCOMPARE(h_->form->state().intCurrentPage, 1);
    }

    void withoutAnApplicationThePageFollowsTheFocus()
    {
        // With no application entered no gap is reported, so the page follows the focus to page 3.
        h_->form->SetFocus(h_->ui.chkSysInfo[3]);
        QCOMPARE(h_->form->state().intCurrentPage, 3);
    }

    void grayPagesAfterClear()
    {
        frmEventMaint& form = *h_->form;
        controls(form).cmbApplication->setEditText(u"Payroll"_s);
        controls(form).txtName->setText(u"x"_s);
        controls(form).txtDescription->setPlainText(u"y"_s);
        controls(form).imcSeverity->setCurrentIndex(2);
        // Values are set on every page before Clear, so the test can show what Clear resets and
        // what it keeps.
        form.state().lngInsertPoint = 12;
        controls(form).optInsertLoc[1]->setChecked(true);
        controls(form).chkSysInfo[0]->setChecked(true);
        controls(form).cmdClear->setEnabled(true);
        // Clear keeps the application text but resets the other pages: name and description become
        // empty, severity becomes Low, the insert point becomes 0 and the insert option is
        // cleared.
        controls(form).cmdClear->click();
        QCOMPARE(controls(form).cmbApplication->Text(), u"Payroll"_s);
        QVERIFY(controls(form).txtName->text().isEmpty());
        QVERIFY(controls(form).txtDescription->toPlainText().isEmpty());
        QCOMPARE(controls(form).imcSeverity->Text(), u"Low"_s);
        QCOMPARE(form.state().lngInsertPoint, 0);
        QVERIFY(!controls(form).optInsertLoc[1]->Value());
        // Afterwards only System check box 4 is checked; box 0, checked above, is cleared with the
        // others.
        for (int i = 0; i < 13; ++i)
            QCOMPARE(controls(form).chkSysInfo[std::size_t(i)]->isChecked(), i == 4);
        QCOMPARE(form.state().intCurrentPage, 0);
        QCOMPARE(controls(form).pctEventTab[0]->Picture(), u"DescriptionGray"_s);
        // The gray picture is the enabled one dimmed, with the same labels.
        QCOMPARE(controls(form).pctEventTab[0]->Labels(),
                 (QStringList{u"Application"_s, u"Name"_s, u"Category"_s, u"Severity"_s, u"Comment"_s}));
        // Button mode 2 after Clear enables Add, disables Edit, hides Update and disables the page
        // controls such as txtName.
        QCOMPARE(form.state().intButtonMode, 2);
        QVERIFY(controls(form).cmdAddEvent->isEnabled());
        QVERIFY(!controls(form).cmdEditEvent->isEnabled());
        QVERIFY(!controls(form).cmdUpdateEvent->isVisibleTo(&form));
        QVERIFY(!controls(form).txtName->isEnabled());
    }

    void buttonModes()
    {
        frmEventMaint& form = *h_->form;
        // Mode 1 disables Add and shows Update at Edit's position. Clear stays enabled.
        form.SetButtons(1);
        QVERIFY(!controls(form).cmdAddEvent->isEnabled());
        QVERIFY(controls(form).cmdUpdateEvent->isVisibleTo(&form));
        QCOMPARE(controls(form).cmdUpdateEvent->pos(), controls(form).cmdEditEvent->pos());
        QVERIFY(controls(form).cmdClear->isEnabled());
        // EnableTabs(true) enables the page controls, but Remove Category stays disabled.
        form.EnableTabs(true);
        QVERIFY(controls(form).txtName->isEnabled());
        QVERIFY(!controls(form).cmdRemoveCategory->isEnabled());
        // Mode 7 shows Update as well.
        form.SetButtons(7);
        QVERIFY(controls(form).cmdUpdateEvent->isVisibleTo(&form));
        // Mode 0 enables Edit and Remove, disables the page controls and sets lngGrayOffset to 1.
        form.SetButtons(0);
        QVERIFY(controls(form).cmdEditEvent->isEnabled());
        QVERIFY(controls(form).cmdRemoveEvent->isEnabled());
        QVERIFY(!controls(form).txtName->isEnabled());
        QCOMPARE(form.state().lngGrayOffset, 1);
    }

};

QTEST_MAIN(TestEventPages)
#include "tst_eventpages.moc"
