// Every dialog and page of the three windows, opened at its own size over a
// log with contacts and rules: no caption is cut, crowded by a neighbour or
// run over an edge. With TRACELET_WINDOW_PICTURES naming a folder, each is
// also saved there as a picture for a person to look at.
#include "TLAddin/editor/frmAddCategory.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/monitor/frmAbout.h"
#include "TLAddin/monitor/frmConfig.h"
#include "TLViewer/ViewerSettings.h"
#include "TLViewer/dialogs/FrmAddEvent.h"
#include "TLViewer/dialogs/FrmModifyEvent.h"
#include "TLViewer/dialogs/frmAbout.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "TLViewer/dialogs/frmFilter.h"
#include "TLViewer/dialogs/frmGridOptions.h"
#include "TLViewer/frmEventViewer.h"
#include "TLViewer/reports/ReportWindow.h"
#include "platform/grid/GridView.h"
#include "platform/print/PreviewDialog.h"
#include "platform/registry/SettingsStore.h"
#include "tests/TLAddin/editor/FormControls.h"
#include "tests/TLViewer/dialogs/DialogLog.h"
#include "tests/windows/CaptionCheck.h"

#include <QDir>
#include <QPrinter>
#include <QTreeWidget>

#include <memory>

using namespace tracelet;
using testing::CaptionCheck;
using testing::DialogLog;

