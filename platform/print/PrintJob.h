#pragma once

#include "platform/base/Error.h"

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// Print jobs of the windows: a grid or a report paints its pages with a
// QPainter on the QPrinter it is given (printer.newPage() between pages, page
// size from printer.pageLayout()), and the layer sends them where the window's
// Page Setup chose, or to the PDF folder hook when it is set.
namespace tracelet::print {

class WindowPrinter;

// Paints every page of a document on `printer`. It is run once per print and
// again whenever a preview needs its pages.
using PagePainter = std::function<void(QPrinter& printer)>;

// Thrown when a job has nowhere to go: no print queue, no PDF file chosen in
// the Page Setup and no PDF folder hook. Its kind is "NoPrinter".
class NoPrinter : public Error {
public:
    NoPrinter();
};

// Prints a document named `documentName`: to a new numbered PDF in the hook
// folder when TRACELET_PRINT_TO_PDF is set, else on the window's printer.
// Returns the PDF file written (empty for a print queue). Throws NoPrinter,
// or tracelet::Error when the output cannot be written.
QString print(WindowPrinter& printer, const QString& documentName, const PagePainter& paint);

// Shows the document's print preview through the dialog service, with the
// window's page. `caption` is the preview's title, "\p" standing for the page
// shown and "\P" for the number of pages; its Print button prints through
// print(). Throws NoPrinter when the window could not print it.
void preview(WindowPrinter& printer, const QString& documentName, const QString& caption, const PagePainter& paint,
             QWidget* owner = nullptr);

} // namespace tracelet::print
