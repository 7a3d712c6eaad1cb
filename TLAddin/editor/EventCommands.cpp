// The event commands below the pages: Add, Edit and Update, and the
// application list.

#include "TLAddin/editor/FieldRules.h"
#include "TLAddin/editor/NoticeBoxes.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/host/objLogs.h"
#include "TLAddin/instrument/EventLines.h"
#include "TLAddin/instrument/LogLine.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "platform/db/Recordset.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");
using eventlines::componentOf;

} // namespace

void frmEventMaint::cmdAddEvent_Click()
{
    procedure(kModule, QStringLiteral("cmdAddEvent_Click"), [this](guard::Procedure& p) {
        // The pages now hold a new definition, whatever they showed.
        p(1, [this] {
            txtName->clear();
            state_.shownEventKey.clear();
        });
        // Only from button mode 2, with no event shown, are the pages prefilled; otherwise the
        // shown event's other fields stay as a start for the new one, with just the name cleared.
        if (p.test(2, [this] { return state_.intButtonMode == 2; }))
            p(3, [this] { PrePopulateData(); });
        p(4, [this] { TabTo(0); });
        p(5, [this] {
            state_.intButtonMode = 1;
            SetButtons(1);
        });
        p(6, [this] { EnableTabs(true); });
        // Edit mode 1 makes cmdUpdateEvent_Click add a new event rather than replace the shown
        // one.
        p(7, [this] { state_.intEditMode = 1; });
        // Step 4 left intCurrentPage at 0, so this shows the Description page again, now with the
        // tabs enabled.
        p(8, [this] { TabTo(state_.intCurrentPage); });
    });
}

void frmEventMaint::cmdEditEvent_Click()
{
    procedure(kModule, QStringLiteral("cmdEditEvent_Click"), [this](guard::Procedure& p) {
        // Editing needs the shown event still in the tree; without it the click does nothing.
        if (!p.test(1, [this] { return shownEvent() != nullptr; }))
            return;
        p(2, [this] {
            state_.intButtonMode = 1;
            // Edit mode 2 makes Update replace the shown event instead of adding one.
            state_.intEditMode = 2;
        });
        p(3, [this] {
            SetButtons(1);
            EnableTabs(true);
            TabTo(state_.intCurrentPage);
        });
    });
}

void frmEventMaint::cmdUpdateEvent_Click()
{
    procedure(kModule, QStringLiteral("cmdUpdateEvent_Click"), [this](guard::Procedure& p) {
        // Texts the source file cannot hold never reach it.
        if (!p.test(1, [this] {
                return fieldrules::sourceCanHold(cmbApplication->Text()) && fieldrules::sourceCanHold(txtName->text())
                    && fieldrules::sourceCanHold(txtDescription->toPlainText());
            })) {
            p(2, [] {
                MsgBox(fieldrules::kCodePageMessage, dialogs::OkOnly | dialogs::Exclamation,
                       fieldrules::kValidationTitle);
            });
            return;
        }
        QString label;
        qint32 page = 0;
        QWidget* control = nullptr;
        bool complete = true;
        // When the location is not defined, LocationIsDefined's outputs are handed straight to
        // InformMissing; complete is not consulted here.
        if (!p.test(3, [&] { return LocationIsDefined(label, page, control, complete); })) {
            p(4, [&] { InformMissing(label, page, control); });
            return;
        }
        if (p.test(5, [this] { return state_.intEditMode == 1; })) {
            // A refused definition stays on the pages, still being edited.
            bool added = false;
            // A refused add leaves added false, so the buttons stay in mode 1 and editing goes on.
            p(6, [&] { added = AddEvent(); });
            if (added) {
                p(7, [this] {
                    // The event just written becomes the one the pages show.
                    state_.shownEventKey = state_.strCurrentEventKey;
                    state_.intButtonMode = 0;
                    SetButtons(0);
                });
            }
        } else if (p.test(8, [this] { return state_.intEditMode == 2; })) {
            // Another event of the application may not have the new name; the
            // event's own name, in any letter case, may stay.
            if (p.test(9, [this] {
                    QTreeWidgetItem* other = tvwAllEvents->find(nodekey::event(cmbApplication->Text(), txtName->text()));
                    return other && other != shownEvent();
                })) {
                p(10, [this] {
                    MsgBox(fieldrules::kNameExistsMessage, dialogs::OkOnly,
                           QStringLiteral("Error"));
                    TabTo(0);
                    SetFocus(txtName);
                    txtName->selectAll();
                });
                return;
            }
            bool updated = false;
            p(11, [this, &updated] {
                // bReplacingEvent is set across the replacement and cleared by the next step
                // whether or not it succeeded.
                state_.bReplacingEvent = true;
                updated = updateEditedEvent();
            });
            // The buttons return to mode 0 even after a refusal, so a refused update ends editing,
            // unlike a refused add.
            p(12, [this] {
                state_.bReplacingEvent = false;
                state_.intButtonMode = 0;
                SetButtons(0);
            });
            if (updated) {
                p(13, [this] {
                    state_.shownEventKey = state_.strCurrentEventKey;
                    // strCurrentEventKey now names the event written during the update; its node,
                    // when found, is selected, scrolled into view and expanded.
                    if (QTreeWidgetItem* node = tvwAllEvents->find(state_.strCurrentEventKey)) {
                        tvwAllEvents->setCurrentItem(node);
                        tvwAllEvents->scrollToItem(node);
                        node->setExpanded(true);
                    }
                });
            } else {
                // The event the pages showed may be gone with the old line.
                p(14, [this] { followShownEvent(); });
            }
        }
    });
}