namespace {

// A window opened for the check, and the page of it on show (nullptr
// for a window without pages). Pages behind the one on show are left out.
struct Opened {
    // Windows the opened one needs (an owner), closed after it.
    std::vector<std::unique_ptr<QWidget>> keep{};
    // The window under check. It is declared after keep, so it is destroyed first, before the
    // owners it was built from.
    std::unique_ptr<QWidget> window;
    QWidget* page = nullptr;
};

// One row of the table. Its name is both the data-row tag and the base of the picture's file name.
struct Dialog {
    const char* name;
    // An empty {} gives an invalid QSize, so the test neither resizes the window nor compares its
    // size and leaves the window as built.
    QSize size; // the window's own size; resizable windows are set to it
    // Builds the window over the shared log. Most rows ignore the log; the main window and the
    // reports use its connection.
    Opened (*open)(DialogLog& log);
};

// For windows that need nothing beyond their constructor. page stays nullptr, so no picture page
// is left out of the check.
template <typename Window, typename... Args>
Opened plain(Args&&... args)
{
    return {.window = std::make_unique<Window>(std::forward<Args>(args)...)};
}

// Asks for the page, then reads back the current page, so the check leaves out exactly what the
// dialog really hides.
Opened viewerOptions(int page)
{
    auto options = std::make_unique<viewer::frmConfig>();
    options->ShowPage(page);
    QWidget* shown = options->currentPage();
    return {.window = std::move(options), .page = shown};
}

Opened toolWindowSettings(int page)
{
    auto settings = std::make_unique<monitor::frmConfig>();
    // Turned off so that closing the window never deletes it from under the unique_ptr that owns
    // it.
    settings->setAttribute(Qt::WA_DeleteOnClose, false);
    settings->TabTo(page);
    // page indexes pctConfig directly, so it must be a valid index; the table only passes 0, 1 and
    // 2.
    QWidget* shown = settings->pctConfig[std::size_t(page)];
    return {.window = std::move(settings), .page = shown};
}

Opened eventMaintenance(int page)
{
    auto maintenance = std::make_unique<addin::frmEventMaint>();
    // As it opens: the tree shown, no event chosen, the pages gray.
    maintenance->setWindowTitle(u"Event Maintenance"_qs);
    // ui reaches the tree and the page array of the form just made.
    const EditorControls ui(*maintenance);
    ui.tvwAllEvents->setVisible(true);
    maintenance->SetButtons(2);
    maintenance->EnableTabs(false);
    maintenance->TabTo(page);
    QWidget* shown = ui.pctEventTab[std::size_t(page)];
    return {.window = std::move(maintenance), .page = shown};
}

template <typename RuleDialog>
Opened ruleDialog()
{
    auto options = std::make_unique<viewer::frmConfig>();
    // Selects the first notification row so that the Modify dialog has a rule to open. This needs
    // at least one rule in the log, which initTestCase adds; with none, topLevelItem(0) is
    // nullptr.
    options->lvwNotifications->topLevelItem(0)->setSelected(true);
    auto dialog = std::make_unique<RuleDialog>(options.get());
    dialog->set_variables(*options);
    // The options window goes into keep, so it outlives the dialog made on it.
    Opened opened{.window = std::move(dialog)};
    opened.keep.push_back(std::move(options));
    return opened;
}

template <viewer::ReportKind kind>
Opened report(DialogLog& log)
{
    // The Opened takes ownership of the window returned for this kind, so it is deleted when the
    // row ends.
    auto& window = viewer::ReportWindow::instance(kind, log.bus.connection());
    // Loaded before showing, so the captions are checked over the log's records.
    window.Load();
    return {.window = std::unique_ptr<QWidget>(&window)};
}

// The preview both grids and the reports' Print Report use, on one blank page.
Opened printPreview(DialogLog&)
{
    // Static, so one printer serves every run of this row and outlives each dialog made from it.
    static QPrinter printer(QPrinter::HighResolution);
    // The print callback draws nothing, which leaves the preview with one blank page.
    return plain<print::PreviewDialog>(printer, u"Print Preview - page \\p of \\P"_qs, [](QPrinter&) {});
}

// Each entry becomes one data row of everyCaptionFits, in this order. The data column carries only
// the entry's index.
const Dialog kDialogs[] = {
    {"viewer main window", {909, 459},
     [](DialogLog& log) {
         auto window = std::make_unique<viewer::frmEventViewer>(log.bus.connection());
         // Gives the status line text, so its caption is checked while filled.
         window->statusLine().WriteSysMessage(u"12 records removed"_qs);
         return Opened{.window = std::move(window)};
     }},
    {"viewer Filter", {}, [](DialogLog&) { return plain<viewer::frmFilter>(std::function<void()>()); }},
    {"viewer View Options", {},
     [](DialogLog&) {
         // The options dialog works on this grid, so the grid is kept alive past the dialog.
         auto grid = std::make_unique<grid::GridView>();
         Opened opened = plain<viewer::frmGridOptions>(*grid, std::function<void(const QString&)>());
         opened.keep.push_back(std::move(grid));
         return opened;
     }},
    {"viewer Options, Contacts", {444, 313}, [](DialogLog&) { return viewerOptions(viewer::frmConfig::Contacts); }},
    {"viewer Options, Notification", {444, 313}, [](DialogLog&) { return viewerOptions(viewer::frmConfig::Notification); }},
    {"viewer Options, Database Management", {444, 313},
     [](DialogLog&) { return viewerOptions(viewer::frmConfig::DatabaseManagement); }},
    {"viewer Add Notification", {}, [](DialogLog&) { return ruleDialog<viewer::FrmAddEvent>(); }},
    {"viewer Modify Notification", {}, [](DialogLog&) { return ruleDialog<viewer::FrmModifyEvent>(); }},
    {"viewer About", {331, 301}, [](DialogLog&) { return plain<viewer::frmAbout>(); }},
    {"viewer User Analysis", {1016, 741}, report<viewer::ReportKind::User>},
    {"viewer Machine Analysis", {1016, 741}, report<viewer::ReportKind::Machine>},
    {"viewer Application Analysis", {1016, 741}, report<viewer::ReportKind::Application>},
    {"viewer Event Analysis", {1016, 741}, report<viewer::ReportKind::Event>},
    {"viewer Severity Analysis", {1016, 741}, report<viewer::ReportKind::Severity>},
    {"print preview", {}, printPreview},
    {"tool window settings, Events", {306, 247}, [](DialogLog&) { return toolWindowSettings(0); }},
    {"tool window settings, Printing", {306, 247}, [](DialogLog&) { return toolWindowSettings(1); }},
    {"tool window settings, Grid", {306, 247}, [](DialogLog&) { return toolWindowSettings(2); }},
    {"tool window About", {}, [](DialogLog&) { return plain<monitor::frmAbout>(); }},
    {"editor Description", {606, 356}, [](DialogLog&) { return eventMaintenance(0); }},
    {"editor Location", {606, 356}, [](DialogLog&) { return eventMaintenance(1); }},
    {"editor Variables", {606, 356}, [](DialogLog&) { return eventMaintenance(2); }},
    {"editor System", {606, 356}, [](DialogLog&) { return eventMaintenance(3); }},
    {"editor New Category", {235, 91},
     [](DialogLog&) {
         // The category dialog is built on an editor form, which is kept until after the dialog is
         // destroyed.
         auto maintenance = std::make_unique<addin::frmEventMaint>();
         Opened opened{.window = std::make_unique<addin::frmAddCategory>(*maintenance)};
         opened.keep.push_back(std::move(maintenance));
         return opened;
     }},
};

// Leaves out the pages behind the one on show, and the event grid, whose
// headers and cells size themselves to the log.
CaptionCheck::Skip outside(const QWidget* page)
{
    // Returns true to leave a widget out. The grid is always left out. A PicturePage is left out
    // only when a page is known and it is not that page, so with nullptr every picture page is
    // checked.
    return [page](const QWidget& widget) {
        // inherits matches by class name, so subclasses of the grid are left out too.
        if (widget.inherits("tracelet::grid::GridView"))
            return true;
        return qobject_cast<const widgets::PicturePage*>(&widget) && page && &widget != page;
    };
}

void savePicture(QWidget& window, const QString& name)
{
    // Read on every call; an unset or empty variable turns pictures off.
    const QString folder = qEnvironmentVariable("TRACELET_WINDOW_PICTURES");
    if (folder.isEmpty())
        return;
    // Creates any missing parent folders and does nothing if the folder already exists.
    QDir().mkpath(folder);
    // Example: "viewer Options, Contacts" becomes "viewer-Options,-Contacts", then
    // "viewer-Options-Contacts.png". The copy is needed because replace and remove change the
    // string in place.
    window.grab().save(QDir(folder).filePath(QString(name).replace(u' ', u'-').remove(u',') + QStringLiteral(".png")));
}

} // namespace

