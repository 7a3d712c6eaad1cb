/*
 * Lets the user pick one name for the code instrumentation: in modes 1 and 2 a component of the
 * owner state's vbpInsertProtoProject, in mode 3 a procedure of its vbcInsertProtoComponent, with
 * lngGetProtoCompMode read when the form loads and again each time the list gains focus. The list
 * starts locked and empty; it is cleared and refilled through the owning frmEventMaint's
 * PopulateModuleCombo or PopulateFunctionCombo when it gains focus. OK and the close box both pass
 * through Form_QueryUnload, which stores non-empty list text in the owner's strGetProtoCompReturn
 * and otherwise keeps the form open. The caller sets the mode and the state's project (and, for
 * mode 3, its component) before building the form.
 */
#include "TLAddin/editor/frmGetProtoComp.h"

#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/Twips.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>

namespace tracelet::addin {

// Read by Form_Load, cmbChoices_GotFocus, cmdOK_Click and Form_QueryUnload; with a value outside 1
// to 3 the title and text stay as the constructor set them and OK does nothing.
qint32 lngGetProtoCompMode = 0;

namespace {

const QString kModule = QStringLiteral("frmGetProtoComp");

// Modes 1 and 2 both list components and differ only in the wording; mode 3 lists procedures.
bool choosesComponent() { return lngGetProtoCompMode == 1 || lngGetProtoCompMode == 2; }
bool knownMode() { return lngGetProtoCompMode >= 1 && lngGetProtoCompMode <= 3; }


} // namespace

frmGetProtoComp::frmGetProtoComp(frmEventMaint& owner)
    : QDialog(&owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      owner_(owner)
{
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("Choose Module"));
    setModal(true);
    // Sizes and positions are given in twips and converted by twips(); the form cannot be resized.
    setFixedSize(twips(0, 0, 4680, 2160).size());

    lblTitle = new QLabel(QStringLiteral("Please choose project module to insert the Data Marshall Prototype call into."), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(twips(120, 120, 4440, 735));
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setWordWrap(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    lblTitle->setFont(font);
    cmbChoices = new SortedCombo(this);
    cmbChoices->setObjectName(QStringLiteral("cmbChoices"));
    cmbChoices->setGeometry(twips(360, 960, 3960, 315));
    // Stays locked until the first cmbChoices_GotFocus unlocks and fills it.
    cmbChoices->setLocked(true);
    // The filter turns the list's focus-in events into cmbChoices_GotFocus; see eventFilter.
    cmbChoices->installEventFilter(this);
    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setFlat(true);
    cmdOK->setGeometry(twips(1777, 1515, 1125, 375));
    // handler rather than procedure: the click comes from the event loop, so an error the guard
    // raises again is logged here instead of escaping.
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { handler(kModule, QStringLiteral("cmdOK_Click"), [this](guard::Procedure&) { cmdOK_Click(); }); });
    Form_Load();
}

void frmGetProtoComp::Form_Load()
{
    procedure(kModule, QStringLiteral("Form_Load"), [this](guard::Procedure& p) {
        p(1, [this] { choiceMade_ = false; });
        QString project;
        // A null project gives an empty name in the text rather than a failure.
        if (knownMode())
            p(2, [&] { project = owner_.state_.vbpInsertProtoProject ? owner_.state_.vbpInsertProtoProject->Name() : QString(); });
        if (lngGetProtoCompMode == 1) {
            p(3, [&] {
                setWindowTitle(QStringLiteral("Insert Class Reference"));
                lblTitle->setText(QStringLiteral("Please choose the component of ") + project
                                  + QStringLiteral(" to insert the Tracelet 2000 log class reference into."));
            });
        } else if (lngGetProtoCompMode == 2) {
            p(4, [&] {
                setWindowTitle(QStringLiteral("Insert Class Destructor"));
                lblTitle->setText(QStringLiteral("Please choose the component of ") + project
                                  + QStringLiteral(" to insert the Tracelet 2000 log class destructor into."));
            });
        } else if (lngGetProtoCompMode == 3) {
            p(5, [&] {
                setWindowTitle(QStringLiteral("Select Method"));
                lblTitle->setText(QStringLiteral("Please choose the method of ") + project
                                  + QStringLiteral(" to insert the Tracelet 2000 log class destructor into."));
            });
        }
    });
}

void frmGetProtoComp::cmbChoices_GotFocus()
{
    procedure(kModule, QStringLiteral("cmbChoices_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { cmbChoices->setLocked(false); });
        if (choosesComponent()) {
            // Every qualifying focus-in clears and refills the list, so a project or component
            // changed in the state since the last focus shows up.
            p(2, [this] { cmbChoices->Clear(); });
            p(3, [this] {
                // A missing project raises NoObject, which the guard reports under
                // cmbChoices_GotFocus.
                if (!owner_.state_.vbpInsertProtoProject)
                    throw guard::RuntimeFailure(guard::NoObject);
                owner_.PopulateModuleCombo(owner_.state_.vbpInsertProtoProject->VBComponents(), cmbChoices);
            });
        } else if (lngGetProtoCompMode == 3) {
            p(4, [this] { cmbChoices->Clear(); });
            p(5, [this] {
                if (!owner_.state_.vbpInsertProtoProject || !owner_.state_.vbcInsertProtoComponent)
                    throw guard::RuntimeFailure(guard::NoObject);
                owner_.PopulateFunctionCombo(owner_.state_.vbpInsertProtoProject->Name(),
                                             owner_.state_.vbcInsertProtoComponent->Name(), cmbChoices);
            });
        }
    });
}

void frmGetProtoComp::cmdOK_Click()
{
    procedure(kModule, QStringLiteral("cmdOK_Click"), [this](guard::Procedure& p) {
        if (!knownMode())
            return;
        if (p.test(1, [this] { return !cmbChoices->Text().isEmpty(); })) {
            p(2, [this] {
                // Stored before Unload so that Form_QueryUnload sees choiceMade_ and lets the form
                // close.
                owner_.state_.strGetProtoCompReturn = cmbChoices->Text();
                choiceMade_ = true;
            });
            p(3, [this] { Unload(); });
            return;
        }
        p(4, [] {
            if (choosesComponent())
                MsgBox(QStringLiteral("Please select a module "), dialogs::OkOnly, QStringLiteral("Choose module"));
            else
                MsgBox(QStringLiteral("Please choose a method "), dialogs::OkOnly, QStringLiteral("Choose Method"));
        });
        // OtherFocusReason passes the check in eventFilter, so the list is cleared and refilled as
        // it regains focus.
        p(5, [this] { cmbChoices->setFocus(Qt::OtherFocusReason); });
    });
}

bool frmGetProtoComp::Form_QueryUnload(qint32 UnloadMode)
{
    Q_UNUSED(UnloadMode)
    bool cancel = false;
    procedure(kModule, QStringLiteral("Form_QueryUnload"), [&](guard::Procedure& p) {
        // A choice already stored by cmdOK_Click lets the form close without further checks.
        if (choiceMade_)
            return;
        // Closing with text in the list, for example through the close box, keeps that text as the
        // answer just as OK would.
        if (p.test(1, [this] { return !cmbChoices->Text().isEmpty(); })) {
            p(2, [this] {
                owner_.state_.strGetProtoCompReturn = cmbChoices->Text();
                choiceMade_ = true;
            });
            return;
        }
        if (knownMode()) {
            p(3, [] {
                if (choosesComponent())
                    MsgBox(QStringLiteral("Please choose a module"), dialogs::OkOnly, QStringLiteral("Choose Module"));
                else
                    MsgBox(QStringLiteral("Please choose a method "), dialogs::OkOnly, QStringLiteral("Choose Method"));
            });
            p(4, [this] { cmbChoices->setFocus(Qt::OtherFocusReason); });
        }
        // Every path that gets here refuses the closing, whatever the mode, so the form stays open
        // until the list holds text.
        p(5, [&] { cancel = true; });
    });
    return cancel;
}

void frmGetProtoComp::Unload()
{
    // UnloadMode 1 stands for closing by the program; the modal run ends Accepted only when
    // Form_QueryUnload does not cancel.
    if (!Form_QueryUnload(1))
        done(QDialog::Accepted);
}

bool frmGetProtoComp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cmbChoices && event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus returning because the window was activated again or a drop-down closed is skipped,
        // since cmbChoices_GotFocus would otherwise clear the list right after an entry was picked
        // from it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            handler(kModule, QStringLiteral("cmbChoices_GotFocus"),
                    [this](guard::Procedure&) { cmbChoices_GotFocus(); });
    }
    // Passed on so the combo still gets its own focus handling.
    return QDialog::eventFilter(watched, event);
}

// The close box and Escape both come here.
void frmGetProtoComp::reject()
{
    // UnloadMode 0 stands for the close box; with text in the list the answer is stored and the
    // dialog then ends Rejected.
    if (!Form_QueryUnload(0))
        QDialog::reject();
}

} // namespace tracelet::addin
