// The tree's commands as the user reaches them (pop-up menus, label editing,
// the Del key) on copies of instrumented projects, checked on the source the
// environment saves.

#include "EditorHarness.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using testing::vb6::bytes;

namespace {

const QString kGolden = QStringLiteral(TRACELET_EDITOR_GOLDEN);
const QString kInstrumentFixtures = QStringLiteral(TRACELET_INSTRUMENT_FIXTURES);

QString app(const QString& name) { return nodekey::application(name); }
QString cat(const QString& a, const QString& c) { return nodekey::category(a, c); }
QString evt(const QString& a, const QString& e) { return nodekey::event(a, e); }

} // namespace

class TestTreeGolden : public EditorCase {
    Q_OBJECT

    void prepare() override { registerAddIn(); }

    // Shows the dialog with the applications and categories open (an open
    // event would be shown in the pages).
    void showTree()
    {
        h_->form->DoFormInit();
        h_->form->show();
        for (int i = 0; i < h_->ui.tvwAllEvents->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = h_->ui.tvwAllEvents->topLevelItem(i);
            top->setExpanded(true);
            for (int j = 0; j < top->childCount(); ++j)
                top->child(j)->setExpanded(true);
        }
    }

    // A right click on the node, then the menu item.
    void fromMenu(const QString& key, const QString& item)
    {
        const QPoint at = h_->ui.tvwAllEvents->visualItemRect(node(key)).center();
        h_->form->tvwAllEvents_MouseDown(2, 0, float(at.x()), float(at.y()));
        QMenu* menus[] = {h_->ui.mnuApp, h_->ui.mnuCategory, h_->ui.mnuEventClicked};
        for (QMenu* menu : menus) {
            if (!menu->isVisible())
                continue;
            QAction* action = menu->findChild<QAction*>(item);
            QVERIFY2(action && action->isEnabled(), qPrintable(item));
            action->trigger();
            menu->hide();
            return;
        }
        QFAIL("no menu opened");
    }

    void rename(const QString& key, const QString& name)
    {
        EventTree* tree = h_->ui.tvwAllEvents;
        tree->setCurrentItem(node(key));
        tree->editItem(node(key));
        QLineEdit* editor = nullptr;
        for (QLineEdit* line : tree->viewport()->findChildren<QLineEdit*>()) {
            if (line->isVisible())
                editor = line;
        }
        QVERIFY(editor);
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        const QString renamed = nodekey::event(EventTree::Text(node(key)->parent()->parent()), name);
        QTRY_VERIFY(node(renamed));
    }

    void deleteKey(const QString& key)
    {
        h_->ui.tvwAllEvents->setCurrentItem(node(key));
        QTest::keyClick(h_->ui.tvwAllEvents, Qt::Key_Delete);
    }

