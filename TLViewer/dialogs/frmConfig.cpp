/*
 * Builds the Options dialog. Three pages share one tab strip, and a click on any page's strip
 * raises the page under that tab. The Contacts page runs a small state machine held in strAddMode,
 * strModifyMode and modifiedRow_. Add or Modify swaps the Modify button for Update and enables the
 * fields; Update then stores a new contact or rewrites the one Modify took, and restores the
 * buttons. Log store access goes through logStoreCall, and the lists are reloaded after most
 * changes.
 */
#include "TLViewer/dialogs/frmConfig.h"

#include "TLViewer/dialogs/EntryRules.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "platform/dialogs/DialogService.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace tracelet::viewer {

namespace {

// Every page has this size, and the dialog is fixed to the same size so that each page fills it
// exactly.
constexpr int kPageWidth = 444;
constexpr int kPageHeight = 313;
const QString kProgramTitle = QStringLiteral("Tracelet 2000");

// A thin wrapper that passes straight to the dialog service and returns its answer.
int say(const QString& text, int style, const QString& title, QWidget* owner)
{
    return dialogs::msgBox(text, style, title, owner);
}

} // namespace

const widgets::TabStrip& frmConfig::tabStrip()
{
    // Built once and shared by all three pages and by Page_MouseDown's hit test, so drawing and
    // clicking use the same tabs.
    static const widgets::TabStrip strip{
        {QStringLiteral("Contacts"), QStringLiteral("Notification"), QStringLiteral("Database Management")},
        {149, 298},
        20};
    return strip;
}

frmConfig::frmConfig(QWidget* parent) : QDialog(parent), mail_(mailSettings())
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(kPageWidth, kPageHeight);
    createPages();
    connectControls();
    Form_Load();
}

void frmConfig::createPages()
{
    // All three pages sit at (0, 0) at full size and only the raised one is seen. Each page
    // forwards its mouse-down, so a tab click on any page switches pages.
    for (int index = 0; index < 3; ++index) {
        auto* page = new widgets::PicturePage(tabStrip(), index, this);
        page->setGeometry(0, 0, kPageWidth, kPageHeight);
        connect(page, &widgets::PicturePage::MouseDown, this,
                [this](int, int, double x, double y) { Page_MouseDown(x, y); });
        // Stored by index so that the Contacts, Notification and DatabaseManagement values used
        // below pick the matching page.
        pages[size_t(index)] = page;
    }
    createContactsPage(pages[Contacts]);
    createNotificationPage(pages[Notification]);
    createMaintenancePage(pages[DatabaseManagement]);
}

FlatPictureButton* frmConfig::pageButton(QWidget* page, const QString& caption, int x)
{
    auto* button = new FlatPictureButton(caption, page);
    // Every page's buttons share one row at y = 284, each 70 wide and 22 high.
    button->setGeometry(x, 284, 70, 22);
    return button;
}

