/*
 * The main viewer window: a shaded strip of picture buttons and a status label above the event
 * grid, a menu bar, and the handlers behind them. Buttons and menu items are QActions kept by
 * object name in `actions_`; those made by addCommand route through `run`, while the report ones
 * come ready-made from ReportCommands. The grid's signals and most commands hand their work to
 * `viewer_`, and `guarded` turns any std::exception it throws into a message box. Viewing a stored
 * log swaps the two view items and disables the live-only actions. The constructor's build order
 * matters, since each step uses what the one before created.
 */
#include "TLViewer/frmEventViewer.h"

#include "TLViewer/dialogs/MailSettings.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "TLViewer/HelpWindow.h"
#include "TLViewer/ViewerSettings.h"
#include "TLViewer/reports/ReportCommands.h"
#include "TLViewer/reports/ReportSelection.h"
#include "TLViewer/reports/SessionPrinter.h"
#include "platform/base/Error.h"
#include "platform/dialogs/DialogService.h"
#include "platform/dialogs/Placement.h"
#include "platform/grid/GridView.h"
#include "platform/pictures/Pictures.h"
#include "platform/widgets/FlatPictureButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QMimeData>
#include <QVBoxLayout>

namespace tracelet::viewer {

namespace {

// Width and height in pixels when the window first opens.
constexpr QSize kOpeningSize(909, 459);
// The toolbar strip: 26 pixels high, its buttons 22 x 18 (the report
// chooser 8 wide), the status line from pixel 304, 315 wide.
constexpr int kStripHeight = 26;
constexpr int kButtonTop = 4;
constexpr QSize kButton(22, 18);
constexpr QSize kNarrowButton(8, 18);
constexpr QRect kStatusPlace(304, 0, 315, kStripHeight);

using Command = frmEventViewer::Command;

// The toolbar's buttons after the report commands: name, tooltip (which
// also names its picture), command and left edge in pixels.
struct ToolButton {
    const char* name;
    const char* tooltip;
    Command command;
    int left;
};
// Left edges continue after the report buttons at 1, 23 and 32, so the first entry starts at 63.
const ToolButton kToolButtons[] = {
    {"ARPrintCnfg", "Page Setup", Command::PageSetup, 63},
    {"ARPrntPreview", "Print Preview", Command::PrintPreview, 85},
    {"ARPrinter", "Print", Command::PrintGrid, 106},
    {"ARExporter", "Export", Command::ExportGrid, 128},
    {"ARFilterer", "Filter", Command::FilterButton, 159},
    {"AROption", "Options", Command::Options, 191},
    {"ARNtEViewer", "NT Events", Command::NtEvents, 221},
    {"ARDelete", "Delete", Command::Delete, 252},
};

// What stored mode disables besides the report commands.
const char* const kLiveOnly[] = {"ARPrintCnfg",    "ARPrntPreview",  "ARPrinter",   "ARExporter",
                                 "ARFilterer",     "AROption",       "ARNtEViewer", "ARDelete",
                                 "ImportEvtNames", "ExportGrid",     "BackupDBas",  "mnuFilterEvents",
                                 "GridOptions",    "mnuRefresh",     "mnuOptions"};

// An Error supplies its own message; any other exception's what() is decoded as local 8-bit text.
QString errorText(const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const Error*>(&failure))
        return error->message();
    return QString::fromLocal8Bit(failure.what());
}

} // namespace

// The logs proxy is handed over as a function, so `viewer_` reaches it through objLogs() whenever
// it calls it.
frmEventViewer::frmEventViewer(const QDBusConnection& bus, QWidget* parent)
    : QMainWindow(parent), bus_(bus), grid_(new grid::GridView(this)),
      viewer_(*grid_, bus, [] () -> bwdb::LogsProxy& { return objLogs().get(); })
{
    objLogs().setConnection(bus);
    setObjectName(QStringLiteral("frmEventViewer"));
    setWindowTitle(kTitle);
    // Closing does not delete the window; its owner decides its lifetime.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    setFont(font);
    resize(kOpeningSize);
    // createGrid makes `strip_`, createToolbar fills it and makes `reports_` and the status label,
    // createMenus uses `reports_`, and Form_Load needs the named actions and the label.
    createGrid();
    createToolbar();
    createMenus();
    dialogs::place(*this, nullptr); // centred on the screen
    Form_Load();
}

