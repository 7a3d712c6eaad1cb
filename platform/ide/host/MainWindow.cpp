/*
 * Hosts the environment held by a Vbe: one menu per command bar, a tree of open projects and
 * components, a code pane that edits the active code module, a caret-place label and a dock for
 * each tool window. The constructor builds the widgets and menus, restores the dock layout and the
 * code page from the settings store, and subscribes to the Vbe so that project, code and
 * active-pane changes rebuild the tree or refresh the pane. Text flows from the module to the pane
 * in refreshCode and back in applyCodeEdit; syncingCode_ stops either from triggering the other.
 * The hashes tie tree items, controls and windows to their widgets. Closing asks about unsaved
 * work, stores the layout and disconnects the add-ins.
 */
#include "platform/ide/host/MainWindow.h"

#include "platform/dialogs/DialogService.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/host/AddInManager.h"
#include "platform/ide/host/AddInManagerDialog.h"
#include "platform/registry/SettingsStore.h"

#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

// Settings-store names under the add-in manager's application: the window state is read in the
// constructor and written in closeEvent, and the code page is only read.
const QString windowSection = u"Window"_s;
const QString stateKey = u"State"_s;
const QString optionsSection = u"Options"_s;
const QString codePageKey = u"CodePage"_s;
// How long a passing message stays in the status bar.
constexpr int kStatusMs = 5000;

// Maps a component's Type() to the label in the tree's second column; any number not listed shows
// as "Component".
QString typeName(int type)
{
    switch (type) {
    case StdModule: return u"Module"_s;
    case ClassModule: return u"Class Module"_s;
    case VBForm: return u"Form"_s;
    case VBMDIForm: return u"MDI Form"_s;
    case PropPage: return u"Property Page"_s;
    case UserControl: return u"User Control"_s;
    case DocObject: return u"User Document"_s;
    case ActiveXDesigner: return u"Designer"_s;
    default: return u"Component"_s;
    }
}

} // namespace

MainWindow::MainWindow(Vbe& vbe, AddInManager& addins, QWidget* parent)
    : QMainWindow(parent), vbe_(vbe), addins_(addins)
{
    setWindowTitle(u"Tracelet IDE"_s);
    resize(1000, 700);
    createCentralWidget();
    createMenus();
    createBuiltInCommands();
    // The layout is stored as Base64 of saveState. It is restored before any dock exists; each
    // dock created later finds its saved place through restoreDockWidget, by object name.
    restoreState(QByteArray::fromBase64(
        settings::get(AddInManager::settingsApplication(), windowSection, stateKey).toLatin1()));
    readCodePage();
    connect(&vbe_, &Vbe::projectsChanged, this, &MainWindow::rebuildTree);
    // Components are matched by the address of their code module, so only a change to the module
    // shown in the pane reloads it.
    connect(&vbe_, &Vbe::codeChanged, this, [this](VBComponent* component) {
        if (vbe_.hasActiveCodePane() && &vbe_.ActiveCodePane().CodeModule() == &component->CodeModule())
            refreshCode();
    });
    // The tree follows the new pane without echoing back, then the pane shows its text.
    connect(&vbe_, &Vbe::activeCodePaneChanged, this, [this] {
        selectActiveComponent();
        refreshCode();
    });
    // Windows created later are docked through this signal and those already present by the loop
    // below; dockToolWindow ignores a window it already holds.
    connect(&vbe_.Windows(), &Windows::windowCreated, this, &MainWindow::dockToolWindow);
    connect(&vbe_.Windows(), &Windows::windowClosing, this, &MainWindow::undockToolWindow);
    for (Window& window : vbe_.Windows())
        dockToolWindow(&window);
    // A save that finds its file changed on disk asks the user through a message box; the handler
    // is cleared in the destructor so the Vbe cannot call into a destroyed window.
    vbe_.setDiskConflictHandler([this](const QString& fileName) { return askAboutChangedFile(fileName); });
    // The first fill of the tree, which also loads the pane for any active code pane.
    rebuildTree();
}

MainWindow::~MainWindow()
{
    vbe_.setDiskConflictHandler({});
    // Documents belong to their add-ins; the dock only borrows them.
    for (QDockWidget* dock : std::as_const(docks_)) {
        // Detaching each document stops the docks, which are children of this window, from
        // deleting documents their add-ins still own.
        if (QWidget* document = dock->widget())
            document->setParent(nullptr);
    }
}