void frmConfig::createContactsPage(QWidget* page)
{
    pages[Contacts]->setFrames({{QRectF(8, 32, 428, 150), QStringLiteral("Current Contacts")}});
    lvContacts = new QTreeWidget(page);
    lvContacts->setGeometry(16, 44, 412, 130);
    lvContacts->setRootIsDecorated(false);
    lvContacts->setSelectionMode(QAbstractItemView::SingleSelection);
    auto label = [page](const QString& text, int x, int y) {
        auto* l = new QLabel(text, page);
        l->setGeometry(x, y, 120, 16);
        return l;
    };
    auto field = [page](int x, int y, int width) {
        auto* f = new QLineEdit(page);
        f->setGeometry(x, y, width, 21);
        return f;
    };
    lblName = label(QStringLiteral("Name"), 16, 192);
    txtName = field(16, 210, 410);
    lblEmail = label(QStringLiteral("Email Address"), 16, 236);
    txtEmail = field(16, 254, 410);
    lblAccessNumber = label(QStringLiteral("Pager Access Number"), 231, 192);
    txtAccessNumber = field(231, 210, 195);
    lblPagerID = label(QStringLiteral("Pager ID"), 231, 236);
    txtPagerID = field(231, 254, 195);
    txtPagerID->setMaxLength(256);
    // The dialog filters this field's events so that leaving it runs the pager ID check in
    // eventFilter.
    txtPagerID->installEventFilter(this);
    // These start hidden. Form_Load shows the name and e-mail labels, and InitContactsView shows
    // the pager controls only when paging is enabled.
    for (QWidget* hidden : {static_cast<QWidget*>(lblName), static_cast<QWidget*>(lblEmail),
                            static_cast<QWidget*>(lblAccessNumber), static_cast<QWidget*>(lblPagerID),
                            static_cast<QWidget*>(txtAccessNumber), static_cast<QWidget*>(txtPagerID)})
        hidden->hide();
    // Modify and Update share x = 140; only one of them is shown at a time.
    cmdAddContact = pageButton(page, QStringLiteral("Add"), 60);
    ARModify = pageButton(page, QStringLiteral("Modify"), 140);
    ARUpdate = pageButton(page, QStringLiteral("Update"), 140);
    ARDelete = pageButton(page, QStringLiteral("Delete"), 220);
    CmdCancel1 = pageButton(page, QStringLiteral("Close"), 300);
}

void frmConfig::connectControls()
{
    connect(lvContacts, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { lvContacts_ItemClick(item); });
    // While a contact is being modified the list keeps the row Modify took.
    connect(lvContacts, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Only applies while Modify is active and a row was taken. Blocking signals keeps the
        // reselection from running this handler again.
        if (strModifyMode == u"Modify" && current != modifiedRow_ && modifiedRow_) {
            const QSignalBlocker block(lvContacts);
            lvContacts->setCurrentItem(modifiedRow_);
        }
    });
    connect(cmdAddContact, &QAbstractButton::clicked, this, &frmConfig::cmdAddContact_Click);
    connect(ARModify, &QAbstractButton::clicked, this, &frmConfig::ARModify_Click);
    connect(ARUpdate, &QAbstractButton::clicked, this, &frmConfig::ARUpdate_Click);
    connect(ARDelete, &QAbstractButton::clicked, this, &frmConfig::ARDelete_Click);
    connect(CmdCancel1, &QAbstractButton::clicked, this, &frmConfig::CloseDialog);

    connect(lvwNotifications, &QTreeWidget::itemClicked, this, &frmConfig::lvwNotifications_ItemClick);
    connect(lvwNotifications, &QTreeWidget::itemDoubleClicked, this, &frmConfig::lvwNotifications_DblClick);
    connect(CmdAddEvtTy, &QAbstractButton::clicked, this, &frmConfig::CmdAddEvtTy_Click);
    connect(CmdModResToEvt, &QAbstractButton::clicked, this, &frmConfig::CmdModResToEvt_Click);
    connect(cmdDeleteNotification, &QAbstractButton::clicked, this, &frmConfig::cmdDeleteNotification_Click);
    connect(ARCmdCancel3, &QAbstractButton::clicked, this, &frmConfig::CloseDialog);

    connect(UpDLogSize, &widgets::SpinButton::SpinUp, this, &frmConfig::UpDLogSize_SpinUp);
    connect(UpDLogSize, &widgets::SpinButton::SpinDown, this, &frmConfig::UpDLogSize_SpinDown);
    connect(UpDDaysOld, &widgets::SpinButton::SpinUp, this, &frmConfig::UpDDaysOld_SpinUp);
    connect(UpDDaysOld, &widgets::SpinButton::SpinDown, this, &frmConfig::UpDDaysOld_SpinDown);
    followBox(chkMaxLogSize, {txtLogSize, UpDLogSize});
    followBox(chkDeleteDaysOld, {txtDaysOld, UpDDaysOld});
    followBox(ChkRemove, {CmbApps1});
    followBox(ChkEventsFrom, {CmbApps2});
    followBox(ChkEventBefore, {DTPicker3});
    connect(ARApply, &QAbstractButton::clicked, this, &frmConfig::ApplyMaintenance);
    connect(ARcmdDelAllEvts, &QAbstractButton::clicked, this, &frmConfig::ARcmdDelAllEvts_Click);
    connect(ARCmdCancel2, &QAbstractButton::clicked, this, &frmConfig::CloseDialog);
}

