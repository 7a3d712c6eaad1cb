// Reading the tree back: an event from its nodes, and the pages filled from it.

#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/EventLines.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace tracelet::addin {

namespace {

// Module name that every procedure and handler in this file reports to the guard. It is the same
// string the window's own file uses, so both files report as one module.
const QString kModule = QStringLiteral("frmEventMaint");

// The event node a node of level 3 or deeper belongs to.
QTreeWidgetItem* eventNodeOf(QTreeWidgetItem* node)
{
    while (node && EventTree::Level(node) > 3)
        node = node->parent();
    return node && EventTree::Level(node) == 3 ? node : nullptr;
}

// Keys are told apart by their leading marker, compared without regard to case. The key only has
// to begin with the marker.
bool hasMarker(const QString& key, const QString& marker) { return key.startsWith(marker, Qt::CaseInsensitive); }

} // namespace

// Routes a click by the key's marker. A category node clears the fields. An event node is loaded
// through NameClick. A detail node maps to a page (Description 0, Location 1, Variables 2, SysInfo
// 3), loads its event if another one is shown, and then switches to that page. Any other key does
// nothing.
void frmEventMaint::tvwAllEvents_NodeClick(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("tvwAllEvents_NodeClick"), [&](guard::Procedure& p) {
        QString key;
        p(1, [&] { key = node ? EventTree::Key(node) : QString(); });
        if (hasMarker(key, nodekey::kCategory)) {
            p(2, [&] { ClearEventFrame(); });
            p(3, [&] { state_.nodClicked = key; });
            return;
        }
        if (hasMarker(key, nodekey::kEvent)) {
            p(4, [&] {
                state_.strCurrentEventKey = key;
                state_.nodClicked = key;
            });
            p(5, [&] { NameClick(node); });
            return;
        }
        // Stays -1 when no detail marker matched, which ends the handler without touching the
        // page.
        qint32 page = -1;
        if (hasMarker(key, nodekey::kLocation))
            page = 1;
        else if (hasMarker(key, nodekey::kDescription))
            page = 0;
        else if (hasMarker(key, nodekey::kVariables))
            page = 2;
        else if (hasMarker(key, nodekey::kSysInfo))
            page = 3;
        if (page < 0)
            return;
        // A detail node, a fact node too, stands for its own event.
        QTreeWidgetItem* event = nullptr;
        p(6, [&] { event = eventNodeOf(node); });
        // The event is loaded only when it differs from shownEventKey, which NameClick sets after
        // a successful load. Clicking several detail nodes of the shown event therefore switches
        // pages without refilling the fields.
        if (event && p.test(7, [&] { return !vbstr::same(EventTree::Key(event), state_.shownEventKey); })) {
            // NameClick reads this key when handed a node deeper than level 3. It is set first so
            // that it names the event being loaded.
            p(8, [&] { state_.strCurrentEventKey = EventTree::Key(event); });
            p(9, [&] { NameClick(event); });
        }
        // Runs after any reload, so the page opens on the values of the clicked node's event.
        p(10, [&] { TabTo(page); });
    });
}

