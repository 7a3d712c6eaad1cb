// Editing the tree in place on a real project: renaming an event by its
// label, deleting nodes with the Del key, expanding an event, and the
// category rename that changes nothing.

#include "EditorHarness.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

// The OrderCounted call as the tests expect to find it at orders(10) before any change; each
// rename check builds its expected line by replacing the quoted name in this text, so every other
// argument must stay as written here.
const QString kCounted =
    uR"(    objBrackwell.LogEvent 17, "Orders", "OrderDesk", "General", "OrderCounted", "PlaceOrder", "Counted", "Moderate", 1, "Flag", "lngQty", lngQty)"_s;

} // namespace

// Each slot drives the form through the harness h_ and checks both the module's lines and the
// tree's nodes; each _data function feeds rows to the slot of the same name, as Qt Test pairs
// them.
class TestTreeEditing : public EditorCase {
    Q_OBJECT

    // The label editor the tree opened, if any.
    QLineEdit* labelEditor()
    {
        // Picks by visibility, not by count, so an editor child of the viewport that is not shown
        // does not count as open; the first visible one is returned.
        for (QLineEdit* editor : h_->ui.tvwAllEvents->viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible())
                return editor;
        }
        // A null result is how the tests check that editing was refused.
        return nullptr;
    }

    // Expanding an event shows it: only the nodes a test needs are opened.
    void expand(const QStringList& keys)
    {
        // node(key) is used without a check, so every key passed in must already have a node in
        // the tree.
        for (const QString& key : keys)
            node(key)->setExpanded(true);
    }