// Runs once from the constructor, after every page control exists and is connected.
void frmConfig::Form_Load()
{
    strAddMode = QStringLiteral("None");
    strModifyMode.clear();
    lblName->show();
    lblEmail->show();
    // The contact fields stay disabled until Add or Modify is clicked.
    setContactFieldsEnabled(false);
    cmdAddContact->setEnabled(true);
    ARUpdate->setEnabled(false);
    ARUpdate->hide();
    CmdCancel1->setEnabled(true);

    InitNotificationsView();
    LoadNotifications();
    InitContactsView();
    LoadContacts();
    LoadMaintenance();

    // This runs while the dialog is still being built, so the message appears before the Options
    // dialog itself. Adding contacts and adding rules are both turned off.
    if (!mail_.bNotifyEnabled) {
        say(QStringLiteral("Email and Pager functionality not available.\nNotification entry disabled."),
            dialogs::OkOnly | dialogs::Information, QStringLiteral("Insufficient Functionality"), this);
        cmdAddContact->setEnabled(false);
        CmdAddEvtTy->setEnabled(false);
    }
    // Takes the same path as a click at point (100, 10) of the tab strip, which selects the
    // starting page and clears any rule selection.
    Page_MouseDown(100, 10);

    ARModify->show();
    // Modify and Delete need at least one contact and notification support.
    const bool contacts = lvContacts->topLevelItemCount() > 0 && mail_.bNotifyEnabled;
    ARModify->setEnabled(contacts);
    ARDelete->setEnabled(contacts);
    enableRuleButtons();
}

void frmConfig::Page_MouseDown(double x, double y)
{
    // tabAt is negative when the point misses every tab, and then nothing changes.
    const int page = tabStrip().tabAt(x, y);
    if (page < 0)
        return;
    DeselectNotifications();
    ShowPage(page);
}

void frmConfig::ShowPage(int page)
{
    // The index is not checked; callers pass a tabAt result or a page enumerator.
    widgets::PicturePage* shown = pages[size_t(page)];
    shown->move(0, 0);
    shown->raise();
    shown->show();
    intCurrentPage = page;
}

void frmConfig::CloseDialog()
{
    done(0);
}

bool frmConfig::eventFilter(QObject* watched, QEvent* event)
{
    // The check runs only while the field is visible, that is when paging is shown. The event is
    // always passed on, never consumed.
    if (watched == txtPagerID && event->type() == QEvent::FocusOut && txtPagerID->isVisible())
        txtPagerID_LostFocus();
    return QDialog::eventFilter(watched, event);
}

// Contacts ------------------------------------------------------------------

void frmConfig::InitContactsView()
{
    // The list's own width: its viewport has no size of its own until shown.
    const int width = lvContacts->width();
    lvContacts->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Email")});
    // Without paging the width splits 2:3 between Name and Email, so a 412-pixel list gives 158
    // and 247.
    lvContacts->setColumnWidth(0, 2 * width / 5 - 6);
    lvContacts->setColumnWidth(1, 3 * width / 5);
    if (!mail_.bPagerEnabled)
        return;
    lvContacts->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Email"), QStringLiteral("Pager")});
    // With paging, Email shrinks and Pager takes the rest: for 412 that is 185 and 61, and Name
    // keeps 158.
    lvContacts->setColumnWidth(1, int(2.25 * width / 5));
    lvContacts->setColumnWidth(2, int(0.75 * width / 5));
    for (QWidget* shown : {static_cast<QWidget*>(txtAccessNumber), static_cast<QWidget*>(txtPagerID),
                           static_cast<QWidget*>(lblAccessNumber), static_cast<QWidget*>(lblPagerID)})
        shown->show();
    // The name and e-mail fields are narrowed to 195 so they end at x = 211, left of the pager
    // fields at x = 231.
    txtName->resize(195, txtName->height());
    txtEmail->resize(195, txtEmail->height());
}

