/*
 * Builds and runs the dialog that adds a category: a name box and an icon combo filled from the
 * maintenance window's tree image list, with positions given in twips. Losing focus from the name
 * box and pressing OK both run nameAllowed. OK also requires an icon and a non-blank name, then
 * SaveCategories writes the row unless the name already exists. Only after that are the name, icon
 * text and 1-based icon number handed to the owner's state and saved_ set. done() treats any close
 * without saved_ as a Cancel, and re-enables the owner's category combo when it has items.
 */
#include "TLAddin/editor/frmAddCategory.h"

#include "TLAddin/editor/CategoryStore.h"
#include "TLAddin/editor/FieldRules.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/Twips.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/FocusEvents.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tracelet::addin {

namespace {

// Name this dialog's procedures and handlers report to the guard.
const QString kModule = QStringLiteral("frmAddCategory");

} // namespace

frmAddCategory::frmAddCategory(frmEventMaint& owner)
    : QDialog(&owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      owner_(owner)
{
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("New Category"));
    // Only the size of the twips rectangle is used, fixing the dialog at that size.
    setFixedSize(twips(0, 0, 3525, 1365).size());
    auto* nameLabel = new QLabel(QStringLiteral("Category Name:"), this);
    nameLabel->setGeometry(twips(150, 105, 2490, 240));
    txtCatName = new QLineEdit(this);
    txtCatName->setObjectName(QStringLiteral("txtCatName"));
    txtCatName->setGeometry(twips(150, 345, 2490, 330));
    auto* iconLabel = new QLabel(QStringLiteral("Icon:"), this);
    iconLabel->setGeometry(twips(2700, 105, 675, 240));
    imcIcon = new ImageCombo(owner.imlTreeview, this);
    imcIcon->setObjectName(QStringLiteral("imcIcon"));
    imcIcon->setGeometry(twips(2700, 345, 675, 330));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(465, 795, 1140, 375));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twips(1965, 795, 1140, 375));
    focus_ = new widgets::FocusEvents(this);
    // Only the name box's lost focus is routed. Other controls losing focus run nothing.
    connect(focus_, &widgets::FocusEvents::lostFocus, this, [this](QWidget* control) {
        if (control == txtCatName)
            handler(kModule, QStringLiteral("txtCatName_LostFocus"), [this](guard::Procedure&) { txtCatName_LostFocus(); });
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        handler(kModule, QStringLiteral("cmdOK_Click"), [this](guard::Procedure&) { cmdOK_Click(); });
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        handler(kModule, QStringLiteral("cmdCancel_Click"), [this](guard::Procedure&) { cmdCancel_Click(); });
    });
    // Runs last because it fills imcIcon, which must exist by then.
    Form_Load();
}

frmAddCategory::~frmAddCategory() = default;

void frmAddCategory::Form_Load()
{
    procedure(kModule, QStringLiteral("Form_Load"), [this](guard::Procedure& p) {
        p(1, [this] {
            const ImageList& images = owner_.imlTreeview;
            // Offers the pictures from the Other picture up to the last one. When
            // lngOtherImageIndex is positive it is used; otherwise Other is looked up in the list.
            // For example, Other at 7 of 10 images offers positions 7 to 10.
            const qint32 other = lngOtherImageIndex > 0 ? lngOtherImageIndex : images.Index(ImageList::kOther);
            for (qint32 position = other; position <= images.Count(); ++position)
                imcIcon->AddItem(QString(), QString(), images.Key(position));
        });
        // The first offered picture starts selected, so OK normally finds an icon.
        p(2, [this] { imcIcon->setCurrentIndex(0); });
    });
}

// Checks for commas and apostrophes first, then whether the source code page can hold the name.
// The first failure shows its own message and returns false.
bool frmAddCategory::nameAllowed()
{
    const QString name = txtCatName->text();
    if (fieldrules::hasCommaOrApostrophe(name)) {
        MsgBox(QStringLiteral("Commas and Apostraphes not permitted in Category name."),
               dialogs::OkOnly | dialogs::Exclamation, QStringLiteral("Invalid Characters"));
        return false;
    }
    if (!fieldrules::sourceCanHold(name)) {
        MsgBox(fieldrules::kCodePageMessage, dialogs::OkOnly | dialogs::Exclamation, fieldrules::kValidationTitle);
        return false;
    }
    return true;
}

void frmAddCategory::txtCatName_LostFocus()
{
    procedure(kModule, QStringLiteral("txtCatName_LostFocus"), [this](guard::Procedure& p) {
        // A rejected name sends the focus back into the name box.
        if (!p.test(1, [this] { return nameAllowed(); }))
            p(2, [this] { focus_->setFocus(txtCatName); });
    });
}

void frmAddCategory::cmdOK_Click()
{
    procedure(kModule, QStringLiteral("cmdOK_Click"), [this](guard::Procedure& p) {
        if (p.test(1, [this] { return imcIcon->currentIndex() < 0; })) {
            p(2, [] { MsgBox(QStringLiteral("Error, You Must Select an Icon."), dialogs::OkOnly); });
            return;
        }
        if (p.test(3, [this] { return txtCatName->text().isEmpty(); })) {
            p(4, [] { MsgBox(QStringLiteral("The Category Name Cannot be Blank."), dialogs::OkOnly); });
            return;
        }
        // The focus may still be in the name box: its check runs here too.
        if (!p.test(5, [this] { return nameAllowed(); }))
            return;
        // When the row was not written the dialog stays open and saved_ stays false.
        if (!p.test(6, [this] { return SaveCategories(); }))
            return;
        p(7, [this] {
            owner_.state_.strNewCatName = txtCatName->text();
            owner_.state_.strNewCatKey = imcIcon->currentText();
            // Icon position as 1-based text; index 0 gives "1".
            owner_.state_.lngNewCatKey = QString::number(imcIcon->currentIndex() + 1);
            // Set before accept(), because accept() reaches done(), which reads saved_.
            saved_ = true;
            accept();
        });
    });
}

void frmAddCategory::cmdCancel_Click()
{
    procedure(kModule, QStringLiteral("cmdCancel_Click"), [this](guard::Procedure& p) { p(1, [this] { reject(); }); });
}

// written stays false when the name already exists or the add step fails inside the guard.
bool frmAddCategory::SaveCategories()
{
    bool written = false;
    procedure(kModule, QStringLiteral("SaveCategories"), [&](guard::Procedure& p) {
        if (p.test(1, [this] { return categories::contains(txtCatName->text()); })) {
            p(2, [] { MsgBox(QStringLiteral("Error, Category Already Exists"), dialogs::OkOnly); });
            return;
        }
        p(3, [&] {
            categories::add(txtCatName->text(), imcIcon->currentIndex());
            written = true;
        });
    });
    return written;
}

void frmAddCategory::done(int result)
{
    // Every close but OK's is a Cancel.
    if (!saved_)
        owner_.state_.strNewCatName = QStringLiteral("NONE");
    Form_Unload();
    // The result passed in is ignored. saved_ alone decides Accepted or Rejected, after
    // Form_Unload has run.
    QDialog::done(saved_ ? QDialog::Accepted : QDialog::Rejected);
    Q_UNUSED(result)
}

void frmAddCategory::Form_Unload()
{
    procedure(kModule, QStringLiteral("Form_Unload"), [this](guard::Procedure& p) {
        // The owner's category combo is re-enabled only when it holds at least one category.
        if (p.test(1, [this] { return owner_.imcCategory->count() > 0; }))
            p(2, [this] { owner_.imcCategory->setEnabled(true); });
    });
}

} // namespace tracelet::addin
