#pragma once

#include "platform/print/WindowPrinter.h"

namespace tracelet::viewer {

// The viewer's printer for the whole session: what the main window's Page
// Setup chooses, and where the reports print and take their paper from. It
// lives as long as the program, since report windows outlive the main
// window. GUI thread.
print::WindowPrinter& sessionPrinter();

} // namespace tracelet::viewer