void frmConfig::LoadContacts()
{
    lvContacts->clear();
    // clear() deletes the old rows, so the row Modify kept must be forgotten along with them.
    modifiedRow_ = nullptr;
    db::Recordset contacts;
    if (!logStoreCall([&] { contacts = objLogs().get().GetContact(); }, this))
        return;
    const QStringList names = fieldTexts(contacts, QStringLiteral("ContactName"));
    const QStringList emails = fieldTexts(contacts, QStringLiteral("ContactEmail"));
    const QStringList pagers = fieldTexts(contacts, QStringLiteral("ContactPager"));
    QList<QTreeWidgetItem*> rows;
    rows.reserve(names.size());
    // The three lists are parallel, so index i names, addresses and pages the same contact.
    for (qsizetype i = 0; i < names.size(); ++i) {
        QStringList texts{names[i], emails[i]};
        if (mail_.bPagerEnabled)
            texts.append(pagers[i]);
        rows.append(new QTreeWidgetItem(texts));
    }
    lvContacts->addTopLevelItems(rows);
}

QString frmConfig::rowName(const QTreeWidgetItem* item) const
{
    // A null item gives empty text.
    return item ? item->text(0) : QString();
}

void frmConfig::setContactFieldsEnabled(bool enabled)
{
    for (QWidget* control : {static_cast<QWidget*>(txtName), static_cast<QWidget*>(txtEmail),
                             static_cast<QWidget*>(txtAccessNumber), static_cast<QWidget*>(txtPagerID),
                             static_cast<QWidget*>(lblName), static_cast<QWidget*>(lblEmail),
                             static_cast<QWidget*>(lblAccessNumber), static_cast<QWidget*>(lblPagerID)})
        control->setEnabled(enabled);
}

void frmConfig::clearContactFields()
{
    for (QLineEdit* field : {txtName, txtEmail, txtAccessNumber, txtPagerID})
        field->clear();
}

void frmConfig::lvContacts_ItemClick(QTreeWidgetItem* item)
{
    // During Modify a click would overwrite the fields being edited, so it is ignored.
    if (strModifyMode == u"Modify" || !item)
        return;
    txtName->setText(item->text(0));
    txtEmail->setText(item->text(1));
    // A clicked contact is only displayed; the fields stay read-only until Modify.
    for (QLineEdit* field : {txtName, txtEmail, txtAccessNumber, txtPagerID})
        field->setEnabled(false);
    if (mail_.bNotifyEnabled)
        ARModify->setEnabled(true);
}

void frmConfig::cmdAddContact_Click()
{
    ARUpdate->show();
    ARUpdate->setEnabled(true);
    ARModify->hide();
    ARModify->setEnabled(false);
    ARDelete->setEnabled(false);
    cmdAddContact->setEnabled(false);
    for (QLabel* label : {lblName, lblEmail, lblAccessNumber, lblPagerID})
        label->setEnabled(true);
    txtName->setEnabled(true);
    // The e-mail field is editable only with e-mail, and the pager fields only with paging.
    txtEmail->setEnabled(mail_.bEmailEnabled);
    txtPagerID->setEnabled(mail_.bPagerEnabled);
    txtAccessNumber->setEnabled(mail_.bPagerEnabled);
    clearContactFields();
    // ARUpdate_Click reads this mode to know it must save a new contact.
    strAddMode = QStringLiteral("Add");
    txtName->setFocus();
}

