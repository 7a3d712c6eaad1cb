#pragma once

#include <QDialog>

class QLabel;

namespace tracelet::widgets {
class FlatPictureButton;
}

namespace tracelet::monitor {

// The modal About box "About Tracelet 2000": the About picture, a button
// that starts the system-information tool the registry names, and OK.
// Errors report under module "frmAbout". GUI thread.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    QLabel* pctAbout;
    widgets::FlatPictureButton* cmdSysInfo;
    widgets::FlatPictureButton* cmdOK;

    void cmdOK_Click();
    void cmdSysInfo_Click();
    // Finds and starts the tool, or tells the user it is unavailable.
    void StartSysInfo();
    // Reads one registry value as text into KeyVal; true when it was read.
    static bool GetKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);
};

} // namespace tracelet::monitor
