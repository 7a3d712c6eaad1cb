/*
 * Lists the lines of the procedure chosen on the owner's Location page so the user can pick an
 * insert location, whose line number goes into the owner state's lngInsertPoint. Form_Load fills
 * the list from the owner's cmbProject, cmbModule and cmbFunction texts, each item keyed "Key"
 * followed by its code-module line number. Mouse clicks and keyboard moves all pass through
 * lstCodeSample_ItemClick, which keeps lngChosenLine, bLineChosen and the OK button in step. OK or
 * a double-click writes the line and closes through Form_QueryUnload, which refuses while no
 * acceptable line is chosen.
 */
#include "TLAddin/editor/frmInsertCall.h"

#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/Twips.h"
#include "TLAddin/instrument/EventLines.h"
#include "TLAddin/instrument/LocationLists.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmInsertCall");
// Item data role that holds each line's key.
constexpr int kKeyRole = Qt::UserRole;


} // namespace

frmInsertCall::frmInsertCall(frmEventMaint& owner)
    : QDialog(&owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      owner_(owner)
{
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("Insert Location"));
    setModal(true);
    setFixedSize(twips(0, 0, 9165, 6150).size());

    lstCodeSample = new QTreeWidget(this);
    lstCodeSample->setObjectName(QStringLiteral("lstCodeSample"));
    lstCodeSample->setGeometry(twips(120, 120, 8895, 5175));
    lstCodeSample->setColumnCount(1);
    lstCodeSample->setHeaderLabels({QStringLiteral("Code")});
    lstCodeSample->setRootIsDecorated(false);
    lstCodeSample->setToolTip(QStringLiteral("Select Insert Location"));
    lstCodeSample->setFont(QFont(QStringLiteral("Courier New"), 9));
    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setFlat(true);
    cmdOK->setGeometry(twips(7860, 5400, 1125, 375));
    // Stays disabled until lstCodeSample_ItemClick accepts a line.
    cmdOK->setEnabled(false);

    // The current item is the one chosen, however it changes (the mouse, the
    // arrow keys). A click handles its item again once the view has selected
    // it, so a line that cannot be accepted ends up unselected.
    const auto itemClick = [this](QTreeWidgetItem* item) {
        handler(kModule, QStringLiteral("lstCodeSample_ItemClick"),
                [&](guard::Procedure&) { lstCodeSample_ItemClick(item); });
    };
    // A null current item means no line is current and is ignored.
    connect(lstCodeSample, &QTreeWidget::currentItemChanged, this, [itemClick](QTreeWidgetItem* current) {
        if (current)
            itemClick(current);
    });
    connect(lstCodeSample, &QTreeWidget::itemClicked, this, itemClick);
    // The clicks of a double-click have already gone through itemClicked, so lngChosenLine and
    // bLineChosen reflect the line double-clicked.
    connect(lstCodeSample, &QTreeWidget::itemDoubleClicked, this,
            [this] {
                handler(kModule, QStringLiteral("lstCodeSample_DblClick"),
                        [this](guard::Procedure&) { lstCodeSample_DblClick(); });
            });
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { handler(kModule, QStringLiteral("cmdOK_Click"), [this](guard::Procedure&) { cmdOK_Click(); }); });
    Form_Load();
}

QString frmInsertCall::Key(const QTreeWidgetItem* item) { return item->data(0, kKeyRole).toString(); }

void frmInsertCall::Form_Load()
{
    procedure(kModule, QStringLiteral("Form_Load"), [this](guard::Procedure& p) {
        p(1, [this] {
            lngChosenLine = 0;
            bLineChosen = false;
        });
        ide::CodeModule* module = nullptr;
        QString procName;
        p(2, [&] {
            procName = owner_.cmbFunction->Text();
            module = &eventlines::componentOf(owner_.cmbProject->Text(), owner_.cmbModule->Text()).CodeModule();
            // The result of this member lookup is unused; it only makes step 2 fail when the
            // lookup fails.
            module->Members().Item(procName);
        });
        // If step 2 failed without ending the procedure, module stays null and the list stays
        // empty.
        if (!module)
            return;
        // The procedure's own lines, without the blank ones at its end.
        p(3, [&] {
            for (const locationlists::CodeLine& line : locationlists::procedureLines(*module, procName)) {
                auto* item = new QTreeWidgetItem(lstCodeSample, QStringList{line.text});
                item->setData(0, kKeyRole, QStringLiteral("Key%1").arg(line.number));
            }
        });
        p(5, [this] { cmdOK->setEnabled(false); });
    });
}

