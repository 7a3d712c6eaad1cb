// The commands that change an event's logging line in the code together
// with its nodes: found, removed, inserted, and rewritten with a changed
// status, flag or name for one event, a category's or an application's.

#include "TLAddin/editor/TreeCommands.h"

#include "TLAddin/editor/FieldRules.h"
#include "TLAddin/editor/NoticeBoxes.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/LogCall.h"
#include "TLAddin/instrument/LogLine.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QSignalBlocker>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");
// Status words compared through vbstr::same.
const QString kEnabled = QStringLiteral("Enabled");
const QString kDisabled = QStringLiteral("Disabled");

// How the tree looked around an event before its nodes were written anew:
// the selected node and which of the event's nodes, and of its category and
// application, were open.
struct TreeLook {
    // Key of the selected node; empty when nothing was selected.
    QString selected;
    // True when the selected node was the event itself. restore then falls back to the event's new
    // key if the old one is gone.
    bool eventSelected = false;
    QStringList open;
};

void collectOpen(const QTreeWidgetItem* node, QStringList& open)
{
    // A closed node ends the walk, so open nodes below it are not recorded.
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
    // Records each open ancestor first, then the event's own open subtree.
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
    // Signals are blocked, so reopening and selecting run no tree handlers.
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

// Keeps references only, so the tree, images and state must outlive this object.
TreeCommands::TreeCommands(EventTree& tree, const ImageList& images, EditorState& state)
    : tree_(tree), images_(images), state_(state)
{
}

QString TreeCommands::BuildLogLine(clsEvent& Event, ide::VBComponent* component)
{
    // Takes the code page from the given component's module, or else looks it up from the event's
    // project and component names.
    const ide::CodePage codePage = component ? component->CodeModule().codePage()
                                             : eventlines::codePageOf(Event.ProjectName(), Event.ComponentName());
    return LogCall(images_, codePage).build(Event);
}

// Reads the line into Event, shows any notices and returns whether the read was strict. Without a
// component, the IDE's code page is used.
bool TreeCommands::GetLogCallParameters(const QString& Line, clsEvent& Event, ide::VBComponent* component)
{
    const ide::CodePage codePage = component ? component->CodeModule().codePage() : vbe().codePage();
    const LogCall::Reading reading = LogCall(images_, codePage).read(Line, Event);
    show(reading.notices);
    return reading.strict;
}

void TreeCommands::GetTrueEventLine(const QString& ProjectName, const QString& ComponentName,
                                    const QString& MethodName, qint32& Line, const QString& EventName,
                                    const QString& Application)
{
    // Line comes back negative when the event's line is not found, and a notice is then shown.
    Line = eventlines::locate(ProjectName, ComponentName, MethodName, EventName, Application);
    if (Line < 0)
        show(eventlines::notLocated(EventName));
}

std::optional<TreeCommands::RemovedLine> TreeCommands::RemoveEventFromCode(clsEvent& Event,
                                                                          ide::VBComponent* component)
{
    std::optional<RemovedLine> removed;
    procedure(kModule, QStringLiteral("RemoveEventFromCode"), [&](guard::Procedure& p) {
        QString eventName;
        QString application;
        bool nodeMissing = false;
        p(1, [&] { removed.reset(); });
        // The names come from the tree when it has the node, else from the record.
        p.ignoring(2, [&] {
            QTreeWidgetItem* node = tree_.find(state_.strCurrentEventKey);
            nodeMissing = node == nullptr;
            if (nodeMissing)
                return;
            eventName = EventTree::Text(node);
            // The application is the event node's grandparent: event, then category, then
            // application.
            if (node->parent() && node->parent()->parent())
                application = EventTree::Text(node->parent()->parent());
        });
        ide::CodeModule* module = nullptr;
        p(3, [&] {
            if (nodeMissing) {
                eventName = Event.EventName();
                application = Event.Application();
            }
            if (component) {
                module = &component->CodeModule();
                return;
            }
            // Without a node, the project is the active one, not the record's.
            const QString project = nodeMissing ? vbe().ActiveVBProject().Name() : Event.ProjectName();
            module = &eventlines::componentOf(project, Event.ComponentName()).CodeModule();
        });
        // No line is removed and no node touched when the insert point is below 1 or no module was
        // found.
        if (p.test(4, [&] { return state_.lngInsertPoint < 1 || !module; }))
            return;
        QList<Notice> notices;
        // Shares the procedure, so the steps between 4 and 9 are taken inside removeEventLine.
        removed = eventlines::removeEventLine(p, *module, state_.lngInsertPoint, Event.MethodName(), application,
                                              eventName, notices);
        show(notices);
        const QString key = nodekey::event(application, eventName);
        if (p.test(9, [&] { return CheckNodeExist(key); })) {
            // Removes the event node, then its category if left empty, then the application if
            // left empty.
            p(10, [&] {
                QTreeWidgetItem* node = tree_.Item(key);
                QTreeWidgetItem* category = node->parent();
                tree_.Remove(node);
                if (category && EventTree::Children(category) == 0)
                    tree_.Remove(category);
                QTreeWidgetItem* app = tree_.find(nodekey::application(application));
                if (app && EventTree::Children(app) == 0)
                    tree_.Remove(app);
            });
        } else {
            p(11, [&] {
                MsgBox(QStringLiteral("Event '") + eventName + QStringLiteral("' not found in treeview."),
                       dialogs::OkCancel | dialogs::Exclamation, QStringLiteral("Remove Event Error"));
            });
        }
    });
    return removed;
}

bool TreeCommands::AddEventToTree(clsEvent& Event, const QString& lineText, ide::VBComponent* component,
                                  const RemovedLine* replacing)
{
    bool added = false;
    procedure(kModule, QStringLiteral("AddEventToTree"), [&](guard::Procedure& p) {
        // An empty lineText means the line is built from the event here, and the insert is told
        // so.
        const bool building = lineText.isEmpty();
        QString text = lineText;
        if (building)
            p(1, [&] { text = BuildLogLine(Event, component); });
        QList<Notice> notices;
        const bool inserted =
            eventlines::insertEventLine(p, state_.lngInsertPoint, text, building, Event.ProjectName(),
                                        Event.ComponentName(), Event.MethodName(), component, replacing, notices);
        show(notices);
        // The tree is written only after the line went into the code.
        if (!inserted)
            return;
        p(8, [&] { WriteTree(Event); });
        p(9, [&] { added = true; });
    });
    return added;
}

void TreeCommands::rewriteEvent(guard::Procedure& p, QTreeWidgetItem* node,
                                 const std::function<bool(clsEvent&)>& change)
{
    std::shared_ptr<clsEvent> shown;
    // Step numbers from 101 keep these apart from the caller's own.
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
            show(eventlines::invalidInsertPoint());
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
        // The record comes from the current code line, so what the tree lacks survives the
        // rewrite.
        oldText = component->CodeModule().Lines(line, 1);
        strict = GetLogCallParameters(oldText, record, component);
        record.setComponentName(shown->ComponentName());
    });
    // Stops when the read was not strict or the change reports nothing to do.
    if (!strict || !p.test(105, [&] { return change(record); }))
        return;
    QString text;
    p(106, [&] {
        text = BuildLogLine(record, component);
        if (!text.isEmpty())
            text += logline::parse(oldText, component->CodeModule().codePage()).trailingComment;
    });
    if (text.isEmpty() || p.test(109, [&] { return fieldrules::refuseTooLong(text); }))
        return;
    std::optional<RemovedLine> removed;
    // Taken before removal, because removal deletes the nodes being looked at.
    const TreeLook look = lookAround(tree_, node);
    p(107, [&] {
        state_.strCurrentEventKey = EventTree::Key(node);
        state_.lngInsertPoint = line;
        removed = RemoveEventFromCode(record, component);
    });
    // Nothing is reinserted when the removal returned no line.
    if (removed) {
        p(108, [&] {
            // Set again to the same line, so the new text goes where the old one was.
            state_.lngInsertPoint = line;
            AddEventToTree(record, text, component, &*removed);
        });
    }
    // Restores using the key held in state_.strCurrentEventKey at this point.
    p(110, [&] { restore(tree_, look, state_.strCurrentEventKey); });
}

