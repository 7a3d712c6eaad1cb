// The Location page: its project, component and procedure lists (each
// filled when it gets the focus, emptying everything that depends on it),
// the insert-location options, and the variable list.

#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/editor/NoticeBoxes.h"
#include "TLAddin/editor/frmInsertCall.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/host/colVariables.h"
#include "TLAddin/instrument/InsertLocation.h"
#include "TLAddin/instrument/LocationLists.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "TLAddin/instrument/VariableDiscovery.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"
#include "platform/widgets/FocusEvents.h"

#include <QLineEdit>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

} // namespace

// Runs the tab-strip mouse-down handler with fixed arguments, then empties all four lists, since
// module, procedure and variables all depend on the project. Only the project list is refilled
// here; the others refill when they get the focus.
void frmEventMaint::cmbProject_GotFocus()
{
    procedure(kModule, QStringLiteral("cmbProject_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { pctEventTab_MouseDown(1, 0, 0, 100, 10); });
        p(2, [this] {
            cmbProject->Clear();
            cmbModule->Clear();
            cmbFunction->Clear();
            lvwVariables->Clear();
        });
        p(3, [this] { PopulateProjectCombo(cmbProject); });
    });
}

void frmEventMaint::PopulateProjectCombo(SortedCombo* ProjectCmb)
{
    procedure(kModule, QStringLiteral("PopulateProjectCombo"), [&](guard::Procedure& p) {
        p(1, [&] {
            for (const QString& name : locationlists::projects())
                ProjectCmb->AddItem(name);
        });
    });
}

// Empties the module, procedure and variable lists and refills the modules only when a project is
// chosen; an empty project text leaves the list empty.
void frmEventMaint::cmbModule_GotFocus()
{
    procedure(kModule, QStringLiteral("cmbModule_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] {
            cmbModule->Clear();
            cmbFunction->Clear();
            lvwVariables->Clear();
        });
        if (p.test(2, [this] { return !cmbProject->Text().isEmpty(); }))
            p(3, [this] { PopulateModuleCombo(vbe().VBProjects().Item(cmbProject->Text()).VBComponents(), cmbModule); });
    });
}

void frmEventMaint::PopulateModuleCombo(ide::VBComponents& vbcComponents, SortedCombo* ModuleCombo)
{
    procedure(kModule, QStringLiteral("PopulateModuleCombo"), [&](guard::Procedure& p) {
        // The list keeps the names in order of the alphabet, as the
        // project and procedure lists do.
        p(1, [&] {
            for (const QString& name : locationlists::components(vbcComponents))
                ModuleCombo->AddItem(name);
        });
    });
}

// Unlocks and empties the procedure list, refilling it only when project and module are both
// chosen. Every insert-location option is unticked and the variable list emptied, so nothing
// chosen for the former procedure remains.
void frmEventMaint::cmbFunction_GotFocus()
{
    procedure(kModule, QStringLiteral("cmbFunction_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] {
            cmbFunction->setLocked(false);
            cmbFunction->Clear();
        });
        if (p.test(2, [this] { return !cmbProject->Text().isEmpty() && !cmbModule->Text().isEmpty(); }))
            p(3, [this] { PopulateFunctionCombo(cmbProject->Text(), cmbModule->Text(), cmbFunction); });
        p(4, [this] {
            for (OptionButton* option : optInsertLoc)
                option->setValue(false);
        });
        p(5, [this] { lvwVariables->Clear(); });
    });
}

// Clears the list itself, so a caller need not.
void frmEventMaint::PopulateFunctionCombo(const QString& strVBProject, const QString& strVBComponent,
                                          SortedCombo* cmbFunct)
{
    procedure(kModule, QStringLiteral("PopulateFunctionCombo"), [&](guard::Procedure& p) {
        p(1, [&] { cmbFunct->Clear(); });
        QStringList names;
        p(2, [&] { names = locationlists::procedures(strVBProject, strVBComponent); });
        p(3, [&] {
            for (const QString& name : names)
                cmbFunct->AddItem(name);
        });
    });
}

// Fills the variable list when it gets the focus. An incomplete location is reported through
// InformMissing and stops here. A list that already has rows is left as it is, so focusing it
// again does not reread them.
void frmEventMaint::lvwVariables_GotFocus()
{
    procedure(kModule, QStringLiteral("lvwVariables_GotFocus"), [this](guard::Procedure& p) {
        QString label;
        qint32 page = 0;
        QWidget* control = nullptr;
        bool locationComplete = true;
        p(1, [&] { LocationIsDefined(label, page, control, locationComplete); });
        if (!locationComplete) {
            p(2, [&] { InformMissing(label, page, control); });
            return;
        }
        if (p.test(3, [this] { return lvwVariables->Count() > 0; }))
            return;
        p(4, [this] {
            // The list has the focus already: showing its page moves none.
            focus_->assume(lvwVariables);
            TabTo(2);
        });
        // A project or component that is not (or no longer) open lists nothing.
        if (p.test(5, [this] {
                ide::VBProject* project = vbe().VBProjects().find(cmbProject->Text());
                return project && project->VBComponents().find(cmbModule->Text());
            }))
            p(6, [this] { PopulateVariables(cmbProject->Text(), cmbModule->Text(), cmbFunction->Text()); });
        if (p.test(7, [this] { return lvwVariables->Count() > 0; }))
            p(8, [this] { lvwVariables->scrollToItem(lvwVariables->item(0)); });
    });
}

