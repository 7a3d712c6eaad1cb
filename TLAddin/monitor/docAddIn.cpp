/*
 * Builds the live event monitor: a scroll area holds a content widget with a toolbar across the
 * top and the grid TDBGrid1 beneath it, bound to EventArray, and the constructor wires the toolbar
 * buttons, context menu, grid signals and timers to their handlers. Every handler runs through run
 * or handle, which pass it to guard::run with a reporter. While a poll is running, that reporter
 * turns a failure that repeats the previous one into a status-line message.
 * UserDocument_Initialize reads the settings, sets up the grid and then starts the start-up load.
 * Each tick of tmrCheckDB starts a poll load unless a load or poll is already under way, the File
 * menu's New Project command is disabled, or rows are selected. UserDocument_Terminate runs once,
 * and the destructor also calls it.
 */
#include "TLAddin/monitor/docAddIn.h"

#include "BWDB/client/Unavailable.h"
#include "BWDataLog/client/LogDataProxy.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "TLAddin/monitor/ConfigSettings.h"
#include "TLAddin/monitor/EventRows.h"
#include "TLAddin/monitor/frmConfig.h"
#include "TLAddin/monitor/objLogs.h"
#include "platform/base/Timers.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/GridView.h"
#include "platform/ide/CommandBars.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Vbe.h"
#include "platform/pictures/ImageList.h"
#include "platform/pictures/Pictures.h"
#include "platform/widgets/FlatPictureButton.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tracelet::monitor {

namespace {

// The module name given to guard::run for every procedure here, and also this widget's object
// name.
const QString kModule = QStringLiteral("docAddIn");
// Toolbar geometry, in pixels (twips / 15).
constexpr int kToolbarHeight = 22;
// Least size of the content widget: a smaller viewport makes it scroll rather than shrink, and
// sizeHint never reports less.
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 350;

} // namespace

// Returns an empty list when no IDE is attached; otherwise the names in the order VBProjects()
// yields them.
QStringList docAddIn::openProjects()
{
    QStringList names;
    if (!addin::vbeIDE)
        return names;
    for (const ide::VBProject& project : addin::vbeIDE->VBProjects())
        names << project.Name();
    return names;
}

void designGrid(grid::GridView& grid); // GridLook.cpp

docAddIn::docAddIn(QWidget* parent) : QWidget(parent)
{
    setObjectName(kModule);
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    // Not resizable, so content_ keeps the size UserDocument_Resize gives it (at least 800 x 350),
    // and the scroll area shows scroll bars when its viewport is smaller.
    scroller_->setWidgetResizable(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("UserDocument"));
    scroller_->setWidget(content_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller_);

    pctToolbar = new QWidget(content_);
    pctToolbar->setObjectName(QStringLiteral("pctToolbar"));
    pctToolbar->setAutoFillBackground(true);
    pctToolbar->setBackgroundRole(QPalette::Button);
    TDBGrid1 = new grid::GridView(content_);
    TDBGrid1->setObjectName(QStringLiteral("TDBGrid1"));
    // Columns are set and the look applied before the grid is bound to EventArray.
    TDBGrid1->setColumns(captions());
    designGrid(*TDBGrid1);
    TDBGrid1->bind(&EventArray);
    createToolbar();
    createMenu();
    connectGrid();

    // The intervals are given in milliseconds (5 s, 30 s, 0.5 s) and passed through
    // timers::scaled; none of the timers is started here.
    tmrClearMessage.setInterval(timers::scaled(5000));
    tmrCheckDB.setInterval(timers::scaled(30000));
    tmrExpandRebind.setInterval(timers::scaled(500));
    connect(&tmrClearMessage, &QTimer::timeout, this, &docAddIn::tmrClearMessage_Timer);
    connect(&tmrCheckDB, &QTimer::timeout, this, &docAddIn::tmrCheckDB_Timer);
    connect(&tmrExpandRebind, &QTimer::timeout, this, &docAddIn::tmrExpandRebind_Timer);
    // A single-shot timer with interval 0 runs writeSlice once the event loop has handled what is
    // pending, so each slice of a load is written in a later turn of the loop.
    slicer_.setSingleShot(true);
    slicer_.setInterval(0);
    connect(&slicer_, &QTimer::timeout, this, &docAddIn::writeSlice);

    // The viewport's filter is the one that matters for layout: a change in the viewport's size is
    // what UserDocument_Resize works from.
    installEventFilter(this);
    TDBGrid1->installEventFilter(this);
    scroller_->viewport()->installEventFilter(this); // its size is the document's inner size
    resize(kMinWidth, kMinHeight);
}