// Opens every table entry at its size over one shared log and checks its captions, each entry as
// its own data row.
class TestCaptions : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogLog> log_;

private slots:
    void initTestCase()
    {
        // One log for the whole run, filled once before any row opens a window.
        log_ = std::make_unique<DialogLog>();
        VERIFY_STARTED(*log_);
        // Every column is saved as shown, so the grids are checked with all of their columns.
        for (const QString& key : viewer::column::kKeys)
            settings::save(viewer::kViewerApp, viewer::section::Column, key, viewer::kShow);
        EventRecordList events;
        // Two applications times two events gives four records.
        for (const QString& application : {u"Payroll"_qs, u"Inventory Manager"_qs})
            events << testing::makeRecord(application, u"Customer Record Saved"_qs) << testing::makeRecord(application, u"Opened"_qs);
        QVERIFY(log_->commit(events));
        log_->addContact(u"O'Brien"_qs, u"obrien@example.com"_qs);
        log_->addContact(u"Margaret Whitfield"_qs, u"margaret.whitfield@example.com"_qs);
        // Rules name contacts, so both contacts are added before the rules.
        log_->addRule(u"Payroll"_qs, u"Customer Record Saved"_qs, u"O'Brien"_qs);
        log_->addRule(u"Inventory Manager"_qs, u"Opened"_qs, u"Margaret Whitfield"_qs);
    }

    // Closes the log after the last row.
    void cleanupTestCase() { log_.reset(); }

    void everyCaptionFits_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < int(std::size(kDialogs)); ++row)
            QTest::newRow(kDialogs[row].name) << row;
    }

    void everyCaptionFits()
    {
        QFETCH(int, row);
        const Dialog& dialog = kDialogs[row];
        // opened lives until the row ends; the window is destroyed first, then whatever is in
        // keep.
        Opened opened = dialog.open(*log_);
        QWidget& window = *opened.window;
        // Resized before show, so the window first appears at the row's size.
        if (dialog.size.isValid())
            window.resize(dialog.size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Fails the row if the window ended at another size, for example when its own limits
        // refuse the size.
        if (dialog.size.isValid())
            QCOMPARE(window.size(), dialog.size);
        // Saved before the check, so a failing row still leaves its picture.
        savePicture(window, QString::fromLatin1(dialog.name));
        // Each fault is one line of the failure message.
        const QStringList faults = CaptionCheck(window, outside(opened.page)).faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // Also fails the row if the log's script holds any unexpected entries after the window
        // opened.
        QVERIFY2(log_->script.unexpected().isEmpty(), qPrintable(log_->script.unexpected().join(u'\n')));
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
