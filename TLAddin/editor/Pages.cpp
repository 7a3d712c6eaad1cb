// The pages and buttons: which page shows, what is enabled, the pages
// cleared, and the fields' focus handlers with their checks.

#include "TLAddin/editor/FieldRules.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/Registry.h"
#include "TLAddin/instrument/Prototype.h"
#include "platform/dialogs/DialogService.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tracelet::addin {

namespace {

// Passed to every guarded procedure in this file as the module name.
const QString kModule = QStringLiteral("frmEventMaint");

// The comma rule of the name and description fields, then the code-page
// rule; true when the field may be left as it now reads.
bool checkField(QString& text)
{
    // The user is told and the text is passed through withoutCommas. The code-page test then runs
    // on the changed text, which the caller writes back.
    if (fieldrules::hasCommaOrApostrophe(text)) {
        MsgBox(fieldrules::kCommaMessage, dialogs::OkOnly | dialogs::Information, fieldrules::kValidationTitle);
        text = fieldrules::withoutCommas(text);
    }
    return fieldrules::sourceCanHold(text);
}

// Only warns; the field keeps its text.
void refuseCodePage()
{
    MsgBox(fieldrules::kCodePageMessage, dialogs::OkOnly | dialogs::Exclamation, fieldrules::kValidationTitle);
}

} // namespace

void frmEventMaint::DoFormInit()
{
    // Sets the form to its empty state: only Add is enabled, the pages are grayed and edit mode is
    // 0. It then shows page 0, reads the computer name and loads the categories.
    procedure(kModule, QStringLiteral("DoFormInit"), [this](guard::Procedure& p) {
        p(1, [this] {
            state_.intButtonMode = 2;
            SetButtons(state_.intButtonMode);
        });
        p(2, [this] { EnableTabs(false); });
        p(3, [this] { state_.intEditMode = 0; });
        p(4, [this] { tvwAllEvents->setVisible(true); });
        p(5, [] { prototype::SetPrototype(); });
        p(6, [this] { TabTo(0); });
        p(7, [this] {
            // HKEY_LOCAL_MACHINE's handle as signed decimal text.
            const QVariant name =
                Registry::QueryValue(QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\state_.ComputerName\\state_.ComputerName"),
                                     QStringLiteral("state_.ComputerName"), QString::number(qint32(0x80000002u)));
            // Any value that is not a string leaves the name empty, so the label shows only
            // "Computer Name: ".
            state_.ComputerName = name.typeId() == QMetaType::QString ? name.toString() : QString();
        });
        p(8, [this] { setWindowTitle(QStringLiteral("Event Maintenance")); });
        p(9, [this] { lblComputerName->setText(QStringLiteral("Computer Name: ") + state_.ComputerName); });
        p(10, [this] { LoadCategories(); });
        p(11, [this] { state_.intCurrentPage = 0; });
    });
}

// Mode 2 enables only Add, with Edit shown but disabled. Mode 1 puts Update in Edit's place for
// saving an edit. Mode 0 enables Add, Edit and Remove and redraws the current page grayed. Any
// other mode changes nothing.
void frmEventMaint::SetButtons(qint32 mode)
{
    procedure(kModule, QStringLiteral("SetButtons"), [&](guard::Procedure& p) {
        if (mode == 2) {
            p(1, [this] {
                cmdAddEvent->setEnabled(true);
                cmdUpdateEvent->setEnabled(false);
                cmdEditEvent->setEnabled(false);
                cmdEditEvent->setVisible(true);
                cmdUpdateEvent->setVisible(false);
                cmdEditEvent->raise();
                cmdRemoveEvent->setEnabled(false);
                cmdClear->setEnabled(false);
            });
        } else if (mode == 1) {
            p(2, [this] {
                cmdAddEvent->setEnabled(false);
                cmdUpdateEvent->raise();
                cmdUpdateEvent->setVisible(true);
                cmdUpdateEvent->setEnabled(true);
                // Update takes Edit's position, so the two buttons share one spot and only one is
                // visible.
                cmdUpdateEvent->move(cmdEditEvent->pos());
                cmdEditEvent->setEnabled(false);
                cmdEditEvent->setVisible(false);
                cmdRemoveEvent->setEnabled(false);
                cmdClear->setEnabled(true);
            });
        } else if (mode == 0) {
            p(3, [this] {
                cmdAddEvent->setEnabled(true);
                cmdUpdateEvent->setEnabled(false);
                cmdUpdateEvent->setVisible(false);
                cmdEditEvent->setEnabled(true);
                cmdEditEvent->setVisible(true);
                cmdEditEvent->raise();
                cmdRemoveEvent->setEnabled(true);
                cmdClear->setEnabled(false);
            });
            p(4, [this] { EnableTabs(false); });
            p(5, [this] { TabTo(state_.intCurrentPage); });
        }
    });
}

