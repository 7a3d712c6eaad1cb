/*
 * Runs a document's PagePainter on a printer, then checks the printer's state. print() sends the
 * job to a new PDF in the hook folder when the hook is set, copying the window's page, and
 * otherwise to the window's own printer. preview() shows a PreviewDialog whose Print button calls
 * print(), and rethrows any failure once the dialog returns.
 */
#include "platform/print/PrintJob.h"

#include "platform/dialogs/DialogService.h"
#include "platform/print/PdfHook.h"
#include "platform/print/PreviewDialog.h"
#include "platform/print/WindowPrinter.h"

#include <QFileInfo>
#include <QPrinter>

#include <memory>

namespace tracelet::print {

namespace {

// A PDF printer for one hook file with the window's page.
std::unique_ptr<QPrinter> hookPrinter(const QPrinter& window, const QString& path)
{
    // A new printer for each hook job, so the window's printer keeps its own output settings.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageLayout(window.pageLayout());
    printer->setFullPage(window.fullPage());
    return printer;
}

void run(QPrinter& printer, const QString& documentName, const PagePainter& paint)
{
    printer.setDocName(documentName);
    printer.setCreator(QStringLiteral("Tracelet 2000"));
    paint(printer);
    // The state is checked only after painting. The message names the output file or, for a queue,
    // the printer name.
    if (printer.printerState() == QPrinter::Error)
        throw Error(QStringLiteral("Print"), QStringLiteral("The document could not be printed on %1")
                                                 .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                                                         : printer.outputFileName()));
}

} // namespace

NoPrinter::NoPrinter() : Error(QStringLiteral("NoPrinter"), QStringLiteral("No printer available")) {}

QString print(WindowPrinter& printer, const QString& documentName, const PagePainter& paint)
{
    // The hook is checked before availability, so it takes over even when the window has no
    // printer.
    if (const auto folder = pdfHookFolder()) {
        const QString path = reserveHookFile(*folder);
        run(*hookPrinter(printer.printer(), path), documentName, paint);
        return path;
    }
    if (!printer.isAvailable())
        throw NoPrinter();
    run(printer.printer(), documentName, paint);
    // A path is returned only when the window's printer writes a PDF file; a queue gives an empty
    // string.
    return printer.printer().outputFormat() == QPrinter::PdfFormat ? printer.printer().outputFileName() : QString();
}

void preview(WindowPrinter& printer, const QString& documentName, const QString& caption, const PagePainter& paint,
             QWidget* owner)
{
    // isAvailable is also true when the hook is set, so a preview can open without a queue.
    if (!printer.isAvailable())
        throw NoPrinter();
    PreviewDialog dialog(printer.printer(), caption, paint, owner);
    // Captures by reference; printer, documentName and paint outlive the dialog, which ends within
    // this call.
    dialog.onPrint([&] { print(printer, documentName, paint); });
    dialogs::service().exec(dialog);
    // Rethrown only after exec() returns, outside the dialog's event handling.
    if (dialog.failure())
        std::rethrow_exception(dialog.failure());
}

} // namespace tracelet::print
