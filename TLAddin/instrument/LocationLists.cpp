// The Location page's project, component and procedure lists, and the
// variable list's focus handler: a list is filled when it gets the focus,
// and filling it empties everything that depends on it.

#include "TLAddin/editor/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "platform/widgets/FocusEvents.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/Vbe.h"

#include <QSet>

#include <algorithm>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

} // namespace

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
            for (ide::VBProject& project : vbe().VBProjects())
                ProjectCmb->AddItem(project.Name());
        });
    });
}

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
            for (ide::VBComponent& component : vbcComponents)
                ModuleCombo->AddItem(component.Name());
        });
    });
}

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

void frmEventMaint::PopulateFunctionCombo(const QString& strVBProject, const QString& strVBComponent,
                                          SortedCombo* cmbFunct)
{
    procedure(kModule, QStringLiteral("PopulateFunctionCombo"), [&](guard::Procedure& p) {
        p(1, [&] { cmbFunct->Clear(); });
        ide::CodeModule* module = nullptr;
        p(2, [&] { module = &vbe().VBProjects().Item(strVBProject).VBComponents().Item(strVBComponent).CodeModule(); });
        if (!module)
            return;
        p(3, [&] {
            QStringList names;
            QSet<QString> offered; // case-folded
            for (const ide::Member& member : module->Members()) {
                if (member.Type() != ide::MemberMethod && member.Type() != ide::MemberEvent)
                    continue;
                // A name defined twice (in both branches of an #If) is one choice.
                if (offered.contains(member.Name().toCaseFolded()))
                    continue;
                // A member the body-line lookup does not answer for is left
                // out; it does not end the list.
                try {
                    const int body = module->ProcBodyLine(member.Name(), 0);
                    if (!module->Lines(body, 1).contains(QLatin1String(" Declare "), Qt::CaseInsensitive)
                        && body > module->CountOfDeclarationLines()) {
                        names << member.Name();
                        offered.insert(member.Name().toCaseFolded());
                    }
                } catch (const ide::RuntimeError&) {
                }
            }
            // Added in the list's own order, each goes to the end: the list
            // reads as if added one by one, without searching for places.
            std::stable_sort(names.begin(), names.end(),
                             [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            for (const QString& name : names)
                cmbFunct->AddItem(name);
        });
    });
}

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

} // namespace tracelet::addin
