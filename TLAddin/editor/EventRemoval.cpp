// Removing the event the pages show, and what the pages show after an
// event left the tree.

#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/clsEvent.h"

namespace tracelet::addin {

namespace {

// The same module name as the export's, so both files report under the form's name.
const QString kModule = QStringLiteral("frmEventMaint");

} // namespace

// Removes the event the pages show, found by shownEventKey, even when another node is current. Its
// key is copied into strCurrentEventKey because RemoveEvent() finds its node by that key.
void frmEventMaint::cmdRemoveEvent_Click()
{
    procedure(kModule, QStringLiteral("cmdRemoveEvent_Click"), [this](guard::Procedure& p) {
        // The event the pages show goes, whichever node was pressed last;
        // its removal shows the next one.
        QTreeWidgetItem* node = nullptr;
        p(1, [&] { node = shownEvent(); });
        if (node) {
            p(2, [&] {
                state_.nodClicked = EventTree::Key(node);
                state_.strCurrentEventKey = state_.nodClicked;
            });
            p(3, [this] { RemoveEvent(); });
            return;
        }
        // Nothing shown to remove: the selected node is handled as clicked.
        p(4, [this] {
            // With no current item either, nothing happens.
            if (QTreeWidgetItem* selected = tvwAllEvents->currentItem())
                tvwAllEvents_NodeClick(selected);
        });
    });
}

// An empty key gives null without a lookup. A key whose node has left the tree also gives null
// through find().
QTreeWidgetItem* frmEventMaint::shownEvent() const
{
    return state_.shownEventKey.isEmpty() ? nullptr : tvwAllEvents->find(state_.shownEventKey);
}

// Runs when the shown event may have left the tree. It shows the event above the current node if
// there is one, else clears the pages. It does nothing when nothing was shown or the shown node
// still exists.
void frmEventMaint::followShownEvent()
{
    procedure(kModule, QStringLiteral("followShownEvent"), [this](guard::Procedure& p) {
        if (state_.shownEventKey.isEmpty() || shownEvent())
            return;
        QTreeWidgetItem* selected = tvwAllEvents->currentItem();
        // Climbs from nodes below an event up to their event. For example, a level-5 node climbs
        // twice to reach level 3.
        while (selected && EventTree::Level(selected) > 3)
            selected = selected->parent();
        if (selected && EventTree::Level(selected) == 3) {
            p(1, [&] {
                state_.strCurrentEventKey = EventTree::Key(selected);
                NameClick(selected);
            });
        } else {
            p(2, [this] {
                ClearEventFrame();
                state_.intEditMode = 0;
            });
        }
    });
}

// Returns true when the code removal returns a value, or when the node was taken out of the tree
// directly. A missing node or one yielding no event gives false with nothing reselected.
bool frmEventMaint::RemoveEvent()
{
    bool result = false;
    procedure(kModule, QStringLiteral("RemoveEvent"), [&](guard::Procedure& p) {
        QTreeWidgetItem* node = nullptr;
        p(1, [&] { node = tvwAllEvents->find(state_.strCurrentEventKey); });
        if (!node)
            return;
        const QString removedKey = EventTree::Key(node);
        QString nextKey;
        QString categoryKey;
        // Keys are taken before anything is removed, because the node pointers die with the
        // removal. nextKey stays empty when the node is its category's last child.
        p(2, [&] {
            QTreeWidgetItem* category = node->parent();
            categoryKey = EventTree::Key(category);
            const int at = category->indexOfChild(node);
            if (at + 1 < category->childCount())
                nextKey = EventTree::Key(category->child(at + 1));
        });
        std::shared_ptr<clsEvent> event;
        p(3, [&] { event = commands_.CreateEventFromTreeView(node); });
        if (!event)
            return;
        p(4, [&] {
            // The test below reads state_.lngInsertPoint after this call, which fills it for the
            // event's project, component, method, name and application.
            commands_.GetTrueEventLine(event->ProjectName(), event->ComponentName(), event->MethodName(), state_.lngInsertPoint,
                             event->EventName(), event->Application());
        });
        // An event found in the code is removed through the code; the tree is not touched here.
        if (p.test(5, [&] { return state_.lngInsertPoint > -1; })) {
            p(6, [&] { result = commands_.RemoveEventFromCode(*event).has_value(); });
        } else {
            // Not found in the code: the node leaves the tree directly, then its category if that
            // is left empty, then the application if that is left empty in turn.
            p.ignoring(7, [&] {
                QTreeWidgetItem* category = node->parent();
                tvwAllEvents->Remove(node);
                result = true;
                if (category && EventTree::Children(category) == 0) {
                    QTreeWidgetItem* app = category->parent();
                    tvwAllEvents->Remove(category);
                    if (app && EventTree::Children(app) == 0)
                        tvwAllEvents->Remove(app);
                }
            });
        }
        // Runs after either branch, even when the result is false.
        p(8, [&] { selectAfterRemoval(removedKey, nextKey, categoryKey); });
    });
    return result;
}

// Shows the event that follows a removed one: its next sibling, else the
// first event left in its category, else none (the pages cleared).
void frmEventMaint::selectAfterRemoval(const QString& removedKey, const QString& nextSiblingKey,
                                       const QString& categoryKey)
{
    // Reports under RemoveEvent's name, with step numbers 20 to 25 that do not overlap
    // RemoveEvent's 1 to 8.
    procedure(kModule, QStringLiteral("RemoveEvent"), [&](guard::Procedure& p) {
        QTreeWidgetItem* next = nullptr;
        p(20, [&] {
            // For children [a, b, c], removing b shows c. Removing c leaves nextKey empty, so the
            // fallback below shows a. A category that has gone, or is empty, leaves no event to
            // show.
            if (tvwAllEvents->find(removedKey))
                next = tvwAllEvents->find(removedKey); // nothing was removed: it stays shown
            else if (!nextSiblingKey.isEmpty())
                next = tvwAllEvents->find(nextSiblingKey);
            if (!next) {
                QTreeWidgetItem* category = tvwAllEvents->find(categoryKey);
                if (category && category->childCount() > 0)
                    next = category->child(0);
            }
        });
        if (next) {
            p(21, [&] {
                tvwAllEvents->setCurrentItem(next);
                state_.nodClicked = EventTree::Key(next);
                state_.strCurrentEventKey = state_.nodClicked;
            });
            // While an event is being replaced, the tree selection and keys still move, but the
            // pages are neither refilled nor cleared.
            if (!state_.bReplacingEvent)
                p(22, [&] { NameClick(next); });
            return;
        }
        p(23, [&] {
            tvwAllEvents->setCurrentItem(nullptr);
            state_.nodClicked.clear();
        });
        if (!state_.bReplacingEvent)
            p(24, [&] { ClearEventFrame(); });
        // No event is left to show: button mode 2 and edit mode 0.
        p(25, [&] {
            state_.intButtonMode = 2;
            SetButtons(2);
            state_.intEditMode = 0;
        });
    });
}

} // namespace tracelet::addin
