// The editor's commands on a real project: opening, showing an event,
// Add, Edit, Update and Remove, and the fields' checks.

#include "EditorHarness.h"
#include "Scratch.h"

#include "TLAddin/host/clsEvent.h"
#include "TLAddin/editor/frmInsertCall.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

// Expected module lines, compared by orders(n) and ordersLines(). The first number is what
// GetSystemOptions reads back (17 for OrderCounted, 16 for OrderPlaced). Then follow application,
// project, category, event name, procedure, description, severity, a number, the flag, and
// optional name/value pairs for the selected variables.
const QString kPlaced =
    uR"(    objBrackwell.LogEvent 16, "Orders", "OrderDesk", "General", "OrderPlaced", "PlaceOrder", "An order was placed", "Low", 1, "NoFlag", "strItem", strItem)"_s;
const QString kCounted =
    uR"(    objBrackwell.LogEvent 17, "Orders", "OrderDesk", "General", "OrderCounted", "PlaceOrder", "Counted", "Moderate", 1, "Flag", "lngQty", lngQty)"_s;
// Starts with an apostrophe, so the call is commented out and its tree node is tagged Disabled.
// The single-space description is how a line without a comment is written, and it shows as an
// empty box. A rewritten line keeps one space of indentation, hence mid(3) in the checks.
const QString kCancelled =
    uR"(    'objBrackwell.LogEvent 16, "Orders", "OrderDesk", "Stock", "OrderCancelled", "CancelOrder", " ", "High", 2, "NoFlag")"_s;

// Returns which insert option the pages show: 0 top of the procedure, 1 between statements, 2 end,
// or -1 when none is set, as when the event's line could not be found.
int optionShown(frmEventMaint& form)
{
    for (int i = 0; i < 3; ++i) {
        if (controls(form).optInsertLoc[std::size_t(i)]->Value())
            return i;
    }
    return -1;
}

} // namespace

// intButtonMode: 0 while an event is shown, 1 while adding or editing, 2 when nothing is shown.
class TestEventCommands : public EditorCase {
    Q_OBJECT

private slots:
    void theDialogOpensAsTheToolWindowShowsIt()
    {
        // Set only inside the action, so the final check proves the action ran before exec
        // returned.
        bool checked = false;
        h_->test.script.answerForm([&](QDialog& dialog) {
            auto& form = static_cast<frmEventMaint&>(dialog);
            const EditorControls shown(form);
            QCOMPARE(form.windowTitle(), u"Event Maintenance"_s);
            QVERIFY(shown.tvwAllEvents->isVisible());
            QVERIFY(shown.lblComputerName->text().startsWith(u"Computer Name: "_s));
            QVERIFY(shown.cmdAddEvent->isEnabled());
            QVERIFY(shown.cmdClose->isEnabled());
            QVERIFY(!shown.cmdEditEvent->isEnabled());
            QVERIFY(shown.cmdEditEvent->isVisible());
            QVERIFY(!shown.cmdUpdateEvent->isVisible());
            QVERIFY(!shown.cmdRemoveEvent->isEnabled());
            QVERIFY(!shown.cmdClear->isEnabled());
            QCOMPARE(shown.imcCategory->Text(), u"General"_s);
            QCOMPARE(form.state().intButtonMode, 2);
            QCOMPARE(form.state().intEditMode, 0);
            checked = true;
            shown.cmdClose->click();
        });
        // Runs the form through the dialog service, which calls the queued action once it is
        // shown; the action ends exec with Close.
        dialogs::service().exec(form());
        h_->ui.tvwAllEvents->Clear();
        QVERIFY(checked);
    }

