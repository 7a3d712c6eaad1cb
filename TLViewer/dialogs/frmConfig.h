#pragma once

#include "TLViewer/dialogs/DialogControls.h"
#include "platform/widgets/SpinButton.h"
#include "TLViewer/dialogs/MailSettings.h"
#include "platform/widgets/FlatPictureButton.h"
#include "platform/widgets/PicturePage.h"

#include <QDialog>

#include <array>
#include <optional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tracelet::viewer {

using widgets::FlatPictureButton;

// The "Options" dialog: the log store's contacts, notification rules and
// database maintenance on three picture pages chosen in their tab strip.
// Every change goes to the log store at once through objLogs(); a failing
// call is told and leaves the dialog usable. Shown modally through the
// dialog service; it loads itself when constructed. GUI thread only.
class frmConfig : public QDialog {
    Q_OBJECT
public:
    enum Page { Contacts = 0, Notification = 1, DatabaseManagement = 2 };

    explicit frmConfig(QWidget* parent = nullptr);

    static const widgets::TabStrip& tabStrip();

    int intCurrentPage = 0;
    QString strAddMode = QStringLiteral("None");
    QString strModifyMode;
    QString strOldName, strOldEmail, strOldAccessNumber, strOldPagerID;

    std::array<widgets::PicturePage*, 3> pages{};

    // Contacts page
    QTreeWidget* lvContacts;
    QLabel *lblName, *lblEmail, *lblAccessNumber, *lblPagerID;
    QLineEdit *txtName, *txtEmail, *txtAccessNumber, *txtPagerID;
    FlatPictureButton *cmdAddContact, *ARModify, *ARUpdate, *ARDelete, *CmdCancel1;

    // Notification page
    QTreeWidget* lvwNotifications;
    FlatPictureButton *CmdAddEvtTy, *CmdModResToEvt, *cmdDeleteNotification, *ARCmdCancel3;

    // Database Management page
    QCheckBox *chkMaxLogSize, *chkDeleteDaysOld;
    QLineEdit *txtLogSize, *txtDaysOld;
    widgets::SpinButton *UpDLogSize, *UpDDaysOld;
    QCheckBox *ChkRemove, *ChkEventsFrom, *ChkEntireDB, *ChkEventBefore;
    DropDownList *CmbApps1, *CmbApps2;
    QDateEdit* DTPicker3;
    FlatPictureButton *ARcmdDelAllEvts, *ARApply, *ARCmdCancel2;

    // A press on a page at (x, y) in its picture's pixels.
    void Page_MouseDown(double x, double y);
    void ShowPage(int page);
    QWidget* currentPage() const { return pages[size_t(intCurrentPage)]; }

    void lvContacts_ItemClick(QTreeWidgetItem* item);
    void cmdAddContact_Click();
    void ARModify_Click();
    void ARUpdate_Click();
    void ARDelete_Click();
    void txtPagerID_LostFocus();

    void lvwNotifications_ItemClick();
    void lvwNotifications_DblClick();
    void CmdAddEvtTy_Click();
    void CmdModResToEvt_Click();
    void cmdDeleteNotification_Click();
    void LoadNotifications();
    void DeselectNotifications();

    void UpDLogSize_SpinUp();
    void UpDLogSize_SpinDown();
    void UpDDaysOld_SpinUp();
    void UpDDaysOld_SpinDown();
    void ApplyMaintenance();
    void ARcmdDelAllEvts_Click();

    void CloseDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A flat button in the row along a page's bottom, `x` pixels from its left.
    static FlatPictureButton* pageButton(QWidget* page, const QString& caption, int x);
    void createPages();
    void createContactsPage(QWidget* page);
    void createNotificationPage(QWidget* page);
    void createMaintenancePage(QWidget* page);
    void connectControls();
    void Form_Load();

    void InitContactsView();
    void LoadContacts();
    bool SaveNewContact();
    // Whether the log store holds a contact of that name (letter case ignored); nullopt when it cannot tell.
    std::optional<bool> nameStored(const QString& name);
    void setContactFieldsEnabled(bool enabled);
    void clearContactFields();
    void endUpdate();
    QString rowName(const QTreeWidgetItem* item) const;

    void InitNotificationsView();
    void enableRuleButtons();

    void LoadMaintenance();
    void fillApplicationLists();
    void followBox(QCheckBox* box, std::initializer_list<QWidget*> controls);
    void runClearSteps();

    const MailSettings mail_;
    QTreeWidgetItem* modifiedRow_ = nullptr;
};

} // namespace tracelet::viewer
