#pragma once

#include <QString>

// The flags between the settings dialog and the tool window's configure
// command. GUI thread only.
namespace tracelet::monitor {

// Set by the configure command before it shows the dialog; cleared by the
// dialog's unload.
extern bool bConfigOpen;
// Set by the dialog's Apply once every key is saved; cleared by the window.
extern bool bConfigApplied;
// The dialog's delete request and the application chosen for it.
extern bool bDeleteRequested;
extern QString strDeleteApplication;

} // namespace tracelet::monitor
