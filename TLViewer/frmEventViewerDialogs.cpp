// The main window's dialog commands: Filter (button and menu), Configure
// View, Options and About.
#include "TLViewer/frmEventViewer.h"

namespace tracelet::viewer {

void frmEventViewer::showFilterDialog(bool /*modal*/) {}

void frmEventViewer::showViewOptionsDialog() {}

void frmEventViewer::showOptionsDialog() {}

void frmEventViewer::showAboutBox() {}

} // namespace tracelet::viewer
