// The Notification page of the Options dialog.
#include "TLViewer/dialogs/FrmAddEvent.h"
#include "TLViewer/dialogs/FrmModifyEvent.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "platform/dialogs/DialogService.h"

#include <QTreeWidget>

namespace tracelet::viewer {

// ExtendedSelection lets several rules be picked at once for Delete. The four buttons stand 80
// pixels apart along the bottom row.
void frmConfig::createNotificationPage(QWidget* page)
{
    pages[Notification]->setFrames({{QRectF(8, 32, 428, 240), QStringLiteral("Notifications")}});
    lvwNotifications = new QTreeWidget(page);
    lvwNotifications->setGeometry(16, 44, 412, 220);
    lvwNotifications->setRootIsDecorated(false);
    lvwNotifications->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CmdAddEvtTy = pageButton(page, QStringLiteral("Add"), 60);
    CmdModResToEvt = pageButton(page, QStringLiteral("Modify"), 140);
    cmdDeleteNotification = pageButton(page, QStringLiteral("Delete"), 220);
    ARCmdCancel3 = pageButton(page, QStringLiteral("Close"), 300);
}

// Columns take 2/7, 2/7, 2/7 and 1/7 of the width, the first 6 pixels less; for a width of 412
// that gives 111, 117, 117 and 58.
void frmConfig::InitNotificationsView()
{
    // The list's own width: its viewport has no size of its own until shown.
    const int width = lvwNotifications->width();
    lvwNotifications->setHeaderLabels(
        {QStringLiteral("Application"), QStringLiteral("Event"), QStringLiteral("Contact"), QStringLiteral("Method")});
    lvwNotifications->setColumnWidth(0, 2 * width / 7 - 6);
    lvwNotifications->setColumnWidth(1, 2 * width / 7);
    lvwNotifications->setColumnWidth(2, 2 * width / 7);
    lvwNotifications->setColumnWidth(3, width / 7);
}

void frmConfig::LoadNotifications()
{
    // Cleared first, so a failed call leaves the list empty.
    lvwNotifications->clear();
    db::Recordset rules;
    if (!logStoreCall([&] { rules = objLogs().get().GetNotifications(); }, this))
        return;
    const QList<QStringList> columns = {fieldTexts(rules, QStringLiteral("ApplicationName")),
                                        fieldTexts(rules, QStringLiteral("EventTypesString")),
                                        fieldTexts(rules, QStringLiteral("ContactName")),
                                        fieldTexts(rules, QStringLiteral("ContactMethod"))};
    // Row i takes the i-th text of each column list, one item per record, and all rows are added
    // in a single call.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(rules.recordCount());
    for (qsizetype i = 0; i < rules.recordCount(); ++i)
        rows.append(new QTreeWidgetItem({columns[0][i], columns[1][i], columns[2][i], columns[3][i]}));
    lvwNotifications->addTopLevelItems(rows);
}

void frmConfig::DeselectNotifications()
{
    lvwNotifications->clearSelection();
}

void frmConfig::enableRuleButtons()
{
    // Modify and Delete are enabled only when rules exist and mail_ has notification switched on.
    const bool rules = lvwNotifications->topLevelItemCount() > 0 && mail_.bNotifyEnabled;
    CmdModResToEvt->setEnabled(rules);
    cmdDeleteNotification->setEnabled(rules);
}

void frmConfig::lvwNotifications_ItemClick()
{
    CmdModResToEvt->setEnabled(true);
}

// Has no current-item check of its own; CmdModResToEvt_Click returns when no row is current.
void frmConfig::lvwNotifications_DblClick()
{
    if (lvwNotifications->topLevelItemCount() > 0)
        CmdModResToEvt_Click();
}

void frmConfig::CmdAddEvtTy_Click()
{
    FrmAddEvent dialog(this);
    // The whole dialog is handed over, so the add dialog can reach its list and buttons.
    dialog.set_variables(*this);
    dialogs::service().exec(dialog);
    // Only Modify and Delete are enabled here; nothing in this method reloads the rules.
    if (lvwNotifications->topLevelItemCount() > 0) {
        CmdModResToEvt->setEnabled(true);
        cmdDeleteNotification->setEnabled(true);
    }
}

void frmConfig::CmdModResToEvt_Click()
{
    if (!lvwNotifications->currentItem())
        return;
    FrmModifyEvent dialog(this);
    dialog.set_variables(*this);
    dialogs::service().exec(dialog);
}

void frmConfig::cmdDeleteNotification_Click()
{
    // Rules are removed only in the log store, so the row indices stay valid during the loop. Each
    // rule is named by its contact, event and application texts (columns 2, 1, 0).
    logStoreCall([this] {
        for (int i = 0; i < lvwNotifications->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = lvwNotifications->topLevelItem(i);
            if (row->isSelected())
                objLogs().get().RemoveNotification(row->text(2), row->text(1), row->text(0));
        }
    }, this);
    // The list is reloaded whether or not the removal succeeded. Delete keeps its state, and only
    // Modify is disabled when no rows remain.
    LoadNotifications();
    if (lvwNotifications->topLevelItemCount() > 0)
        DeselectNotifications();
    else
        CmdModResToEvt->setEnabled(false);
}

} // namespace tracelet::viewer
