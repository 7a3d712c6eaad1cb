#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tracelet::addin {

class frmEventMaint;

// The "Insert Location" picker: the lines of the procedure chosen on the
// Location page, from its declaration to its End line; accepting one writes
// its number into the dialog's lngInsertPoint. It can be left only by
// accepting a line. Shown modally through the dialog service.
class frmInsertCall : public QDialog {
    Q_OBJECT
public:
    explicit frmInsertCall(frmEventMaint& owner);

    QTreeWidget* lstCodeSample;
    QPushButton* cmdOK;

    // The line of the item last accepted (0 until one is), and whether the
    // item last clicked can be accepted.
    qint32 lngChosenLine = 0;
    bool bLineChosen = false;

    void lstCodeSample_ItemClick(QTreeWidgetItem* Item);
    void lstCodeSample_DblClick();
    void cmdOK_Click();
    void cmdInsertOK_Click();
    // True cancels the closing; UnloadMode 0 the close box, 1 the program.
    bool Form_QueryUnload(qint32 UnloadMode);
    // Closes the form as the program does, unless Form_QueryUnload refuses.
    void Unload();

    // The item's line number, from its key "Key" & line.
    static QString Key(const QTreeWidgetItem* item);

protected:
    void reject() override;

private:
    void Form_Load();

    frmEventMaint& owner_;
};

} // namespace tracelet::addin
