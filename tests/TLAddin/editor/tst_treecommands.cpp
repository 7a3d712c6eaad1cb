// The tree's commands on a real project: enable, disable, flag, unflag and
// remove one event, a category's events and an application's events.

#include "EditorHarness.h"

#include "TLAddin/host/clsEvent.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

const QString kPlaced =
    uR"(    objBrackwell.LogEvent 16, "Orders", "OrderDesk", "General", "OrderPlaced", "PlaceOrder", "An order was placed", "Low", 1, "NoFlag", "strItem", strItem)"_s;
const QString kCounted =
    uR"(    objBrackwell.LogEvent 17, "Orders", "OrderDesk", "General", "OrderCounted", "PlaceOrder", "Counted", "Moderate", 1, "Flag", "lngQty", lngQty)"_s;
const QString kCancelled =
    uR"(    'objBrackwell.LogEvent 16, "Orders", "OrderDesk", "Stock", "OrderCancelled", "CancelOrder", " ", "High", 2, "NoFlag")"_s;

} // namespace

class TestTreeCommands : public EditorCase {
    Q_OBJECT

    void onNode(QTreeWidgetItem* item) { form().state().nodClicked = EventTree::Key(item); }

private slots:
    // Only the apostrophe changes (and the indentation, which follows the
    // line above); "NoFlag" stays "NoFlag", the capture stays.
    void disableThenEnableAnEvent()
    {
        onNode(eventNode(u"OrderPlaced"_s));
        form().mnuDisableEvent_Click();
        QCOMPARE(orders(8), u"    '"_s + kPlaced.mid(4));
        QCOMPARE(EventTree::Tag(eventNode(u"OrderPlaced"_s)), u"Disabled"_s);
        onNode(eventNode(u"OrderPlaced"_s));
        form().mnuEnableEvent_Click();
        QCOMPARE(orders(8), kPlaced);
        QCOMPARE(EventTree::Tag(eventNode(u"OrderPlaced"_s)), u"Enabled"_s);
        // Already enabled: nothing changes.
        onNode(eventNode(u"OrderPlaced"_s));
        form().mnuEnableEvent_Click();
        QCOMPARE(orders(8), kPlaced);
        QCOMPARE(h_->messages(), QStringList());
    }

    void flagAndUnflagACategory()
    {
        onNode(node(nodekey::category(u"Orders"_s, u"General"_s)));
        form().mnuFlagCategoryEvents_Click();
        QCOMPARE(orders(8), QString(kPlaced).replace(u"\"NoFlag\""_s, u"\"Flag\""_s));
        QCOMPARE(orders(10), kCounted);
        QVERIFY(node(nodekey::detail(nodekey::kFlagged, u"Orders"_s, u"OrderPlaced"_s)));
        onNode(node(nodekey::application(u"Orders"_s)));
        form().mnuUnflagAppEvents_Click();
        QCOMPARE(orders(8), kPlaced);
        QCOMPARE(orders(10), QString(kCounted).replace(u"\"Flag\""_s, u"\"NoFlag\""_s));
        // Rewritten too, indented by the procedure's declaration above it.
        QCOMPARE(orders(15), kCancelled.mid(3));
        QVERIFY(!node(nodekey::detail(nodekey::kFlagged, u"Orders"_s, u"OrderCounted"_s)));
    }

    void disableAllEventsOfTheApplication()
    {
        onNode(node(nodekey::application(u"Orders"_s)));
        form().mnuDisableAppEvents_Click();
        QCOMPARE(orders(8), u"    '"_s + kPlaced.mid(4));
        QCOMPARE(orders(10), u"    '"_s + kCounted.mid(4));
        QCOMPARE(orders(15), kCancelled); // already disabled, untouched
        QCOMPARE(h_->messages(), QStringList());
    }

    // A line that cannot be located keeps its node, and the loop ends.
    void removeAllEventsEndsWhenALineIsMissing()
    {
        h_->module(u"OrderDesk"_s, u"modOrders"_s).DeleteLines(10, 1);
        h_->okToMessages();
        onNode(node(nodekey::application(u"Orders"_s)));
        form().mnuRemoveAppEvents_Click();
        QCOMPARE(h_->messages(), QStringList{u"Event Error: Event 'OrderCounted' could not be located"_s});
        QVERIFY(eventNode(u"OrderCounted"_s));
        QVERIFY(!eventNode(u"OrderPlaced"_s));
        QVERIFY(!eventNode(u"OrderCancelled"_s));
        QVERIFY(!ordersLines().join(u'\n').contains(u"LogEvent"_s));
    }

    void removeOneEvent()
    {
        onNode(eventNode(u"OrderCounted"_s));
        form().mnuRemoveEvent_Click();
        QVERIFY(!eventNode(u"OrderCounted"_s));
        QCOMPARE(orders(8), kPlaced);
        QCOMPARE(orders(10), u"    mlngCount = mlngCount + lngQty"_s);
    }

