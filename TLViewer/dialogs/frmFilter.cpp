/*
 * Edits the viewer's event filters and grid columns, which persist in the registry under the
 * BWEventViewer application name in the sections "Filter", "FilterValues" and "Column". The
 * constructor builds the Filters group, then the Columns group, then the button row. It then calls
 * Form_Load, which fills the drop-down lists from the log store and restores the saved choices
 * into them. Apply writes every column and filter switch, then the values of the ticked filters.
 * The clearGrid_ callback runs only when no ticked list lacked a choice. Close ends the dialog
 * with result 0 and writes nothing.
 */
#include "TLViewer/dialogs/frmFilter.h"

#include "TLViewer/Registry.h"
#include "TLViewer/dialogs/EntryRules.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "platform/dialogs/DialogService.h"
#include "platform/pictures/ImageList.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <limits>

namespace tracelet::viewer {

namespace {

// kFilter and kShow are the only stored texts read as "on"; cmdApply_Click writes "dontfilter" and
// "dontshow" for off, and any other text, including a missing key, also reads as off.
const QString kApp = QStringLiteral("BWEventViewer");
const QString kFilter = QStringLiteral("filter");
const QString kShow = QStringLiteral("show");

// Built once on first use and shared by every dialog, so the ImageCombo's pictures outlive any one
// dialog.
const pictures::ImageList& severityPictures()
{
    static const pictures::ImageList list({QStringLiteral("Low"), QStringLiteral("Moderate"), QStringLiteral("High")});
    return list;
}

// The column keys in the order they are read and written, with their boxes.
const QList<std::pair<QString, int>>& columnKeys()
{
    // Pairs each registry key with its chkTopics index; index 9 is absent here just as in
    // createColumns, and read and write follow this list's order, not the index order.
    static const QList<std::pair<QString, int>> keys{
        {QStringLiteral("Flag"), 5},      {QStringLiteral("Severity"), 8},  {QStringLiteral("Date"), 0},
        {QStringLiteral("Application"), 6}, {QStringLiteral("Project"), 10}, {QStringLiteral("Event"), 2},
        {QStringLiteral("Category"), 1},  {QStringLiteral("Function"), 4},  {QStringLiteral("Variables"), 11},
        {QStringLiteral("Description"), 3}, {QStringLiteral("Machine"), 7}, {QStringLiteral("User"), 12}};
    return keys;
}

// The same Registry object is reused for every key, so section and key are set anew before each
// RegGet.
QString read(Registry& registry, const QString& section, const QString& key)
{
    registry.setSection(section);
    registry.setKey(key);
    registry.RegGet();
    return registry.Setting();
}

// RegSave stores the value straight away, so each call is one separate registry write.
void write(Registry& registry, const QString& section, const QString& key, const QString& value)
{
    registry.setSection(section);
    registry.setKey(key);
    registry.setSetting(value);
    registry.RegSave();
}

// A fresh Registry per load or save, carrying only the application name.
Registry viewerRegistry()
{
    Registry registry;
    registry.setAppname(kApp);
    return registry;
}

} // namespace

frmFilter::frmFilter(std::function<void()> clearGrid, QWidget* parent)
    : QDialog(parent), clearGrid_(std::move(clearGrid))
{
    setObjectName(QStringLiteral("frmFilter"));
    setWindowTitle(QStringLiteral("Filter"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // createFilters must run first because it installs the dialog's QVBoxLayout, which
    // createColumns and the button row below reach through layout().
    createFilters();
    createColumns();
    cmdApply = new widgets::FlatPictureButton(QStringLiteral("Apply"));
    cmdClose = new widgets::FlatPictureButton(QStringLiteral("Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (widgets::FlatPictureButton* button : {cmdApply, cmdClose}) {
        button->setFixedSize(70, 22);
        buttons->addWidget(button);
    }
    // The cast holds only because createFilters created this dialog's layout as a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(cmdApply, &QAbstractButton::clicked, this, &frmFilter::cmdApply_Click);
    connect(cmdClose, &QAbstractButton::clicked, this, [this] { done(0); });
    connect(UpDTxtMaxEvents, &widgets::SpinButton::SpinUp, this, &frmFilter::UpDTxtMaxEvents_SpinUp);
    connect(UpDTxtMaxEvents, &widgets::SpinButton::SpinDown, this, &frmFilter::UpDTxtMaxEvents_SpinDown);
    Form_Load();
}

void frmFilter::createFilters()
{
    auto* filters = new QGroupBox(QStringLiteral("Filters"));
    auto* grid = new QGridLayout(filters);
    int row = 0;
    // row is captured by reference, so each call takes the next grid row. Ticking the box enables
    // its control through toggled, so a control's starting state must be set elsewhere, as
    // restoreFilters does. Flagged passes no control and only takes a row.
    auto add = [&](QCheckBox*& box, const QString& caption, QWidget* control) {
        box = new QCheckBox(caption);
        grid->addWidget(box, row, 0);
        if (control) {
            grid->addWidget(control, row, 1);
            connect(box, &QCheckBox::toggled, control, &QWidget::setEnabled);
        }
        ++row;
    };
    ImgCmbSeverity = new widgets::ImageCombo(severityPictures());
    CmbEventNames = new DropDownList;
    CmbEventGroups = new DropDownList;
    CmbApplication = new DropDownList;
    CmbMachine = new DropDownList;
    CmbUser = new DropDownList;
    DTPicker1 = new QDateEdit;
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    // The explicit initializer_list type lets the ImageCombo and the DropDownLists share one loop
    // as QComboBox pointers.
    for (QComboBox* list : std::initializer_list<QComboBox*>{ImgCmbSeverity, CmbEventNames, CmbEventGroups,
                                                             CmbApplication, CmbMachine, CmbUser})
        list->setMinimumWidth(200);
    add(ChkSeverity, QStringLiteral("Severity"), ImgCmbSeverity);
    add(ChkEventNames, QStringLiteral("Event"), CmbEventNames);
    add(ChkEventGroups, QStringLiteral("Category"), CmbEventGroups);
    add(ChkAppName, QStringLiteral("Application "), CmbApplication);
    add(ChkClientMch, QStringLiteral("Machine"), CmbMachine);
    add(ChkUser, QStringLiteral("User"), CmbUser);
    add(ChkDate, QStringLiteral("Only Show Events After:"), DTPicker1);
    add(ChkFlagged, QStringLiteral("Flagged"), nullptr);

    // Goes in the row after the eight filter rows (row 8), with no box of its own, so it is never
    // disabled.
    TxtMaxEvents = new QLineEdit;
    UpDTxtMaxEvents = new widgets::SpinButton;
    UpDTxtMaxEvents->setFixedSize(16, 21);
    auto* limit = new QHBoxLayout;
    limit->addWidget(TxtMaxEvents);
    limit->addWidget(UpDTxtMaxEvents);
    grid->addWidget(new QLabel(QStringLiteral("Maximum Events")), row, 0);
    grid->addLayout(limit, row, 1);

    // Making this layout the dialog's own is what later lets layout() find it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filters);
}

void frmFilter::createColumns()
{
    // Keyed by chkTopics index; three per grid row, so place 4 (Function) lands at row 1, column 1
    // and place 11 (User) at row 3, column 2.
    static const QList<std::pair<int, QString>> captions{
        {0, QStringLiteral("Date/Time")}, {1, QStringLiteral("Category")},    {2, QStringLiteral("Event")},
        {3, QStringLiteral("Comments")},  {4, QStringLiteral("Function")},    {5, QStringLiteral("Flag")},
        {6, QStringLiteral("Application")}, {7, QStringLiteral("Machine")},   {8, QStringLiteral("Severity")},
        {10, QStringLiteral("Project")},  {11, QStringLiteral("Variables")}, {12, QStringLiteral("User")}};
    auto* columns = new QGroupBox(QStringLiteral("Columns"));
    auto* grid = new QGridLayout(columns);
    int place = 0;
    for (const auto& [index, caption] : captions) {
        auto* box = new QCheckBox(caption);
        grid->addWidget(box, place / 3, place % 3);
        chkTopics.insert(index, box);
        ++place;
    }
    static_cast<QVBoxLayout*>(layout())->addWidget(columns);
}

// Exact, case-sensitive text match; returns the first matching index, or -1 when none matches or
// the list is empty.
int frmFilter::ListCompare(const QComboBox* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i) == text)
            return i;
    return -1;
}

// Severity items and lists are filled before restoreFilters, because restoring matches the saved
// texts against the items already in each list.
void frmFilter::Form_Load()
{
    ImgCmbSeverity->clear();
    for (const QString& severity : {QStringLiteral("Low"), QStringLiteral("Moderate"), QStringLiteral("High")})
        ImgCmbSeverity->AddItem(severity, severity, severity);
    // Index 2 is High, which stays selected when no saved severity matches.
    ImgCmbSeverity->setCurrentIndex(2);
    fillLists();
    restoreFilters();
    restoreColumns();
}

void frmFilter::fillLists()
{
    // Emptied first, so if the log store call fails the lists stay empty rather than keeping old
    // names.
    for (DropDownList* list : {CmbMachine, CmbApplication, CmbEventGroups, CmbEventNames, CmbUser})
        list->fill({});
    // A client of its own for this load, released when it ends.
    logStoreCall([this] {
        bwdb::LogsProxy logs(objLogs().connection());
        CmbMachine->fill(fieldTexts(logs.GetClientMachines(), QStringLiteral("ClientMachine")));
        CmbApplication->fill(fieldTexts(logs.GetApplicationName(), QStringLiteral("ApplicationName")));
        CmbEventGroups->fill(fieldTexts(logs.GetEventGroupsName(), QStringLiteral("EventGroupsString")));
        CmbEventNames->fill(fieldTexts(logs.GetEventNames(), QStringLiteral("EventTypesString")));
        CmbUser->fill(fieldTexts(logs.GetUser(), QStringLiteral("UserName")));
    }, this);
}

// Every control starts disabled; ticking a box with setChecked(true) fires toggled and re-enables
// its control, so only ticked filters end up editable.
void frmFilter::restoreFilters()
{
    Registry registry = viewerRegistry();
    const auto on = [&](const QString& key) { return read(registry, QStringLiteral("Filter"), key) == kFilter; };
    const auto value = [&](const QString& key) { return read(registry, QStringLiteral("FilterValues"), key); };
    for (QWidget* control : std::initializer_list<QWidget*>{ImgCmbSeverity, CmbEventNames, CmbEventGroups,
                                                            CmbApplication, CmbMachine, CmbUser, DTPicker1})
        control->setEnabled(false);

    if (on(QStringLiteral("Severity"))) {
        ChkSeverity->setChecked(true);
        // A saved severity that is not among the items leaves High selected.
        const int index = ListCompare(ImgCmbSeverity, value(QStringLiteral("Severity")));
        if (index >= 0)
            ImgCmbSeverity->setCurrentIndex(index);
    }
    // The saved text is applied even when ListCompare gives -1, which leaves the list with no
    // choice. For example, a saved machine no longer in the log store gives -1, and Apply then
    // asks for a Machine.
    const auto restoreList = [&](QCheckBox* box, DropDownList* list, const QString& key) {
        if (!on(key))
            return;
        box->setChecked(true);
        list->setCurrentIndex(ListCompare(list, value(key)));
    };
    restoreList(ChkEventNames, CmbEventNames, QStringLiteral("Event"));
    restoreList(ChkEventGroups, CmbEventGroups, QStringLiteral("Category"));
    restoreList(ChkAppName, CmbApplication, QStringLiteral("Application"));
    restoreList(ChkClientMch, CmbMachine, QStringLiteral("Machine"));
    // Set before the check, so an unticked date filter shows today.
    DTPicker1->setDate(QDate::currentDate());
    if (on(QStringLiteral("Time"))) {
        ChkDate->setChecked(true);
        // A saved text that is no M/D/YYYY between number signs shows today.
        DTPicker1->setDate(dayOfLiteral(value(QStringLiteral("Time"))).value_or(QDate::currentDate()));
    }
    restoreList(ChkUser, CmbUser, QStringLiteral("User"));
    ChkFlagged->setChecked(on(QStringLiteral("Flagged")));
    // The stored text is shown as it is, without any check on the number.
    TxtMaxEvents->setText(read(registry, QStringLiteral("Filter"), QStringLiteral("MaxEvents")));
}

void frmFilter::restoreColumns()
{
    Registry registry = viewerRegistry();
    // A missing or unrecognised value leaves the column's box unticked.
    for (const auto& [key, index] : columnKeys())
        chkTopics[index]->setChecked(read(registry, QStringLiteral("Column"), key) == kShow);
}

void frmFilter::cmdApply_Click()
{
    Registry registry = viewerRegistry();
    // Columns and switches are written before saveValues, so they persist even when a ticked list
    // has no choice. The dialog stays open either way.
    for (const auto& [key, index] : columnKeys())
        write(registry, QStringLiteral("Column"), key,
              chkTopics[index]->isChecked() ? kShow : QStringLiteral("dontshow"));
    const QList<std::pair<QString, QCheckBox*>> switches{
        {QStringLiteral("Flagged"), ChkFlagged},  {QStringLiteral("Severity"), ChkSeverity},
        {QStringLiteral("Event"), ChkEventNames}, {QStringLiteral("Category"), ChkEventGroups},
        {QStringLiteral("Application"), ChkAppName}, {QStringLiteral("Machine"), ChkClientMch},
        {QStringLiteral("Time"), ChkDate},        {QStringLiteral("User"), ChkUser}};
    for (const auto& [key, box] : switches)
        write(registry, QStringLiteral("Filter"), key, box->isChecked() ? kFilter : QStringLiteral("dontfilter"));
    // Saved as typed; the spin handlers are the only code here that produces a number.
    write(registry, QStringLiteral("Filter"), QStringLiteral("MaxEvents"), TxtMaxEvents->text());
    // clearGrid_ may be empty, so it is checked before the call.
    if (saveValues() && clearGrid_)
        clearGrid_();
}

// Writes the values of the ticked filters; false when a ticked list had no
// choice (each such list is told; its value key is left as it was).
bool frmFilter::saveValues()
{
    Registry registry = viewerRegistry();
    const QString section = QStringLiteral("FilterValues");
    bool complete = true;
    // A ticked severity without a choice is skipped silently and does not make the result false.
    if (ChkSeverity->isChecked() && ImgCmbSeverity->currentIndex() >= 0)
        write(registry, section, QStringLiteral("Severity"), ImgCmbSeverity->Text());
    const auto saveList = [&](QCheckBox* box, DropDownList* list, const QString& key, const QString& title) {
        if (!box->isChecked())
            return;
        if (list->currentIndex() >= 0)
            return write(registry, section, key, list->Text());
        dialogs::msgBox(QStringLiteral("Please Enter ") + key, dialogs::OkOnly | dialogs::Information, title, this);
        complete = false;
    };
    const QString incomplete = QStringLiteral("Incomplete Information!");
    saveList(ChkEventNames, CmbEventNames, QStringLiteral("Event"), QStringLiteral("InComplete Information!"));
    saveList(ChkEventGroups, CmbEventGroups, QStringLiteral("Category"), incomplete);
    saveList(ChkAppName, CmbApplication, QStringLiteral("Application"), incomplete);
    saveList(ChkClientMch, CmbMachine, QStringLiteral("Machine"), incomplete);
    if (ChkDate->isChecked())
        write(registry, section, QStringLiteral("Time"), dateLiteral(DTPicker1->date()));
    saveList(ChkUser, CmbUser, QStringLiteral("User"), incomplete);
    return complete;
}

void frmFilter::UpDTxtMaxEvents_SpinUp()
{
    // The largest qint32 is passed as spinUp's second argument; SpinDown passes none.
    TxtMaxEvents->setText(spinUp(TxtMaxEvents->text(), std::numeric_limits<qint32>::max()));
}

void frmFilter::UpDTxtMaxEvents_SpinDown()
{
    TxtMaxEvents->setText(spinDown(TxtMaxEvents->text()));
}

} // namespace tracelet::viewer
