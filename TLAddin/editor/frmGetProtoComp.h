#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tracelet::widgets {
class SortedCombo;
}

namespace tracelet::addin {

using widgets::SortedCombo;
class frmEventMaint;

// The chooser's mode: 1 a component for the object declaration, 2 a
// component for the release statement, 3 a procedure for the release
// statement.
extern qint32 lngGetProtoCompMode;

// The module chooser: offers the components of the dialog state's
// vbpInsertProtoProject (modes 1, 2) or the procedures of its
// vbcInsertProtoComponent (mode 3) and answers the choice in
// strGetProtoCompReturn. It closes only with a choice. Shown modally
// through the dialog service.
class frmGetProtoComp : public QDialog {
    Q_OBJECT
public:
    explicit frmGetProtoComp(frmEventMaint& owner);

    QLabel* lblTitle;
    SortedCombo* cmbChoices;
    QPushButton* cmdOK;

    void cmbChoices_GotFocus();
    void cmdOK_Click();
    // True cancels the closing.
    bool Form_QueryUnload(qint32 UnloadMode);
    void Unload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void Form_Load();

    frmEventMaint& owner_;
    bool choiceMade_ = false;
};

} // namespace tracelet::addin
