#pragma once

#include "TLViewer/dialogs/DialogControls.h"
#include "platform/widgets/SortedCombo.h"

#include <QDialog>

class QPushButton;

namespace tracelet::viewer {

class frmConfig;

// The "Add Notification" dialog: an application, one of its event names, a
// contact and a method make a new notification rule. Shown modally over the
// Options dialog, whose rule list it refills. GUI thread only.
class FrmAddEvent : public QDialog {
    Q_OBJECT
public:
    explicit FrmAddEvent(QWidget* parent = nullptr);

    // The Options dialog whose rule list this dialog refills; loads the lists.
    void set_variables(frmConfig& parentform);

    widgets::SortedCombo* CmbApplication;
    DropDownList *CmbEvent, *cmbPerson, *cmbMethod;
    QPushButton *cmdOkay, *cmdCancel;

    void CmbEvent_DropDown();
    void cmdOkay_Click();

private:
    void Form_Load();

    frmConfig* parent_ = nullptr;
};

// The methods the mail flags allow, "Email" before "Pager".
QStringList notificationMethods();

} // namespace tracelet::viewer