void MainWindow::createCentralWidget()
{
    auto* splitter = new QSplitter(this);
    tree_ = new QTreeWidget(splitter);
    tree_->setObjectName(u"projectTree"_s);
    tree_->setHeaderLabels({u"Project"_s, u"Type"_s});
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    code_ = new QPlainTextEdit(splitter);
    code_->setObjectName(u"codePane"_s);
    code_->setLineWrapMode(QPlainTextEdit::NoWrap);
    code_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The pane stays disabled until there is an active code pane to show.
    code_->setEnabled(false);
    // Gives the code pane, the splitter's second widget, the larger share when the splitter grows.
    splitter->setStretchFactor(1, 3);
    setCentralWidget(splitter);
    caretPlace_ = new QLabel(this);
    caretPlace_->setObjectName(u"caretPlace"_s);
    statusBar()->addPermanentWidget(caretPlace_);
    // Only the new current item is used; the previous one is dropped.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { showSelection(item); });
    connect(code_, &QPlainTextEdit::textChanged, this, &MainWindow::applyCodeEdit);
    connect(code_, &QPlainTextEdit::cursorPositionChanged, this, &MainWindow::showCaretPlace);
}

void MainWindow::createMenus()
{
    // Creates one menu per command bar, keyed by the bar's name for menuFor. Controls present now
    // are bound here and later ones through controlAdded; a removed control's action is taken out
    // of actions_ and deleted.
    for (CommandBar& bar : vbe_.CommandBars()) {
        QMenu* menu = menuBar()->addMenu(bar.Name());
        menu->setObjectName(bar.Name());
        menus_.insert(bar.Name(), menu);
        for (CommandBarControl& control : bar.Controls())
            bindControl(menu, control);
        connect(&bar, &CommandBar::controlAdded, this, [this, menu](CommandBarControl* control) {
            bindControl(menu, *control);
        });
        connect(&bar, &CommandBar::controlRemoved, this, [this](CommandBarControl* control) {
            delete actions_.take(control);
        });
    }
}

// Mirrors one control as a QAction owned by the menu. Caption, enabled state and face are copied
// now and again on every changed signal, and triggering the action runs the control's Execute.
// Index is 1-based: a control with Index 1 goes before the menu's first action, and an Index of 0
// or beyond the current count appends it at the end.
void MainWindow::bindControl(QMenu* menu, CommandBarControl& control)
{
    auto* action = new QAction(menu);
    auto update = [action, &control] {
        action->setText(control.Caption());
        action->setEnabled(control.Enabled());
        action->setIcon(control.face().isNull() ? QIcon() : QIcon(QPixmap::fromImage(control.face())));
    };
    update();
    connect(&control, &CommandBarControl::changed, action, update);
    connect(action, &QAction::triggered, &control, &CommandBarControl::Execute);
    const QList<QAction*> existing = menu->actions();
    const int index = control.Index() - 1;
    menu->insertAction(index >= 0 && index < existing.size() ? existing[index] : nullptr, action);
    actions_.insert(&control, action);
}

// Gives commands to built-in controls, found by caption on the File and Add-Ins bars.
void MainWindow::createBuiltInCommands()
{
    CommandBarControls& file = vbe_.CommandBars().Item(u"File"_s).Controls();
    file.Item(u"Open Project..."_s).setCommand([this] {
        dialogs::FileRequest request;
        request.title = u"Open Project"_s;
        request.filter = u"Projects and groups (*.vbp *.vbg)"_s;
        request.owner = this;
        // A cancelled file dialog gives no path, and nothing is opened.
        if (const std::optional<QString> path = dialogs::service().file(request))
            openProjectInteractively(*path);
    });
    file.Item(u"Save Project"_s).setCommand([this] {
        QStringList names;
        for (const VBProject& project : vbe_.VBProjects())
            names << project.Name();
        // With no open projects nothing is saved or reported; when a save fails or is cancelled
        // the user has already been told, so no status message is shown.
        if (!names.isEmpty() && saveAll())
            statusBar()->showMessage(u"Saved "_s + names.join(u", "_s), kStatusMs);
    });
    file.Item(u"Exit"_s).setCommand([this] { close(); });
    vbe_.CommandBars().Item(u"Add-Ins"_s).Controls().Item(u"Add-In Manager..."_s).setCommand([this] {
        showAddInManager();
    });
}