void frmConfig::ARModify_Click()
{
    // Modify needs a contact in the fields, which a list click puts there.
    if (txtName->text().trimmed().isEmpty())
        return;
    strModifyMode = QStringLiteral("Modify");
    // Kept so that the currentItemChanged handler can hold the selection on this row.
    modifiedRow_ = lvContacts->currentItem();
    ARModify->hide();
    ARModify->setEnabled(false);
    ARUpdate->show();
    ARUpdate->setEnabled(true);
    cmdAddContact->setEnabled(false);
    ARDelete->setEnabled(false);
    txtName->setEnabled(true);
    lblName->setEnabled(true);
    txtEmail->setEnabled(mail_.bEmailEnabled);
    lblEmail->setEnabled(mail_.bEmailEnabled);
    for (QWidget* pager : {static_cast<QWidget*>(txtPagerID), static_cast<QWidget*>(txtAccessNumber),
                           static_cast<QWidget*>(lblPagerID), static_cast<QWidget*>(lblAccessNumber)})
        pager->setEnabled(mail_.bPagerEnabled);
    // The old values identify the contact for ModifyContact and restore the fields if the update
    // fails.
    strOldName = txtName->text();
    strOldEmail = txtEmail->text();
    strOldAccessNumber = txtAccessNumber->text();
    strOldPagerID = txtPagerID->text();
}

void frmConfig::ARUpdate_Click()
{
    // The modes and buttons are reset first, so both branches below run with the fields disabled.
    strModifyMode.clear();
    modifiedRow_ = nullptr;
    cmdAddContact->setEnabled(true);
    ARDelete->setEnabled(true);
    CmdCancel1->setEnabled(true);
    setContactFieldsEnabled(false);

    if (strAddMode == u"Add") {
        // Whether the save succeeds or fails, add mode ends and the fields are cleared.
        SaveNewContact();
        strAddMode = QStringLiteral("None");
        clearContactFields();
    } else {
        // The contact Modify took, by the name it had then.
        bool success = false;
        // ModifyContact sets `success` to false when it cannot find the old contact.
        const bool called = logStoreCall([&] {
            objLogs().get().ModifyContact(strOldName, strOldEmail, strOldPagerID, txtName->text(), txtEmail->text(),
                                          txtPagerID->text(), txtAccessNumber->text(), success);
        }, this);
        if (called && !success)
            say(QStringLiteral("Name not in Contacts List.  Cannot update."), dialogs::OkOnly | dialogs::Exclamation,
                QStringLiteral("Update Error"), this);
        // After a failed call or a refusal, the fields show the contact as it was.
        if (!called || !success) {
            txtName->setText(strOldName);
            txtEmail->setText(strOldEmail);
            txtPagerID->setText(strOldPagerID);
            txtAccessNumber->setText(strOldAccessNumber);
        }
        // The rule list is reloaded too; its third column holds contact names, which
        // FrmModifyEvent matches against the contacts.
        LoadNotifications();
        LoadContacts();
    }
    endUpdate();
}

void frmConfig::endUpdate()
{
    ARUpdate->hide();
    ARUpdate->setEnabled(false);
    ARModify->show();
    // Modify is enabled only if contacts remain and notification is supported.
    ARModify->setEnabled(lvContacts->topLevelItemCount() > 0 && mail_.bNotifyEnabled);
}

std::optional<bool> frmConfig::nameStored(const QString& name)
{
    QStringList names;
    if (!logStoreCall([&] { names = fieldTexts(objLogs().get().GetContact(), QStringLiteral("ContactName")); }, this))
        return std::nullopt;
    // The name check ignores case, so "bob" matches a stored "Bob". A failed store call gives
    // nullopt so the caller stops.
    return names.contains(name, Qt::CaseInsensitive);
}