// The logs connection is also released in closeEvent.
frmEventViewer::~frmEventViewer() { objLogs().release(); }

// --- Building ---------------------------------------------------------------

void frmEventViewer::createGrid()
{
    grid_->setObjectName(QStringLiteral("TDBGrid1"));
    grid_->setPrinter(&sessionPrinter());
    auto* body = new QWidget(this);
    strip_ = new QWidget(body);
    // The strip sits on top at its fixed height; the grid's stretch of 1 gives it all remaining
    // height.
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip_);
    layout->addWidget(grid_, 1);
    setCentralWidget(body);
    connectGrid();
}

QAction* frmEventViewer::addCommand(const QString& name, const QString& text, Command command)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    // The command is captured by value, so each action runs its own.
    connect(action, &QAction::triggered, this, [this, command] { run(command); });
    // The name is the key for `action()`, setStoredMode and Form_Load.
    actions_.insert(name, action);
    return action;
}

void frmEventViewer::addToolButton(QAction* action, QPoint at, QSize size)
{
    // The button's caption is the action's tooltip; setAction ties the click to the action.
    auto* button = new widgets::FlatPictureButton(action->toolTip(), strip_);
    button->setObjectName(action->objectName());
    button->setAction(action);
    button->setBackColour(Qt::transparent); // the strip's picture shows through
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(QRect(at, size));
}

// The buttons and the status line stand at fixed places on the strip, so a
// narrow window cuts the status line at its edge instead of moving it.
void frmEventViewer::createToolbar()
{
    strip_->setObjectName(QStringLiteral("Picture1"));
    strip_->setFixedHeight(kStripHeight);
    // In object mode the 0-to-1 gradient spans the strip's full height whatever its size: slightly
    // lighter at the top, slightly darker at the bottom.
    QLinearGradient shade(0, 0, 0, 1);
    shade.setCoordinateMode(QGradient::ObjectMode);
    shade.setColorAt(0, palette().color(QPalette::Window).lighter(106));
    shade.setColorAt(1, palette().color(QPalette::Window).darker(108));
    QPalette background = strip_->palette();
    background.setBrush(QPalette::Window, shade);
    strip_->setPalette(background);
    // Without auto-fill the strip would not paint its Window brush.
    strip_->setAutoFillBackground(true);

    reports_ = new ReportCommands(this, bus_);
    // Report buttons: print at 1, the 8-wide chooser at 23, preview at 32, all at `kButtonTop`.
    const std::pair<QAction*, QRect> reportButtons[] = {
        {reports_->printReportButton, QRect(QPoint(1, kButtonTop), kButton)},
        {reports_->selectReportButton, QRect(QPoint(23, kButtonTop), kNarrowButton)},
        {reports_->reportPreviewButton, QRect(QPoint(32, kButtonTop), kButton)}};
    for (const auto& [report, place] : reportButtons) {
        // Registered by name so setStoredMode and `action()` can reach the report buttons as well.
        actions_.insert(report->objectName(), report);
        addToolButton(report, place.topLeft(), place.size());
    }
    for (const ToolButton& button : kToolButtons) {
        QAction* action = addCommand(QLatin1String(button.name), QLatin1String(button.tooltip), button.command);
        action->setToolTip(QLatin1String(button.tooltip));
        // The picture is looked up by the tooltip text.
        action->setIcon(pictures::commandIcon(QLatin1String(button.tooltip)));
        addToolButton(action, QPoint(button.left, kButtonTop), kButton);
    }
    lblSysMessage_ = new QLabel(strip_);
    lblSysMessage_->setObjectName(QStringLiteral("lblSysMessage"));
    lblSysMessage_->setGeometry(kStatusPlace);
    status_ = new StatusLine(*lblSysMessage_, this);
}

