#pragma once

#include "TLAddin/editor/Controls.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tracelet::widgets {
class FocusEvents;
}

namespace tracelet::addin {

class frmEventMaint;

// The "New Category" dialog: a name and one of the category pictures,
// stored in the category database. OK closes it with QDialog::Accepted
// after the row was written and leaves the name in the maintenance dialog's
// strNewCatName; every other close leaves "NONE" there. GUI thread only.
class frmAddCategory : public QDialog {
    Q_OBJECT
public:
    explicit frmAddCategory(frmEventMaint& owner);
    ~frmAddCategory() override;

    QLineEdit* txtCatName;
    ImageCombo* imcIcon;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void txtCatName_LostFocus();
    void cmdOK_Click();
    void cmdCancel_Click();
    // Writes the new row; false when it was not written.
    bool SaveCategories();

    void done(int result) override;

private:
    void Form_Load();
    void Form_Unload();
    // The name check of the lost focus; true when the name may stand.
    bool nameAllowed();

    frmEventMaint& owner_;
    widgets::FocusEvents* focus_ = nullptr;
    bool saved_ = false;
};

} // namespace tracelet::addin