// Resets the button and edit modes to 0, then builds the event from the tree. It fills the
// Description, Location, Variables and System pages from that event. Invalid category, invalid
// severity and missing variables are each reported in a message box without stopping the load.
void frmEventMaint::NameClick(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("NameClick"), [&](guard::Procedure& p) {
        p(1, [&] {
            state_.intButtonMode = 0;
            SetButtons(state_.intButtonMode);
            state_.intEditMode = 0;
        });
        p(2, [&] {
            // A node below level 3 is swapped for the node keyed by strCurrentEventKey, so callers
            // must set that key before passing such a node.
            if (EventTree::Level(node) > 3)
                node = tvwAllEvents->Item(state_.strCurrentEventKey);
        });
        if (p.test(3, [&] { return hasMarker(EventTree::Key(node), nodekey::kSysInfo); }))
            return;
        std::shared_ptr<clsEvent> event;
        p(4, [&] { event = commands_.CreateEventFromTreeView(node); });
        // When no event could be built, the fields and shownEventKey stay as they were.
        if (!event)
            return;
        // Set only after a successful build, so a failed load is retried on the next click.
        state_.shownEventKey = EventTree::Key(node);
        p(5, [&] {
            qint32 index = FindExactInCombo(cmbApplication, event->Application());
            // An application not yet in the list is added, and its index is found again in the
            // list rather than assumed.
            if (index == -1) {
                cmbApplication->AddItem(event->Application());
                index = FindExactInCombo(cmbApplication, event->Application());
            }
            cmbApplication->setListIndex(index);
        });
        qint32 category = -1;
        p(6, [&] { category = FindExactInImageCombo(imcCategory, event->Category()); });
        // The search result is 1-based, with 0 or less for no match. For example, a result of 3
        // selects index 2.
        if (category > 0) {
            p(7, [&] { imcCategory->setCurrentIndex(category - 1); });
        } else {
            p(8, [&] { MsgBox(QStringLiteral("Invalid Category. Please update"), dialogs::OkOnly, QStringLiteral("Category Error")); });
            p(9, [&] { TabTo(0); });
            if (p.test(10, [&] { return imcCategory->isEnabled(); }))
                p(11, [&] { SetFocus(imcCategory); });
        }
        p(12, [&] { txtName->setText(event->EventName()); });
        // Each location list is emptied and given just this event's value at index 0.
        p(13, [&] {
            const std::pair<SortedCombo*, QString> lists[3] = {{cmbProject, event->ProjectName()},
                                                               {cmbModule, event->ComponentName()},
                                                               {cmbFunction, event->MethodName()}};
            for (const auto& [combo, text] : lists) {
                combo->Clear();
                combo->AddItem(text);
                combo->setListIndex(0);
            }
        });
        p(14, [&] {
            lvwVariables->Clear();
            // Reads the texts set by step 13, so that step must run first. The selection is then
            // cleared so that only this event's variables end up selected.
            PopulateVariables(cmbProject->Text(), cmbModule->Text(), cmbFunction->Text());
            lvwVariables->clearSelection();
        });
        // The list holds the module's names: they compare in its code page.
        const ide::CodePage codePage = eventlines::codePageOf(event->ProjectName(), event->ComponentName());
        // Each stored variable is selected by its 1-based match in the list. Each one that is not
        // found raises its own message box.
        for (const auto& variable : *event->colVariables()) {
            qint32 found = -1;
            p(15, [&] { found = FindExactInListView(lvwVariables, variable->Variable(), codePage); });
            if (found > 0) {
                p(16, [&] { lvwVariables->item(found - 1)->setSelected(true); });
            } else {
                p(17, [&] {
                    MsgBox(variable->Variable() + QStringLiteral(" no longer in scope"),
                           dialogs::OkOnly | dialogs::Information, QStringLiteral("Variable Missing"));
                });
            }
        }
        p(18, [&] {
            // Reset to 0 before GetTrueEventLine is given it. A value of -1 afterwards is turned
            // back to 0 at step 20.
            state_.lngInsertPoint = 0;
            commands_.GetTrueEventLine(event->ProjectName(), event->ComponentName(), event->MethodName(), state_.lngInsertPoint,
                             event->EventName(), event->Application());
        });
        ide::VBComponent* component = nullptr;
        qint32 top = 0;
        p(19, [&] {
            component = &vbe().VBProjects().Item(event->ProjectName()).VBComponents().Item(event->ComponentName());
            top = GetTopInsertLocation(*component);
        });
        // The option only shows where the line stands: no insert-location rule runs.
        const auto show = [&](int option) {
            const QSignalBlocker quiet(optInsertLoc[std::size_t(option)]);
            optInsertLoc[std::size_t(option)]->setValue(true);
        };
        // Picks the option from the insert point. For example, with top 10, a point of 8 shows
        // option 0, and a point of 30 past a method end of 25 shows option 2; otherwise option 1.
        // A point of -1 shows none.
        p(20, [&] {
            if (state_.lngInsertPoint == -1)
                state_.lngInsertPoint = 0;
            else if (state_.lngInsertPoint <= top)
                show(0);
            else if (component && state_.lngInsertPoint > InsertAtEnd(*component, event->MethodName()))
                show(2);
            else
                show(1);
        });
        qint32 severity = -1;
        p(21, [&] { severity = FindExactInImageCombo(imcSeverity, event->Severity()); });
        // The same 1-based search result as the category.
        if (severity > 0) {
            p(22, [&] { imcSeverity->setCurrentIndex(severity - 1); });
        } else {
            p(23, [&] {
                MsgBox(QStringLiteral("Invalid Severity Level.  Please update."), dialogs::OkOnly,
                       QStringLiteral("Severity Error"));
            });
            p(24, [&] { TabTo(0); });
            if (p.test(25, [&] { return imcSeverity->isEnabled(); }))
                p(26, [&] { SetFocus(imcSeverity); });
        }
        // An event without a comment reads " " from the tree: the box shows
        // nothing, so a copy made by Add starts without a blank.
        p(27, [&] {
            txtDescription->setPlainText(vbstr::trim(event->Comment()).isEmpty() ? QString() : event->Comment());
        });
        p(28, [&] { SetSysInfoChecks(event->EventName(), event->Application()); });
    });
}

// For each of the 13 facts, ticks box i when a node keyed by that fact, the application and the
// event name exists. Box i follows entry i of kSysInfoFacts.
void frmEventMaint::SetSysInfoChecks(const QString& EventName, const QString& Application)
{
    procedure(kModule, QStringLiteral("SetSysInfoChecks"), [&](guard::Procedure& p) {
        p(1, [&] {
            for (int i = 0; i < 13; ++i) {
                const QString word = QString::fromLatin1(nodekey::kSysInfoFacts[i].word);
                chkSysInfo[std::size_t(i)]->setChecked(commands_.CheckNodeExist(nodekey::sysInfoFact(word, Application, EventName)));
            }
        });
    });
}

} // namespace tracelet::addin