void frmInsertCall::lstCodeSample_ItemClick(QTreeWidgetItem* Item)
{
    procedure(kModule, QStringLiteral("lstCodeSample_ItemClick"), [&](guard::Procedure& p) {
        const int index = lstCodeSample->indexOfTopLevelItem(Item);
        // Item 0 is the procedure's declaration line and cannot be chosen; OK is left as it was,
        // but bLineChosen is false, so Form_QueryUnload still refuses to close.
        if (index == 0) {
            p(1, [&] {
                Item->setSelected(false);
                bLineChosen = false;
            });
        } else if (p.test(2, [&] {
                       // A line that follows one ending in the continuation mark '_' belongs to
                       // the same statement and is refused; after "x = a + _" the next line cannot
                       // be chosen.
                       return index > 0 && lstCodeSample->topLevelItem(index - 1)->text(0).trimmed().endsWith(u'_');
                   })) {
            p(3, [&] {
                Item->setSelected(false);
                bLineChosen = false;
                cmdOK->setEnabled(false);
            });
        } else {
            p(4, [&] {
                // mid(3) drops the "Key" prefix: "Key17" gives 17.
                lngChosenLine = Key(Item).mid(3).toInt();
                bLineChosen = true;
                cmdOK->setEnabled(true);
            });
        }
    });
}

void frmInsertCall::lstCodeSample_DblClick()
{
    procedure(kModule, QStringLiteral("lstCodeSample_DblClick"), [this](guard::Procedure& p) {
        // lngChosenLine keeps the last accepted line even after a refused line is clicked;
        // Form_QueryUnload still refuses then, through bLineChosen.
        if (p.test(1, [this] { return lngChosenLine > 0; }))
            p(2, [this] { cmdInsertOK_Click(); });
    });
}

void frmInsertCall::cmdOK_Click()
{
    procedure(kModule, QStringLiteral("cmdOK_Click"), [this](guard::Procedure& p) {
        // The line is written before Unload, so lngInsertPoint holds it even if Form_QueryUnload
        // then refuses.
        p(1, [this] { owner_.state_.lngInsertPoint = lngChosenLine; });
        p(2, [this] { Unload(); });
    });
}

void frmInsertCall::cmdInsertOK_Click()
{
    procedure(kModule, QStringLiteral("cmdInsertOK_Click"), [this](guard::Procedure& p) {
        // Same steps as cmdOK_Click, reported under this procedure's own name.
        p(1, [this] { owner_.state_.lngInsertPoint = lngChosenLine; });
        p(2, [this] { Unload(); });
    });
}

bool frmInsertCall::Form_QueryUnload(qint32 UnloadMode)
{
    bool cancel = false;
    procedure(kModule, QStringLiteral("Form_QueryUnload"), [&](guard::Procedure& p) {
        // Modes 0 (close box) and 1 (Unload) are the ones this form passes; both are refused while
        // no acceptable line is selected.
        if (p.test(1, [&] { return (UnloadMode == 0 || UnloadMode == 1) && !bLineChosen; })) {
            p(2, [] {
                MsgBox(QStringLiteral("Please select insert location"), dialogs::OkOnly,
                       QStringLiteral("Select Insert Location"));
            });
            p(3, [&] { cancel = true; });
        }
    });
    return cancel;
}

void frmInsertCall::Unload()
{
    if (!Form_QueryUnload(1))
        done(QDialog::Accepted);
}

// The close box and Escape both come here.
void frmInsertCall::reject()
{
    // With a line chosen, the close box ends the dialog Rejected without writing lngInsertPoint.
    if (!Form_QueryUnload(0))
        QDialog::reject();
}

} // namespace tracelet::addin
