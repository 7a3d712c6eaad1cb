/*
 * Keeps the environment's windows as owned objects in creation order and builds tool windows
 * around document widgets made by an installed factory. Closing emits windowClosing while the
 * window is still alive, then destroys it. A window deletes its document only when no host has
 * given that widget a parent, and the QPointer turns null if the widget was deleted elsewhere.
 */
#include "platform/ide/Windows.h"

#include "platform/ide/RuntimeError.h"

namespace tracelet::ide {

Window::Window(int type, QString caption, QString positionId, QWidget* document, Addin* owner)
    : type_(type), caption_(std::move(caption)), positionId_(std::move(positionId)), document_(document), owner_(owner)
{
}

Window::~Window()
{
    // A document never docked by a host is still ours.
    if (document_ && !document_->parent())
        delete document_.data();
}

void Window::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    emit visibleChanged(visible);
}

Window& Windows::Item(int index) const { return itemAt(items_, index); }

Window& Windows::CreateToolWindow(Addin& addInInst, const QString& progId, const QString& caption,
                                  const QString& guidPosition, QWidget*& docObj)
{
    // With no factory installed, every progId fails with CannotCreateObject.
    QWidget* document = factory_ ? factory_(progId) : nullptr;
    if (!document)
        throw RuntimeError(CannotCreateObject, progId);
    items_.push_back(std::make_unique<Window>(WindowToolWindow, caption, guidPosition, document, &addInInst));
    Window& window = *items_.back();
    docObj = document;
    emit windowCreated(&window);
    return window;
}

void Windows::close(Window& window)
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& w) { return w.get() == &window; });
    // A window not held in this collection is ignored.
    if (it == items_.end())
        return;
    emit windowClosing(&window);
    // The window leaves the list before it is destroyed at the end of this scope, so its
    // destructor runs with Count already lowered.
    std::unique_ptr<Window> closing = std::move(*it);
    items_.erase(it);
}

void Windows::closeOwnedBy(const Addin& owner)
{
    // The windows are collected first because close erases from items_ and would break iteration
    // over it.
    std::vector<Window*> owned;
    for (const auto& window : items_) {
        if (window->owner() == &owner)
            owned.push_back(window.get());
    }
    for (Window* window : owned)
        close(*window);
}

} // namespace tracelet::ide
