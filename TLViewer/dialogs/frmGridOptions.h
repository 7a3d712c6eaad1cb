#pragma once

#include "platform/looks/Fonts.h"
#include "platform/widgets/FlatPictureButton.h"

#include <QDialog>

#include <functional>

class QCheckBox;

namespace tracelet::grid {
class GridView;
}

namespace tracelet::viewer {

// The "View Options" dialog: the main window's grid font, column dividers
// and autosize, stored in the viewer's "Config" settings and applied to the
// grid at once. `autosize` is the main window's Autosize ("Variables" or
// empty text). GUI thread only.
class frmGridOptions : public QDialog {
    Q_OBJECT
public:
    frmGridOptions(grid::GridView& grid, std::function<void(const QString&)> autosize, QWidget* parent = nullptr);

    QCheckBox* ChkAuSize;
    QCheckBox* ChkColumnDivider;
    widgets::FlatPictureButton *ARFont, *ARDefault, *ARApply, *ARClose;

    void ChooseFont();
    void SaveOptions();
    void RestoreDefaults();

    // The font last chosen (or the stored one after a cancelled choice),
    // whether a font was chosen since loading or the last Default, and how
    // many since loading or the last Apply or Default.
    const looks::StoredFont& rememberedFont() const { return remembered_; }
    bool fontChosen() const { return fontChosen_; }
    qint32 choiceCount() const { return choiceCount_; }

private:
    void setDividers(bool drawn);
    void autosizeBoth();

    grid::GridView& grid_;
    std::function<void(const QString&)> autosize_;
    looks::StoredFont remembered_;
    bool fontChosen_ = false;
    qint32 choiceCount_ = 0;
};

} // namespace tracelet::viewer
