#pragma once

#include "TLViewer/dialogs/DialogControls.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tracelet::viewer {

class frmConfig;

// The "Modify Notification" dialog: gives the rules selected in the Options
// dialog's list another contact. Shown modally over the Options dialog,
// whose rule list it refills. GUI thread only.
class FrmModifyEvent : public QDialog {
    Q_OBJECT
public:
    explicit FrmModifyEvent(QWidget* parent = nullptr);

    // The Options dialog whose current rule it shows; loads the lists.
    void set_variables(frmConfig& parentform);

    QLabel *lblApp, *lblEvent;
    DropDownList *CmbMethod, *CmbPerson;
    QPushButton *cmdOkay, *cmdCancel;

    void cmdOkay_Click();

private:
    void Form_Load();

    frmConfig* parent_ = nullptr;
};

} // namespace tracelet::viewer