docAddIn::~docAddIn()
{
    // Safe to reach after an explicit call, because terminated_ turns the second call into a
    // no-op.
    UserDocument_Terminate();
}

// Builds the buttons from a table: each entry names the member that receives the button, the
// handler to connect and a left edge in twips. The pixel x is left / 15: for example, tlbPause at
// 375 twips lands at 25 px and tlbDelete at 3405 twips at 227 px. Every button is 22 x 18 at y =
// 2.
void docAddIn::createToolbar()
{
    struct Button {
        widgets::FlatPictureButton** button;
        const char* name;
        const char* tip;
        int left; // twips
        void (docAddIn::*command)();
        const char* picture; // the command's toolbar picture
    };
    const Button buttons[] = {
        {&tlbPlay, "tlbPlay", "Resume logging of all or selected projects", 30, &docAddIn::tlbPlay_Click, "Resume"},
        {&tlbPause, "tlbPause", "Pause logging of all or just selected projects", 375, &docAddIn::tlbPause_Click,
         "Pause"},
        {&tlbMaintain, "tlbMaintain", "Maintain Events", 720, &docAddIn::tlbMaintain_Click, "Maintain Events"},
        {&tlbStop, "tlbStop", "Close Tracelet", 1065, &docAddIn::tlbStop_Click, "Close"},
        {&tlbPageSetup, "tlbPageSetup", "Page Setup", 1455, &docAddIn::tlbPageSetup_Click, "Page Setup"},
        {&tlbPrintPreview, "tlbPrintPreview", "Print Preview", 1800, &docAddIn::tlbPrintPreview_Click,
         "Print Preview"},
        {&tlbPrint, "tlbPrint", "Print", 2145, &docAddIn::tlbPrint_Click, "Print"},
        {&tlbExport, "tlbExport", "Export to .CSV", 2490, &docAddIn::tlbExport_Click, "Export"},
        {&tlbConfig, "tlbConfig", "Configure Tracelet", 2925, &docAddIn::tlbConfig_Click, "Configure"},
        {&tlbDelete, "tlbDelete", "Delete selected events", 3405, &docAddIn::tlbDelete_Click, "Delete"},
    };
    for (const Button& b : buttons) {
        auto* button = new widgets::FlatPictureButton(QString(), pctToolbar);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromLatin1(b.tip));
        button->setGeometry(b.left / 15, 2, 22, 18);
        button->setPicture(pictures::commandPixmap(QString::fromLatin1(b.picture)));
        // Connects through the pointer to a member function in the table, so each button calls its
        // own handler on this document.
        connect(button, &QAbstractButton::clicked, this, b.command);
        *b.button = button;
    }
    lblSysMessage = new QLabel(pctToolbar);
    lblSysMessage->setObjectName(QStringLiteral("lblSysMessage"));
    // 3840 twips / 15 = 256 px, just right of the last button; the label starts hidden.
    lblSysMessage->setGeometry(3840 / 15, 3, 560, 16);
    lblSysMessage->setVisible(false);
}

