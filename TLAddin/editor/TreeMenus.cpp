// The tree's pop-up menus and their handlers: each runs its command on the
// node clicked.

#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"

#include <QMenu>
#include <QMouseEvent>

namespace tracelet::addin {

namespace {

// The module name that every handler and procedure in this file reports its run-time errors under,
// next to the procedure's own name.
const QString kModule = QStringLiteral("frmEventMaint");
// The tag an event node carries while its logging line is enabled; the event menu compares the
// clicked node's tag with it through vbstr::same.
const QString kEnabled = QStringLiteral("Enabled");

} // namespace

// The pop-up menus' handlers: each runs its operation on the node clicked.
#define TREE_COMMAND(handler, call)                                                                                   \
    void frmEventMaint::handler()                                                                                     \
    {                                                                                                                 \
        procedure(kModule, QStringLiteral(#handler), [&](guard::Procedure& p) {                                      \
            QTreeWidgetItem* node = clickedNode();                                                                    \
            if (node)                                                                                                 \
                p(1, [&] { call; });                                                                                  \
            p(2, [&] { followShownEvent(); });                                                                        \
        });                                                                                                           \
    }

// Each line expands to one handler. For example, mnuDisableAppEvents_Click calls
// EnableAppEvents(node, false) as step 1, but only when a node was clicked. Step 2,
// followShownEvent, runs even when no node was clicked.
TREE_COMMAND(mnuEnableAppEvents_Click, commands_.EnableAppEvents(node, true))
TREE_COMMAND(mnuDisableAppEvents_Click, commands_.EnableAppEvents(node, false))
TREE_COMMAND(mnuFlagAppEvents_Click, commands_.FlagAppEvent(node, true))
TREE_COMMAND(mnuUnflagAppEvents_Click, commands_.FlagAppEvent(node, false))
TREE_COMMAND(mnuEnableCategoryEvents_Click, commands_.EnableCatEvents(node, true))
TREE_COMMAND(mnuDisableCategoryEvents_Click, commands_.EnableCatEvents(node, false))
TREE_COMMAND(mnuFlagCategoryEvents_Click, commands_.FlagCatEvent(node, true))
TREE_COMMAND(mnuUnflagCategoryEvents_Click, commands_.FlagCatEvent(node, false))
TREE_COMMAND(mnuEnableEvent_Click, commands_.EnableEvent(node, true))
TREE_COMMAND(mnuDisableEvent_Click, commands_.EnableEvent(node, false))
TREE_COMMAND(mnuFlagEvent_Click, commands_.FlagEvent(node, true))
TREE_COMMAND(mnuUnflagEvent_Click, commands_.FlagEvent(node, false))
TREE_COMMAND(mnuRemoveEvent_Click, commands_.RemoveEventNode(node))
TREE_COMMAND(mnuRemoveCategoryEvents_Click, commands_.RemoveCatEvents(node))
TREE_COMMAND(mnuRemoveAppEvents_Click, commands_.RemoveAppEvents(node))

#undef TREE_COMMAND

namespace {

// Sends a press on the tree's viewport to the tree's mouse-down handler.
class TreePresses : public QObject {
public:
    // The form is the filter's QObject parent, so the filter is destroyed with the form and is
    // never used after the form is gone.
    TreePresses(frmEventMaint& form) : QObject(&form), form_(form) {}

protected:
    // The filter only watches presses and never consumes them, so the tree still gets each press
    // and still does its own selection and expanding.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            // Qt's buttons are mapped to the codes tvwAllEvents_MouseDown tests: right gives 2,
            // middle gives 4, and any other button, left included, gives 1. Shift is always passed
            // as 0.
            const qint16 button = press->button() == Qt::RightButton ? 2 : press->button() == Qt::MiddleButton ? 4 : 1;
            // The handler wrapper makes an error raised by the mouse-down code show up under the
            // name tvwAllEvents_MouseDown.
            handler(kModule, QStringLiteral("tvwAllEvents_MouseDown"), [&](guard::Procedure&) {
                // The position is in viewport coordinates, because the filter sits on the
                // viewport; itemAt and the menu's mapToGlobal in tvwAllEvents_MouseDown expect
                // exactly these coordinates.
                form_.tvwAllEvents_MouseDown(button, 0, float(press->position().x()), float(press->position().y()));
            });
        }
        // Handing the event to the base filter, which returns false, lets the press carry on to
        // the tree.
        return QObject::eventFilter(watched, event);
    }

private:
    frmEventMaint& form_;
};

} // namespace

