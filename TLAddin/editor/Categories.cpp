// The category list of the Description page and its two buttons.

#include "TLAddin/editor/CategoryStore.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/editor/frmAddCategory.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "platform/dialogs/DialogService.h"

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

} // namespace

void frmEventMaint::LoadCategories()
{
    procedure(kModule, QStringLiteral("LoadCategories"), [this](guard::Procedure& p) {
        p(1, [this] {
            imcCategory->clear();
            imcCategory->setCurrentIndex(-1);
        });
        // Without the database the list stays empty from step 1 and both buttons are disabled, so
        // neither can reach the missing file.
        if (!p.test(2, [] { return categories::exists(); })) {
            p(3, [this] {
                MsgBox(QStringLiteral("Event Category database (TLK.db) missing."), dialogs::OkOnly | dialogs::Exclamation,
                       QStringLiteral("Error"));
                cmdAddCategory->setEnabled(false);
                cmdRemoveCategory->setEnabled(false);
            });
        } else {
            QList<categories::Category> rows;
            p(4, [&] { rows = categories::load(); });
            p(5, [&] {
                // Icon values count from the "Other" picture: its index is lngOtherImageIndex when
                // that is above 0, else the index the image list gives for ImageList::kOther.
                const qint32 other = lngOtherImageIndex > 0 ? lngOtherImageIndex : imlTreeview.Index(ImageList::kOther);
                for (const categories::Category& row : rows) {
                    // A value beyond the pictures shows "Other".
                    const qint64 position = other + row.icon;
                    // The sum is computed in 64 bits; for example, other 5 and icon 3 give
                    // position 8, shown by the key at 8 when Count is at least 8. A negative icon
                    // also falls back to "Other".
                    const QString image = row.icon >= 0 && position <= imlTreeview.Count()
                        ? imlTreeview.Key(qint32(position))
                        : ImageList::kOther;
                    imcCategory->AddItem(row.name, row.name, image);
                }
            });
        }
        // The first row is selected whenever the list holds any, so each reload from the buttons
        // ends with a selection.
        if (p.test(6, [this] { return imcCategory->count() > 0; }))
            p(7, [this] { imcCategory->setCurrentIndex(0); });
    });
}

void frmEventMaint::cmdAddCategory_Click()
{
    procedure(kModule, QStringLiteral("cmdAddCategory_Click"), [this](guard::Procedure& p) {
        int answer = 0;
        p(1, [&] {
            frmAddCategory dialog(*this);
            // The dialog runs through the dialog service, and its result decides below whether a
            // category was added.
            answer = dialogs::service().exec(dialog);
        });
        // The list is reloaded whether the dialog added a category or was cancelled.
        p(2, [this] { LoadCategories(); });
        // The dialog's own answer tells an added category from a cancel, so
        // a category may be named "None" too.
        if (answer == QDialog::Accepted) {
            p(3, [this] {
                const qint32 found = FindExactInImageCombo(imcCategory, state_.strNewCatName);
                // The search result is read as counting from 1, with 0 for none: 3 selects index
                // 2, and 0 leaves nothing selected.
                imcCategory->setCurrentIndex(found > 0 ? found - 1 : -1);
            });
        }
        // Remove becomes available once the reloaded list holds any category.
        if (p.test(4, [this] { return imcCategory->count() > 0; }))
            p(5, [this] { cmdRemoveCategory->setEnabled(true); });
    });
}

void frmEventMaint::cmdRemoveCategory_Click()
{
    procedure(kModule, QStringLiteral("cmdRemoveCategory_Click"), [this](guard::Procedure& p) {
        // The first stored row matching the shown text in any letter case is deleted. The list is
        // then rebuilt from the database; whether a row was found is not checked.
        p(1, [this] { categories::removeFirst(imcCategory->Text()); });
        p(2, [this] { LoadCategories(); });
    });
}

} // namespace tracelet::addin