// The add helper stores each action in the member it is given, names it and connects it to its
// handler. The order of the calls is the menu's order, and separators split it into All/Selected
// pairs.
void docAddIn::createMenu()
{
    mnuClick = new QMenu(QStringLiteral("Click Menu"), this);
    mnuClick->setObjectName(QStringLiteral("mnuClick"));
    const auto add = [this](QAction*& action, const char* name, const QString& caption, void (docAddIn::*command)()) {
        action = mnuClick->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, command);
    };
    add(mnuCopySelected, "mnuCopySelected", QStringLiteral("Copy Selected to Clipboard"), &docAddIn::mnuCopySelected_Click);
    add(mnuCopyAll, "mnuCopyAll", QStringLiteral("Copy All to Clipboard"), &docAddIn::mnuCopyAll_Click);
    mnuClick->addSeparator();
    add(mnuPauseAll, "mnuPauseAll", QStringLiteral("Pause All"), &docAddIn::mnuPauseAll_Click);
    add(mnuPauseSelected, "mnuPauseSelected", QStringLiteral("Pause Selected"), &docAddIn::mnuPauseSelected_Click);
    mnuClick->addSeparator();
    add(mnuResumeAll, "mnuResumeAll", QStringLiteral("Resume All"), &docAddIn::mnuResumeAll_Click);
    add(mnuResumeSelected, "mnuResumeSelected", QStringLiteral("Resume Selected"), &docAddIn::mnuResumeSelected_Click);
    mnuClick->addSeparator();
    add(mnuPreviewAll, "mnuPreviewAll", QStringLiteral("Preview All"), &docAddIn::mnuPreviewAll_Click);
    add(mnuPreviewSelected, "mnuPreviewSelected", QStringLiteral("Preview Selected"), &docAddIn::mnuPreviewSelected_Click);
    mnuClick->addSeparator();
    add(mnuPrintAll, "mnuPrintAll", QStringLiteral("Print All"), &docAddIn::mnuPrintAll_Click);
    add(mnuPrintSelected, "mnuPrintSelected", QStringLiteral("Print Selected"), &docAddIn::mnuPrintSelected_Click);
    mnuClick->addSeparator();
    add(mnuExportAll, "mnuExportAll", QStringLiteral("Export All"), &docAddIn::mnuExportAll_Click);
    add(mnuExportSelected, "mnuExportSelected", QStringLiteral("Export Selected"), &docAddIn::mnuExportSelected_Click);
    mnuClick->addSeparator();
    add(mnuDeleteSelected, "mnuDeleteSelected", QStringLiteral("Delete Selected"), &docAddIn::mnuDeleteSelected_Click);
    add(mnuDeleteAppEvents, "mnuDeleteAppEvents", QStringLiteral("Delete All from Project(s)"),
        &docAddIn::mnuDeleteAppEvents_Click);
}

void docAddIn::connectGrid()
{
    // The lambdas drop the arguments the handlers don't take: the modifiers here, and the row and
    // column of rowColChange and dragCell.
    connect(TDBGrid1, &grid::GridView::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int column, QPoint position) {
                TDBGrid1_MouseDown(button, column, position);
            });
    connect(TDBGrid1, &grid::GridView::rowColChange, this, [this](int, int) { TDBGrid1_RowColChange(); });
    connect(TDBGrid1, &grid::GridView::headClick, this, &docAddIn::TDBGrid1_HeadClick);
    connect(TDBGrid1, &grid::GridView::colMove, this, &docAddIn::TDBGrid1_ColMove);
    connect(TDBGrid1, &grid::GridView::fetchCellTips, this, &docAddIn::TDBGrid1_FetchCellTips);
    connect(TDBGrid1, &grid::GridView::dragCell, this, [this](int, int) { TDBGrid1_DragCell(); });
}

// ---- The guard ----------------------------------------------------------

void docAddIn::run(const QString& name, const std::function<void(guard::Procedure&)>& body)
{
    // Outside a poll, every error goes to addin::errorReport. During a poll, the tick is marked
    // failed and the failure is keyed by its number plus either its source or its description.
    // When the source is the store's kUnavailable marker, the source is used, so two unavailable
    // errors with different descriptions still match. A key equal to the previous poll failure
    // only reaches the status line, and 0 is returned instead of the host report's answer; a new
    // key is remembered and then reported in full.
    const guard::Reporter report = [this](const QString& module, const QString& procedure,
                                          const guard::ErrorInfo& error) -> qint32 {
        if (polling_) {
            tickFailed_ = true;
            // A poll that fails as the last one did tells only the status line;
            // the log store not being there is one failure, whatever its detail.
            const bool unavailable = error.source == QLatin1String(bwdb::kUnavailable);
            const std::pair<qint32, QString> failure{error.number, unavailable ? error.source : error.description};
            if (pollFailure_ == failure) {
                WriteSysMessage(QStringLiteral("Error %1: %2").arg(error.number).arg(error.description));
                return 0;
            }
            pollFailure_ = failure;
        }
        return addin::errorReport()(module, procedure, error);
    };
    guard::run(report, kModule, name, body);
}