    void aClickOnAnEventFillsThePages()
    {
        click(eventNode(u"OrderCounted"_s));
        QCOMPARE(form().state().intButtonMode, 0);
        QCOMPARE(h_->ui.cmbApplication->Text(), u"Orders"_s);
        QCOMPARE(h_->ui.imcCategory->Text(), u"General"_s);
        QCOMPARE(h_->ui.txtName->text(), u"OrderCounted"_s);
        QCOMPARE(h_->ui.imcSeverity->Text(), u"Moderate"_s);
        QCOMPARE(h_->ui.txtDescription->toPlainText(), u"Counted"_s);
        QCOMPARE(h_->ui.cmbProject->Text(), u"OrderDesk"_s);
        QCOMPARE(h_->ui.cmbModule->Text(), u"modOrders"_s);
        QCOMPARE(h_->ui.cmbFunction->Text(), u"PlaceOrder"_s);
        // The line stands between two statements; showing it chose nothing.
        QCOMPARE(optionShown(form()), 1);
        QCOMPARE(form().state().lngInsertPoint, 10);
        QStringList selected;
        for (auto* item : h_->ui.lvwVariables->selectedItems())
            selected << item->text();
        QCOMPARE(selected, QStringList{u"lngQty"_s});
        // The options number comes from the first argument of the shown line (17).
        QCOMPARE(form().GetSystemOptions(), 17);
        // The name can be typed only while adding, not while an event is merely shown.
        QVERIFY(!h_->ui.txtName->isEnabled());

        click(eventNode(u"OrderPlaced"_s));
        QCOMPARE(optionShown(form()), 0);
        QCOMPARE(form().state().lngInsertPoint, 8);
        QCOMPARE(form().GetSystemOptions(), 16);

        // A disabled line at the top of its procedure, of a category the list lacks.
        h_->okToMessages();
        // OrderCancelled's category, Stock, is not in the list, so one message is shown and the
        // category box falls back to General.
        click(eventNode(u"OrderCancelled"_s));
        QCOMPARE(optionShown(form()), 0);
        QCOMPARE(h_->ui.imcCategory->Text(), u"General"_s);
        QCOMPARE(h_->messages(), QStringList{u"Category Error: Invalid Category. Please update"_s});
    }

    void aFactNodeShowsItsOwnEvent()
    {
        click(eventNode(u"OrderPlaced"_s));
        // A system-information node below another event; clicking it shows the event that owns it
        // and turns to page 3.
        QTreeWidgetItem* fact =
            node(nodekey::sysInfoFact(u"OPSYSTEM"_s, u"Orders"_s, u"OrderCounted"_s));
        QVERIFY(fact);
        click(fact);
        QCOMPARE(form().state().strCurrentEventKey, nodekey::event(u"Orders"_s, u"OrderCounted"_s));
        QCOMPARE(h_->ui.txtName->text(), u"OrderCounted"_s);
        QCOMPARE(form().state().intCurrentPage, 3);
        // Remove then acts on that event.
        form().state().nodClicked = EventTree::Key(fact);
        form().cmdRemoveEvent_Click();
        QVERIFY(!eventNode(u"OrderCounted"_s));
        QVERIFY(!ordersLines().contains(kCounted));
    }

    void editKeepsTheStatusAndTheFlag()
    {
        click(eventNode(u"OrderCounted"_s));
        form().cmdEditEvent_Click();
        h_->ui.txtDescription->setPlainText(u"Counted twice"_s);
        form().cmdUpdateEvent_Click();
        QCOMPARE(orders(10), QString(kCounted).replace(u"\"Counted\""_s, u"\"Counted twice\""_s));
        QCOMPARE(form().state().intButtonMode, 0);

        // Adding Stock to the list lets OrderCancelled show its real category; the messages() call
        // drains whatever was recorded when it was shown.
        h_->ui.imcCategory->AddItem(u"Stock"_s, u"Stock"_s, u"a"_s);
        click(eventNode(u"OrderCancelled"_s));
        h_->messages();
        form().cmdEditEvent_Click();
        h_->ui.txtDescription->setPlainText(u"Cancelled"_s);
        form().cmdUpdateEvent_Click();
        // Indented by the line above, the procedure's declaration.
        QCOMPARE(orders(15), QString(kCancelled).mid(3).replace(u"\" \", \"High\""_s, u"\"Cancelled\", \"High\""_s));
        QVERIFY(eventNode(u"OrderCancelled"_s));
        QCOMPARE(EventTree::Tag(eventNode(u"OrderCancelled"_s)), u"Disabled"_s);
    }

