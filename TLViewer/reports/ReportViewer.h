#pragma once

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QToolBar;

namespace tracelet::viewer {

class Report;
class ReportView;

// A report on screen: the page view under a toolbar to turn to the first,
// previous, next and last page, showing "n of N", choosing the zoom, and
// asking to print the report or export it as PDF (what those do is the
// window's business). GUI thread.
class ReportViewer : public QWidget {
    Q_OBJECT

public:
    explicit ReportViewer(QWidget* parent = nullptr);

    void setReport(const Report* report);
    ReportView& view() { return *view_; }
    // "n of N" as the toolbar shows it.
    QString pagePosition() const;

    QAction* firstPage;
    QAction* previousPage;
    QAction* nextPage;
    QAction* lastPage;
    QAction* print;
    QAction* exportPdf;
    QComboBox* zoom;

signals:
    void printRequested();
    void exportRequested();

private:
    void createActions();
    void createZoomChoice();
    void showPosition();
    void applyZoom(int index);

    QToolBar* toolBar_;
    QLabel* position_;
    ReportView* view_;
};

} // namespace tracelet::viewer
