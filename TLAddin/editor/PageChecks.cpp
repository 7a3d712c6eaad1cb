// The editor's lookups and the check of its pages.

#include "TLAddin/editor/FieldRules.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/VbText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tracelet::addin {

namespace {

// Passed to every guarded procedure in this file as the module name.
const QString kModule = QStringLiteral("frmEventMaint");

// (low + high) / 2 rounded to the nearest whole number, a half to the even one.
int middleOf(int low, int high)
{
    const int sum = low + high;
    const int half = sum / 2;
    if (sum % 2 == 0)
        return half;
    // An odd sum needs low < high, so half and half + 1 both stay in range. For example, low 0 and
    // high 3 give sum 3 and half 1, which is odd, so 2 is returned; low 0 and high 5 give half 2,
    // which is kept.
    return half % 2 == 0 ? half : half + 1;
}

} // namespace

// Halves the range with a case-insensitive compare, so the text is found only when the items are
// sorted in that order. Returns the 0-based index of the first equal item, or -1.
qint32 frmEventMaint::FindExactInCombo(const QComboBox* Ctl, const QString& strSearchFor)
{
    qint32 result = -1;
    procedure(kModule, QStringLiteral("FindExactInCombo"), [&](guard::Procedure& p) {
        p(1, [&] {
            int low = 0;
            // An empty combo gives high -1, so the loop never runs and the result stays -1.
            int high = Ctl->count() - 1;
            while (low <= high) {
                int middle = middleOf(low, high);
                const int order = Ctl->itemText(middle).compare(strSearchFor, Qt::CaseInsensitive);
                if (order == 0) {
                    // The halving may land on any of several equal items, so this steps back over
                    // earlier neighbours that vbstr::same holds equal, to return the lowest of
                    // them.
                    while (middle > 0 && vbstr::same(Ctl->itemText(middle - 1), strSearchFor))
                        --middle;
                    result = middle;
                    return;
                }
                if (order < 0)
                    low = middle + 1;
                else
                    high = middle - 1;
            }
        });
    });
    return result;
}

// Checks the fields in a fixed order and stops at the first failure. It reports the label, the
// page (0 or 1) and the control, and returns true only when every check passes. bProcedureComplete
// comes back false only for an empty project, component or function; pctEventTab_MouseDown uses
// that to keep the user from leaving the page.
bool frmEventMaint::LocationIsDefined(QString& strMissingField, qint32& lngMissingPage, QWidget*& ctlMissing,
                                      bool& bProcedureComplete)
{
    bool defined = false;
    procedure(kModule, QStringLiteral("LocationIsDefined"), [&](guard::Procedure& p) {
        // Set up front, so a run with no failure leaves it true.
        p(1, [&] { bProcedureComplete = true; });
        const auto missing = [&](const char* label, qint32 page, QWidget* control, bool procedureComplete) {
            strMissingField = QString::fromLatin1(label);
            lngMissingPage = page;
            ctlMissing = control;
            bProcedureComplete = procedureComplete;
        };
        if (p.test(2, [&] { return vbstr::trim(cmbApplication->Text()).isEmpty(); }))
            return missing(" application ", 0, cmbApplication, true);
        if (p.test(3, [&] { return vbstr::trim(imcCategory->Text()).isEmpty(); }))
            return missing(" category ", 0, imcCategory, true);
        if (p.test(4, [&] { return vbstr::trim(txtName->text()).isEmpty(); }))
            return missing(" name ", 0, txtName, true);
        // In edit mode 1, a name whose event node already exists under this application counts as
        // a failure. It is reported with the "NameExists" marker, which InformMissing tests for.
        if (p.test(5, [&] {
                return state_.intEditMode == 1 && commands_.CheckNodeExist(nodekey::event(cmbApplication->Text(), txtName->text()));
            }))
            return missing("NameExists", 0, txtName, true);
        if (p.test(6, [&] { return vbstr::trim(cmbProject->Text()).isEmpty(); }))
            return missing(" project ", 1, cmbProject, false);
        if (p.test(7, [&] { return vbstr::trim(cmbModule->Text()).isEmpty(); }))
            return missing(" component ", 1, cmbModule, false);
        if (p.test(8, [&] { return vbstr::trim(cmbFunction->Text()).isEmpty(); }))
            return missing(" function ", 1, cmbFunction, false);
        // Fails only when none of the three insert options is set.
        if (p.test(9, [&] {
                return !optInsertLoc[0]->Value() && !optInsertLoc[1]->Value() && !optInsertLoc[2]->Value();
            }))
            return missing(" insert location ", 1, optInsertLoc[0], true);
        // Reached only when no earlier check returned.
        p(10, [&] { defined = true; });
    });
    return defined;
}