// Puts the edited event in place of the one the tree shows: the new line is
// built and its place checked first, so a refusal changes nothing; the
// event keeps its status and flag. False when nothing was changed.
bool frmEventMaint::updateEditedEvent()
{
    bool updated = false;
    // Step numbers start at 20 here, apart from the caller's 1 to 14, and are reported under
    // cmdUpdateEvent_Click's name.
    procedure(kModule, QStringLiteral("cmdUpdateEvent_Click"), [&](guard::Procedure& p) {
        // The event the pages show is the one replaced.
        QTreeWidgetItem* node = shownEvent();
        if (!node)
            return;
        std::shared_ptr<clsEvent> stored;
        p(20, [&] {
            state_.strCurrentEventKey = EventTree::Key(node);
            // The stored event is built from the tree node, and its key is kept as the current
            // event.
            stored = commands_.CreateEventFromTreeView(node);
        });
        if (!stored)
            return;
        qint32 oldLine = -1;
        p(21, [&] {
            // oldLine comes back as the event's line in its module and stays below 0 when the line
            // is not found.
            commands_.GetTrueEventLine(stored->ProjectName(), stored->ComponentName(), stored->MethodName(), oldLine,
                             stored->EventName(), stored->Application());
        });
        if (oldLine < 0) {
            // Nothing to replace: the event's nodes go, and nothing is inserted.
            p(22, [&] {
                // The negative line makes lngInsertPoint read as "not found" while the event's
                // nodes are removed.
                state_.lngInsertPoint = oldLine;
                RemoveEvent();
                addin::show(eventlines::invalidInsertPoint());
            });
            return;
        }
        ide::VBComponent* oldComponent = nullptr;
        QString oldText;
        p(23, [&] {
            oldComponent = &componentOf(stored->ProjectName(), stored->ComponentName());
            // The single old line is read before anything changes, so its trailing comment can be
            // carried over and its status and flag taken from the code rather than from the tree.
            oldText = oldComponent->CodeModule().Lines(oldLine, 1);
            // The status and flag as the line writes them.
            clsEvent written;
            commands_.GetLogCallParameters(oldText, written, oldComponent);
            stored->setStatus(written.Status());
            stored->setFlag(written.Flag());
        });
        std::shared_ptr<clsEvent> edited;
        p(24, [&] {
            edited = CreateEventFromTabView();
            edited->setStatus(stored->Status());
            edited->setFlag(stored->Flag());
        });
        if (!edited)
            return;
        QString text;
        p(25, [&] {
            text = commands_.BuildLogLine(*edited);
            if (!text.isEmpty() && oldComponent)
                text += logline::parse(oldText, oldComponent->CodeModule().codePage()).trailingComment;
        });
        // An empty text means BuildLogLine produced no line. A true result from refuseTooLong also
        // stops the update here, before any code has changed.
        if (text.isEmpty() || p.test(26, [&] { return fieldrules::refuseTooLong(text); }))
            return;
        // Where the new line goes: the old line's place when the procedure
        // stays, else the place page 1 chose in the new procedure.
        ide::VBComponent* newComponent = nullptr;
        bool samePlace = false;
        qint32 point = 0;
        p(27, [&] {
            newComponent = &componentOf(edited->ProjectName(), edited->ComponentName());
            const ide::CodeModule& module = newComponent->CodeModule();
            // The place counts as the same only for the same component and a method whose nameKey
            // in that module matches the stored method's.
            samePlace = newComponent == oldComponent
                && module.nameKey(edited->MethodName()) == module.nameKey(stored->MethodName());
            if (samePlace) {
                point = oldLine;
                return;
            }
            // Otherwise the Insert Location option decides: Top, End, or the point chosen on page
            // 1 for Middle.
            if (optInsertLoc[0]->Value())
                point = GetTopInsertLocation(*newComponent);
            else if (optInsertLoc[2]->Value())
                point = InsertAtEnd(*newComponent, edited->MethodName());
            else
                point = state_.lngInsertPoint;
        });
        // A new place must be a positive line inside the edited method. Checking it before the
        // removal means a refusal loses nothing.
        if (!samePlace && !p.test(28, [&] {
                return point > 0 && proctext::isPlaceIn(newComponent->CodeModule(), edited->MethodName(), point);
            })) {
            p(29, [&] {
                addin::show(eventlines::invalidInsertPoint());
            });
            return;
        }
        std::optional<TreeCommands::RemovedLine> removed;
        p(30, [&] {
            state_.lngInsertPoint = oldLine;
            // RemoveEventFromCode gives back the removed text and its component, which
            // AddEventToTree receives below.
            removed = commands_.RemoveEventFromCode(*stored, oldComponent);
        });
        if (!removed) {
            p(31, [&] {
                MsgBox(QStringLiteral("Update Error.  Event not updated."), dialogs::OkOnly,
                       QStringLiteral("Update Event Error"));
            });
            return;
        }
        // The old line is gone: a later line of its module moved up by one.
        if (!samePlace && newComponent == oldComponent && point > oldLine)
            --point;
        p(32, [&] {
            state_.lngInsertPoint = point;
            updated = commands_.AddEventToTree(*edited, text, newComponent, &*removed);
            if (!updated) {
                // The old line went back: so does its event.
                clsEvent old;
                // The tree entry is rebuilt from the restored line's own parameters, plus the
                // stored project, component, method and icon, so the tree shows the old event
                // again.
                commands_.GetLogCallParameters(removed->text, old, removed->component);
                old.setProjectName(stored->ProjectName());
                old.setComponentName(stored->ComponentName());
                old.setMethodName(stored->MethodName());
                old.setIconKey(stored->IconKey());
                commands_.WriteTree(old);
            }
        });
        // The pages return to Description whether or not the replacement took place.
        p(33, [&] { TabTo(0); });
    });
    return updated;
}