void frmEventViewer::createMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(addCommand(QStringLiteral("ExportGrid"), tr("&Export Grid"), Command::ExportGrid));
    file->addSeparator();
    file->addAction(addCommand(QStringLiteral("BackupDBas"), tr("Backup Database &As"), Command::BackupDatabaseAs));
    file->addSeparator();
    file->addAction(addCommand(QStringLiteral("PageSetup"), tr("Page Set&up"), Command::PageSetup));
    file->addAction(reports_->printReportItem);
    // Added to the menu and also registered, like the report buttons.
    actions_.insert(reports_->printReportItem->objectName(), reports_->printReportItem);
    file->addAction(addCommand(QStringLiteral("PrintGrid"), tr("Print Gri&d"), Command::PrintGrid));
    file->addSeparator();
    file->addAction(addCommand(QStringLiteral("ExitMenu"), tr("E&xit"), Command::Exit));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(addCommand(QStringLiteral("mnuFilterEvents"), tr("Fil&ter Events"), Command::FilterEvents));
    view->addAction(addCommand(QStringLiteral("ViewCurrentDatabase"), tr("View &Current Log"), Command::ViewCurrentLog));
    view->addAction(addCommand(QStringLiteral("ViewStoredDatabase"), tr("View &Stored Log"), Command::ViewStoredLog));
    QAction* refresh = addCommand(QStringLiteral("mnuRefresh"), tr("&Refresh"), Command::Refresh);
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    view->addAction(refresh);
    // The separator is named and registered so Form_Load can hide it with the NT item.
    QAction* separator = view->addSeparator();
    separator->setObjectName(QStringLiteral("mnuSep1"));
    actions_.insert(separator->objectName(), separator);
    view->addAction(addCommand(QStringLiteral("mnuNTEventVwr"), tr("&NT Event Log"), Command::NtEvents));
    view->addSeparator();
    view->addAction(addCommand(QStringLiteral("GridOptions"), tr("Configure &View"), Command::ConfigureView));
    // The window starts on the current log, so only the stored-log item is shown; setStoredMode
    // swaps them.
    action(QStringLiteral("ViewCurrentDatabase"))->setVisible(false);

    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    tools->addAction(addCommand(QStringLiteral("ImportEvtNames"), tr("&Import Event Names"), Command::ImportEventNames));
    tools->addAction(reports_->reportItem);
    actions_.insert(reports_->reportItem->objectName(), reports_->reportItem);
    tools->addAction(addCommand(QStringLiteral("mnuOptions"), tr("&Options"), Command::Options));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    QAction* helpItem = addCommand(QStringLiteral("mnuolhelp"), tr("&Tracelet 2000 Help"), Command::Help);
    helpItem->setShortcut(QKeySequence(Qt::Key_F1));
    help->addAction(helpItem);
    help->addAction(addCommand(QStringLiteral("AboutMenu"), tr("&About Tracelet 2000"), Command::About));
}

// An unknown name yields a null pointer; callers use the result directly, so every name they pass
// must already be registered.
QAction* frmEventViewer::action(const QString& name) const { return actions_.value(name); }

void frmEventViewer::connectGrid()
{
    connect(grid_, &grid::GridView::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int column, QPoint) {
                viewer_.mouseDown(button, column);
            });
    connect(grid_, &grid::GridView::rowColChange, this, [this] {
        // The only grid handler run through `guarded`, so failures while moving between cells show
        // a message.
        guarded([&] { viewer_.rowColChange(); });
    });
    connect(grid_, &grid::GridView::headClick, this, [this](int column) { viewer_.headClick(column); });
    connect(grid_, &grid::GridView::colMove, this,
            [this](int from, int to, bool* cancel) { *cancel = !viewer_.colMoveAllowed(from, to); });
    connect(grid_, &grid::GridView::fetchCellTips, this, [this](grid::CellTip* tip) { viewer_.fetchCellTips(*tip); });
    connect(grid_, &grid::GridView::dragCell, this, [this] {
        const QString text = viewer_.dragText();
        // No text means no drag starts.
        if (text.isEmpty())
            return;
        auto* drag = new QDrag(grid_);
        auto* data = new QMimeData;
        data->setText(text);
        drag->setMimeData(data);
        // Runs the drag until it is dropped or cancelled, offering only a copy.
        drag->exec(Qt::CopyAction);
    });
}