// Adds one row per record, numbered from 1 by position for variables::listed, and tags it with the
// type. The selection is cleared after each add, so no row ends up selected. A null collection
// lists nothing.
void frmEventMaint::PopulateVariables(const QString& project, const QString& component, const QString& procedure)
{
    addin::procedure(kModule, QStringLiteral("PopulateVariables"), [&](guard::Procedure& p) {
        std::shared_ptr<colVariables> records;
        p(1, [&] { records = variables::GetAllVariables(project, component, procedure, component); });
        if (!records)
            return;
        qint32 position = 0;
        for (const auto& record : *records) {
            ++position;
            p(2, [&] {
                const variables::ListedVariable row = variables::listed(*record, position);
                lvwVariables->Add(row.key, row.name, row.scope);
                VariableList::setTag(lvwVariables->Item(row.key), row.type);
                if (lvwVariables->Count() > 0)
                    lvwVariables->clearSelection();
            });
        }
    });
}

// Fills the project list and chooses the active project, then fills the module list and chooses
// the component of the active code pane. Each missing piece stops there, leaving later lists
// without a choice, and every path ends by clearing txtName. The step numbers follow no order: 6
// and 7 are the tests, and 5 appears on each exit.
void frmEventMaint::PrePopulateData()
{
    procedure(kModule, QStringLiteral("PrePopulateData"), [this](guard::Procedure& p) {
        p(1, [this] { cmbProject_GotFocus(); });
        // Only what exists is chosen: without an active project or code
        // window the lists stay without a choice.
        if (!p.test(6, [] { return vbe().hasActiveVBProject(); })) {
            p(5, [this] { txtName->clear(); });
            return;
        }
        p(2, [this] { cmbProject->setListIndex(FindExactInCombo(cmbProject, vbe().ActiveVBProject().Name())); });
        p(3, [this] { cmbModule_GotFocus(); });
        if (!p.test(7, [] { return vbe().hasActiveCodePane(); })) {
            p(5, [this] { txtName->clear(); });
            return;
        }
        // The component's entry is found by looking at each.
        p(4, [this] {
            const QString name = vbe().ActiveCodePane().CodeModule().Parent().Name();
            int index = -1;
            // Stops at the first entry vbstr::same matches; with none, index stays -1 and the list
            // is left without a choice.
            for (int i = 0; i < cmbModule->ListCount() && index < 0; ++i) {
                if (vbstr::same(cmbModule->List(i), name))
                    index = i;
            }
            cmbModule->setListIndex(index);
        });
        p(5, [this] { txtName->clear(); });
    });
}

// Sets the insert point for option Index: 0 for the procedure's top, 1 for a line picked in
// frmInsertCall, 2 for its end. All three lists must have a choice first; otherwise the user is
// told and the clicked option is unticked.
void frmEventMaint::optInsertLoc_Click(qint16 Index)
{
    procedure(kModule, QStringLiteral("optInsertLoc_Click"), [&](guard::Procedure& p) {
        if (p.test(1, [&] {
                return cmbProject->ListIndex() == -1 || cmbModule->ListIndex() == -1 || cmbFunction->ListIndex() == -1;
            })) {
            p(2, [&] {
                MsgBox(QStringLiteral("Function must be selected first"), dialogs::OkOnly,
                       QStringLiteral("Event Definition Error"));
            });
            p(3, [&] { optInsertLoc[std::size_t(Index)]->setValue(false); });
            return;
        }
        ide::VBComponent* component = nullptr;
        p(4, [&] {
            component = &vbe().VBProjects().Item(cmbProject->Text()).VBComponents().Item(cmbModule->Text());
            component->CodeModule().Members().Item(cmbFunction->Text());
        });
        // component stays null when the lookup step did not complete, and then nothing is set.
        if (!component)
            return;
        if (Index == 0) {
            p(5, [&] { state_.lngInsertPoint = GetTopInsertLocation(*component); });
        } else if (Index == 1) {
            // A procedure on one line has no line to pick: the insertion is refused.
            if (p.test(9, [&] { return proctext::isOneLine(component->CodeModule(), cmbFunction->Text()); })) {
                p(10, [&] { state_.lngInsertPoint = 0; });
                return;
            }
            // The picker is shown only in edit modes 1 and 2; in any other mode, option 1 sets no
            // insert point.
            if (p.test(6, [&] { return state_.intEditMode == 1 || state_.intEditMode == 2; })) {
                p(7, [&] {
                    frmInsertCall picker(*this);
                    dialogs::service().exec(picker);
                });
            }
        } else if (Index == 2) {
            p(8, [&] { state_.lngInsertPoint = InsertAtEnd(*component, cmbFunction->Text()); });
        }
    });
}

// Reads the procedure from cmbFunction rather than from an argument.
qint32 frmEventMaint::GetTopInsertLocation(ide::VBComponent& component)
{
    return insertlocation::top(component, cmbFunction->Text());
}

// Passes both the combo's procedure text and procName on; notices gathered while the line is found
// are shown only after the line is known.
qint32 frmEventMaint::InsertAtEnd(ide::VBComponent& component, const QString& procName)
{
    QList<Notice> notices;
    const qint32 line = insertlocation::end(component, cmbFunction->Text(), procName, notices);
    addin::show(notices);
    return line;
}

} // namespace tracelet::addin
