#pragma once

#include "platform/looks/Fonts.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tracelet::widgets {
class FlatPictureButton;
class OptionButton;
class PicturePage;
class SortedCombo;
class SpinButton;
} // namespace tracelet::widgets

namespace tracelet::monitor {

// The tool window's settings dialog "Configure Tracelet 2000", modeless:
// three pages (retrieval and deletion, printing, grid look) chosen by their
// tab strip, and About, Close and Apply. Apply writes every setting of
// section "Config" and sets bConfigApplied; the dialog stays open. Closing
// it clears bConfigOpen. Errors report under module "frmConfig". GUI thread.
class frmConfig : public QWidget {
    Q_OBJECT
public:
    explicit frmConfig(QWidget* owner = nullptr); // Form_Load
    ~frmConfig() override;                        // Form_Unload

    // Pages.
    std::array<widgets::PicturePage*, 3> pctConfig{};
    // Page 0.
    std::array<widgets::OptionButton*, 3> optAppProj{};
    QLineEdit* txtDays;
    widgets::SpinButton* spnDays;
    QComboBox* cboTimePeriod;
    QLineEdit* txtNumber;
    widgets::SpinButton* spnNumEvents;
    widgets::SortedCombo* cboDelApps;
    widgets::FlatPictureButton* cmdDeleteEvents;
    // Page 1.
    QLineEdit* txtPageHeader;
    QLineEdit* txtPageFooter;
    QCheckBox* chkRepeatColHeaders;
    // Page 2.
    std::array<widgets::OptionButton*, 2> optColHeader{};
    QCheckBox* chkAutoSize;
    QCheckBox* chkBackBitmaps;
    QCheckBox* chkAlternatingRows;
    QCheckBox* chkColumnDividers;
    QCheckBox* chkRowDividers;
    widgets::FlatPictureButton* cmdChooseColor;
    widgets::FlatPictureButton* cmdResetColor;
    widgets::FlatPictureButton* cmdChooseFont;
    // Below the pages.
    widgets::FlatPictureButton* cmdShowAbout;
    widgets::FlatPictureButton* cmdCancel;
    widgets::FlatPictureButton* cmdApply;

    // State of one opening.
    qint32 lngCurrentPage = 0;
    QString strGridDisplay;
    qint16 intHeadRows = 0;
    qint32 colour = 0;        // the alternate rows' colour, as stored
    looks::StoredFont font;   // the grid font

    void Form_Load();
    void Form_Unload();
    void cmdApply_Click();
    void cmdCancel_Click();
    void cmdShowAbout_Click();
    void TabTo(qint32 Index);
    void pctConfig_MouseDown(int Index, double X, double Y);
    void optAppProj_Click(int Index);
    void optColHeader_Click(int Index);
    void spnDays_SpinUp();
    void spnDays_SpinDown();
    void spnNumEvents_SpinUp();
    void spnNumEvents_SpinDown();
    void txtDays_LostFocus();
    void txtNumber_LostFocus();
    void chkBackBitmaps_Click();
    void chkAlternatingRows_Click();
    void cmdChooseColor_Click();
    void cmdResetColor_Click();
    void cmdChooseFont_Click();
    void cboDelApps_GotFocus();
    void cmdDeleteEvents_Click();

signals:
    // Apply has saved every setting.
    void applied();
    // The dialog is closing.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPage0();
    void createPage1();
    void createPage2();
    void createButtons();
    void connectHandlers();
    void spin(QLineEdit* box, int step, const QString& name);
    void bound(QLineEdit* box, int bound, const QString& name);
    bool unloaded_ = false;
};

} // namespace tracelet::monitor
