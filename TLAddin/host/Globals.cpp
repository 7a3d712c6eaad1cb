/*
 * Defines the connection objects that the add-in shares, and accessors that report a missing
 * object as a run-time failure rather than handing out a null reference.
 */
#include "TLAddin/host/Globals.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Windows.h"

namespace tracelet::addin {

ide::Vbe* vbeIDE = nullptr;
QPointer<ide::Window> winToolWindow;
QPointer<QWidget> docObj;

ide::Vbe& vbe()
{
    if (!vbeIDE)
        throw guard::RuntimeFailure(guard::NoObject);
    return *vbeIDE;
}

ide::Window& toolWindow()
{
    // A QPointer clears itself when its object is destroyed, so this also catches a window deleted
    // elsewhere.
    if (!winToolWindow)
        throw guard::RuntimeFailure(guard::NoObject);
    return *winToolWindow;
}

int MsgBox(const QString& prompt, int style, const QString& title)
{
    // An empty title falls back to the add-in's title.
    return dialogs::msgBox(prompt, style, title.isEmpty() ? kTitle : title);
}

} // namespace tracelet::addin