    void updateRefusesAnotherEventsName()
    {
        click(eventNode(u"OrderCounted"_s));
        form().cmdEditEvent_Click();
        // Names clash without regard to case, so "orderplaced" hits OrderPlaced: both lines stay
        // as they were and the form stays in mode 1.
        h_->ui.txtName->setText(u"orderplaced"_s);
        h_->okToMessages();
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList{u"Error: Name already exists.\r\nPlease choose another"_s});
        QCOMPARE(orders(8), kPlaced);
        QCOMPARE(orders(10), kCounted);
        QCOMPARE(form().state().intButtonMode, 1);

        // Its own name in other letters is no other event's.
        h_->ui.txtName->setText(u"ORDERCOUNTED"_s);
        form().cmdUpdateEvent_Click();
        QCOMPARE(orders(10), QString(kCounted).replace(u"\"OrderCounted\""_s, u"\"ORDERCOUNTED\""_s));
        QCOMPARE(h_->messages(), QStringList());
    }

    void updateMovesTheEventToTheEndOfAnotherProcedure()
    {
        click(eventNode(u"OrderPlaced"_s));
        form().cmdEditEvent_Click();
        // Swaps in CountOrders as the only procedure and drops the variable selection, so the
        // rewritten line loses its strItem pair.
        h_->ui.cmbFunction->Clear();
        h_->ui.cmbFunction->AddItem(u"CountOrders"_s);
        h_->ui.cmbFunction->setListIndex(0);
        h_->ui.lvwVariables->clearSelection();
        h_->ui.optInsertLoc[2]->setValue(true);
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList());
        QStringList expected = ordersLines();
        QCOMPARE(expected.indexOf(kPlaced), -1);
        // The moved line lands just before the module's last End Function, under option 2.
        const qsizetype end = expected.lastIndexOf(u"End Function"_s);
        QCOMPARE(expected.at(end - 1),
                 QString(kPlaced).replace(u"\"PlaceOrder\""_s, u"\"CountOrders\""_s).replace(u", \"strItem\", strItem"_s, QString()));
        // The event keeps its key, and its procedure detail node now names CountOrders.
        QCOMPARE(form().state().strCurrentEventKey, nodekey::event(u"Orders"_s, u"OrderPlaced"_s));
        QCOMPARE(EventTree::Text(node(nodekey::detail(nodekey::kProcedure, u"Orders"_s, u"OrderPlaced"_s))),
                 u"CountOrders"_s);
    }

    // The line the old option points to lies outside the new procedure.
    void updateRefusesAPlaceOutsideTheNewProcedure()
    {
        // OrderCounted shows option 1 with insert point 10, which is not inside CountOrders, so
        // Update refuses before removing anything.
        click(eventNode(u"OrderCounted"_s));
        const QStringList before = ordersLines();
        form().cmdEditEvent_Click();
        h_->ui.cmbFunction->Clear();
        h_->ui.cmbFunction->AddItem(u"CountOrders"_s);
        h_->ui.cmbFunction->setListIndex(0);
        h_->okToMessages();
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList{u"Add Event: Invalid Insert Point.  Log call NOT inserted"_s});
        QCOMPARE(ordersLines(), before);
        QVERIFY(eventNode(u"OrderCounted"_s));
    }

    void aLineThatCannotBeBuiltRemovesNothing()
    {
        click(eventNode(u"OrderCounted"_s));
        const QStringList before = ordersLines();
        form().cmdEditEvent_Click();
        // The newline reaches the line builder because txtDescription_LostFocus, which would join
        // the lines, is not called. BuildLogLine fails into the error report, and the old line is
        // kept.
        h_->ui.txtDescription->setPlainText(u"two\nlines"_s);
        QStringList reports;
        h_->test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        form().cmdUpdateEvent_Click();
        QVERIFY2(reports.value(0).contains(u"BuildLogLine"_s), qPrintable(reports.value(0)));
        QCOMPARE(ordersLines(), before);
        QVERIFY(eventNode(u"OrderCounted"_s));
    }

    void aLineTooLongForTheSourceIsRefused()
    {
        click(eventNode(u"OrderCounted"_s));
        const QStringList before = ordersLines();
        form().cmdEditEvent_Click();
        // 1000 characters cannot fit one line of code: refused with a message, module unchanged.
        h_->ui.txtDescription->setPlainText(QString(1000, u'x'));
        h_->okToMessages();
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(),
                 QStringList{u"Event Definition Error: Event definition too long for one line of code."_s});
        QCOMPARE(ordersLines(), before);
    }

    // A refused Add leaves the definition on the pages, still being added:
    // no event is shown, so nothing can be edited or removed; once mended,
    // Update adds it and changes no other event.
    void aRefusedAddKeepsEditing_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("option"); // -1: the middle, the line picker closed without a line
        QTest::addColumn<QString>("shown");
        // Rows with an empty "shown" expect the error report instead of a message box.
        QTest::newRow("too long for a line") << QString(5000, u'x') << 0
                                             << u"Event Definition Error: Event definition too long for one line of code."_s;
        QTest::newRow("no insert point") << u"Counted by hand"_s << -1
                                         << u"Add Event: Invalid Insert Point.  Log call NOT inserted"_s;
        QTest::newRow("a line that cannot be built") << u"two\nlines"_s << 0 << QString();
    }

    void aRefusedAddKeepsEditing()
    {
        QFETCH(QString, description);
        QFETCH(int, option);
        QFETCH(QString, shown);
        const QStringList before = ordersLines();
        // An active code pane on modOrders makes Add preselect its project and module.
        h_->vbe.setActiveCodePane(&project_->VBComponents().Item(u"modOrders"_s));
        form().cmdAddEvent_Click();
        h_->ui.cmbApplication->setEditText(u"Orders"_s);
        h_->ui.txtName->setText(u"Counting"_s);
        h_->ui.txtDescription->setPlainText(description);
        // Called so the procedure list holds the module's procedures before findText picks one.
        form().cmbFunction_GotFocus();
        h_->ui.cmbFunction->setListIndex(h_->ui.cmbFunction->findText(u"CountOrders"_s));
        if (option < 0) {
            // Blocking the option's signals keeps the line picker from opening; setting insert
            // point 0 then stands for the picker being closed without a line.
            const QSignalBlocker noPicker(h_->ui.optInsertLoc[1]);
            h_->ui.optInsertLoc[1]->setValue(true);
            form().state().lngInsertPoint = 0;
        } else {
            h_->ui.optInsertLoc[std::size_t(option)]->setValue(true);
        }
        QStringList reports;
        if (shown.isEmpty())
            h_->test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        else
            h_->okToMessages();
        form().cmdUpdateEvent_Click();
        // filter picks the first message containing "Error"; value's default lets the report row,
        // which shows no message, compare equal.
        QCOMPARE(h_->messages().filter(u"Error"_s).value(0, shown), shown);
        QCOMPARE(ordersLines(), before);
        QCOMPARE(form().state().intButtonMode, 1);
        QCOMPARE(form().state().intEditMode, 1);
        // After the refusal the pages are still adding: Update visible and enabled, Edit hidden,
        // Remove disabled.
        QVERIFY(!h_->ui.cmdUpdateEvent->isHidden() && h_->ui.cmdUpdateEvent->isEnabled());
        QVERIFY(h_->ui.cmdEditEvent->isHidden());
        QVERIFY(!h_->ui.cmdRemoveEvent->isEnabled());
        QCOMPARE(h_->ui.txtName->text(), u"Counting"_s);
        QCOMPARE(h_->ui.txtDescription->toPlainText(), description);

        // Mended and set to the top of the procedure, the same Update now adds the event.
        h_->ui.txtDescription->setPlainText(u"Counted by hand"_s);
        h_->ui.optInsertLoc[0]->setValue(true);
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList());
        QStringList after = ordersLines();
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(after.takeAt(19),
                 uR"( objBrackwell.LogEvent 16, "Orders", "OrderDesk", "General", "Counting", "CountOrders", "Counted by hand", "Low", 1, "NoFlag")"_s);
        QCOMPARE(after, before);
        QCOMPARE(form().state().intButtonMode, 0);
    }

    // Edit, Update and Remove act on the event the pages show, whatever node
    // was pressed or rewritten since.
    void theCommandsActOnTheShownEvent()
    {
        click(eventNode(u"OrderPlaced"_s));
        // A right press elsewhere, and a tree command on a third event.
        form().show();
        // Expanded so OrderCounted has an on-screen rectangle for the right press.
        for (QTreeWidgetItem* item : {node(nodekey::application(u"Orders"_s)),
                                      node(nodekey::category(u"Orders"_s, u"General"_s)),
                                      node(nodekey::category(u"Orders"_s, u"Stock"_s))})
            item->setExpanded(true);
        const QPoint at = h_->ui.tvwAllEvents->visualItemRect(eventNode(u"OrderCounted"_s)).center();
        // Button 2 is a right press on OrderCounted; it opens the menu but does not change the
        // shown event. Flagging OrderCancelled from the menu then leaves the pages on OrderPlaced.
        form().tvwAllEvents_MouseDown(2, 0, float(at.x()), float(at.y()));
        h_->ui.mnuEventClicked->hide();
        form().state().nodClicked = EventTree::Key(eventNode(u"OrderCancelled"_s));
        form().mnuFlagEvent_Click();
        QCOMPARE(h_->ui.txtName->text(), u"OrderPlaced"_s);

        form().cmdEditEvent_Click();
        h_->ui.txtDescription->setPlainText(u"Placed again"_s);
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList());
        QCOMPARE(orders(8), QString(kPlaced).replace(u"An order was placed"_s, u"Placed again"_s));
        QCOMPARE(orders(10), kCounted);
        // The flagged line is rewritten with "Flag" and one space of indentation.
        QCOMPARE(orders(15), kCancelled.mid(3).replace(u"\"NoFlag\""_s, u"\"Flag\""_s));

        form().tvwAllEvents_MouseDown(2, 0, float(at.x()), float(at.y()));
        h_->ui.mnuEventClicked->hide();
        form().cmdRemoveEvent_Click();
        QVERIFY(!eventNode(u"OrderPlaced"_s));
        QVERIFY(eventNode(u"OrderCounted"_s));
        QCOMPARE(orders(9), kCounted);
        form().hide();
    }

    void removeShowsTheNextEventThenTheFirstLeftThenNothing()
    {
        // General holds OrderCounted, then OrderPlaced.
        click(eventNode(u"OrderCounted"_s));
        // After a removal, the next event of the same category is shown.
        form().cmdRemoveEvent_Click();
        QVERIFY(!eventNode(u"OrderCounted"_s));
        QCOMPARE(form().state().strCurrentEventKey, nodekey::event(u"Orders"_s, u"OrderPlaced"_s));
        QCOMPARE(h_->ui.txtName->text(), u"OrderPlaced"_s);
        QCOMPARE(form().state().intButtonMode, 0);

        // The last event of its category: the category goes, nothing is shown.
        form().cmdRemoveEvent_Click();
        QVERIFY(!node(nodekey::category(u"Orders"_s, u"General"_s)));
        QVERIFY(!form().clickedNode());
        QCOMPARE(h_->ui.txtName->text(), QString());
        QCOMPARE(form().state().intButtonMode, 2);
        QVERIFY(!h_->ui.cmdRemoveEvent->isEnabled());
        // Nothing to remove any more.
        form().cmdRemoveEvent_Click();
        QCOMPARE(h_->messages(), QStringList());
        QVERIFY(!ordersLines().contains(kPlaced));
        QVERIFY(ordersLines().contains(kCancelled));
    }

    // The shown event's line is gone: Remove takes the event from the tree,
    // whatever the pages hold.
    void removeOfAnEventWithoutItsLine()
    {
        h_->module(u"OrderDesk"_s, u"modOrders"_s).DeleteLines(10, 1);
        h_->okToMessages(2);
        click(eventNode(u"OrderCounted"_s));
        QCOMPARE(optionShown(form()), -1);
        form().cmdRemoveEvent_Click();
        // One message comes from showing the event and one from Remove; Remove still drops the
        // node and shows OrderPlaced.
        QCOMPARE(h_->messages(), (QStringList{u"Event Error: Event 'OrderCounted' could not be located"_s,
                                              u"Event Error: Event 'OrderCounted' could not be located"_s}));
        QVERIFY(!eventNode(u"OrderCounted"_s));
        QCOMPARE(h_->ui.txtName->text(), u"OrderPlaced"_s);
    }

    void addAtTheTopAndAtTheEnd()
    {
        h_->vbe.setActiveCodePane(&project_->VBComponents().Item(u"modOrders"_s));
        form().cmdAddEvent_Click();
        QCOMPARE(h_->ui.cmbProject->Text(), u"OrderDesk"_s);
        QCOMPARE(h_->ui.cmbModule->Text(), u"modOrders"_s);
        h_->ui.cmbApplication->setEditText(u"Orders"_s);
        h_->ui.txtName->setText(u"Counting"_s);
        form().cmbFunction_GotFocus();
        h_->ui.cmbFunction->setListIndex(h_->ui.cmbFunction->findText(u"CountOrders"_s));
        h_->ui.optInsertLoc[0]->setValue(true);
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList());
        QCOMPARE(orders(20),
                 uR"( objBrackwell.LogEvent 16, "Orders", "OrderDesk", "General", "Counting", "CountOrders", " ", "Low", 1, "NoFlag")"_s);
        QVERIFY(eventNode(u"Counting"_s));
        QCOMPARE(form().state().intButtonMode, 0);

        // A copy of the shown event, at the end of CancelOrder.
        form().cmdAddEvent_Click();
        h_->ui.txtName->setText(u"Counted"_s);
        form().cmbFunction_GotFocus();
        h_->ui.cmbFunction->setListIndex(h_->ui.cmbFunction->findText(u"CancelOrder"_s));
        h_->ui.optInsertLoc[2]->setValue(true);
        form().cmdUpdateEvent_Click();
        QCOMPARE(orders(17),
                 uR"(    objBrackwell.LogEvent 16, "Orders", "OrderDesk", "General", "Counted", "CancelOrder", " ", "Low", 1, "NoFlag")"_s);
        // Option 2 puts the call just before End Sub.
        QCOMPARE(orders(18), u"End Sub"_s);

        // A name the application has already.
        form().cmdAddEvent_Click();
        // Refused as a case-blind duplicate of OrderPlaced; the form stays adding (mode 1).
        h_->ui.txtName->setText(u"orderplaced"_s);
        form().cmbFunction_GotFocus();
        h_->ui.cmbFunction->setListIndex(h_->ui.cmbFunction->findText(u"CancelOrder"_s));
        h_->ui.optInsertLoc[2]->setValue(true);
        h_->okToMessages();
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList{u"Error: Name already exists.\r\nPlease choose another"_s});
        QCOMPARE(form().state().intButtonMode, 1);
    }

    // An event without a comment shows an empty box: a copy made by Add
    // gets only what is typed into it.
    void anEventWithoutACommentShowsNone()
    {
        h_->ui.imcCategory->AddItem(u"Stock"_s, u"Stock"_s, u"a"_s);
        click(eventNode(u"OrderCancelled"_s));
        QCOMPARE(h_->ui.txtDescription->toPlainText(), QString());
        form().cmdAddEvent_Click();
        h_->ui.txtName->setText(u"OrderRestored"_s);
        // The box is empty, so typing gives "Restored" with no leading space.
        h_->ui.txtDescription->moveCursor(QTextCursor::End);
        QTest::keyClicks(h_->ui.txtDescription, u"Restored"_s);
        h_->ui.optInsertLoc[0]->setValue(true);
        form().cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList());
        // Trimmed because the indentation depends on where the line lands.
        QCOMPARE(ordersLines().filter(u"OrderRestored"_s).value(0).trimmed(),
                 uR"(objBrackwell.LogEvent 16, "Orders", "OrderDesk", "Stock", "OrderRestored", "CancelOrder", "Restored", "High", 2, "NoFlag")"_s);
    }

    void addWithoutACodeWindowPreselectsWhatExists()
    {
        // With no code window, the single project is preselected but no module (-1); adding
        // enables the name box.
        form().cmdAddEvent_Click();
        QCOMPARE(h_->ui.cmbProject->Text(), u"OrderDesk"_s);
        QCOMPARE(h_->ui.cmbModule->ListIndex(), -1);
        QCOMPARE(form().state().intEditMode, 1);
        QVERIFY(h_->ui.txtName->isEnabled());
    }

    void theNameAndDescriptionChecks()
    {
        form().cmdAddEvent_Click();
        // Commas become hyphens and apostrophes are dropped: "Paid, it's done" becomes "Paid- its
        // done", with one message.
        h_->ui.txtName->setText(u"Paid, it's done"_s);
        h_->okToMessages();
        form().txtName_LostFocus();
        QCOMPARE(h_->messages(),
                 QStringList{u"Validation Error: Commas and Apostrophes are not allowed in Category,\r\nName or "
                             "Description Fields.  Removing."_s});
        QCOMPARE(h_->ui.txtName->text(), u"Paid- its done"_s);

        // Each line break, "\n" or "\r\n", becomes one space, silently.
        h_->ui.txtDescription->setPlainText(u"one\ntwo\r\nthree"_s);
        form().txtDescription_LostFocus();
        QCOMPARE(h_->messages(), QStringList());
        QCOMPARE(h_->ui.txtDescription->toPlainText(), u"one two three"_s);

        const QString unheld = u"Price in \u20AC and \u0141"_s; // the euro sign is held, the L with stroke is not
        h_->ui.txtDescription->setPlainText(unheld);
        h_->okToMessages();
        form().txtDescription_LostFocus();
        QCOMPARE(h_->messages(),
                 QStringList{u"Validation Error: Characters that a Visual Basic source file cannot hold are not "
                             "allowed in Application, Name, Category or Description fields."_s});
        // A character the code page cannot hold is reported but left in place, unlike commas.
        QCOMPARE(h_->ui.txtDescription->toPlainText(), unheld);
        h_->ui.txtDescription->setPlainText(u"Price in \u20AC"_s);
        form().txtDescription_LostFocus();
        QCOMPARE(h_->messages(), QStringList());
    }

    // The check follows the code page the project was opened in, not 1252.
    void theCharacterCheckFollowsTheProjectsCodePage()
    {
        // Projects are cleared before the code page is set, so the reopened project takes page
        // 1251.
        h_->vbe.VBProjects().clear();
        h_->vbe.setCodePage(ide::CodePage(1251));
        project_ = &h_->open(u"Orders"_s, u"Orders.vbp"_s, QStringLiteral(TRACELET_EDITOR_FIXTURES));
        QCOMPARE(project_->codePage().number(), 1251);
        form().cmdAddEvent_Click();

        const struct {
            QString description;
            bool held;
        } cases[] = {{u"\u0421\u043A\u043B\u0430\u0434"_s, true}, {u"caf\u00E9"_s, false}};
        for (const auto& c : cases) {
            h_->ui.txtDescription->setPlainText(c.description);
            if (!c.held)
                h_->okToMessages();
            form().txtDescription_LostFocus();
            QCOMPARE(h_->messages().isEmpty(), c.held);
            // Either way the text is left as typed.
            QCOMPARE(h_->ui.txtDescription->toPlainText(), c.description);
        }
    }
};

QTEST_MAIN(TestEventCommands)
#include "tst_eventcommands.moc"
