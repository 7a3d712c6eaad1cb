#pragma once

#include <QAbstractScrollArea>
#include <QList>

namespace tracelet::viewer {

class Report;

// The pages of a report one under the other, as on paper, at a zoom. Only the
// pages in sight are drawn, so a report of any length pages and scrolls alike.
// The current page is the one turned to last, or the one at the top of the
// view after scrolling. GUI thread.
class ReportView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // How the zoom follows the view's size.
    enum class Fit { None, PageWidth, WholePage };

    explicit ReportView(QWidget* parent = nullptr);

    // The report shown; it must outlive the view or be replaced first.
    void setReport(const Report* report);
    int pageCount() const;
    int currentPage() const { return current_; } // from 0
    void setCurrentPage(int page);

    // 1.0 shows the paper at its true size.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void setFit(Fit fit);

    // The pages the last paint drew, for the ones who check what is drawn.
    const QList<int>& paintedPages() const { return painted_; }

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pageSize() const; // in pixels at the zoom
    int pageStride() const;
    QRectF pageRect(int page) const; // in viewport pixels
    void applyFit();
    void updateScrollBars();
    void setCurrent(int page);

    const Report* report_ = nullptr;
    double zoom_ = 1.0;
    Fit fit_ = Fit::None;
    int current_ = 0;
    bool turning_ = false;
    QList<int> painted_;
};

} // namespace tracelet::viewer
