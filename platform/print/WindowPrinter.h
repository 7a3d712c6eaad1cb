#pragma once

#include <QString>

#include <memory>

class QPrinter;
class QWidget;

namespace tracelet::print {

// The printer of one window: what its Page Setup chose, a print queue or
// "Print to File (PDF)" with a file, with the page (paper, orientation,
// margins). It starts on the system's default queue, or on nothing when the
// machine has none. Jobs run on it through print() (PrintJob.h). GUI thread.
class WindowPrinter {
public:
    WindowPrinter();
    ~WindowPrinter();
    WindowPrinter(const WindowPrinter&) = delete;
    WindowPrinter& operator=(const WindowPrinter&) = delete;

    // Shows the Page Setup through the dialog service; true when the user
    // accepted it (the printer then holds the choice), false when cancelled.
    bool pageSetup(QWidget* owner = nullptr);

    // Whether a job can print: the PDF folder hook is set, or the printer is
    // a PDF file with its name, or a print queue that exists.
    bool isAvailable() const;

    // What the window prints on, for a status text: the queue's name, or the
    // PDF file's path.
    QString destination() const;

    QPrinter& printer() { return *printer_; }
    const QPrinter& printer() const { return *printer_; }

private:
    std::unique_ptr<QPrinter> printer_;
};

} // namespace tracelet::print
