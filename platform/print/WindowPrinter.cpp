/*
 * Owns the window's QPrinter, lets the user change it through a Page Setup request to the dialog
 * service, and reports whether a job can print and where it would go.
 */
#include "platform/print/WindowPrinter.h"

#include "platform/dialogs/DialogService.h"
#include "platform/print/PdfHook.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace tracelet::print {

WindowPrinter::WindowPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

WindowPrinter::~WindowPrinter() = default;

bool WindowPrinter::pageSetup(QWidget* owner)
{
    dialogs::PrintRequest request;
    request.mode = dialogs::PrintRequest::PageSetup;
    request.printer = printer_.get();
    request.owner = owner;
    return dialogs::service().print(request);
}

bool WindowPrinter::isAvailable() const
{
    // With the hook set, jobs never touch this printer, so its settings do not matter.
    if (pdfHookFolder())
        return true;
    if (printer_->outputFormat() == QPrinter::PdfFormat)
        return !printer_->outputFileName().isEmpty();
    // The queue name must still be known to the system; a removed queue yields a null QPrinterInfo
    // and false.
    return !printer_->printerName().isEmpty() && !QPrinterInfo::printerInfo(printer_->printerName()).isNull();
}

QString WindowPrinter::destination() const
{
    if (printer_->outputFormat() == QPrinter::PdfFormat)
        return printer_->outputFileName();
    return printer_->printerName();
}

} // namespace tracelet::print
