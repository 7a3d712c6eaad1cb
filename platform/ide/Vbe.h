#pragma once

#include "platform/ide/Addins.h"
#include "platform/ide/CommandBars.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Windows.h"

#include <QObject>

#include <functional>

namespace tracelet::ide {

// What to do with a file that changed on disk since it was read, when a save
// would overwrite it.
enum class DiskConflict {
    Overwrite, // write the text held here over it
    Reload,    // take the file as it is now, dropping the changes made here
    Cancel,    // write nothing
};
// Decides for one file (its absolute path).
using DiskConflictHandler = std::function<DiskConflict(const QString& fileName)>;

// The code window the user works in.
class CodePane {
public:
    explicit CodePane(ide::CodeModule& module) : module_(module) {}
    ide::CodeModule& CodeModule() const { return module_; }

private:
    ide::CodeModule& module_;
};

// The root object of the development environment: the open projects, the
// active project, code pane and component, windows, add-ins, events and
// command bars. An add-in receives it when it connects. Everything runs on the
// GUI thread. Reading an active object while there is none throws
// RuntimeError 91.
class Vbe : public QObject {
    Q_OBJECT
public:
    explicit Vbe(QObject* parent = nullptr);
    ~Vbe() override;

    ide::VBProjects& VBProjects() { return projects_; }
    VBProject& ActiveVBProject() const;
    bool hasActiveVBProject() const { return activeProject_ != nullptr; }
    void setActiveVBProject(VBProject* project);
    ide::CodePane& ActiveCodePane() const;
    bool hasActiveCodePane() const { return activePane_ != nullptr; }
    // Shows the component's code in the code pane (nullptr: no code pane).
    void setActiveCodePane(VBComponent* component);
    VBComponent& SelectedVBComponent() const;
    void setSelectedVBComponent(VBComponent* component);

    ide::Windows& Windows() { return windows_; }
    ide::Addins& Addins() { return addins_; }
    ide::Events& Events() { return events_; }
    ide::CommandBars& CommandBars() { return commandBars_; }

    // The option that makes new modules start with "Option Explicit".
    bool requireVariableDeclaration() const { return requireDeclaration_; }
    void setRequireVariableDeclaration(bool on) { requireDeclaration_ = on; }

    // The code page of the projects opened or made from now on (each project
    // keeps the one it was read in); Windows-1252 by default.
    const CodePage& codePage() const { return codePage_; }
    void setCodePage(const CodePage& codePage) { codePage_ = codePage; }

    // Whether a project runs ("Run" > "Start"); while it does, the "File"
    // bar's "New Project" control is disabled.
    bool isRunning() const { return running_; }
    void setRunning(bool running);

    // Who decides about files changed on disk when a project is saved (the
    // host asks the user); none by default, and a save then refuses.
    const DiskConflictHandler& diskConflictHandler() const { return diskConflict_; }
    void setDiskConflictHandler(DiskConflictHandler handler) { diskConflict_ = std::move(handler); }

    // Drops every reference to a project or component that is being closed.
    void forget(const VBProject& project);
    void forget(const VBComponent& component);

signals:
    // A project was opened, saved or closed, or a component added or renamed.
    void projectsChanged();
    void codeChanged(tracelet::ide::VBComponent* component);
    void activeProjectChanged();
    void activeCodePaneChanged();
    void runningChanged(bool running);

private:
    void newProject();

    ide::VBProjects projects_;
    ide::Windows windows_;
    ide::Addins addins_;
    ide::Events events_;
    ide::CommandBars commandBars_;
    VBProject* activeProject_ = nullptr;
    VBComponent* selected_ = nullptr;
    std::unique_ptr<CodePane> activePane_;
    bool requireDeclaration_ = false;
    CodePage codePage_;
    bool running_ = false;
    DiskConflictHandler diskConflict_;
};

} // namespace tracelet::ide
