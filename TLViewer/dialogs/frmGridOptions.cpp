/*
 * Edits the grid's font, column dividers and autosize setting, storing them in the viewer settings
 * and applying them to the grid passed in. The constructor lays out the two boxes with separate
 * labels and four fixed-size buttons, loads the boxes from the stored flags and wires the buttons.
 * ChooseFont only shows a chosen font on the grid and keeps it in `remembered_`; SaveOptions
 * writes that font only when `fontChosen_` is set, then reapplies the stored font. RestoreDefaults
 * writes and applies the defaults at once and clears the choice state.
 */
#include "TLViewer/dialogs/frmGridOptions.h"

#include "TLViewer/ViewerSettings.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/GridView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace tracelet::viewer {

frmGridOptions::frmGridOptions(grid::GridView& grid, std::function<void(const QString&)> autosize, QWidget* parent)
    : QDialog(parent), ChkAuSize(new QCheckBox), ChkColumnDivider(new QCheckBox),
      ARFont(new widgets::FlatPictureButton(QStringLiteral("Font"))),
      ARDefault(new widgets::FlatPictureButton(QStringLiteral("Default"))),
      ARApply(new widgets::FlatPictureButton(QStringLiteral("Apply"))),
      ARClose(new widgets::FlatPictureButton(QStringLiteral("Close"))), grid_(grid), autosize_(std::move(autosize))
{
    setObjectName(QStringLiteral("frmGridOptions"));
    setWindowTitle(QStringLiteral("View Options"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QGridLayout(this);
    // The boxes' captions belong to the dialog's picture, not to the boxes.
    layout->addWidget(ChkAuSize, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Autosize Columns")), 0, 1);
    layout->addWidget(ChkColumnDivider, 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Column Dividers")), 1, 1);
    int column = 0;
    // Buttons fill two columns in order: indexes 0 to 3 land at (row 2, col 0), (2, 1), (3, 0),
    // (3, 1), so Apply sits under Font.
    for (widgets::FlatPictureButton* button : {ARFont, ARDefault, ARApply, ARClose}) {
        button->setFixedSize(70, 22);
        layout->addWidget(button, 2 + column / 2, column % 2);
        ++column;
    }
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ChkAuSize->setChecked(readAutoSize());
    ChkColumnDivider->setChecked(readColumnDividers());
    connect(ARFont, &QAbstractButton::clicked, this, &frmGridOptions::ChooseFont);
    connect(ARDefault, &QAbstractButton::clicked, this, &frmGridOptions::RestoreDefaults);
    connect(ARApply, &QAbstractButton::clicked, this, &frmGridOptions::SaveOptions);
    // Close ends the dialog with result 0 and writes nothing.
    connect(ARClose, &QAbstractButton::clicked, this, [this] { done(0); });
}

void frmGridOptions::setDividers(bool drawn)
{
    // Touches each column the grid has at the moment of the call.
    for (int column = 0; column < grid_.columnCount(); ++column)
        grid_.column(column).setDivider(drawn);
}

void frmGridOptions::autosizeBoth()
{
    // With no autosize callback neither pass runs.
    if (!autosize_)
        return;
    autosize_(QStringLiteral("Variables"));
    autosize_(QString());
}

void frmGridOptions::ChooseFont()
{
    dialogs::FontRequest request;
    // After a choice since loading or the last Apply or Default, the font dialog opens on that
    // choice; otherwise on the stored font.
    request.initial = viewerQFont(choiceCount_ != 0 ? remembered_ : readViewerFont());
    request.owner = this;
    try {
        const std::optional<QFont> chosen = dialogs::service().font(request);
        // Cancelling resets the remembered font to the stored one and leaves the grid and both
        // counters unchanged.
        if (!chosen) {
            remembered_ = readViewerFont();
            return;
        }
        const looks::StoredFont font = looks::storedFont(*chosen);
        const QFont shown = looks::font(font); // refuses a size no grid can take
        // State changes only after both conversions succeed; a throw from either leaves just
        // `remembered_` reset by the catch.
        fontChosen_ = true;
        ++choiceCount_;
        remembered_ = font;
        grid_.setFont(shown);
    } catch (const std::exception&) {
        remembered_ = readViewerFont();
        return;
    }
    // Reached only after a successful choice, so the boxes' current state is redone on the new
    // font before Apply.
    if (ChkAuSize->isChecked())
        autosizeBoth();
    if (ChkColumnDivider->isChecked())
        setDividers(true);
}

void frmGridOptions::SaveOptions()
{
    // The next Font dialog then opens on the stored font.
    choiceCount_ = 0;
    writeConfigFlag(config::ColumnDividers, ChkColumnDivider->isChecked());
    writeConfigFlag(config::AutoSize, ChkAuSize->isChecked());
    // `fontChosen_` stays set, so a later Apply writes `remembered_` again.
    if (fontChosen_)
        writeViewerFont(remembered_);
    // Unlike ChooseFont, an unchecked box here removes the dividers.
    setDividers(ChkColumnDivider->isChecked());
    // The grid shows what is now stored, read back from the settings.
    grid_.setFont(viewerQFont(readViewerFont()));
    if (ChkAuSize->isChecked())
        autosizeBoth();
}

void frmGridOptions::RestoreDefaults()
{
    ChkAuSize->setChecked(true);
    ChkColumnDivider->setChecked(true);
    const looks::StoredFont courier = defaultViewerFont();
    // Everything is written at once; no Apply is needed.
    writeViewerFont(courier);
    writeConfigFlag(config::ColumnDividers, true);
    writeConfigFlag(config::AutoSize, true);
    setDividers(true);
    grid_.setFont(viewerQFont(courier));
    autosizeBoth();
    choiceCount_ = 0;
    // Apply after Default writes no font until a new one is chosen.
    fontChosen_ = false;
}

} // namespace tracelet::viewer
