// The tree's commands: enable, disable, flag, unflag and remove one event,
// the events of a category or those of an application.

#include "TLAddin/editor/FieldRules.h"
#include "TLAddin/editor/NodeKey.h"
#include "TLAddin/editor/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/LogLine.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QSignalBlocker>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");
const QString kEnabled = QStringLiteral("Enabled");
const QString kDisabled = QStringLiteral("Disabled");

// How the tree looked around an event before its nodes were written anew:
// the selected node and which of the event's nodes, and of its category and
// application, were open.
struct TreeLook {
    QString selected;
    bool eventSelected = false;
    QStringList open;
};

void collectOpen(const QTreeWidgetItem* node, QStringList& open)
{
    if (!node->isExpanded())
        return;
    open << EventTree::Key(node);
    for (int i = 0; i < node->childCount(); ++i)
        collectOpen(node->child(i), open);
}

TreeLook lookAround(const EventTree& tree, QTreeWidgetItem* event)
{
    TreeLook look;
    if (const QTreeWidgetItem* selected = tree.currentItem()) {
        look.selected = EventTree::Key(selected);
        look.eventSelected = selected == event;
    }
    for (const QTreeWidgetItem* up = event->parent(); up; up = up->parent()) {
        if (up->isExpanded())
            look.open << EventTree::Key(up);
    }
    collectOpen(event, look.open);
    return look;
}

// Puts the look back on the nodes written anew, the event's under
// `eventKey`; reopening a node shows no event, as a command selects none.
void restore(EventTree& tree, const TreeLook& look, const QString& eventKey)
{
    const QSignalBlocker quiet(&tree);
    for (const QString& key : look.open) {
        if (QTreeWidgetItem* node = tree.find(key))
            node->setExpanded(true);
    }
    QTreeWidgetItem* selected = look.selected.isEmpty() ? nullptr : tree.find(look.selected);
    if (!selected && look.eventSelected)
        selected = tree.find(eventKey);
    if (selected)
        tree.setCurrentItem(selected);
}

} // namespace

QStringList frmEventMaint::childKeys(QTreeWidgetItem* node) const
{
    QStringList keys;
    for (int i = 0; node && i < node->childCount(); ++i)
        keys << EventTree::Key(node->child(i));
    return keys;
}

void frmEventMaint::rewriteEvent(guard::Procedure& p, QTreeWidgetItem* node,
                                 const std::function<bool(clsEvent&)>& change)
{
    std::shared_ptr<clsEvent> shown;
    p(101, [&] { shown = CreateEventFromTreeView(node); });
    if (!shown)
        return;
    qint32 line = -1;
    p(102, [&] {
        GetTrueEventLine(shown->ProjectName(), shown->ComponentName(), shown->MethodName(), line,
                         shown->EventName(), shown->Application());
    });
    if (line < 0) {
        p(103, [&] {
            MsgBox(QStringLiteral("Invalid Insert Point.  Log call NOT inserted"), dialogs::OkOnly | dialogs::Exclamation,
                   QStringLiteral("Add Event"));
        });
        return;
    }
    // The record comes from the line itself: what the tree does not show
    // (a capture it lacks, the icon, the flag word) stays as written.
    ide::VBComponent* component = nullptr;
    clsEvent record;
    QString oldText;
    bool strict = false;
    p(104, [&] {
        component = &vbe().VBProjects().Item(shown->ProjectName()).VBComponents().Item(shown->ComponentName());
        oldText = component->CodeModule().Lines(line, 1);
        strict = GetLogCallParameters(oldText, record);
        record.setComponentName(shown->ComponentName());
    });
    if (!strict || !p.test(105, [&] { return change(record); }))
        return;
    QString text;
    p(106, [&] {
        text = BuildLogLine(record);
        if (!text.isEmpty())
            text += logline::parse(oldText).trailingComment;
    });
    if (text.isEmpty() || p.test(109, [&] { return fieldrules::refuseTooLong(text); }))
        return;
    std::optional<RemovedLine> removed;
    const TreeLook look = lookAround(*tvwAllEvents, node);
    p(107, [&] {
        strCurrentEventKey = EventTree::Key(node);
        lngInsertPoint = line;
        removed = RemoveEventFromCode(record, component);
    });
    if (removed) {
        p(108, [&] {
            lngInsertPoint = line;
            AddEventToTree(record, text, component, &*removed);
        });
    }
    p(110, [&] { restore(*tvwAllEvents, look, strCurrentEventKey); });
}

