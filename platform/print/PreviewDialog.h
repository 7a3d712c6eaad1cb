#pragma once

#include "platform/print/PrintJob.h"

#include <QDialog>

#include <exception>
#include <functional>

class QPrintPreviewWidget;
class QPrinter;

namespace tracelet::print {

// The print preview window: the pages of a job, a toolbar to page, zoom,
// print and close, and a title made from a caption where "\p" stands for the
// page shown and "\P" for the number of pages. Shown by preview().
class PreviewDialog : public QDialog {
    Q_OBJECT

public:
    PreviewDialog(QPrinter& printer, QString caption, PagePainter paint, QWidget* owner = nullptr);

    // What the Print button does before the window closes.
    void onPrint(std::function<void()> print) { print_ = std::move(print); }

    int pageCount() const;
    int currentPage() const;
    void setCurrentPage(int page);
    // Prints through onPrint's action and closes the window. A failure of the
    // action is kept for the caller of exec() (failure()).
    void printAndClose();
    std::exception_ptr failure() const { return failure_; }

private:
    void updateTitle();

    QString caption_;
    PagePainter paint_;
    std::function<void()> print_;
    std::exception_ptr failure_;
    QPrintPreviewWidget* pages_;
};

} // namespace tracelet::print