// Builds the three pop-up menus and hooks presses on the tree. This must run before
// tvwAllEvents_MouseDown, which reads mnuApp, mnuCategory and mnuEventClicked and looks their
// actions up by object name.
void frmEventMaint::createMenus()
{
    // One menu entry; an entry whose name is null stands for a separator.
    struct Item {
        const char* name;
        const char* caption;
        void (frmEventMaint::*command)();
    };
    // Each action gets its entry's name as its object name, which is what tvwAllEvents_MouseDown
    // uses to find and enable it.
    const auto build = [this](const char* name, std::initializer_list<Item> items) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        for (const Item& item : items) {
            if (!item.name) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromLatin1(item.caption));
            action->setObjectName(QString::fromLatin1(item.name));
            // For example, "mnuEnableAppEvents" becomes "mnuEnableAppEvents_Click", the same
            // procedure name the TREE_COMMAND handler reports under.
            const QString handlerName = QString::fromLatin1(item.name) + QStringLiteral("_Click");
            // The member pointer is copied out, because the entry lives in an initializer list
            // that is gone once build returns, while the connection outlives it.
            const auto command = item.command;
            connect(action, &QAction::triggered, this, [this, handlerName, command] {
                handler(kModule, handlerName, [&](guard::Procedure&) { (this->*command)(); });
            });
        }
        return menu;
    };
    // The application menu is the only one with an export entry; tvwAllEvents_MouseDown enables or
    // disables all of its entries together.
    mnuApp = build("mnuApp", {{"mnuEnableAppEvents", "Enable All Events", &frmEventMaint::mnuEnableAppEvents_Click},
                              {"mnuDisableAppEvents", "Disable All Events", &frmEventMaint::mnuDisableAppEvents_Click},
                              {nullptr, nullptr, nullptr},
                              {"mnuFlagAppEvents", "Flag All Events", &frmEventMaint::mnuFlagAppEvents_Click},
                              {"mnuUnflagAppEvents", "Unflag All Events", &frmEventMaint::mnuUnflagAppEvents_Click},
                              {nullptr, nullptr, nullptr},
                              {"mnuExportAppDefinitions", "Export Event Definitions",
                               &frmEventMaint::mnuExportAppDefinitions_Click},
                              {nullptr, nullptr, nullptr},
                              {"mnuRemoveAppEvents", "Remove All Events", &frmEventMaint::mnuRemoveAppEvents_Click}});
    // The category menu holds the rename entry, whose enabled state tvwAllEvents_MouseDown leaves
    // as it is.
    mnuCategory =
        build("mnuCategory",
              {{"mnuEnableCategoryEvents", "Enable Category Events", &frmEventMaint::mnuEnableCategoryEvents_Click},
               {"mnuDisableCategoryEvents", "Disable Category Events", &frmEventMaint::mnuDisableCategoryEvents_Click},
               {nullptr, nullptr, nullptr},
               {"mnuFlagCategoryEvents", "Flag Category Events", &frmEventMaint::mnuFlagCategoryEvents_Click},
               {"mnuUnflagCategoryEvents", "Unflag Category Events", &frmEventMaint::mnuUnflagCategoryEvents_Click},
               {nullptr, nullptr, nullptr},
               {"mnuChangeCatName", "Change Category Name", &frmEventMaint::mnuChangeCatName_Click},
               {nullptr, nullptr, nullptr},
               {"mnuRemoveCategoryEvents", "Remove Category Events", &frmEventMaint::mnuRemoveCategoryEvents_Click}});
    // The event menu: tvwAllEvents_MouseDown sets each of its five entries from the clicked
    // event's status and flag.
    mnuEventClicked = build("mnuEventClicked",
                            {{"mnuEnableEvent", "Enable Event", &frmEventMaint::mnuEnableEvent_Click},
                             {"mnuDisableEvent", "Disable Event", &frmEventMaint::mnuDisableEvent_Click},
                             {nullptr, nullptr, nullptr},
                             {"mnuFlagEvent", "Flag Event", &frmEventMaint::mnuFlagEvent_Click},
                             {"mnuUnflagEvent", "Unflag Event", &frmEventMaint::mnuUnflagEvent_Click},
                             {nullptr, nullptr, nullptr},
                             {"mnuRemoveEvent", "Remove Event", &frmEventMaint::mnuRemoveEvent_Click}});
    // The filter goes on the viewport because the tree's mouse presses arrive there rather than at
    // the tree widget itself.
    tvwAllEvents->viewport()->installEventFilter(new TreePresses(*this));
}

