#include "TLViewer/reports/SessionPrinter.h"

namespace tracelet::viewer {

print::WindowPrinter& sessionPrinter()
{
    // Never destroyed: a printer must not outlive the application object,
    // and nothing of it needs tidying at exit.
    static print::WindowPrinter* printer = new print::WindowPrinter;
    return *printer;
}

} // namespace tracelet::viewer