void frmEventMaint::EnableEvent(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableEvent"), [&](guard::Procedure& p) {
        rewriteEvent(p, node, [enable](clsEvent& event) {
            const bool changes = enable ? vbstr::same(event.Status(), kDisabled) : vbstr::same(event.Status(), kEnabled);
            if (changes)
                event.setStatus(enable ? kEnabled : kDisabled);
            return changes;
        });
    });
}

void frmEventMaint::FlagEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagEvent"), [&](guard::Procedure& p) {
        rewriteEvent(p, node, [flag](clsEvent& event) {
            event.setFlag(flag ? QStringLiteral("Flag") : QStringLiteral("NoFlag"));
            return true;
        });
    });
}

void frmEventMaint::EnableCatEvents(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableCatEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tvwAllEvents->find(key))
                p(2, [&] { EnableEvent(event, enable); });
        }
    });
}

void frmEventMaint::FlagCatEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagCatEvent"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tvwAllEvents->find(key))
                p(2, [&] { FlagEvent(event, flag); });
        }
    });
}

void frmEventMaint::EnableAppEvents(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableAppEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tvwAllEvents->find(key))
                p(2, [&] { EnableCatEvents(category, enable); });
        }
    });
}

void frmEventMaint::FlagAppEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagAppEvent"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tvwAllEvents->find(key))
                p(2, [&] { FlagCatEvent(category, flag); });
        }
    });
}

void frmEventMaint::RemoveEventNode(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveEventNode"), [&](guard::Procedure& p) {
        std::shared_ptr<clsEvent> event;
        p(1, [&] { event = CreateEventFromTreeView(node); });
        if (!event)
            return;
        p(2, [&] { strCurrentEventKey = EventTree::Key(node); });
        p(3, [&] {
            GetTrueEventLine(event->ProjectName(), event->ComponentName(), event->MethodName(), lngInsertPoint,
                             event->EventName(), event->Application());
        });
        // A line not found keeps its event's node.
        if (p.test(4, [&] { return lngInsertPoint >= 1; }))
            p(5, [&] { RemoveEventFromCode(*event); });
    });
}

// The loops visit each event once, from keys collected first: an event that
// stays (its line not found) is not taken again.
void frmEventMaint::RemoveCatEvents(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveCatEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tvwAllEvents->find(key))
                p(2, [&] { RemoveEventNode(event); });
        }
    });
}

void frmEventMaint::RemoveAppEvents(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveAppEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tvwAllEvents->find(key))
                p(2, [&] { RemoveCatEvents(category); });
        }
    });
}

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

TREE_COMMAND(mnuEnableAppEvents_Click, EnableAppEvents(node, true))
TREE_COMMAND(mnuDisableAppEvents_Click, EnableAppEvents(node, false))
TREE_COMMAND(mnuFlagAppEvents_Click, FlagAppEvent(node, true))
TREE_COMMAND(mnuUnflagAppEvents_Click, FlagAppEvent(node, false))
TREE_COMMAND(mnuEnableCategoryEvents_Click, EnableCatEvents(node, true))
TREE_COMMAND(mnuDisableCategoryEvents_Click, EnableCatEvents(node, false))
TREE_COMMAND(mnuFlagCategoryEvents_Click, FlagCatEvent(node, true))
TREE_COMMAND(mnuUnflagCategoryEvents_Click, FlagCatEvent(node, false))
TREE_COMMAND(mnuEnableEvent_Click, EnableEvent(node, true))
TREE_COMMAND(mnuDisableEvent_Click, EnableEvent(node, false))
TREE_COMMAND(mnuFlagEvent_Click, FlagEvent(node, true))
TREE_COMMAND(mnuUnflagEvent_Click, FlagEvent(node, false))
TREE_COMMAND(mnuRemoveEvent_Click, RemoveEventNode(node))
TREE_COMMAND(mnuRemoveCategoryEvents_Click, RemoveCatEvents(node))
TREE_COMMAND(mnuRemoveAppEvents_Click, RemoveAppEvents(node))

#undef TREE_COMMAND

} // namespace tracelet::addin

#include <QMenu>
#include <QMouseEvent>