private slots:
    void renameAnEvent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("a new name") << u"OrderTallied"_s << u"\"OrderTallied\""_s;
        // The event's own name with a change of case is written as a rename, unlike another
        // event's name in other letters, which refusedRenames expects to be refused.
        QTest::newRow("its own name in other letters") << u"ordercounted"_s << u"\"ordercounted\""_s;
        // Each quote inside the name is doubled in the literal: Order, "Big" is written as "Order,
        // ""Big""", so the comma stays inside the quotes and the arguments after it keep their
        // positions.
        QTest::newRow("a comma and quotes") << u"Order, \"Big\""_s << u"\"Order, \"\"Big\"\"\""_s;
    }

    // Only the name changes in the line, at the same place; the node is built
    // anew under the new name and becomes the current event.
    void renameAnEvent()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        // Counted up front so the end of the slot can prove the rename rewrote the line in place,
        // adding or removing none.
        const qsizetype lines = ordersLines().size();
        // Called directly, without the label editor; editingALabel covers the path through the
        // tree.
        form().ChangeEventName(eventNode(u"OrderCounted"_s), name);
        QCOMPARE(h_->messages(), QStringList());
        QCOMPARE(orders(10), QString(kCounted).replace(u"\"OrderCounted\""_s, written));
        QTreeWidgetItem* renamed = eventNode(name);
        QVERIFY(renamed);
        QCOMPARE(EventTree::Text(renamed), name);
        // The rebuilt node's key, not the old one, must be the form's current event.
        QCOMPARE(form().state().strCurrentEventKey, EventTree::Key(renamed));
        // kCounted carries "Flag", so the rebuilt event must still have its Flagged detail node
        // under the new name.
        QVERIFY(node(nodekey::detail(nodekey::kFlagged, u"Orders"_s, name)));
        QCOMPARE(ordersLines().size(), lines);
    }

    void refusedRenames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("lineDeleted");
        QTest::addColumn<QStringList>("messages");
        // Shared by the empty and the blank rows: a name of only spaces is refused as if nothing
        // were typed.
        const QStringList required{u"Error: Entry required in the name field"_s};
        QTest::newRow("empty") << QString() << false << required;
        QTest::newRow("blank") << u"   "_s << false << required;
        // The duplicate check ignores case: "orderplaced" clashes with OrderPlaced.
        QTest::newRow("another event's, other letters")
            << u"orderplaced"_s << false << QStringList{u"Error: Name already exists.\r\nPlease choose another"_s};
        QTest::newRow("not in the code page")
            << u"Order\u4e00"_s << false
            << QStringList{u"Validation Error: Characters that a Visual Basic source file cannot hold are not allowed "
                           u"in Application, Name, Category or Description fields."_s};
        // 900 characters cannot fit in one code line once the call's other arguments are added.
        QTest::newRow("too long for a line") << QString(900, u'N') << false
                                             << QStringList{u"Event Definition Error: Event definition too long for "
                                                            u"one line of code."_s};
        // Two boxes follow: the old line cannot be found, and then the new call has no place to
        // go.
        QTest::newRow("its line deleted by hand")
            << u"OrderTallied"_s << true
            << QStringList{u"Event Error: Event 'OrderCounted' could not be located"_s,
                           u"Add Event: Invalid Insert Point.  Log call NOT inserted"_s};
    }

    // A refused name writes nothing and leaves the node and its label.
    void refusedRenames()
    {
        QFETCH(QString, name);
        QFETCH(bool, lineDeleted);
        QFETCH(QStringList, messages);
        // Removes the OrderCounted call from modOrders while its node stays in the tree, as if the
        // line were deleted by hand.
        if (lineDeleted)
            h_->module(u"OrderDesk"_s, u"modOrders"_s).DeleteLines(10, 1);
        // Both snapshots follow the deletion, so the checks below prove the refused rename wrote
        // nothing more.
        const QStringList before = ordersLines();
        const QStringList tree = h_->tree();
        // Arms the harness with one answer per message the row expects.
        h_->okToMessages(int(messages.size()));
        form().ChangeEventName(eventNode(u"OrderCounted"_s), name);
        QCOMPARE(h_->messages(), messages);
        QCOMPARE(ordersLines(), before);
        QCOMPARE(h_->tree(), tree);
    }

    // Through the tree: only an event's label opens for editing; the text
    // typed renames the event once the editor closes.
    void editingALabel()
    {
        form().show();
        EventTree* tree = h_->ui.tvwAllEvents;
        expand({nodekey::application(u"Orders"_s), nodekey::category(u"Orders"_s, u"General"_s),
                nodekey::event(u"Orders"_s, u"OrderCounted"_s),
                nodekey::detail(nodekey::kLocation, u"Orders"_s, u"OrderCounted"_s)});
        // Application, category and two detail nodes: none of these labels may open an editor.
        const QString refused[] = {nodekey::application(u"Orders"_s), nodekey::category(u"Orders"_s, u"General"_s),
                                   nodekey::detail(nodekey::kLocation, u"Orders"_s, u"OrderCounted"_s),
                                   nodekey::detail(nodekey::kProject, u"Orders"_s, u"OrderCounted"_s)};
        for (const QString& key : refused) {
            tree->setCurrentItem(node(key));
            tree->editItem(node(key));
            QVERIFY2(!labelEditor(), qPrintable(key));
        }
        tree->setCurrentItem(eventNode(u"OrderCounted"_s));
        tree->editItem(eventNode(u"OrderCounted"_s));
        QLineEdit* editor = labelEditor();
        QVERIFY(editor);
        editor->setText(u"OrderTallied"_s);
        // Return commits the typed text and closes the editor.
        QTest::keyClick(editor, Qt::Key_Return);
        // Handled from the event loop, once the editor is closed.
        QTRY_VERIFY(eventNode(u"OrderTallied"_s));
        QVERIFY(!eventNode(u"OrderCounted"_s));
        // Replacing the bare name is enough here because OrderCounted occurs once in kCounted,
        // inside its quotes.
        QCOMPARE(orders(10), QString(kCounted).replace(u"OrderCounted"_s, u"OrderTallied"_s));
        // A refused name leaves the label as it was.
        tree->setCurrentItem(eventNode(u"OrderTallied"_s));
        tree->editItem(eventNode(u"OrderTallied"_s));
        QVERIFY(labelEditor());
        // An empty name is refused with a message, and the label must keep the last accepted name.
        labelEditor()->setText(QString());
        h_->okToMessages();
        QTest::keyClick(labelEditor(), Qt::Key_Return);
        QStringList shown;
        // Each poll's result is appended, so the comparison below sees every message returned over
        // all polls.
        QTRY_VERIFY(!(shown += h_->messages()).isEmpty());
        QCOMPARE(shown, QStringList{u"Error: Entry required in the name field"_s});
        QCOMPARE(EventTree::Text(eventNode(u"OrderTallied"_s)), u"OrderTallied"_s);
        form().hide();
    }

    void theDeleteKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("linesGone"); // texts the module no longer has
        QTest::addColumn<QStringList>("nodesGone");
        const QString placed = u"\"OrderPlaced\""_s;
        const QString counted = u"\"OrderCounted\""_s;
        const QString cancelled = u"\"OrderCancelled\""_s;
        // Quoted names are matched so that only the call lines go, not other lines that mention
        // the name without its quotes.
        QTest::newRow("event") << nodekey::event(u"Orders"_s, u"OrderCounted"_s) << QStringList{counted}
                               << QStringList{nodekey::event(u"Orders"_s, u"OrderCounted"_s)};
        // The Stock category's row expects only lines holding "OrderCancelled" to go.
        QTest::newRow("category") << nodekey::category(u"Orders"_s, u"Stock"_s) << QStringList{cancelled}
                                  << QStringList{nodekey::category(u"Orders"_s, u"Stock"_s)};
        // Del on the application removes all three calls.
        QTest::newRow("application") << nodekey::application(u"Orders"_s)
                                     << QStringList{placed, counted, cancelled}
                                     << QStringList{nodekey::application(u"Orders"_s)};
        // Detail nodes are refused: the event would lose part of its definition.
        for (const QString& marker : {nodekey::kDescription, nodekey::kLocation, nodekey::kProject,
                                      nodekey::kSeverity, nodekey::kFlagged}) {
            // The marker itself names the row.
            QTest::newRow(qPrintable(marker)) << nodekey::detail(marker, u"Orders"_s, u"OrderCounted"_s)
                                              << QStringList() << QStringList();
        }
        // A variable node is refused like the detail nodes.
        QTest::newRow("variable") << nodekey::variable(u"Orders"_s, u"OrderCounted"_s, 1) << QStringList()
                                  << QStringList();
    }

    void theDeleteKey()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, linesGone);
        QFETCH(QStringList, nodesGone);
        form().show();
        QVERIFY(node(key));
        const QStringList before = ordersLines();
        const QStringList tree = h_->tree();
        h_->ui.tvwAllEvents->setCurrentItem(node(key));
        QTest::keyClick(h_->ui.tvwAllEvents, Qt::Key_Delete);
        QCOMPARE(h_->messages(), QStringList());
        QStringList expected = before;
        // The expected module is the old one minus each line that contains any of the row's texts.
        expected.removeIf([&](const QString& line) {
            return std::any_of(linesGone.begin(), linesGone.end(), [&](const QString& t) { return line.contains(t); });
        });
        QCOMPARE(ordersLines(), expected);
        for (const QString& gone : nodesGone)
            QVERIFY(!node(gone));
        // Only refused rows, which remove no node, must leave the whole tree unchanged.
        if (nodesGone.isEmpty())
            QCOMPARE(h_->tree(), tree);
        // The clearing of the tree when the dialog closes removes no event.
        h_->ui.tvwAllEvents->Clear();
        QCOMPARE(ordersLines(), expected);
        form().hide();
    }

    // When the event the pages show leaves the tree (the Del key, a remove
    // command, a remove loop), the pages show the event of the tree's
    // selection, or nothing; Edit and Update then work on what they show.
    void thePagesFollowWhenTheShownEventGoes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action"); // "delete" or a menu item
        QTest::newRow("Del on the event") << nodekey::event(u"Orders"_s, u"OrderCounted"_s) << u"delete"_s;
        QTest::newRow("Remove Event") << nodekey::event(u"Orders"_s, u"OrderCounted"_s) << u"mnuRemoveEvent"_s;
        QTest::newRow("Remove Category Events") << nodekey::category(u"Orders"_s, u"General"_s)
                                                << u"mnuRemoveCategoryEvents"_s;
        QTest::newRow("Del on the application") << nodekey::application(u"Orders"_s) << u"delete"_s;
    }

    void thePagesFollowWhenTheShownEventGoes()
    {
        QFETCH(QString, key);
        QFETCH(QString, action);
        form().show();
        // Opens down to the events so they have rows, then clicking OrderCounted makes it the
        // event the pages show.
        expand({nodekey::application(u"Orders"_s), nodekey::category(u"Orders"_s, u"General"_s)});
        click(eventNode(u"OrderCounted"_s));
        // The node acted on is chosen after the click, so the pages still show OrderCounted when
        // it goes.
        h_->ui.tvwAllEvents->setCurrentItem(node(key));
        if (action == u"delete"_s) {
            QTest::keyClick(h_->ui.tvwAllEvents, Qt::Key_Delete);
        } else {
            const QPoint at = h_->ui.tvwAllEvents->visualItemRect(node(key)).center();
            form().tvwAllEvents_MouseDown(2, 0, float(at.x()), float(at.y()));
            // The right press opened a menu; it is hidden and the command is triggered on the
            // form's action directly.
            for (QMenu* menu : {h_->ui.mnuEventClicked, h_->ui.mnuCategory})
                menu->hide();
            form().findChild<QAction*>(action)->trigger();
        }
        QVERIFY(!eventNode(u"OrderCounted"_s));
        QTreeWidgetItem* selected = h_->ui.tvwAllEvents->currentItem();
        // Climbs from any detail node to level 3; a level-3 node is taken as an event here, since
        // its text must match the name field.
        while (selected && EventTree::Level(selected) > 3)
            selected = selected->parent();
        if (selected && EventTree::Level(selected) == 3) {
            QCOMPARE(h_->ui.txtName->text(), EventTree::Text(selected));
            QCOMPARE(form().state().intButtonMode, 0);
            // Edit, then Update, on the event now shown must raise no message.
            form().cmdEditEvent_Click();
            form().cmdUpdateEvent_Click();
        } else {
            // With no event selected the pages are empty, the button mode is 2, and Edit and
            // Remove are off.
            QCOMPARE(h_->ui.txtName->text(), QString());
            QCOMPARE(form().state().intButtonMode, 2);
            QVERIFY(!h_->ui.cmdEditEvent->isEnabled());
            QVERIFY(!h_->ui.cmdRemoveEvent->isEnabled());
        }
        QCOMPARE(h_->messages(), QStringList());
        form().hide();
    }

    // Expanding an event, or one of its groups, shows that event.
    void expandingShowsTheEvent()
    {
        form().show();
        click(eventNode(u"OrderPlaced"_s));
        QCOMPARE(h_->ui.txtName->text(), u"OrderPlaced"_s);
        // Expanding a group under another event switches the pages to that event and sets button
        // mode 0.
        node(nodekey::detail(nodekey::kVariables, u"Orders"_s, u"OrderCounted"_s))->setExpanded(true);
        QCOMPARE(form().state().strCurrentEventKey, EventTree::Key(eventNode(u"OrderCounted"_s)));
        QCOMPARE(h_->ui.txtName->text(), u"OrderCounted"_s);
        QCOMPARE(form().state().intButtonMode, 0);
        eventNode(u"OrderPlaced"_s)->setExpanded(true);
        QCOMPARE(h_->ui.txtName->text(), u"OrderPlaced"_s);
        // An application or category changes nothing.
        node(nodekey::category(u"Orders"_s, u"General"_s))->setExpanded(false);
        node(nodekey::category(u"Orders"_s, u"General"_s))->setExpanded(true);
        QCOMPARE(form().state().strCurrentEventKey, EventTree::Key(eventNode(u"OrderPlaced"_s)));
        QCOMPARE(h_->messages(), QStringList());
        form().hide();
    }

    // The "*" key opens every node below the selected one: each event is
    // shown once (OrderCancelled's category is not in the list: one message),
    // and the whole branch ends open.
    void theStarKeyOpensEverythingAndShowsEachEventOnce()
    {
        form().show();
        h_->ui.tvwAllEvents->setCurrentItem(node(nodekey::application(u"Orders"_s)));
        h_->okToMessages();
        // Opens the whole branch; each event is shown once, so the invalid-category message comes
        // once, not once per expansion.
        QTest::keyClick(h_->ui.tvwAllEvents, Qt::Key_Asterisk);
        QCOMPARE(h_->messages(), QStringList{u"Category Error: Invalid Category. Please update"_s});
        QStringList closed;
        // A breadth-first walk collects any node with children that is still closed.
        QList<QTreeWidgetItem*> nodes{node(nodekey::application(u"Orders"_s))};
        while (!nodes.isEmpty()) {
            QTreeWidgetItem* next = nodes.takeFirst();
            if (next->childCount() > 0 && !next->isExpanded())
                closed << EventTree::Key(next);
            for (int i = 0; i < next->childCount(); ++i)
                nodes << next->child(i);
        }
        QCOMPARE(closed, QStringList());
        QCOMPARE(form().state().intButtonMode, 0);
        form().hide();
    }

    // The input box asks for a name; typed or cancelled, nothing changes.
    void changeCategoryNameChangesNothing()
    {
        form().show();
        expand({nodekey::application(u"Orders"_s)});
        const QStringList before = ordersLines();
        const QStringList tree = h_->tree();
        const QTreeWidgetItem* stock = node(nodekey::category(u"Orders"_s, u"Stock"_s));
        const QPoint at = h_->ui.tvwAllEvents->visualItemRect(stock).center();
        // One pass types a name, the other cancels (an empty optional); both must leave the module
        // and the tree unchanged.
        for (const std::optional<QString>& answer : {std::optional<QString>(u"Returns"_s), std::optional<QString>()}) {
            form().tvwAllEvents_MouseDown(2, 0, float(at.x()), float(at.y()));
            QAction* item = h_->ui.mnuCategory->findChild<QAction*>(u"mnuChangeCatName"_s);
            QVERIFY(item->isEnabled());
            // The reply is scripted before the trigger, because the input box is shown while the
            // action runs.
            h_->test.script.answerInput(answer);
            item->trigger();
            h_->ui.mnuCategory->hide();
            // Exactly one box is recorded on each pass, with the title, the prompt and an empty
            // default.
            const auto shown = h_->test.script.takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].title, u"Change Category Name"_s);
            QCOMPARE(shown[0].text, u"New Category Name"_s);
            QCOMPARE(shown[0].defaultText, QString());
            QCOMPARE(ordersLines(), before);
            QCOMPARE(h_->tree(), tree);
        }
        form().hide();
    }
};

QTEST_MAIN(TestTreeEditing)
#include "tst_treeediting.moc"