// --- Load -------------------------------------------------------------------

void frmEventViewer::Form_Load()
{
    loadMailSettings();
    lblSysMessage_->clear();
    // GetOpSystem returns empty text, so `nt` is false and both the NT item and its separator are
    // hidden.
    strOpSystem_ = GetOpSystem();
    const bool nt = strOpSystem_ == QLatin1String("Windows NT ");
    action(QStringLiteral("mnuNTEventVwr"))->setVisible(nt);
    action(QStringLiteral("mnuSep1"))->setVisible(nt);
    grid_->setFont(viewerQFont(readViewerFont()));
    // The wait cursor covers grid set-up and loading; if loading throws, `guarded` pops it before
    // its message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    viewer_.setUpGrid();
    guarded([&] { viewer_.LoadEvents(); });
    // Columns are moved only after the events are loaded.
    MoveGridColumns(*grid_);
    grid_->refresh();
    QApplication::restoreOverrideCursor();
}

QString frmEventViewer::GetOpSystem() { return QString(); }

QString frmEventViewer::helpFile() const
{
    // The help page is looked for in a help folder beside the executable.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/TL2000.html"));
}

void frmEventViewer::closeEvent(QCloseEvent* event)
{
    // An accepted close always releases the logs connection.
    objLogs().release();
    event->accept();
}

// --- Failures ---------------------------------------------------------------

template <typename Work>
bool frmEventViewer::guarded(Work&& work)
{
    // Only std::exception is caught; the result says whether the work finished without one.
    try {
        work();
        return true;
    } catch (const std::exception& failure) {
        // Pops one wait-cursor level so the message box is not shown under a busy cursor.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        showFailure(errorText(failure));
    }
    return false;
}

void frmEventViewer::showFailure(const QString& text)
{
    dialogs::msgBox(text, dialogs::OkOnly | dialogs::Exclamation, kTitle, this);
}

// --- Commands ---------------------------------------------------------------

void frmEventViewer::run(Command command)
{
    switch (command) {
    case Command::ExportGrid: return exportCommand();
    case Command::BackupDatabaseAs: return backupCommand();
    // The grid's printer is the session printer set in createGrid.
    case Command::PageSetup: grid_->printer().pageSetup(this); return;
    case Command::PrintGrid: return printCommand(false);
    case Command::PrintPreview: return printCommand(true);
    case Command::Exit: close(); return;
    case Command::FilterButton:
        // Both filter commands open the same dialog, differing only in the flag, and hide grid
        // columns after it returns.
        showFilterDialog(false);
        hideGridColumns(*grid_);
        return;
    case Command::FilterEvents:
        showFilterDialog(true);
        hideGridColumns(*grid_);
        return;
    case Command::ViewCurrentLog: return ViewCurrentDatabase_Click();
    case Command::ViewStoredLog: return ViewStoredDatabase_Click();
    case Command::Refresh:
        // Refresh reloads through the viewer; a failure is shown, not thrown.
        guarded([&] { viewer_.Clear_Grid(); });
        return;
    case Command::NtEvents: return ntEventsCommand();
    case Command::ConfigureView: return showViewOptionsDialog();
    case Command::ImportEventNames: return importCommand();
    case Command::Options: return showOptionsDialog();
    case Command::Help: return helpCommand();
    case Command::About: return showAboutBox();
    case Command::Delete: return deleteCommand();
    }
}

void frmEventViewer::ViewStoredDatabase_Click()
{
    dialogs::FileRequest request;
    request.mode = dialogs::FileRequest::Open;
    request.title = tr("Open Log");
    request.filter = QStringLiteral("Log (*.db)");
    request.mustExist = true;
    request.owner = this;
    const std::optional<QString> path = dialogs::service().file(request);
    // A cancelled dialog or an empty path does nothing.
    if (!path || path->isEmpty())
        return;
    guarded([&] { viewer_.viewStoredLog(*path); });
    // Runs even if opening failed, so the menus follow whatever mode the viewer is actually in.
    setStoredMode(viewer_.bStoredMode());
}

