#pragma once

#include "TLViewer/dialogs/DialogControls.h"
#include "platform/widgets/SpinButton.h"
#include "platform/widgets/FlatPictureButton.h"
#include "platform/widgets/ImageCombo.h"

#include <QDialog>
#include <QMap>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace tracelet::viewer {

// The "Filter" dialog: which events the main window loads (eight filters
// with their pick lists from the log store, the event limit) and which of
// its columns it shows. It loads itself from the log store and the viewer
// settings when constructed; Apply writes the settings and, when nothing was
// missing, reloads the main window through `clearGrid`. GUI thread only.
class frmFilter : public QDialog {
    Q_OBJECT
public:
    explicit frmFilter(std::function<void()> clearGrid, QWidget* parent = nullptr);

    QCheckBox *ChkSeverity, *ChkEventNames, *ChkEventGroups, *ChkAppName, *ChkClientMch, *ChkUser, *ChkDate,
        *ChkFlagged;
    widgets::ImageCombo* ImgCmbSeverity;
    DropDownList *CmbEventNames, *CmbEventGroups, *CmbApplication, *CmbMachine, *CmbUser;
    QDateEdit* DTPicker1;
    QLineEdit* TxtMaxEvents;
    widgets::SpinButton* UpDTxtMaxEvents;
    // The column boxes by index, 0 to 12 without 9.
    QMap<int, QCheckBox*> chkTopics;
    widgets::FlatPictureButton *cmdApply, *cmdClose;

    // The index of the first item whose text equals `text` exactly; -1 when none does.
    static int ListCompare(const QComboBox* list, const QString& text);

    void cmdApply_Click();
    void UpDTxtMaxEvents_SpinUp();
    void UpDTxtMaxEvents_SpinDown();

private:
    void createFilters();
    void createColumns();
    void Form_Load();
    void fillLists();
    void restoreFilters();
    void restoreColumns();
    bool saveValues();

    std::function<void()> clearGrid_;
};

} // namespace tracelet::viewer
