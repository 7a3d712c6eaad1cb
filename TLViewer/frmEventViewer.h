#pragma once

#include "TLViewer/EventViewer.h"
#include "TLViewer/StatusLine.h"

#include <QDBusConnection>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;

namespace tracelet::grid {
class GridView;
}

namespace tracelet::viewer {

class HelpWindow;
class ReportCommands;

// The viewer's main window: the menus, a toolbar strip of flat picture
// buttons with the status line, and the event grid over an EventViewer. Every command runs through run(),
// which shows a failure in a message box (title "Tracelet 2000") and leaves
// the window usable. GUI thread.
class frmEventViewer : public QMainWindow {
    Q_OBJECT

public:
    enum class Command {
        ExportGrid,
        BackupDatabaseAs,
        PageSetup,
        PrintGrid,
        PrintPreview,
        Exit,
        FilterButton,
        FilterEvents,
        ViewCurrentLog,
        ViewStoredLog,
        Refresh,
        NtEvents,
        ConfigureView,
        ImportEventNames,
        Options,
        Help,
        About,
        Delete,
    };

    explicit frmEventViewer(const QDBusConnection& bus = QDBusConnection::sessionBus(), QWidget* parent = nullptr);
    ~frmEventViewer() override;

    // Runs one command.
    void run(Command command);

    EventViewer& viewer() { return viewer_; }
    grid::GridView& grid() { return *grid_; }
    StatusLine& statusLine() { return *status_; }
    QLabel& lblSysMessage() { return *lblSysMessage_; }
    ReportCommands& reportCommands() { return *reports_; }
    // The action of a toolbar button or menu item by its name ("ARDelete",
    // "ViewStoredDatabase", ...); nullptr for an unknown name.
    QAction* action(const QString& name) const;
    const QString& strOpSystem() const { return strOpSystem_; }
    QString getbackedupdatabase() const { return viewer_.getbackedupdatabase(); }
    // The help file the Help command shows in a window of its own.
    QString helpFile() const;

    // The platform text: empty here (the commands for another system's
    // event viewer compare it with that system's name).
    static QString GetOpSystem();

    static inline const QString kTitle = QStringLiteral("Tracelet 2000");

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createGrid();
    void createToolbar();
    void createMenus();
    QAction* addCommand(const QString& name, const QString& text, Command command);
    // A flat picture button on the toolbar strip for `action`.
    void addToolButton(QAction* action, QPoint at, QSize size);
    void Form_Load();
    void connectGrid();

    // Shows a failure; true when `work` ran without one.
    template <typename Work>
    bool guarded(Work&& work);
    void showFailure(const QString& text);

    void ViewStoredDatabase_Click();
    void ViewCurrentDatabase_Click();
    void setStoredMode(bool stored);
    void deleteCommand();
    void exportCommand();
    void backupCommand();
    void importCommand();
    void ntEventsCommand();
    void printCommand(bool preview);
    void helpCommand();

    // The dialogs of the Filter, View Options, Options and About commands.
    void showFilterDialog(bool modal);
    void showViewOptionsDialog();
    void showOptionsDialog();
    void showAboutBox();

    QDBusConnection bus_;
    grid::GridView* grid_ = nullptr;
    EventViewer viewer_;
    QLabel* lblSysMessage_ = nullptr;
    StatusLine* status_ = nullptr;
    QWidget* strip_ = nullptr;
    ReportCommands* reports_ = nullptr;
    QPointer<HelpWindow> help_;
    QHash<QString, QAction*> actions_;
    QString strOpSystem_;
};

} // namespace tracelet::viewer