void docAddIn::handle(const QString& name, const std::function<void(guard::Procedure&)>& body)
{
    // Only std::exception and types derived from it are caught here; anything else still
    // propagates to the caller.
    try {
        run(name, body);
    } catch (const std::exception&) {
        // An abort with no caller above the event loop: reported already.
    }
}

// ---- Lifecycle ----------------------------------------------------------

void docAddIn::UserDocument_Initialize()
{
    // The numbers passed to p are the procedure's step numbers for the guard. The order in the
    // code, not the numbers, decides what runs first, so step 6 runs before step 5.
    run(QStringLiteral("UserDocument_Initialize"), [this](guard::Procedure& p) {
        p(2, [this] { frmEventMaint_ = std::make_unique<addin::frmEventMaint>(window()); });
        // Stores the index of the "Other" picture in the tree-view image list minus 3, narrowed to
        // 16 bits. For example, an index of 10 stores 7.
        p(3, [this] { CategoryIconBase = qint16(pictures::ImageList::treeview().Index(pictures::kOther) - 3); });
        QDateTime DateSince;
        qint32 MostRecent = 0;
        // Read into locals captured by reference, so step 5 passes the same values to startLoad.
        p(4, [&] {
            DateSince = GetDateSince();
            MostRecent = mostRecentSetting();
        });
        // The rows come a slice at a time: the grid is set up before the
        // first arrives, so it never shows its columns as designed.
        p(6, [this] {
            SetupGrid();
            UpdateSettings();
        });
        // The poll is started when the load has ended.
        p(5, [&] { startLoad(EventLoad::Kind::StartUp, MostRecent, DateSince, {}, 0); });
    });
}

QSize docAddIn::sizeHint() const
{
    // Width is the grid's frame on both sides, plus a vertical scroll bar, plus each visible
    // column from the first visual position through Name's. For example, frame 1, bar 17 and
    // sections of 120, 90 and 300 give 529, which is raised to 800.
    int width = 2 * TDBGrid1->frameWidth() + TDBGrid1->verticalScrollBar()->sizeHint().width();
    const QHeaderView& header = *TDBGrid1->horizontalHeader();
    // Goes by visual position, so moved columns count where they are shown; hidden sections add
    // nothing.
    for (int position = 0; position <= header.visualIndex(Name); ++position) {
        const int column = header.logicalIndex(position);
        if (!header.isSectionHidden(column))
            width += header.sectionSize(column);
    }
    // Narrower, the document would scroll inside the window, its grid's own
    // scroll bars out of view.
    return {std::max(width, kMinWidth), kMinHeight};
}

void docAddIn::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, then the layout is redone.
    QWidget::resizeEvent(event);
    UserDocument_Resize();
}

void docAddIn::UserDocument_Resize()
{
    // For example, a 1000 x 300 viewport gives content of 1000 x 350: the toolbar takes the top 22
    // px and the grid takes 1000 x 328 below it.
    handle(QStringLiteral("UserDocument_Resize"), [this](guard::Procedure& p) {
        // Below 800 x 350 the document keeps that size and scrolls.
        const QSize inner = scroller_->viewport()->size();
        const int width = std::max(inner.width(), kMinWidth);
        const int height = std::max(inner.height(), kMinHeight);
        p(1, [&] { content_->resize(width, height); });
        p(2, [&] { pctToolbar->setGeometry(0, 0, width, kToolbarHeight); });
        p(3, [&] { TDBGrid1->setGeometry(0, kToolbarHeight, width, height - kToolbarHeight); });
    });
}

