// Editing the tree in place: renaming an event by its label, deleting nodes
// with the Del key, showing an event when it is expanded, and the category
// rename that is not offered.

#include "TLAddin/editor/FieldRules.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "platform/dialogs/DialogService.h"

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

bool hasMarker(const QTreeWidgetItem* node, const QString& marker)
{
    return EventTree::Key(node).startsWith(marker, Qt::CaseInsensitive);
}

} // namespace

void frmEventMaint::connectTreeEditing()
{
    connect(tvwAllEvents, &EventTree::BeforeLabelEdit, this, [this](bool& cancel) {
        handler(kModule, QStringLiteral("tvwAllEvents_BeforeLabelEdit"),
                [&](guard::Procedure&) { tvwAllEvents_BeforeLabelEdit(cancel); });
    });
    connect(tvwAllEvents, &EventTree::AfterLabelEdit, this, [this](const QString& key, const QString& text) {
        handler(kModule, QStringLiteral("tvwAllEvents_AfterLabelEdit"),
                [&](guard::Procedure&) { tvwAllEvents_AfterLabelEdit(key, text); });
    });
    connect(tvwAllEvents, &EventTree::DeleteKeyPressed, this, [this](QTreeWidgetItem* node) {
        handler(kModule, QStringLiteral("tvwAllEvents_KeyDown"), [&](guard::Procedure&) { deleteNode(node); });
    });
    connect(tvwAllEvents, &EventTree::Expand, this, [this](QTreeWidgetItem* node) {
        handler(kModule, QStringLiteral("tvwAllEvents_Expand"), [&](guard::Procedure&) { tvwAllEvents_Expand(node); });
    });
}

void frmEventMaint::tvwAllEvents_BeforeLabelEdit(bool& Cancel)
{
    procedure(kModule, QStringLiteral("tvwAllEvents_BeforeLabelEdit"), [&](guard::Procedure& p) {
        p(1, [&] {
            const QTreeWidgetItem* selected = tvwAllEvents->currentItem();
            Cancel = !selected || EventTree::Level(selected) != 3;
        });
    });
}

void frmEventMaint::tvwAllEvents_AfterLabelEdit(const QString& key, const QString& NewString)
{
    procedure(kModule, QStringLiteral("tvwAllEvents_AfterLabelEdit"), [&](guard::Procedure& p) {
        QTreeWidgetItem* node = nullptr;
        p(1, [&] { node = tvwAllEvents->find(key); });
        if (node && hasMarker(node, nodekey::kEvent)) {
            p(2, [&] { ChangeEventName(node, NewString); });
            p(3, [&] { followShownEvent(); });
        }
    });
}

void frmEventMaint::ChangeEventName(QTreeWidgetItem* node, const QString& newName)
{
    procedure(kModule, QStringLiteral("ChangeEventName"), [&](guard::Procedure& p) {
        // The new name is checked as the pages check a name; a refusal
        // touches neither the line nor the node.
        if (p.test(1, [&] { return vbstr::trim(newName).isEmpty(); })) {
            p(2, [&] {
                MsgBox(QStringLiteral("Entry required in the name field"), dialogs::OkOnly | dialogs::Exclamation,
                       QStringLiteral("Error"));
            });
            return;
        }
        if (p.test(3, [&] {
                const QString application = EventTree::Text(node->parent()->parent());
                const QTreeWidgetItem* other = tvwAllEvents->find(nodekey::event(application, newName));
                return other && other != node;
            })) {
            p(4, [&] { MsgBox(fieldrules::kNameExistsMessage, dialogs::OkOnly, QStringLiteral("Error")); });
            return;
        }
        if (!p.test(5, [&] { return fieldrules::sourceCanHold(newName); })) {
            p(6, [&] {
                MsgBox(fieldrules::kCodePageMessage, dialogs::OkOnly | dialogs::Exclamation,
                       fieldrules::kValidationTitle);
            });
            return;
        }
        commands_.rewriteEvent(p, node, [&newName](clsEvent& event) {
            event.setEventName(newName);
            return true;
        });
    });
}

void frmEventMaint::ChangeCatName(QTreeWidgetItem* node, const QString& newName)
{
    Q_UNUSED(node)
    Q_UNUSED(newName)
}

void frmEventMaint::mnuChangeCatName_Click()
{
    procedure(kModule, QStringLiteral("mnuChangeCatName_Click"), [&](guard::Procedure& p) {
        QString name;
        p(1, [&] {
            name = dialogs::service()
                       .input({QStringLiteral("New Category Name"), QStringLiteral("Change Category Name"), QString(), this})
                       .value_or(QString());
        });
        p(2, [&] { ChangeCatName(clickedNode(), name); });
    });
}

void frmEventMaint::tvwAllEvents_BeforeNodeDelete(QTreeWidgetItem* node, bool& Cancel)
{
    procedure(kModule, QStringLiteral("tvwAllEvents_BeforeNodeDelete"), [&](guard::Procedure& p) {
        // A detail node holds part of its event's definition: without it the
        // event could no longer be read back from the tree.
        p(1, [&] { Cancel = hasMarker(node, nodekey::kProject) || EventTree::Level(node) > 3; });
    });
}

void frmEventMaint::tvwAllEvents_AfterNodeDelete(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("tvwAllEvents_AfterNodeDelete"), [&](guard::Procedure& p) {
        if (hasMarker(node, nodekey::kApplication))
            p(1, [&] { commands_.RemoveAppEvents(node); });
        else if (hasMarker(node, nodekey::kCategory))
            p(2, [&] { commands_.RemoveCatEvents(node); });
        else if (hasMarker(node, nodekey::kEvent))
            p(3, [&] { commands_.RemoveEventNode(node); });
    });
}

// The Del key: the removal runs on the node while it is still in the tree
// and takes it out with its events; a node whose event's line is not found
// stays. Only this path runs the deletion handling: the editor's own
// removals and the clearing of the tree do not.
void frmEventMaint::deleteNode(QTreeWidgetItem* node)
{
    bool cancel = false;
    tvwAllEvents_BeforeNodeDelete(node, cancel);
    if (cancel)
        return;
    tvwAllEvents_AfterNodeDelete(node);
    followShownEvent();
}

void frmEventMaint::tvwAllEvents_Expand(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("tvwAllEvents_Expand"), [&](guard::Procedure& p) {
        int level = 0;
        p(1, [&] { level = EventTree::Level(node); });
        if (level == 3)
            p(2, [&] { state_.strCurrentEventKey = EventTree::Key(node); });
        else if (level == 4)
            p(3, [&] { state_.strCurrentEventKey = EventTree::Key(node->parent()); });
        if (level >= 3)
            p(4, [&] { NameClick(node); });
    });
}

} // namespace tracelet::addin