    // What the row does: a menu item's name, "rename:<name>" or "delete".
    void act(const QString& key, const QString& action)
    {
        if (action == u"delete"_s)
            deleteKey(key);
        else if (action.startsWith(u"rename:"_s))
            rename(key, action.mid(7));
        else
            fromMenu(key, action);
    }

private slots:
    void theInstrumentedProject_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("messages");
        const QString a = u"Inventory"_s;
        const QStringList none;
        QTest::newRow("disable-event") << evt(a, u"SaveStarted"_s) << u"mnuDisableEvent"_s << none;
        QTest::newRow("enable-event") << evt(a, u"StockLoaded"_s) << u"mnuEnableEvent"_s << none;
        QTest::newRow("flag-event") << evt(a, u"SaveStarted"_s) << u"mnuFlagEvent"_s << none;
        QTest::newRow("unflag-event") << evt(a, u"SaveFailed"_s) << u"mnuUnflagEvent"_s << none;
        QTest::newRow("remove-event") << evt(a, u"Restock"_s) << u"mnuRemoveEvent"_s << none;
        QTest::newRow("enable-category") << cat(a, u"Stock"_s) << u"mnuEnableCategoryEvents"_s << none;
        QTest::newRow("disable-category") << cat(a, u"Database"_s) << u"mnuDisableCategoryEvents"_s << none;
        QTest::newRow("flag-category") << cat(a, u"Stock"_s) << u"mnuFlagCategoryEvents"_s << none;
        QTest::newRow("unflag-category") << cat(a, u"Database"_s) << u"mnuUnflagCategoryEvents"_s << none;
        QTest::newRow("remove-category") << cat(a, u"Stock"_s) << u"mnuRemoveCategoryEvents"_s << none;
        QTest::newRow("enable-all") << app(a) << u"mnuEnableAppEvents"_s << none;
        QTest::newRow("disable-all") << app(a) << u"mnuDisableAppEvents"_s << none;
        QTest::newRow("flag-all") << app(a) << u"mnuFlagAppEvents"_s << none;
        QTest::newRow("unflag-all") << app(a) << u"mnuUnflagAppEvents"_s << none;
        QTest::newRow("remove-all") << app(a) << u"mnuRemoveAppEvents"_s << none;
        QTest::newRow("rename") << evt(a, u"SaveStarted"_s) << u"rename:SaveBegun"_s << none;
        QTest::newRow("delete-event") << evt(a, u"SaveFailed"_s) << u"delete"_s << none;
        QTest::newRow("delete-category") << cat(a, u"Database"_s) << u"delete"_s << none;
        QTest::newRow("delete-application") << app(a) << u"delete"_s << none;
        // Refused. Selecting it opens its event, which is then shown; its
        // category is not among the dialog's categories.
        QTest::newRow("delete-location") << nodekey::detail(nodekey::kLocation, a, u"SaveFailed"_s) << u"delete"_s
                                         << QStringList{u"Category Error: Invalid Category. Please update"_s};
    }

    // Each command changes only the lines of the events it acts on; a
    // rewrite keeps what the tree does not show ("NoFlag") and SaveStarted's
    // capture of its ByVal parameter strItem.
    void theInstrumentedProject()
    {
        QFETCH(QString, key);
        QFETCH(QString, action);
        QFETCH(QStringList, messages);
        ide::VBProject& project = h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        h_->okToMessages(2);
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->messages().size(), 2);
        showTree();
        h_->okToMessages(int(messages.size()));
        act(key, action);
        QCOMPARE(h_->messages(), messages);
        h_->form->hide();
        project.Save();
        const QString folder = h_->path(u"Instrumented"_s);
        const QString golden = kGolden + u'/' + QString::fromLatin1(QTest::currentDataTag());
        COMPARE_GOLDEN(bytes(folder + u"/modStock.bas"_s), golden + u"/modStock.bas"_s);
        COMPARE_GOLDEN(bytes(folder + u"/frmStock.frm"_s), golden + u"/frmStock.frm"_s);
    }

    // The remove loops end on an event that is in the tree but whose line
    // reads only loosely: it stays, with its node; every other event goes.
    void removeAllEndsOnADamagedLine()
    {
        ide::VBProject& project = h_->open(u"Repairs"_s, u"Repairs.vbp"_s, kInstrumentFixtures);
        h_->okToMessages(5);
        QVERIFY(h_->form->RefreshTree());
        QCOMPARE(h_->messages().size(), 5);
        showTree();
        h_->okToMessages();
        fromMenu(app(u"Shop"_s), u"mnuRemoveAppEvents"_s);
        QCOMPARE(h_->messages(), QStringList{u"Event Error: Event 'Cancelled' could not be located"_s});
        QVERIFY(node(evt(u"Shop"_s, u"Cancelled"_s)));
        QCOMPARE(node(app(u"Shop"_s))->childCount(), 1);
        QCOMPARE(node(cat(u"Shop"_s, u"Orders"_s))->childCount(), 1);
        h_->form->hide();
        project.Save();
        const QString folder = h_->path(u"Repairs"_s);
        COMPARE_GOLDEN(bytes(folder + u"/modOrders.bas"_s), kGolden + u"/repairs-remove-all/modOrders.bas"_s);
        COMPARE_GOLDEN(bytes(folder + u"/clsCart.cls"_s), kGolden + u"/repairs-remove-all/clsCart.cls"_s);
    }
};

QTEST_MAIN(TestTreeGolden)
#include "tst_treegolden.moc"