void frmEventViewer::ViewCurrentDatabase_Click()
{
    guarded([&] { viewer_.viewCurrentLog(); });
    setStoredMode(viewer_.bStoredMode());
}

void frmEventViewer::setStoredMode(bool stored)
{
    // Exactly one of the two view items is visible at a time.
    action(QStringLiteral("ViewStoredDatabase"))->setVisible(!stored);
    action(QStringLiteral("ViewCurrentDatabase"))->setVisible(stored);
    // Every name in `kLiveOnly` must have been registered, or `action()` returns null here.
    for (const char* name : kLiveOnly)
        action(QLatin1String(name))->setEnabled(!stored);
    reports_->setStoredMode(stored);
}

void frmEventViewer::deleteCommand()
{
    // With nothing selected the viewer is never asked to delete.
    if (grid_->selectedCount() == 0) {
        status_->WriteSysMessage(QStringLiteral("No records removed"));
        return;
    }
    status_->setText(QStringLiteral("Deleting Events ..."));
    QString removed;
    const bool done = guarded([&] { removed = viewer_.deleteSelected(); });
    // The busy text is replaced by a single space, then the result goes to the system message: the
    // viewer's text on success, "No records removed" on failure.
    status_->setText(QStringLiteral(" "));
    status_->WriteSysMessage(done ? removed : QStringLiteral("No records removed"));
}

void frmEventViewer::exportCommand()
{
    dialogs::FileRequest request;
    request.mode = dialogs::FileRequest::Save;
    request.title = tr("Save Export As");
    // The save dialog starts in the user's home folder.
    request.fileName = QDir::homePath();
    request.filter = QStringLiteral(" (*.csv)");
    request.confirmOverwrite = true;
    request.defaultSuffix = QStringLiteral("csv");
    request.owner = this;
    const std::optional<QString> path = dialogs::service().file(request);
    if (!path || path->isEmpty())
        return;
    guarded([&] { viewer_.exportGrid(*path); });
}

void frmEventViewer::backupCommand()
{
    dialogs::FileRequest request;
    request.mode = dialogs::FileRequest::Save;
    request.title = tr("Save Database As");
    request.fileName = QDir::homePath(); // as Import starts, not on the file dialog's "Computer"
    request.filter = QStringLiteral("DataBase (*.db)");
    request.confirmOverwrite = true;
    request.defaultSuffix = QStringLiteral("db");
    request.owner = this;
    const std::optional<QString> path = dialogs::service().file(request);
    if (!path || path->isEmpty())
        return;
    guarded([&] { viewer_.backupDatabase(*path); });
}

void frmEventViewer::importCommand()
{
    dialogs::FileRequest request;
    request.mode = dialogs::FileRequest::Open;
    request.title = tr("Import Event Names");
    request.fileName = QDir::homePath();
    request.filter = QStringLiteral("DataBase (*.db)");
    request.mustExist = true;
    request.owner = this;
    const std::optional<QString> path = dialogs::service().file(request);
    if (!path || path->isEmpty())
        return;
    guarded([&] { viewer_.importEventNames(*path); });
}

void frmEventViewer::ntEventsCommand()
{
    dialogs::msgBox(QStringLiteral("NT Events Are Not Available In This Platform"), dialogs::OkOnly, kTitle, this);
}

void frmEventViewer::printCommand(bool preview)
{
    guarded([&] {
        // Both paths cover all rows, not just the selected ones.
        if (preview)
            grid_->previewRows(grid::Rows::All, this);
        else
            grid_->printRows(grid::Rows::All);
    });
}

void frmEventViewer::helpCommand()
{
    const QString path = helpFile();
    // The path is checked before any help window is made.
    if (!QFileInfo(path).isFile()) {
        showFailure(tr("The help file %1 was not found.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The help window is made once, on first use, and reused afterwards.
    if (!help_)
        help_ = new HelpWindow(this);
    // A page that cannot be shown reports a failure but keeps the window for the next try.
    if (!help_->showPage(path))
        showFailure(tr("The help file %1 could not be opened.").arg(QDir::toNativeSeparators(path)));
}

} // namespace tracelet::viewer
