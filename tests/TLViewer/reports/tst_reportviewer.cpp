// The report viewer: turning pages, "n of N", zoom, and drawing only the
// pages in sight.
#include "TLViewer/reports/Report.h"
#include "TLViewer/reports/ReportView.h"
#include "TLViewer/reports/ReportViewer.h"
#include "tests/TLViewer/reports/GraphRows.h"

#include <QAction>
#include <QComboBox>
#include <QPageSize>
#include <QTest>

using namespace tracelet;
using namespace tracelet::viewer;

namespace {

// A user report of `events` events, about 60 to a page.
std::unique_ptr<Report> reportOf(int events)
{
    QList<testing::GraphRow> rows;
    for (int i = 0; i < events; ++i)
        rows.append({.user = QStringLiteral("user%1").arg(i % 3)});
    return std::make_unique<Report>(reportDefinition(ReportKind::User), testing::graphRows(rows),
                                    QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
}

struct ShownViewer {
    std::unique_ptr<Report> report;
    // Declared after report, so it is destroyed first, while the report it points to still exists.
    ReportViewer viewer;

    explicit ShownViewer(int events) : report(reportOf(events))
    {
        // This is the same size a report window opens at.
        viewer.resize(1016, 741);
        viewer.setReport(report.get());
        viewer.show();
    }

    // The pages a paint of the view draws now.
    QList<int> paintedPages()
    {
        // grab paints the viewport at once, so paintedPages follows the current page and zoom
        // without waiting for the event loop.
        viewer.view().viewport()->grab();
        return viewer.view().paintedPages();
    }
};

} // namespace

class TestReportViewer : public QObject {
    Q_OBJECT

private slots:
    void toolbarTurnsPages()
    {
        ShownViewer shown(3000);
        const int pages = shown.report->pageCount();
        // At about 60 events a page, 3,000 events make some 50 pages.
        QVERIFY(pages > 40);
        const QString last = QString::number(pages);
        // pagePosition counts from 1, and currentPage counts from 0.
        QCOMPARE(shown.viewer.pagePosition(), u"1 of "_qs + last);
        QVERIFY(!shown.viewer.previousPage->isEnabled());
        shown.viewer.nextPage->trigger();
        shown.viewer.nextPage->trigger();
        QCOMPARE(shown.viewer.pagePosition(), u"3 of "_qs + last);
        shown.viewer.lastPage->trigger();
        QCOMPARE(shown.viewer.pagePosition(), last + u" of "_qs + last);
        QVERIFY(!shown.viewer.nextPage->isEnabled());
        QVERIFY(!shown.viewer.lastPage->isEnabled());
        shown.viewer.previousPage->trigger();
        // After Last and then Previous, the 0-based current page is pages - 2.
        QCOMPARE(shown.viewer.view().currentPage(), pages - 2);
        shown.viewer.firstPage->trigger();
        QCOMPARE(shown.viewer.pagePosition(), u"1 of "_qs + last);
    }

    void onlyPagesInSightAreDrawn()
    {
        ShownViewer shown(3000);
        QCOMPARE(shown.paintedPages(), QList<int>{0});
        // A page at its true size is taller than the view; at half size the
        // top of the next one shows beneath it.
        shown.viewer.view().setCurrentPage(30);
        QCOMPARE(shown.paintedPages(), QList<int>{30});
        shown.viewer.zoom->setCurrentText(u"50%"_qs);
        // Changing the zoom keeps the current page.
        QCOMPARE(shown.viewer.view().currentPage(), 30);
        QCOMPARE(shown.paintedPages(), (QList<int>{30, 31}));
        shown.viewer.lastPage->trigger();
        QCOMPARE(shown.paintedPages().last(), shown.report->pageCount() - 1);
    }

    void zoomFitsThePage()
    {
        ShownViewer shown(200);
        const double trueSize = shown.viewer.view().zoom();
        QCOMPARE(trueSize, 1.0);
        shown.viewer.zoom->setCurrentText(u"Whole Page"_qs);
        // Whole Page must shrink below true size for the page to fit, and then only page 0 is
        // painted.
        QVERIFY(shown.viewer.view().zoom() < trueSize);
        QCOMPARE(shown.paintedPages(), QList<int>{0});
        shown.viewer.zoom->setCurrentText(u"Page Width"_qs);
        const double width = shown.viewer.view().zoom();
        shown.viewer.resize(600, 400);
        // Page Width follows the window, so a narrower window lowers the zoom. The resize is
        // handled through events, hence QTRY.
        QTRY_VERIFY(shown.viewer.view().zoom() < width);
    }

    // An empty log still has its one page.
    void emptyReportShowsOnePage()
    {
        ShownViewer shown(0);
        // Even zero events give "1 of 1".
        QCOMPARE(shown.viewer.pagePosition(), u"1 of 1"_qs);
        QCOMPARE(shown.paintedPages(), QList<int>{0});
    }
};

QTEST_MAIN(TestReportViewer)
#include "tst_reportviewer.moc"