    // A command that writes an event anew leaves the tree as it was: the
    // same node selected, the same nodes open, and the pages as they were.
    void aRewriteLeavesTheTreeAsItWas_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("item");
        QTest::newRow("Flag Event, its category's only event") << u"OrderCancelled"_s << u"mnuFlagEvent"_s;
        QTest::newRow("Disable Event beside another") << u"OrderPlaced"_s << u"mnuDisableEvent"_s;
    }

    void aRewriteLeavesTheTreeAsItWas()
    {
        QFETCH(QString, event);
        QFETCH(QString, item);
        form().show();
        h_->ui.imcCategory->AddItem(u"Stock"_s, u"Stock"_s, u"a"_s);
        click(eventNode(u"OrderCounted"_s));
        const QString open[] = {nodekey::application(u"Orders"_s), nodekey::category(u"Orders"_s, u"General"_s),
                                nodekey::category(u"Orders"_s, u"Stock"_s), nodekey::event(u"Orders"_s, event),
                                nodekey::detail(nodekey::kLocation, u"Orders"_s, event)};
        for (const QString& key : open)
            node(key)->setExpanded(true);
        click(eventNode(u"OrderCounted"_s));
        const QPoint at = h_->ui.tvwAllEvents->visualItemRect(eventNode(event)).center();
        form().tvwAllEvents_MouseDown(2, 0, float(at.x()), float(at.y()));
        h_->ui.mnuEventClicked->findChild<QAction*>(item)->trigger();
        h_->ui.mnuEventClicked->hide();
        QCOMPARE(h_->ui.tvwAllEvents->currentItem(), eventNode(event));
        for (const QString& key : open)
            QVERIFY2(node(key)->isExpanded(), qPrintable(key));
        QVERIFY(!node(nodekey::detail(nodekey::kDescription, u"Orders"_s, event))->isExpanded());
        QCOMPARE(h_->ui.txtName->text(), u"OrderCounted"_s);
        QCOMPARE(h_->messages(), QStringList());
        form().hide();
    }

    // A right press on a node's arrow opens its menu, as on the node, and
    // leaves the node as open or closed as it was.
    void aRightPressOnTheArrowTogglesNothing()
    {
        form().show();
        EventTree* tree = h_->ui.tvwAllEvents;
        QTreeWidgetItem* application = node(nodekey::application(u"Orders"_s));
        const QRect row = tree->visualItemRect(application);
        const QPoint arrow(row.left() - tree->indentation() / 2, row.center().y());
        for (bool open : {false, true}) {
            application->setExpanded(open);
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, arrow);
            QVERIFY(h_->ui.mnuApp->isVisible());
            h_->ui.mnuApp->hide();
            QCOMPARE(application->isExpanded(), open);
        }
        // The left button still closes it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrow);
        QVERIFY(!application->isExpanded());
        form().hide();
    }

    // A right press selects the node and opens its kind's menu with the
    // items its state allows; a press on empty space records no node.
    void theRightButtonOpensTheNodesMenu()
    {
        form().show();
        // Opened down to the events (an expanded event would be shown).
        for (QTreeWidgetItem* item : {node(nodekey::application(u"Orders"_s)), node(nodekey::category(u"Orders"_s, u"General"_s)),
                                      node(nodekey::category(u"Orders"_s, u"Stock"_s))})
            item->setExpanded(true);
        const auto press = [&](QTreeWidgetItem* item, qint16 button) {
            const QPoint at = h_->ui.tvwAllEvents->visualItemRect(item).center();
            form().tvwAllEvents_MouseDown(button, 0, float(at.x()), float(at.y()));
        };
        const auto enabled = [&](QMenu* menu) {
            QStringList on;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled())
                    on << action->text();
            }
            menu->hide();
            return on;
        };
        press(eventNode(u"OrderCounted"_s), 2);
        QCOMPARE(h_->ui.tvwAllEvents->currentItem(), eventNode(u"OrderCounted"_s));
        QCOMPARE(form().clickedNode(), eventNode(u"OrderCounted"_s));
        QCOMPARE(enabled(h_->ui.mnuEventClicked), (QStringList{u"Disable Event"_s, u"Unflag Event"_s, u"Remove Event"_s}));
        press(eventNode(u"OrderCancelled"_s), 2);
        QCOMPARE(enabled(h_->ui.mnuEventClicked), (QStringList{u"Enable Event"_s, u"Flag Event"_s}));
        press(node(nodekey::category(u"Orders"_s, u"Stock"_s)), 2);
        QCOMPARE(enabled(h_->ui.mnuCategory).size(), 6);
        // The menu's command acts on the node pressed.
        press(eventNode(u"OrderPlaced"_s), 2);
        h_->ui.mnuEventClicked->findChild<QAction*>(u"mnuDisableEvent"_s)->trigger();
        QCOMPARE(orders(8), u"    '"_s + kPlaced.mid(4));
        h_->ui.mnuEventClicked->hide();
        h_->ui.tvwAllEvents->collapseAll();
        form().tvwAllEvents_MouseDown(1, 0, 5, float(h_->ui.tvwAllEvents->viewport()->height() - 2));
        QVERIFY(!form().clickedNode());
        form().hide();
    }
};

QTEST_MAIN(TestTreeCommands)
#include "tst_treecommands.moc"