// Every press records the key of the node under the cursor; only a right-button press on a node
// goes on to select it and show a menu.
void frmEventMaint::tvwAllEvents_MouseDown(qint16 Button, qint16 Shift, float x, float y)
{
    Q_UNUSED(Shift)
    procedure(kModule, QStringLiteral("tvwAllEvents_MouseDown"), [&](guard::Procedure& p) {
        QTreeWidgetItem* node = nullptr;
        p(1, [&] {
            node = tvwAllEvents->itemAt(qRound(x), qRound(y));
            // A press that lands on no node clears nodClicked to an empty string, so the old node
            // is not kept as the clicked one.
            state_.nodClicked = node ? EventTree::Key(node) : QString();
        });
        // Code 2 is the right button as mapped by TreePresses.
        if (Button != 2 || !node)
            return;
        // The clicked node becomes current, so the selection shows which node the menu will act
        // on.
        p(2, [&] { tvwAllEvents->setCurrentItem(node); });
        QMenu* menu = nullptr;
        p(3, [&] {
            const QString key = EventTree::Key(node);
            // The action is looked up by its object name from createMenus, so a name missing here
            // would leave findChild returning null.
            const auto enable = [](QMenu* of, const char* name, bool on) {
                of->findChild<QAction*>(QString::fromLatin1(name))->setEnabled(on);
            };
            // An application node with no category children greys out every entry, export
            // included.
            if (key.startsWith(nodekey::kApplication, Qt::CaseInsensitive)) {
                for (QAction* action : mnuApp->actions())
                    action->setEnabled(node->childCount() > 0);
                menu = mnuApp;
            } else if (key.startsWith(nodekey::kCategory, Qt::CaseInsensitive)) {
                // "Change Category Name" keeps its state.
                for (QAction* action : mnuCategory->actions()) {
                    // Only the rename entry is left out when the other entries follow whether the
                    // category has events.
                    if (action->objectName() != QLatin1String("mnuChangeCatName"))
                        action->setEnabled(node->childCount() > 0);
                }
                menu = mnuCategory;
            } else if (key.startsWith(nodekey::kEvent, Qt::CaseInsensitive)) {
                // An event counts as enabled by its node's tag, which WriteTree sets from the
                // record's status.
                const bool enabled = vbstr::same(EventTree::Tag(node), kEnabled);
                // The application's name comes from the grandparent of the event node; it is empty
                // when the node has no grandparent.
                const QString A = node->parent() && node->parent()->parent() ? EventTree::Text(node->parent()->parent()) : QString();
                // The event counts as flagged when its Flagged detail node exists, the same test
                // CreateEventFromTreeView uses.
                const bool flagged = commands_.CheckNodeExist(nodekey::detail(nodekey::kFlagged, A, EventTree::Text(node)));
                // For example, an enabled, unflagged event gets Disable, Flag and Remove enabled,
                // and Enable and Unflag greyed out. Remove is offered only for an enabled event.
                enable(mnuEventClicked, "mnuEnableEvent", !enabled);
                enable(mnuEventClicked, "mnuDisableEvent", enabled);
                enable(mnuEventClicked, "mnuFlagEvent", !flagged);
                enable(mnuEventClicked, "mnuUnflagEvent", flagged);
                enable(mnuEventClicked, "mnuRemoveEvent", enabled);
                menu = mnuEventClicked;
            }
        });
        // A key with none of the three prefixes, such as a detail node's key, leaves menu null, so
        // no menu appears.
        if (menu)
            p(4, [&] { menu->popup(tvwAllEvents->viewport()->mapToGlobal(QPoint(qRound(x), qRound(y)))); });
    });
}

} // namespace tracelet::addin