// A missing setting falls back to the default code page number, and text that is not a number
// becomes 0. When CodePage rejects the number, the status bar gives the reason and the code page
// the Vbe keeps using.
void MainWindow::readCodePage()
{
    const QString number = settings::get(AddInManager::settingsApplication(), optionsSection, codePageKey,
                                         QString::number(CodePage::kDefault));
    try {
        vbe_.setCodePage(CodePage(number.trimmed().toInt()));
    } catch (const tracelet::Error& e) {
        statusBar()->showMessage(QStringLiteral("%1; projects are read and written in code page %2")
                                     .arg(e.message())
                                     .arg(vbe_.codePage().number()));
    }
}

// Errors come back as text, with an empty string meaning success, so callers can choose how to
// report them.
QString MainWindow::openProject(const QString& path)
{
    try {
        vbe_.VBProjects().AddFromFile(path);
        return {};
    } catch (const tracelet::Error& e) {
        return e.message();
    }
}

void MainWindow::openProjectInteractively(const QString& path)
{
    const QString failure = openProject(path);
    if (!failure.isEmpty())
        dialogs::msgBox(failure, dialogs::OkOnly | dialogs::Exclamation, windowTitle(), this);
}

// Stops at the first project that fails or is cancelled; the projects after it stay unsaved.
bool MainWindow::saveAll()
{
    for (VBProject& project : vbe_.VBProjects()) {
        if (!saveProject(project))
            return false;
    }
    return true;
}

// A project with a file name saves in place and returns Save's result. A never-saved project asks
// for a .vbp path, and cancelling returns false. Any tracelet::Error is shown to the user and also
// gives false.
bool MainWindow::saveProject(VBProject& project)
{
    try {
        if (!project.FileName().isEmpty())
            return project.Save();
        dialogs::FileRequest request;
        request.mode = dialogs::FileRequest::Save;
        request.title = u"Save Project As"_s;
        request.fileName = project.Name() + u".vbp"_s;
        request.filter = u"Projects (*.vbp)"_s;
        request.confirmOverwrite = true;
        request.defaultSuffix = u"vbp"_s;
        request.owner = this;
        const std::optional<QString> path = dialogs::service().file(request);
        if (!path)
            return false;
        project.SaveAs(*path);
        return true;
    } catch (const tracelet::Error& e) {
        dialogs::msgBox(e.message(), dialogs::OkOnly | dialogs::Exclamation, windowTitle(), this);
        return false;
    }
}

DiskConflict MainWindow::askAboutChangedFile(const QString& fileName)
{
    const QString text = QStringLiteral("%1\n\nThis file has changed on disk since it was read.\n\n"
                                        "Yes: replace it with the text here.\n"
                                        "No: read it again from disk, dropping the changes made here.\n"
                                        "Cancel: save nothing.")
                             .arg(QDir::toNativeSeparators(fileName));
    switch (dialogs::msgBox(text, dialogs::YesNoCancel | dialogs::Exclamation, windowTitle(), this)) {
    case dialogs::Yes: return DiskConflict::Overwrite;
    case dialogs::No: return DiskConflict::Reload;
    // Closing the box or any other answer counts as Cancel.
    default: return DiskConflict::Cancel;
    }
}

void MainWindow::rebuildTree()
{
    // Blocking signals stops clear and setCurrentItem from reaching showSelection, which would
    // change the Vbe's active pane during the rebuild.
    const QSignalBlocker block(tree_);
    tree_->clear();
    // The item maps are cleared together with the tree, whose items they point to have just been
    // deleted.
    components_.clear();
    projects_.clear();
    for (VBProject& project : vbe_.VBProjects()) {
        // The project's file name is shown in parentheses only once it has one.
        const QString file = project.FileName().isEmpty() ? QString() : u" ("_s + project.FileName() + u')';
        auto* projectItem = new QTreeWidgetItem(tree_, {project.Name() + file, QString()});
        projects_.insert(projectItem, &project);
        for (VBComponent& component : project.VBComponents()) {
            auto* item = new QTreeWidgetItem(projectItem, {component.Name(), typeName(component.Type())});
            components_.insert(item, &component);
            if (vbe_.hasActiveCodePane() && &vbe_.ActiveCodePane().CodeModule() == &component.CodeModule())
                tree_->setCurrentItem(item);
        }
        projectItem->setExpanded(true);
    }
    // The active pane may have changed along with the projects, so the pane is reloaded.
    refreshCode();
}