bool frmConfig::SaveNewContact()
{
    const QString incomplete = QStringLiteral("Incomplete Information");
    // The address is trimmed in the field itself so the stored and displayed text agree; the name
    // is not trimmed.
    txtEmail->setText(txtEmail->text().trimmed());
    if (txtName->text().isEmpty() || txtEmail->text().isEmpty()) {
        say(QStringLiteral("Contact name or address is missing"), dialogs::OkOnly, incomplete, this);
        return false;
    }
    // Pager details are required only when paging is enabled.
    if (mail_.bPagerEnabled && (txtAccessNumber->text().isEmpty() || txtPagerID->text().isEmpty())) {
        say(QStringLiteral("Contact pager information missing"), dialogs::OkOnly, incomplete + u'!', this);
        return false;
    }
    // The address format is checked only when e-mail is enabled.
    if (mail_.bEmailEnabled && !IsValidEmail(txtEmail->text())) {
        say(QStringLiteral("Invalid Email address"), dialogs::OkOnly, QStringLiteral("Incorrect Information"), this);
        return false;
    }
    const auto duplicate = [this] {
        say(QStringLiteral("Name already exists. Please select a different name"), dialogs::OkOnly,
            QStringLiteral("Duplicate Name"), this);
        // The name is cleared so the user types another one.
        txtName->clear();
        return false;
    };
    // The log store would overwrite a contact of that name and report success.
    const QString name = txtName->text();
    const std::optional<bool> stored = nameStored(name);
    // logStoreCall has already shown the problem, so the save stops without a second message.
    if (!stored)
        return false;
    if (*stored)
        return duplicate();
    bool success = false;
    if (!logStoreCall([&] {
            objLogs().get().AddEmailContact(name, txtEmail->text(), txtPagerID->text(), txtAccessNumber->text(), success);
        }, this))
        return false;
    // A refusal from the store is reported the same way as a name found beforehand.
    if (!success)
        return duplicate();
    QStringList texts{name, txtEmail->text()};
    if (mail_.bPagerEnabled)
        texts.append(txtPagerID->text());
    // The new row goes to the top instead of reloading the list, so the store's own order applies
    // only after the next LoadContacts.
    lvContacts->insertTopLevelItem(0, new QTreeWidgetItem(texts));
    txtName->clear();
    txtEmail->clear();
    if (mail_.bPagerEnabled)
        txtPagerID->clear();
    return true;
}

void frmConfig::ARDelete_Click()
{
    QTreeWidgetItem* current = lvContacts->currentItem();
    if (!current)
        return;
    const QString name = rowName(current);
    const int answer = say(QStringLiteral("You are About to Delete Contact Information for ") + name,
                           dialogs::OkCancel | dialogs::Information, kProgramTitle, this);
    // Only Ok deletes. Cancel still clears the fields and releases the store client.
    if (answer == dialogs::Ok) {
        logStoreCall([&] {
            bwdb::LogsProxy& logs = objLogs().get();
            bool success = false;
            logs.DeleteContact(name, success);
            // Going by the question asked below, a refused deletion means rules still name the
            // contact. Removing them and deleting again is offered.
            if (success)
                return;
            // The question is asked from inside the store call. No leaves both the contact and its
            // rules in place.
            if (say(QStringLiteral("Notifications exist for selected contact. Remove them?"),
                    dialogs::YesNo | dialogs::Exclamation, QStringLiteral("Remove Notifications?"), this) != dialogs::Yes)
                return;
            logs.RemoveNotification(name);
            // The second attempt's result is not checked; the reloads below show the outcome.
            logs.DeleteContact(name, success);
        }, this);
        LoadContacts();
        LoadNotifications();
    }
    clearContactFields();
    // Released even when nothing was deleted, so the next store use creates a fresh proxy.
    objLogs().release();
}

void frmConfig::txtPagerID_LostFocus()
{
    // An accepted pager ID leaves focus wherever it went.
    if (!pagerIdRejected(txtPagerID->text()))
        return;
    say(QStringLiteral("Invalid characters in PagerID field.  Field is Numeric only."),
        dialogs::OkOnly | dialogs::Exclamation, QStringLiteral("Entry Error"), this);
    // The Contacts page is raised in case focus moved elsewhere, then focus returns so the user
    // can correct the field.
    ShowPage(Contacts);
    txtPagerID->setFocus();
}

} // namespace tracelet::viewer