void TreeCommands::EnableEvent(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableEvent"), [&](guard::Procedure& p) {
        rewriteEvent(p, node, [enable](clsEvent& event) {
            // Changes only the opposite word. An event already in the asked state, or with another
            // status, is left untouched.
            const bool changes = enable ? vbstr::same(event.Status(), kDisabled) : vbstr::same(event.Status(), kEnabled);
            if (changes)
                event.setStatus(enable ? kEnabled : kDisabled);
            return changes;
        });
    });
}

void TreeCommands::FlagEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagEvent"), [&](guard::Procedure& p) {
        rewriteEvent(p, node, [flag](clsEvent& event) {
            // Always reports a change, so the line is rewritten even when the flag is already set.
            event.setFlag(flag ? QStringLiteral("Flag") : QStringLiteral("NoFlag"));
            return true;
        });
    });
}

void TreeCommands::EnableCatEvents(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableCatEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        // Keys are collected first because each rewrite deletes and recreates nodes. Each event is
        // found again by key, and a key whose node is gone is skipped.
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tree_.find(key))
                p(2, [&] { EnableEvent(event, enable); });
        }
    });
}

void TreeCommands::FlagCatEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagCatEvent"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tree_.find(key))
                p(2, [&] { FlagEvent(event, flag); });
        }
    });
}

void TreeCommands::EnableAppEvents(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableAppEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        // Works from the application through its categories down to each event.
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tree_.find(key))
                p(2, [&] { EnableCatEvents(category, enable); });
        }
    });
}

void TreeCommands::FlagAppEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagAppEvent"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tree_.find(key))
                p(2, [&] { FlagCatEvent(category, flag); });
        }
    });
}

void TreeCommands::RemoveEventNode(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveEventNode"), [&](guard::Procedure& p) {
        std::shared_ptr<clsEvent> event;
        p(1, [&] { event = CreateEventFromTreeView(node); });
        if (!event)
            return;
        p(2, [&] { state_.strCurrentEventKey = EventTree::Key(node); });
        p(3, [&] {
            // Locates the line straight into the insert point, which is negative when the line is
            // not found.
            GetTrueEventLine(event->ProjectName(), event->ComponentName(), event->MethodName(), state_.lngInsertPoint,
                             event->EventName(), event->Application());
        });
        // A line not found keeps its event's node.
        if (p.test(4, [&] { return state_.lngInsertPoint >= 1; }))
            p(5, [&] { RemoveEventFromCode(*event); });
    });
}

// The loops visit each event once, from keys collected first: an event that
// stays (its line not found) is not taken again.
void TreeCommands::RemoveCatEvents(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveCatEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tree_.find(key))
                p(2, [&] { RemoveEventNode(event); });
        }
    });
}

void TreeCommands::RemoveAppEvents(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveAppEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        // A category emptied by removal is removed with its last event, so its key finds no node
        // later and is skipped.
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tree_.find(key))
                p(2, [&] { RemoveCatEvents(category); });
        }
    });
}

} // namespace tracelet::addin