bool frmEventMaint::AddEvent()
{
    bool added = false;
    procedure(kModule, QStringLiteral("AddEvent"), [&](guard::Procedure& p) {
        QString label;
        qint32 page = 0;
        QWidget* control = nullptr;
        bool complete = true;
        const bool defined = p.test(1, [&] { return LocationIsDefined(label, page, control, complete); });
        // An undefined location still passes when no missing field was named and a line was
        // already chosen, with lngInsertPoint above 0.
        if (!defined && !(label.isEmpty() && state_.lngInsertPoint > 0)) {
            p(2, [&] { InformMissing(label, page, control); });
            return;
        }
        std::shared_ptr<clsEvent> event;
        p(3, [&] { event = CreateEventFromTabView(); });
        if (!event)
            return;
        QString text;
        p(4, [&] { text = commands_.BuildLogLine(*event); });
        // As in the update, an empty line or one refused by refuseTooLong ends the add before
        // anything is written.
        if (text.isEmpty() || p.test(5, [&] { return fieldrules::refuseTooLong(text); }))
            return;
        // Only the event and its text are passed here, with no removed line to restore, unlike the
        // replacement in updateEditedEvent.
        p(6, [&] { added = commands_.AddEventToTree(*event, text); });
        // The pages return to Description whether or not the event was added.
        p(7, [this] { TabTo(0); });
    });
    return added;
}

void frmEventMaint::cmbApplication_GotFocus()
{
    procedure(kModule, QStringLiteral("cmbApplication_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { pctEventTab_MouseDown(0, 0, 0, 30, 10); });
        db::Recordset names;
        p(2, [&] { names = applicationNames(); });
        // The text typed or shown stays while the list is renewed.
        const QString text = cmbApplication->Text();
        p(3, [this] { cmbApplication->Clear(); });
        // The names from applicationNames() come first, in their stored order.
        p(4, [&] {
            for (qsizetype row = 0; row < names.recordCount(); ++row)
                cmbApplication->AddItem(names.value(row, 0).toString());
        });
        p(5, [this] {
            for (int i = 0; i < tvwAllEvents->topLevelItemCount(); ++i) {
                const QString app = EventTree::Text(tvwAllEvents->topLevelItem(i));
                // A result of -1 means not yet listed, so each application in the tree appears
                // once, after the stored names.
                if (FindExactInCombo(cmbApplication, app) == -1)
                    cmbApplication->AddItem(app);
            }
        });
        // The text saved before Clear is put back, so renewing the list never changes what was
        // typed.
        p(6, [&] { cmbApplication->setEditText(text); });
    });
}

} // namespace tracelet::addin