namespace tracelet::addin {

namespace {

// Sends a press on the tree's viewport to the tree's mouse-down handler.
class TreePresses : public QObject {
public:
    TreePresses(frmEventMaint& form) : QObject(&form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            const qint16 button = press->button() == Qt::RightButton ? 2 : press->button() == Qt::MiddleButton ? 4 : 1;
            handler(kModule, QStringLiteral("tvwAllEvents_MouseDown"), [&](guard::Procedure&) {
                form_.tvwAllEvents_MouseDown(button, 0, float(press->position().x()), float(press->position().y()));
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    frmEventMaint& form_;
};

} // namespace

void frmEventMaint::createMenus()
{
    struct Item {
        const char* name;
        const char* caption;
        void (frmEventMaint::*command)();
    };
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
            const QString handlerName = QString::fromLatin1(item.name) + QStringLiteral("_Click");
            const auto command = item.command;
            connect(action, &QAction::triggered, this, [this, handlerName, command] {
                handler(kModule, handlerName, [&](guard::Procedure&) { (this->*command)(); });
            });
        }
        return menu;
    };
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
    mnuEventClicked = build("mnuEventClicked",
                            {{"mnuEnableEvent", "Enable Event", &frmEventMaint::mnuEnableEvent_Click},
                             {"mnuDisableEvent", "Disable Event", &frmEventMaint::mnuDisableEvent_Click},
                             {nullptr, nullptr, nullptr},
                             {"mnuFlagEvent", "Flag Event", &frmEventMaint::mnuFlagEvent_Click},
                             {"mnuUnflagEvent", "Unflag Event", &frmEventMaint::mnuUnflagEvent_Click},
                             {nullptr, nullptr, nullptr},
                             {"mnuRemoveEvent", "Remove Event", &frmEventMaint::mnuRemoveEvent_Click}});
    tvwAllEvents->viewport()->installEventFilter(new TreePresses(*this));
}

void frmEventMaint::tvwAllEvents_MouseDown(qint16 Button, qint16 Shift, float x, float y)
{
    Q_UNUSED(Shift)
    procedure(kModule, QStringLiteral("tvwAllEvents_MouseDown"), [&](guard::Procedure& p) {
        QTreeWidgetItem* node = nullptr;
        p(1, [&] {
            node = tvwAllEvents->itemAt(qRound(x), qRound(y));
            nodClicked = node ? EventTree::Key(node) : QString();
        });
        if (Button != 2 || !node)
            return;
        p(2, [&] { tvwAllEvents->setCurrentItem(node); });
        QMenu* menu = nullptr;
        p(3, [&] {
            const QString key = EventTree::Key(node);
            const auto enable = [](QMenu* of, const char* name, bool on) {
                of->findChild<QAction*>(QString::fromLatin1(name))->setEnabled(on);
            };
            if (key.startsWith(nodekey::kApplication, Qt::CaseInsensitive)) {
                for (QAction* action : mnuApp->actions())
                    action->setEnabled(node->childCount() > 0);
                menu = mnuApp;
            } else if (key.startsWith(nodekey::kCategory, Qt::CaseInsensitive)) {
                // "Change Category Name" keeps its state.
                for (QAction* action : mnuCategory->actions()) {
                    if (action->objectName() != QLatin1String("mnuChangeCatName"))
                        action->setEnabled(node->childCount() > 0);
                }
                menu = mnuCategory;
            } else if (key.startsWith(nodekey::kEvent, Qt::CaseInsensitive)) {
                const bool enabled = vbstr::same(EventTree::Tag(node), kEnabled);
                const QString A = node->parent() && node->parent()->parent() ? EventTree::Text(node->parent()->parent()) : QString();
                const bool flagged = CheckNodeExist(nodekey::detail(nodekey::kFlagged, A, EventTree::Text(node)));
                enable(mnuEventClicked, "mnuEnableEvent", !enabled);
                enable(mnuEventClicked, "mnuDisableEvent", enabled);
                enable(mnuEventClicked, "mnuFlagEvent", !flagged);
                enable(mnuEventClicked, "mnuUnflagEvent", flagged);
                enable(mnuEventClicked, "mnuRemoveEvent", enabled);
                menu = mnuEventClicked;
            }
        });
        if (menu)
            p(4, [&] { menu->popup(tvwAllEvents->viewport()->mapToGlobal(QPoint(qRound(x), qRound(y)))); });
    });
}

} // namespace tracelet::addin
