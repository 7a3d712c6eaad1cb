#pragma once

#include "platform/ide/Vbe.h"

#include <QHash>
#include <QMainWindow>

class QDockWidget;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tracelet::ide {

class AddInManager;

// The window standing in for the development environment: a menu per command
// bar, the open projects and their components, the active code pane (the
// current component's code, which the user may edit, with undo, and which
// shows every change an add-in makes), a status bar with the caret's place,
// and the add-ins' tool windows, docked under their position identities.
// The dock layout is kept in the settings store ("Tracelet IDE" > "Window" >
// "State").
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Vbe& vbe, AddInManager& addins, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens a project (.vbp) or group (.vbg); returns why it failed, or "".
    QString openProject(const QString& path);
    // The same, telling the user of a failure.
    void openProjectInteractively(const QString& path);
    // Saves every open project; a project never saved asks for a file name,
    // and a file changed on disk since it was read asks whether to replace
    // it, read it again or cancel (all through the dialog service). False
    // when a save was cancelled or failed (the user was told): the projects
    // after it are not saved.
    bool saveAll();
    bool saveProject(VBProject& project);
    // Asks, for each project with unsaved changes, whether to save them
    // (Yes, No, Cancel); false when the user cancelled or a save failed.
    // Closing the window asks this first.
    bool askToSaveChanges();

    QTreeWidget* projectTree() const { return tree_; }
    QPlainTextEdit* codePane() const { return code_; }
    // The status bar's text of the caret's place in the code pane.
    QString caretPlace() const;
    QMenu* menuFor(const QString& barName) const;
    QAction* actionFor(const CommandBarControl* control) const { return actions_.value(control); }
    QDockWidget* dockFor(const QString& positionId) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void bindControl(QMenu* menu, CommandBarControl& control);
    void createBuiltInCommands();
    void createCentralWidget();
    void rebuildTree();
    void showSelection(QTreeWidgetItem* item);
    void refreshCode();
    // The code page setting, in the Vbe for the projects opened from now on.
    void readCodePage();
    void selectActiveComponent();
    void applyCodeEdit();
    void showCaretPlace();
    void dockToolWindow(Window* window);
    void undockToolWindow(Window* window);
    void showAddInManager();
    DiskConflict askAboutChangedFile(const QString& fileName);

    Vbe& vbe_;
    AddInManager& addins_;
    QTreeWidget* tree_ = nullptr;
    QPlainTextEdit* code_ = nullptr;
    QLabel* caretPlace_ = nullptr;
    // Set while the pane's text is put in from the code module, or the
    // user's edit goes the other way, so neither echoes back.
    bool syncingCode_ = false;
    QHash<QString, QMenu*> menus_;
    QHash<const CommandBarControl*, QAction*> actions_;
    QHash<const Window*, QDockWidget*> docks_;
    QHash<QTreeWidgetItem*, VBComponent*> components_;
    QHash<QTreeWidgetItem*, VBProject*> projects_;
};

} // namespace tracelet::ide
