#include "platform/print/PreviewDialog.h"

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
    tools->addAction(tr("Print"), this, &PreviewDialog::printAndClose);
    tools->addSeparator();
    tools->addAction(tr("First Page"), this, [this] { setCurrentPage(1); });
    tools->addAction(tr("Previous Page"), this, [this] { setCurrentPage(currentPage() - 1); });
    tools->addAction(tr("Next Page"), this, [this] { setCurrentPage(currentPage() + 1); });
    tools->addAction(tr("Last Page"), this, [this] { setCurrentPage(pageCount()); });
    tools->addSeparator();
    tools->addAction(tr("Zoom In"), pages_, [this] { pages_->zoomIn(); });
    tools->addAction(tr("Zoom Out"), pages_, [this] { pages_->zoomOut(); });
    tools->addAction(tr("Fit Width"), pages_, &QPrintPreviewWidget::fitToWidth);
    tools->addSeparator();
    tools->addAction(tr("Close"), this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(pages_);
    resize(800, 900);

    connect(pages_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* target) { paint_(*target); });
    connect(pages_, &QPrintPreviewWidget::previewChanged, this, &PreviewDialog::updateTitle);
    pages_->updatePreview();
    updateTitle();
}

int PreviewDialog::pageCount() const { return pages_->pageCount(); }

int PreviewDialog::currentPage() const { return pages_->currentPage(); }

void PreviewDialog::setCurrentPage(int page)
{
    pages_->setCurrentPage(std::clamp(page, 1, std::max(1, pageCount())));
    updateTitle();
}

void PreviewDialog::printAndClose()
{
    try {
        if (print_)
            print_();
    } catch (...) {
        failure_ = std::current_exception();
    }
    accept();
}

void PreviewDialog::updateTitle()
{
    QString title = caption_;
    title.replace(QStringLiteral("\\p"), QString::number(currentPage()));
    title.replace(QStringLiteral("\\P"), QString::number(pageCount()));
    setWindowTitle(title);
}

} // namespace tracelet::print
