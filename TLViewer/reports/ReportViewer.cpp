/*
 * Builds a report preview widget: a toolbar with page-turning actions, an "n of N" label and a
 * zoom combo box, stacked above a ReportView. The constructor creates the actions before hooking
 * the view's currentPageChanged to showPosition. showPosition keeps the label and the four page
 * actions in step with the view's current page and page count. The combo box index picks the row
 * of kZoomChoices directly. Print and export only re-emit signals for the owning window to act on.
 */
#include "TLViewer/reports/ReportViewer.h"

#include "TLViewer/reports/ReportView.h"
#include "platform/pictures/Pictures.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace tracelet::viewer {

namespace {

// The zoom choices: a fit, or a share of the true size.
struct ZoomChoice {
    const char* text;
    ReportView::Fit fit;
    double zoom;
};
// The combo box lists these rows in this order and applyZoom indexes the table by combo index, so
// both must stay aligned; zoom is ignored for rows with a fit.
constexpr ZoomChoice kZoomChoices[] = {
    {"Page Width", ReportView::Fit::PageWidth, 0}, {"Whole Page", ReportView::Fit::WholePage, 0},
    {"50%", ReportView::Fit::None, 0.5},           {"75%", ReportView::Fit::None, 0.75},
    {"100%", ReportView::Fit::None, 1.0},          {"150%", ReportView::Fit::None, 1.5},
    {"200%", ReportView::Fit::None, 2.0},
};
// Index of the "100%" row, the starting zoom; it must move if rows are inserted before it.
constexpr int kTrueSize = 4;

} // namespace

ReportViewer::ReportViewer(QWidget* parent)
    : QWidget(parent), toolBar_(new QToolBar(this)), position_(new QLabel(this)), view_(new ReportView(this))
{
    // Must run before showPosition, which dereferences the page actions.
    createActions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    // Stretch 1 gives the view all spare height.
    layout->addWidget(view_, 1);
    connect(view_, &ReportView::currentPageChanged, this, &ReportViewer::showPosition);
    showPosition();
}

void ReportViewer::createActions()
{
    const auto add = [this](const QString& picture, const QString& text) {
        QAction* action = toolBar_->addAction(pictures::commandIcon(picture), text);
        action->setToolTip(text);
        return action;
    };
    firstPage = add(QStringLiteral("First Page"), tr("First Page"));
    previousPage = add(QStringLiteral("Previous Page"), tr("Previous Page"));
    toolBar_->addWidget(position_);
    nextPage = add(QStringLiteral("Next Page"), tr("Next Page"));
    lastPage = add(QStringLiteral("Last Page"), tr("Last Page"));
    toolBar_->addSeparator();
    createZoomChoice();
    toolBar_->addSeparator();
    print = add(QStringLiteral("Print"), tr("Print"));
    exportPdf = add(QStringLiteral("Export"), tr("Export to PDF"));
    position_->setContentsMargins(6, 0, 6, 0);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    connect(firstPage, &QAction::triggered, this, [this] { view_->setCurrentPage(0); });
    connect(previousPage, &QAction::triggered, this, [this] { view_->setCurrentPage(view_->currentPage() - 1); });
    connect(nextPage, &QAction::triggered, this, [this] { view_->setCurrentPage(view_->currentPage() + 1); });
    // With no pages this asks for page -1, but showPosition keeps lastPage disabled when the count
    // is 0.
    connect(lastPage, &QAction::triggered, this, [this] { view_->setCurrentPage(view_->pageCount() - 1); });
    connect(print, &QAction::triggered, this, &ReportViewer::printRequested);
    connect(exportPdf, &QAction::triggered, this, &ReportViewer::exportRequested);
}

void ReportViewer::createZoomChoice()
{
    zoom = new QComboBox(this);
    zoom->setToolTip(tr("Zoom"));
    for (const ZoomChoice& choice : kZoomChoices)
        zoom->addItem(tr(choice.text));
    // Set before the connect below, so no zoom is applied here; setReport applies it.
    zoom->setCurrentIndex(kTrueSize);
    toolBar_->addWidget(zoom);
    connect(zoom, &QComboBox::currentIndexChanged, this, &ReportViewer::applyZoom);
}

void ReportViewer::applyZoom(int index)
{
    // QComboBox reports -1 when it has no current item.
    if (index < 0)
        return;
    const ZoomChoice& choice = kZoomChoices[index];
    if (choice.fit == ReportView::Fit::None)
        view_->setZoom(choice.zoom);
    else
        view_->setFit(choice.fit);
}

void ReportViewer::setReport(const Report* report)
{
    view_->setReport(report);
    // Applies the zoom the combo box shows to the new report.
    applyZoom(zoom->currentIndex());
    showPosition();
}

QString ReportViewer::pagePosition() const { return position_->text(); }

void ReportViewer::showPosition()
{
    const int count = view_->pageCount();
    const int page = view_->currentPage();
    // Page 0 of 3 shows "1 of 3"; an empty report shows "0 of 0".
    position_->setText(tr("%1 of %2").arg(count > 0 ? page + 1 : 0).arg(count));
    firstPage->setEnabled(page > 0);
    previousPage->setEnabled(page > 0);
    // On page 2 of 3, 3 < 3 is false, so next and last are disabled.
    nextPage->setEnabled(page + 1 < count);
    lastPage->setEnabled(page + 1 < count);
}

} // namespace tracelet::viewer