void frmEventMaint::EnableTabs(bool enabled)
{
    procedure(kModule, QStringLiteral("EnableTabs"), [&](guard::Procedure& p) {
        p(1, [&] {
            for (QWidget* control : std::initializer_list<QWidget*>{
                     cmbProject, cmbModule, cmbFunction, optInsertLoc[0], optInsertLoc[1], optInsertLoc[2],
                     lvwVariables, txtName, imcCategory, imcSeverity, txtDescription, cmdAddCategory, cmbApplication})
                control->setEnabled(enabled);
        });
        // Remove Category stays disabled while no category exists, even with the pages enabled.
        p(2, [&] { cmdRemoveCategory->setEnabled(enabled && imcCategory->count() > 0); });
        p(3, [&] {
            for (QCheckBox* box : chkSysInfo)
                box->setEnabled(enabled);
        });
        // TabTo adds this offset to a page's background key. For example, page 0 shows key 1 when
        // enabled and key 2 when grayed.
        p(4, [&] { state_.lngGrayOffset = enabled ? 0 : 1; });
    });
}

void frmEventMaint::TabTo(qint32 page)
{
    procedure(kModule, QStringLiteral("TabTo"), [&](guard::Procedure& p) {
        EventPage* box = nullptr;
        p(1, [&] {
            // Only pages 0 to 3 exist; any other number fails the step with SubscriptOutOfRange.
            if (page < 0 || page > 3)
                throw guard::RuntimeFailure(guard::SubscriptOutOfRange);
            box = pctEventTab[std::size_t(page)];
            box->move(270, 7);
            box->raise();
            box->setVisible(true);
        });
        if (page == 0)
            p(2, [&] { box->setPicture(imlBackgrounds.Key(1 + state_.lngGrayOffset)); });
        else if (page == 1)
            p(3, [&] { box->setPicture(imlBackgrounds.Key(3 + state_.lngGrayOffset)); });
        else if (page == 2 && p.test(4, [&] { return lvwVariables->isEnabled(); }))
            p(5, [&] { SetFocus(lvwVariables); });
        else if (page == 3)
            p(6, [&] { box->setPicture(imlBackgrounds.Key(5 + state_.lngGrayOffset)); });
        // Recorded last, after the page is drawn.
        p(7, [&] { state_.intCurrentPage = page; });
    });
}

// Index is the page asked for and is used only to test whether the user is leaving the current
// page. The page shown comes from the tab strip at X, Y.
void frmEventMaint::pctEventTab_MouseDown(qint16 Index, qint16 Button, qint16 Shift, float X, float Y)
{
    Q_UNUSED(Button)
    Q_UNUSED(Shift)
    procedure(kModule, QStringLiteral("pctEventTab_MouseDown"), [&](guard::Procedure& p) {
        QString label;
        qint32 page = 0;
        QWidget* control = nullptr;
        bool locationComplete = true;
        p(1, [&] { LocationIsDefined(label, page, control, locationComplete); });
        // Leaving the page is refused only when the location is incomplete, that is, when the
        // project, component or function is empty. A missing name or category does not stop it.
        if (p.test(2, [&] { return Index != state_.intCurrentPage && !locationComplete; })) {
            p(3, [&] { InformMissing(label, page, control); });
            return;
        }
        // Only clicks above y 20 can switch the tab.
        if (p.test(4, [&] { return Y >= 20; }))
            return;
        p(5, [&] { TabTo(EventPage::tabStrip().tabAt(X, Y)); });
    });
}

