/*
 * Builds the preview window: a toolbar of command pictures above a QPrintPreviewWidget that
 * renders pages through the stored PagePainter. Paging goes through setCurrentPage, which clamps
 * the number and refreshes the title. The Print button runs the onPrint action, stores any
 * exception for the caller and accepts the dialog.
 */
#include "platform/print/PreviewDialog.h"

#include "platform/pictures/Pictures.h"

#include <QAction>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace tracelet::print {

PreviewDialog::PreviewDialog(QPrinter& printer, QString caption, PagePainter paint, QWidget* owner)
    : QDialog(owner), caption_(std::move(caption)), paint_(std::move(paint)), pages_(new QPrintPreviewWidget(&printer, this))
{
    setObjectName(QStringLiteral("PrintPreview"));
    auto* tools = new QToolBar(this);
    // Each name serves as both the action's text and its picture key, so it must be a command key
    // or commandIcon raises the error.
    const auto tool = [tools](const QString& name, auto receiver, auto action) {
        tools->addAction(pictures::commandIcon(name), name, receiver, action);
    };
    tool(QStringLiteral("Print"), this, &PreviewDialog::printAndClose);
    tools->addSeparator();
    tool(QStringLiteral("First Page"), this, [this] { setCurrentPage(1); });
    // Page numbers start at 1. On page 1 this asks for page 0, which setCurrentPage clamps back to
    // 1.
    tool(QStringLiteral("Previous Page"), this, [this] { setCurrentPage(currentPage() - 1); });
    tool(QStringLiteral("Next Page"), this, [this] { setCurrentPage(currentPage() + 1); });
    tool(QStringLiteral("Last Page"), this, [this] { setCurrentPage(pageCount()); });
    tools->addSeparator();
    // pages_ is the context object, so the connection ends with the widget.
    tool(QStringLiteral("Zoom In"), pages_, [this] { pages_->zoomIn(); });
    tool(QStringLiteral("Zoom Out"), pages_, [this] { pages_->zoomOut(); });
    tool(QStringLiteral("Fit Width"), pages_, &QPrintPreviewWidget::fitToWidth);
    tools->addSeparator();
    tool(QStringLiteral("Close"), this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(pages_);
    resize(800, 900);

    // The preview emits this whenever it re-renders, so paint_ runs once per render, not just
    // once.
    connect(pages_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* target) { paint_(*target); });
    connect(pages_, &QPrintPreviewWidget::previewChanged, this, &PreviewDialog::updateTitle);
    // Renders first so the title can show the real page count.
    pages_->updatePreview();
    updateTitle();
}

int PreviewDialog::pageCount() const { return pages_->pageCount(); }

int PreviewDialog::currentPage() const { return pages_->currentPage(); }

void PreviewDialog::setCurrentPage(int page)
{
    // max(1, ...) keeps the clamp range valid when there are no pages. With 5 pages, Next on page
    // 5 asks for 6 and stays on 5.
    pages_->setCurrentPage(std::clamp(page, 1, std::max(1, pageCount())));
    updateTitle();
}

void PreviewDialog::printAndClose()
{
    try {
        if (print_)
            print_();
    } catch (...) {
        // Stores the exception rather than letting it escape the toolbar's slot; failure() hands
        // it to the caller.
        failure_ = std::current_exception();
    }
    // Accepts even after a failure, so exec() returns and the caller must check failure().
    accept();
}

void PreviewDialog::updateTitle()
{
    QString title = caption_;
    // "\p" is replaced first, and case-sensitively, so "\P" survives for the next line. For
    // example, "Page \p of \P" on page 2 of 7 becomes "Page 2 of 7".
    title.replace(QStringLiteral("\\p"), QString::number(currentPage()));
    title.replace(QStringLiteral("\\P"), QString::number(pageCount()));
    setWindowTitle(title);
}

} // namespace tracelet::print