void docAddIn::UserDocument_Terminate()
{
    // The flag is set before any work, so a failure inside still leaves the document marked as
    // terminated and the work is never repeated.
    if (terminated_)
        return;
    terminated_ = true;
    handle(QStringLiteral("UserDocument_Terminate"), [this](guard::Procedure& p) {
        p(1, [this] {
            // Stopping the timers first means no tick starts a poll during teardown;
            // tmrCheckDB_Timer also checks terminated_.
            tmrClearMessage.stop();
            tmrCheckDB.stop();
            tmrExpandRebind.stop();
        });
        p(2, [this] {
            // config_ is a QPointer, so it is null once the dialog is gone, and only a dialog that
            // still exists is deleted.
            if (config_)
                delete config_.data();
            frmEventMaint_.reset();
        });
        p(3, [this] {
            // The load is dropped before the grid is unbound and the array it writes into is
            // cleared.
            dropLoad();
            releaseObjLogs();
            TDBGrid1->bind(nullptr);
            EventArray.clear();
            MarshalEvents.reset();
            // Each bus connection is closed by its stored name, and only if a name was stored.
            if (!marshalConnection_.isEmpty())
                QDBusConnection::disconnectFromBus(marshalConnection_);
            if (!wakeConnection_.isEmpty())
                QDBusConnection::disconnectFromBus(wakeConnection_);
        });
    });
}

// ---- The poll -----------------------------------------------------------

void docAddIn::tmrCheckDB_Timer()
{
    // One load or poll at a time: a tick meanwhile is skipped.
    if (polling_ || load_ || terminated_)
        return;
    // The skip tests: a running project, or a selection; any failure skips too.
    try {
        // A disabled New Project command is the running-project test. Any exception from these
        // lookups returns before polling_ is set, so the document's state is left as it was.
        if (!addin::vbeIDE
            || !addin::vbeIDE->CommandBars().Item(QStringLiteral("File")).Controls().Item(QStringLiteral("New Project")).Enabled())
            return;
        if (TDBGrid1->selectedCount() > 0)
            return;
    } catch (...) {
        return;
    }
    // polling_ covers only the synchronous part of the tick, so the reporter filters this tick's
    // errors; it is cleared as soon as handle returns.
    polling_ = true;
    tickFailed_ = false;
    handle(QStringLiteral("tmrCheckDB_Timer"), [&](guard::Procedure& p) {
        QDateTime LastDate;
        qint32 Offset = 0;
        p(3, [&] {
            // With two or more rows, the poll asks from the latest time in the array with Offset
            // 1. With fewer rows, LastDate stays null and Offset stays 0.
            if (EventArray.rowCount() > 1) {
                LastDate = rows::latestTime(EventArray);
                Offset = 1;
            }
        });
        QDateTime DateSince;
        qint32 MostRecent = 0;
        p(4, [&] {
            DateSince = GetDateSince();
            MostRecent = mostRecentSetting();
        });
        // The rest of the poll runs when its load has ended.
        p(5, [&] { startLoad(EventLoad::Kind::Poll, MostRecent, DateSince, LastDate, Offset); });
    });
    polling_ = false;
}

// ---- Maintain -----------------------------------------------------------

void docAddIn::tlbMaintain_Click()
{
    // The editor dialog is created here if start-up did not create it. Its tree is refreshed
    // before showing and cleared after the modal exec returns.
    run(QStringLiteral("tlbMaintain_Click"), [this](guard::Procedure& p) {
        p(1, [this] { WriteSysMessage(QStringLiteral("Loading event maintenance")); });
        p(2, [this] {
            if (!frmEventMaint_)
                frmEventMaint_ = std::make_unique<addin::frmEventMaint>(window());
            frmEventMaint_->RefreshTree();
        });
        p(3, [this] {
            // Prepares the dialog for showing, where the editor offers it.
            const auto prepare = [](auto& form) {
                // Checked at compile time: DoFormInit is called only if the editor type declares
                // it; otherwise the lambda does nothing.
                if constexpr (requires { form.DoFormInit(); })
                    form.DoFormInit();
            };
            prepare(*frmEventMaint_);
        });
        // exec blocks until the dialog closes, so step 5 runs only afterwards.
        p(4, [this] { dialogs::service().exec(*frmEventMaint_); });
        p(5, [this] { frmEventMaint_->clearTree(); });
    });
}

} // namespace tracelet::monitor