void frmEventMaint::InformMissing(const QString& strMissingField, qint32 lngMissingPage, QWidget* ctlMissing)
{
    procedure(kModule, QStringLiteral("InformMissing"), [&](guard::Procedure& p) {
        // The spaced labels splice straight into the text. For example, " application " gives
        // "Entry required in the application field".
        if (strMissingField != QLatin1String("NameExists")) {
            p(1, [&] {
                MsgBox(QStringLiteral("Entry required in the") + strMissingField + QStringLiteral("field"),
                       dialogs::OkOnly | dialogs::Exclamation, QStringLiteral("Error"));
            });
            p(2, [&] { TabTo(lngMissingPage); });
            p(3, [&] { SetFocus(ctlMissing); });
            return;
        }
        // In edit mode 2 an existing name brings no warning and no focus change.
        if (p.test(4, [&] { return state_.intEditMode == 2; }))
            return;
        p(5, [&] {
            MsgBox(fieldrules::kNameExistsMessage, dialogs::OkOnly,
                   QStringLiteral("Error"));
        });
        p(6, [&] { TabTo(lngMissingPage); });
        p(7, [&] { SetFocus(ctlMissing); });
        // Selects the name only when the control is a line edit, so the user can type over it.
        p(8, [&] {
            if (auto* edit = qobject_cast<QLineEdit*>(ctlMissing))
                edit->selectAll();
        });
    });
}

} // namespace tracelet::addin

namespace tracelet::addin {

namespace {

// Position (from 1) of the last of `count` items whose text `same` holds
// equal to the text.
template<typename TextAt, typename Same>
qint32 lastEqual(int count, const QString& text, TextAt textAt, Same same)
{
    // Stays -1 when count is 0 or nothing matches; a later match replaces an earlier one. For
    // example, matches at indexes 1 and 3 leave 4.
    qint32 found = -1;
    for (int i = 0; i < count; ++i) {
        if (same(textAt(i), text))
            found = i + 1;
    }
    return found;
}

} // namespace

// Scans every item rather than halving, so the list need not be sorted. Names compare under the
// given code page, and the 1-based position of the last match is returned.
qint32 frmEventMaint::FindExactInListView(const VariableList* lvw, const QString& strSearchFor,
                                          const ide::CodePage& codePage)
{
    qint32 result = -1;
    procedure(QStringLiteral("frmEventMaint"), QStringLiteral("FindExactInListView"), [&](guard::Procedure& p) {
        p(1, [&] {
            result = lastEqual(lvw->Count(), strSearchFor, [&](int i) { return lvw->item(i)->text(); },
                               [&](const QString& a, const QString& b) { return ide::vbtext::sameName(a, b, codePage); });
        });
    });
    return result;
}

// Scans every item with vbstr::same and returns the 1-based position of the last match, or -1.
qint32 frmEventMaint::FindExactInImageCombo(const ImageCombo* imc, const QString& strSearchFor)
{
    qint32 result = -1;
    procedure(QStringLiteral("frmEventMaint"), QStringLiteral("FindExactInImageCombo"), [&](guard::Procedure& p) {
        p(1, [&] { result = lastEqual(imc->ListCount(), strSearchFor, [&](int i) { return imc->itemText(i); }, vbstr::same); });
    });
    return result;
}

// Builds a new event from the pages' controls. The shared pointer is filled only by the last step,
// so it stays empty unless all three steps run.
std::shared_ptr<clsEvent> frmEventMaint::CreateEventFromTabView()
{
    std::shared_ptr<clsEvent> event;
    procedure(QStringLiteral("frmEventMaint"), QStringLiteral("CreateEventFromTabView"), [&](guard::Procedure& p) {
        auto made = std::make_shared<clsEvent>();
        p(1, [&] {
            made->setApplication(cmbApplication->Text());
            // With no category selected, the step fails with NoObject before any category or icon
            // is set.
            if (imcCategory->currentIndex() < 0)
                throw guard::RuntimeFailure(guard::NoObject);
            made->setCategory(imcCategory->Text());
            // The icon key is the image list's key for the category item's image. The icon index
            // is then looked up again from that key.
            made->setIconKey(imlTreeview.Key(imlTreeview.Index(imcCategory->ItemImage(imcCategory->currentIndex()))));
            made->setIcon(imlTreeview.Index(made->IconKey()));
            made->setEventName(txtName->text());
            // A new event always starts enabled and unflagged.
            made->setStatus(QStringLiteral("Enabled"));
            made->setFlag(QStringLiteral("NoFlag"));
            made->setSeverity(imcSeverity->Text());
            made->setComment(txtDescription->toPlainText());
            made->setProjectName(cmbProject->Text());
            made->setComponentName(cmbModule->Text());
            made->setMethodName(cmbFunction->Text());
            made->setSysOpts(GetSystemOptions());
        });
        p(2, [&] { GetSelectedVariables(*made->colVariables()); });
        p(3, [&] { event = made; });
    });
    return event;
}

qint32 frmEventMaint::GetSystemOptions()
{
    qint32 mask = 0;
    procedure(QStringLiteral("frmEventMaint"), QStringLiteral("GetSystemOptions"), [&](guard::Procedure& p) {
        p(1, [&] {
            for (int i = 0; i < 13; ++i) {
                if (chkSysInfo[std::size_t(i)]->checkState() == Qt::Checked)
                    mask += 1 << i;
            }
        });
    });
    return mask;
}

void frmEventMaint::GetSelectedVariables(colVariables& variables)
{
    procedure(QStringLiteral("frmEventMaint"), QStringLiteral("GetSelectedVariables"), [&](guard::Procedure& p) {
        p(1, [&] {
            // Adds the selected items in list order; each item's text fills three of Add's
            // arguments.
            for (int i = 0; i < lvwVariables->Count(); ++i) {
                const QListWidgetItem* item = lvwVariables->item(i);
                if (!item->isSelected())
                    continue;
                variables.Add(item->text(), VariableList::SmallIcon(item), item->text(), VariableList::Tag(item),
                              item->text());
            }
        });
    });
}

} // namespace tracelet::addin