// A component item activates its project, its selection and its code pane. A project item only
// activates the project, and an item in neither map does nothing.
void MainWindow::showSelection(QTreeWidgetItem* item)
{
    if (VBComponent* component = components_.value(item)) {
        vbe_.setActiveVBProject(&component->Collection().Parent());
        vbe_.setSelectedVBComponent(component);
        vbe_.setActiveCodePane(component);
    } else if (VBProject* project = projects_.value(item)) {
        vbe_.setActiveVBProject(project);
    }
}

// A linear search over the component items; the blocker keeps the selection from going back into
// showSelection.
void MainWindow::selectActiveComponent()
{
    for (auto it = components_.cbegin(); it != components_.cend(); ++it) {
        if (vbe_.hasActiveCodePane() && &vbe_.ActiveCodePane().CodeModule() == &it.value()->CodeModule()) {
            const QSignalBlocker block(tree_);
            tree_->setCurrentItem(it.key());
            return;
        }
    }
}

void MainWindow::refreshCode()
{
    if (syncingCode_)
        return;
    // The rollback resets the flag on every return below, so the textChanged signals from
    // setPlainText are ignored by applyCodeEdit.
    const QScopedValueRollback syncing(syncingCode_, true);
    if (!vbe_.hasActiveCodePane()) {
        code_->clear();
        code_->setEnabled(false);
        showCaretPlace();
        return;
    }
    // The text is put in anew (the undo history starts again: the add-in's
    // changes are not the user's to undo); the caret and the scrolled place
    // stay where they were.
    const int line = code_->textCursor().blockNumber();
    const int column = code_->textCursor().positionInBlock();
    const int scrolled = code_->verticalScrollBar()->value();
    const CodeModule& module = vbe_.ActiveCodePane().CodeModule();
    // The module's CRLF line ends become LF, so each module line is one block and block numbers
    // equal line numbers minus one.
    code_->setPlainText(module.Lines(1, module.CountOfLines()).replace("\r\n"_L1, "\n"_L1));
    code_->setEnabled(true);
    // The caret is clamped to the new text. For example, a caret on block 9 when the text now has
    // 5 blocks moves to block 4. A column of 30 in the block "abc", whose length 4 counts its line
    // end, becomes 3, the end of that line.
    const QTextBlock block = code_->document()->findBlockByNumber(qMin(line, code_->blockCount() - 1));
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + qMin(column, block.length() - 1));
    code_->setTextCursor(cursor);
    code_->verticalScrollBar()->setValue(scrolled);
    showCaretPlace();
}

// Writes the pane's text back to the active module. Both texts are split into lines, the unchanged
// lines at the start and end are skipped, and only the lines between them are replaced, inserted
// or deleted.
void MainWindow::applyCodeEdit()
{
    if (syncingCode_ || !vbe_.hasActiveCodePane())
        return;
    const QScopedValueRollback syncing(syncingCode_, true);
    CodeModule& module = vbe_.ActiveCodePane().CodeModule();
    const int count = module.CountOfLines();
    // An empty module counts as no lines rather than one empty line.
    const QStringList before = count > 0 ? module.Lines(1, count).split("\r\n"_L1) : QStringList();
    // Block by block: the plain text would turn non-breaking spaces into blanks.
    QStringList after;
    for (QTextBlock block = code_->document()->begin(); block.isValid(); block = block.next())
        after << block.text().split(QChar::LineSeparator);
    // An empty pane still has one empty block; against an empty module this counts as no change
    // rather than an added blank line.
    if (count == 0 && after == QStringList{QString()})
        after.clear();
    // Only the lines between the unchanged start and end are written, so
    // the other lines keep their line ends and the hidden lines beside them.
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    qsizetype sameEnd = 0;
    while (sameEnd < before.size() - same && sameEnd < after.size() - same
           && before[before.size() - 1 - sameEnd] == after[after.size() - 1 - sameEnd])
        ++sameEnd;
    const int removed = int(before.size() - same - sameEnd);
    const int added = int(after.size() - same - sameEnd);
    const int first = int(same) + 1;
    // Typed text the code page cannot hold is refused before any line
    // changes: the module keeps its text and the pane shows it again.
    const QString refused = [&] {
        for (int i = 0; i < added; ++i) {
            if (QString reason = module.Parent().document().source().codePage().unheldReason(after[same + i]);
                !reason.isEmpty())
                return reason;
        }
        return QString();
    }();
    if (!refused.isEmpty()) {
        // Queued so that it runs after this handler has returned and syncingCode_ is clear again;
        // a direct refreshCode would return at once.
        QMetaObject::invokeMethod(this, [this, refused] {
            refreshCode();
            dialogs::msgBox(refused, dialogs::OkOnly | dialogs::Exclamation, windowTitle(), this);
        }, Qt::QueuedConnection);
        return;
    }
    // In the span both versions share, only lines that differ are rewritten.
    for (int i = 0; i < qMin(removed, added); ++i) {
        if (before[same + i] != after[same + i])
            module.ReplaceLine(first + i, after[same + i]);
    }
    // Extra lines go in as one CRLF-joined text after the replaced ones; for example, before A,B,C
    // and after A,B,N,C give InsertLines(3, "N"). Fewer lines delete the rest of the old span.
    if (added > removed)
        module.InsertLines(first + removed, after.mid(same + removed, added - removed).join("\r\n"_L1));
    else if (removed > added)
        module.DeleteLines(first + added, removed - added);
}

