/*
 * Runs the Modify Notification dialog. set_variables records the Options dialog, fills Method from
 * the mail flags and Person from the log store, and labels the Options list's current rule. OK
 * then rewrites every selected rule of that list with the chosen person and method. It finishes by
 * refreshing the Options list and closing.
 */
#include "TLViewer/dialogs/FrmModifyEvent.h"

#include "TLViewer/dialogs/FrmAddEvent.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "platform/dialogs/DialogService.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tracelet::viewer {

FrmModifyEvent::FrmModifyEvent(QWidget* parent)
    : QDialog(parent), lblApp(new QLabel), lblEvent(new QLabel), CmbMethod(new DropDownList),
      CmbPerson(new DropDownList), cmdOkay(new QPushButton(QStringLiteral("OK"))),
      cmdCancel(new QPushButton(QStringLiteral("Cancel")))
{
    setObjectName(QStringLiteral("FrmModifyEvent"));
    setWindowTitle(QStringLiteral("Modify Notification"));
    auto* eventLabels = new QVBoxLayout;
    eventLabels->addWidget(lblApp);
    eventLabels->addWidget(lblEvent);
    auto* notificationFields = new QFormLayout;
    notificationFields->addRow(QStringLiteral("Method"), CmbMethod);
    notificationFields->addRow(QStringLiteral("Person"), CmbPerson);
    layOutRuleDialog(*this, eventLabels, notificationFields, cmdOkay, cmdCancel);
    connect(cmdOkay, &QPushButton::clicked, this, &FrmModifyEvent::cmdOkay_Click);
}

void FrmModifyEvent::set_variables(frmConfig& parentform)
{
    parent_ = &parentform;
    Form_Load();
}

void FrmModifyEvent::Form_Load()
{
    // As in the Add dialog, the first allowed method is preselected.
    CmbMethod->fill(notificationMethods());
    if (CmbMethod->count() > 0)
        CmbMethod->setCurrentIndex(0);
    CmbPerson->fill({});
    logStoreCall([this] { CmbPerson->fill(fieldTexts(objLogs().get().GetContact(), QStringLiteral("ContactName"))); },
                 this);
    // `parent_` must already have been set by set_variables. With no current rule the labels stay
    // blank and no person is chosen.
    const QTreeWidgetItem* rule = parent_->lvwNotifications->currentItem();
    if (!rule)
        return;
    lblApp->setText(QStringLiteral("Application:   ") + rule->text(0));
    lblEvent->setText(QStringLiteral("Event Name:   ") + rule->text(1));
    // Column 2 of a rule row holds its person. findText gives -1 when that name is no longer a
    // contact, leaving Person unchosen.
    CmbPerson->setCurrentIndex(CmbPerson->findText(rule->text(2), Qt::MatchExactly));
}

void FrmModifyEvent::cmdOkay_Click()
{
    bool refused = false;
    const QTreeWidget* rules = parent_->lvwNotifications;
    const bool called = logStoreCall([&] {
        // The whole loop runs inside one logStoreCall, so a throw on one row stops the rows after
        // it.
        for (int i = 0; i < rules->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = rules->topLevelItem(i);
            if (!row->isSelected())
                continue;
            bool repeat = false;
            // The old application, event, person and method come from row columns 0 to 3, and the
            // new person and method from the lists. An unchosen list passes empty text.
            objLogs().get().ModifyNotifications(row->text(0), row->text(1), row->text(2), row->text(3),
                                                CmbPerson->Text(), CmbMethod->Text(), repeat);
            // A refusal on any row is remembered while the remaining rows are still sent.
            refused = refused || repeat;
        }
    }, this);
    if (!called)
        return; // told already; the dialog stays for another try
    // The list is reloaded before the message box, so it already shows the stored state while the
    // message is up.
    parent_->LoadNotifications();
    if (refused)
        dialogs::msgBox(QStringLiteral("Notification Procedure Already Defined"), dialogs::OkOnly | dialogs::Information,
                        QStringLiteral("Redefinition!"), this);
    done(1);
}

} // namespace tracelet::viewer