// Empties every page, resets the insert point and options, and returns to page 0 with the Add-only
// buttons and grayed pages.
void frmEventMaint::ClearEventFrame()
{
    procedure(kModule, QStringLiteral("ClearEventFrame"), [this](guard::Procedure& p) {
        p(1, [this] {
            txtName->clear();
            state_.shownEventKey.clear();
        });
        p(2, [this] {
            cmbProject->Clear();
            cmbModule->Clear();
            cmbFunction->Clear();
        });
        p(3, [this] { lvwVariables->Clear(); });
        p(4, [this] { txtDescription->clear(); });
        p(5, [this] { imcSeverity->setCurrentIndex(0); });
        p(6, [this] { state_.lngInsertPoint = 0; });
        p(7, [this] {
            for (OptionButton* option : optInsertLoc)
                option->setValue(false);
        });
        p(8, [this] {
            for (QCheckBox* box : chkSysInfo)
                box->setChecked(false);
            // Box 4 starts checked, so GetSystemOptions on a cleared form gives 16.
            chkSysInfo[4]->setChecked(true);
        });
        p(9, [this] {
            // Set before TabTo, so page 0 is drawn grayed (key 2) before EnableTabs also sets the
            // offset.
            state_.lngGrayOffset = 1;
            TabTo(0);
        });
        p(10, [this] {
            state_.intButtonMode = 2;
            SetButtons(state_.intButtonMode);
        });
        p(11, [this] { EnableTabs(false); });
    });
}

void frmEventMaint::cmdClear_Click()
{
    procedure(kModule, QStringLiteral("cmdClear_Click"), [this](guard::Procedure& p) { p(1, [this] { ClearEventFrame(); }); });
}

void frmEventMaint::cmdClose_Click()
{
    procedure(kModule, QStringLiteral("cmdClose_Click"), [this](guard::Procedure& p) { p(1, [this] { reject(); }); });
}

void frmEventMaint::txtName_GotFocus()
{
    procedure(kModule, QStringLiteral("txtName_GotFocus"), [this](guard::Procedure& p) {
        // A simulated click at y 10, above the 20 cutoff, switches to the field's page. The same
        // leaving check runs as for a real click; Index 0 names the page this field sits on.
        p(1, [this] { pctEventTab_MouseDown(0, 0, 0, 50, 10); });
    });
}

void frmEventMaint::imcCategory_GotFocus()
{
    procedure(kModule, QStringLiteral("imcCategory_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { pctEventTab_MouseDown(0, 0, 0, 50, 10); });
    });
}

void frmEventMaint::imcSeverity_GotFocus()
{
    procedure(kModule, QStringLiteral("imcSeverity_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { pctEventTab_MouseDown(0, 0, 0, 50, 10); });
    });
}

void frmEventMaint::txtDescription_GotFocus()
{
    procedure(kModule, QStringLiteral("txtDescription_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { pctEventTab_MouseDown(0, 0, 0, 50, 10); });
    });
}

void frmEventMaint::optInsertLoc_GotFocus(qint16 Index)
{
    Q_UNUSED(Index)
    procedure(kModule, QStringLiteral("optInsertLoc_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { pctEventTab_MouseDown(1, 0, 0, 100, 10); });
    });
}

void frmEventMaint::chkSysInfo_GotFocus(qint16 Index)
{
    Q_UNUSED(Index)
    procedure(kModule, QStringLiteral("chkSysInfo_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { pctEventTab_MouseDown(3, 0, 0, 300, 10); });
    });
}

void frmEventMaint::txtName_LostFocus()
{
    procedure(kModule, QStringLiteral("txtName_LostFocus"), [this](guard::Procedure& p) {
        QString text;
        bool holdable = true;
        p(1, [&] { text = txtName->text(); });
        p(2, [&] { holdable = checkField(text); });
        // Writes back only when the checks changed the text.
        p(3, [&] {
            if (text != txtName->text())
                txtName->setText(text);
        });
        // The warning comes after the write-back, and the field keeps the text.
        if (!holdable)
            p(4, [&] { refuseCodePage(); });
    });
}

void frmEventMaint::txtDescription_LostFocus()
{
    procedure(kModule, QStringLiteral("txtDescription_LostFocus"), [this](guard::Procedure& p) {
        QString text;
        bool holdable = true;
        // Line breaks are stripped before the comma rule. A description that only lost its breaks
        // is still written back.
        p(1, [&] { text = fieldrules::withoutLineBreaks(txtDescription->toPlainText()); });
        p(2, [&] { holdable = checkField(text); });
        p(3, [&] {
            if (text != txtDescription->toPlainText())
                txtDescription->setPlainText(text);
        });
        if (!holdable)
            p(4, [&] { refuseCodePage(); });
    });
}

void frmEventMaint::cmbApplication_LostFocus()
{
    procedure(kModule, QStringLiteral("cmbApplication_LostFocus"), [this](guard::Procedure& p) {
        // The application field gets only the code-page rule, not the comma rule.
        if (!p.test(1, [&] { return fieldrules::sourceCanHold(cmbApplication->Text()); }))
            p(2, [&] { refuseCodePage(); });
    });
}

} // namespace tracelet::addin