QString MainWindow::caretPlace() const { return caretPlace_->text(); }

// Line and column are shown 1-based; the label is empty while no code pane is active.
void MainWindow::showCaretPlace()
{
    const QTextCursor cursor = code_->textCursor();
    caretPlace_->setText(vbe_.hasActiveCodePane()
                             ? QStringLiteral("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1)
                             : QString());
}

void MainWindow::dockToolWindow(Window* window)
{
    // Only tool windows are docked, and each one only once.
    if (window->Type() != WindowToolWindow || docks_.contains(window))
        return;
    auto* dock = new QDockWidget(window->Caption(), this);
    // The position identity is the dock's object name, which restoreDockWidget and dockFor both
    // match on.
    dock->setObjectName(window->positionId());
    dock->setWidget(window->document());
    // A dock with no saved place starts in the right-hand area.
    if (!restoreDockWidget(dock))
        addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->setVisible(window->Visible());
    docks_.insert(window, dock);
    // Visibility is kept in step both ways: the add-in's setting shows or hides the dock, and the
    // dock's toggle action hides or shows the window.
    connect(window, &Window::visibleChanged, dock, &QDockWidget::setVisible);
    // The user's close box hides the window; the document lives on.
    connect(dock->toggleViewAction(), &QAction::toggled, window, &Window::setVisible);
}

void MainWindow::undockToolWindow(Window* window)
{
    // The document goes with its dock, before its add-in is unloaded.
    delete docks_.take(window);
}

QMenu* MainWindow::menuFor(const QString& barName) const { return menus_.value(barName); }

// A linear search by object name; returns null when no dock has that position identity.
QDockWidget* MainWindow::dockFor(const QString& positionId) const
{
    for (QDockWidget* dock : docks_) {
        if (dock->objectName() == positionId)
            return dock;
    }
    return nullptr;
}

void MainWindow::showAddInManager()
{
    // The dialog is modal and applies its own changes on OK; nothing here depends on the result.
    AddInManagerDialog dialog(vbe_, addins_, this);
    dialog.exec();
}

// For each unsaved project, lists its file (or its name when it has none) and every unsaved
// component. Yes saves the project, No skips it, and Cancel, or a save that fails, stops the loop
// with false.
bool MainWindow::askToSaveChanges()
{
    for (VBProject& project : vbe_.VBProjects()) {
        if (project.Saved())
            continue;
        QStringList files{project.FileName().isEmpty() ? project.Name() : QDir::toNativeSeparators(project.FileName())};
        for (const VBComponent& component : project.VBComponents()) {
            if (!component.Saved())
                files << (component.FileName().isEmpty() ? component.Name()
                                                         : QDir::toNativeSeparators(component.FileName()));
        }
        const int answer = dialogs::msgBox(u"Save changes to the following files?\n\n"_s + files.join(u'\n'),
                                           dialogs::YesNoCancel | dialogs::Question, windowTitle(), this);
        if (answer == dialogs::Cancel || (answer == dialogs::Yes && !saveProject(project)))
            return false;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!askToSaveChanges()) {
        // Ignoring the event keeps the window open, with nothing stored or disconnected.
        event->ignore();
        return;
    }
    // The dock layout is written only once the close is certain.
    settings::save(AddInManager::settingsApplication(), windowSection, stateKey,
                   QString::fromLatin1(saveState().toBase64()));
    // The add-ins go while their tool windows still stand as the user left
    // them: what they record of them (shown or hidden) is what the user saw.
    addins_.disconnectAll(DisconnectHostShutdown);
    QMainWindow::closeEvent(event);
}

} // namespace tracelet::ide
