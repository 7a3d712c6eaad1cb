/*
 * Implements the environment root. It owns the projects, windows, add-ins and command bars, and it
 * holds the active project and the selected component as plain pointers into the projects it owns.
 * The constructor wires the File and Run command bar controls to newProject and setRunning, and
 * setRunning keeps those controls' enabled states in step with the running flag. The forget
 * overloads must be called while a project or component still exists, so that no pointer held here
 * outlives it.
 */
#include "platform/ide/Vbe.h"

#include "platform/ide/RuntimeError.h"

using namespace Qt::StringLiterals;

namespace tracelet::ide {

Vbe::Vbe(QObject* parent) : QObject(parent), projects_(*this)
{
    commandBars_.Item(u"File"_s).Controls().Item(u"New Project"_s).setCommand([this] { newProject(); });
    CommandBarControls& run = commandBars_.Item(u"Run"_s).Controls();
    run.Item(u"Start"_s).setCommand([this] { setRunning(true); });
    run.Item(u"End"_s).setCommand([this] { setRunning(false); });
    // Nothing runs yet, since running_ starts false, so End starts disabled.
    run.Item(u"End"_s).setEnabled(false);
}

Vbe::~Vbe()
{
    // Windows hold add-in documents; let them go before the projects.
    while (windows_.Count() > 0)
        windows_.close(windows_.Item(windows_.Count()));
    // Dropped directly rather than through setActiveCodePane(nullptr), so no activeCodePaneChanged
    // is emitted during destruction.
    activePane_.reset();
}

VBProject& Vbe::ActiveVBProject() const
{
    if (!activeProject_)
        throw RuntimeError(NoObject, u"no active project"_s);
    return *activeProject_;
}

void Vbe::setActiveVBProject(VBProject* project)
{
    // Setting the same project again emits nothing.
    if (activeProject_ == project)
        return;
    activeProject_ = project;
    emit activeProjectChanged();
}

CodePane& Vbe::ActiveCodePane() const
{
    if (!activePane_)
        throw RuntimeError(NoObject, u"no active code pane"_s);
    return *activePane_;
}

void Vbe::setActiveCodePane(VBComponent* component)
{
    // A component whose module is already shown keeps its pane and emits nothing.
    if (component && activePane_ && &activePane_->CodeModule() == &component->CodeModule())
        return;
    // Any other component gets a fresh CodePane in place of the old one.
    activePane_ = component ? std::make_unique<CodePane>(component->CodeModule()) : nullptr;
    emit activeCodePaneChanged();
}

VBComponent& Vbe::SelectedVBComponent() const
{
    if (!selected_)
        throw RuntimeError(NoObject, u"no selected component"_s);
    return *selected_;
}

// Selection changes emit no signal.
void Vbe::setSelectedVBComponent(VBComponent* component) { selected_ = component; }

void Vbe::setRunning(bool running)
{
    // Repeating the current state leaves the controls as they are and emits nothing.
    if (running_ == running)
        return;
    running_ = running;
    commandBars_.Item(u"File"_s).Controls().Item(u"New Project"_s).setEnabled(!running);
    CommandBarControls& run = commandBars_.Item(u"Run"_s).Controls();
    run.Item(u"Start"_s).setEnabled(!running);
    run.Item(u"End"_s).setEnabled(running);
    emit runningChanged(running);
}

void Vbe::forget(const VBProject& project)
{
    if (selected_ && &selected_->Collection().Parent() == &project)
        selected_ = nullptr;
    // The path from module to component to collection to project tells whether the pane shows code
    // of this project.
    if (activePane_ && &activePane_->CodeModule().Parent().Collection().Parent() == &project)
        setActiveCodePane(nullptr);
    if (activeProject_ == &project) {
        // The next active project is the first other one in collection order, or none when this
        // was the only project.
        VBProject* next = nullptr;
        for (VBProject& other : projects_) {
            if (&other != &project) {
                next = &other;
                break;
            }
        }
        setActiveVBProject(next);
    }
}

void Vbe::forget(const VBComponent& component)
{
    if (selected_ == &component)
        selected_ = nullptr;
    if (activePane_ && &activePane_->CodeModule().Parent() == &component)
        setActiveCodePane(nullptr);
}

// A new Standard EXE project with one form, as the "New Project" command makes it.
void Vbe::newProject()
{
    // The project becomes active only once its form has been added.
    VBProject& project = projects_.Add(StandardExe);
    project.VBComponents().Add(VBForm);
    setActiveVBProject(&project);
}

} // namespace tracelet::ide
