// How fast the analysis reports come up, turn pages and print on a log of
// 1,000,000 events, and print on a log of 10,000. Prints `name: value unit
// (target: ...)` lines; not part of the test run. Run with
// QT_QPA_PLATFORM=offscreen where there is no display:
//
//     build/bench/bench_reports [database file] [pages]
//
// The log (1,000,000 events of 200 applications and 2,000 event names) is
// generated into the given file, or into bench-queries-1M.db in the working
// folder, unless that file already exists (bench_queries makes the same one).
// The whole report as PDF (about 17,000 pages) takes minutes; a page count
// writes only that many of its first pages instead.
#include "bench/BenchFigures.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/client/LogsProxy.h"
#include "TLViewer/reports/Report.h"
#include "TLViewer/reports/ReportChoice.h"
#include "TLViewer/reports/ReportCommands.h"
#include "TLViewer/reports/ReportView.h"
#include "TLViewer/reports/ReportViewer.h"
#include "TLViewer/reports/ReportWindow.h"
#include "TLViewer/reports/SessionPrinter.h"
#include "platform/base/Memory.h"
#include "platform/registry/Registry.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/fixtures/TestBus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>

using namespace tracelet;
using namespace tracelet::bench;
using namespace tracelet::viewer;

namespace {

const testing::BulkShape kLarge{.events = 1000000, .applications = 200, .eventTypes = 2000, .variables = 5};
const testing::BulkShape kSmall{.events = 10000, .applications = 20, .eventTypes = 200, .variables = 0};
// The report with the most groups: one per event name.
constexpr ReportKind kKind = ReportKind::Event;

void ensureLog(const bwdb::EventDatabase& database, const testing::BulkShape& shape)
{
    if (QFileInfo::exists(database.filePath())) {
        database.ensureCreated();
        return;
    }
    std::printf("generating %d events into %s ...\n", shape.events, qPrintable(database.filePath()));
    std::fflush(stdout);
    database.ensureCreated();
    testing::fillBulkEvents(*database.open(), shape);
}

// Lets the log store of `bus` serve `file`.
void serve(const QString& file)
{
    registry::write(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\DSBWTracelet2000"),
                    QStringLiteral("DBQ"), file);
}

// Writes the first `pages` pages of `report` into a PDF file, as the report
// writes all of them.
void writeFirstPages(Report& report, const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageLayout(report.paper());
    QPainter painter(&writer);
    painter.scale(writer.logicalDpiX() / 1440.0, writer.logicalDpiY() / 1440.0);
    painter.translate(-writer.pageLayout().paintRectPoints().topLeft() * 20);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        report.drawPage(painter, page);
    }
}

void largeLog(const QString& file, int pdfPages)
{
    testing::TestBus bus;
    serve(file);
    bwdb::LogsProxy logs(bus.connection());
    logs.GetApplicationName(); // the log store's start-up out of the measurement
    storeReportChoice(kKind);

    memory::giveBackFreed();
    const double before = ownMiB("VmRSS");
    resetPeak();
    ReportWindow* window = nullptr;
    line("preview_1000000_first_page_shown", ms([&] {
             previewReport(bus.connection());
             window = ReportWindow::loaded(kKind);
             QApplication::processEvents(); // the window is exposed and painted
         }),
         "ms", "<= 8000 ms");
    line("preview_1000000_viewer_peak", ownMiB("VmHWM"), "MiB", "<= 1024 MiB, the whole viewer");
    line("preview_1000000_report_growth", ownMiB("VmRSS") - before, "MiB", "none; what the open report holds");
    if (!window || !window->report()) {
        std::printf("the report did not load\n");
        return;
    }
    Report& report = *window->report();
    if (!window->viewer().view().paintedPages().contains(0))
        std::printf("the first page was not painted\n");
    std::printf("report: %lld events, %d groups, %d pages\n", qlonglong(report.data().total()),
                int(report.data().groups().size()), report.pageCount());

    db::Recordset rows = logs.GetGraphs();
    line("grouping_and_pagination_1000000", ms([&] {
             Report again(report.definition(), rows, report.paper());
         }),
         "ms", "<= 2000 ms");
    rows = db::Recordset();

    ReportView& view = window->viewer().view();
    line("turn_to_page_10000", ms([&] {
             view.setCurrentPage(9999);
             view.viewport()->repaint();
         }),
         "ms", "<= 100 ms");
    if (!view.paintedPages().contains(9999))
        std::printf("page 10,000 was not painted\n");
    line("turn_to_last_page", ms([&] {
             view.setCurrentPage(report.pageCount() - 1);
             view.viewport()->repaint();
         }),
         "ms", "none");
    if (!view.paintedPages().contains(report.pageCount() - 1))
        std::printf("the last page was not painted\n");

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    const double rss = ownMiB("VmRSS");
    resetPeak();
    if (pdfPages > 0 && pdfPages < report.pageCount()) {
        const double time = ms([&] { writeFirstPages(report, pdf, pdfPages); });
        std::printf("first %d of %d pages as PDF:\n", pdfPages, report.pageCount());
        line("report_pages_pdf", time, "ms", "the whole report <= 120000 ms");
    } else {
        line("report_1000000_pdf", ms([&] { writeReportPdf(report, pdf); }), "ms", "<= 120000 ms");
    }
    line("report_pdf_file", QFileInfo(pdf).size() / 1048576.0, "MiB", "<= 100 MiB for the whole report");
    line("report_pdf_memory_growth", ownMiB("VmHWM") - rss, "MiB", "<= 100 MiB");
    window->Unload();
}

void smallLog()
{
    QTemporaryDir pdfFolder;
    testing::TestBus bus;
    const bwdb::EventDatabase database(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
    ensureLog(database, kSmall);
    qputenv("TRACELET_PRINT_TO_PDF", QFile::encodeName(pdfFolder.path()));
    bwdb::LogsProxy(bus.connection()).GetApplicationName();
    storeReportChoice(kKind);
    line("print_report_10000_pdf", ms([&] { printReport(bus.connection()); }), "ms", "<= 3000 ms");
    const QStringList printed = QDir(pdfFolder.path()).entryList({QStringLiteral("*.pdf")});
    if (printed.size() != 1)
        std::printf("expected one PDF, found %lld\n", qlonglong(printed.size()));
    qunsetenv("TRACELET_PRINT_TO_PDF");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString file =
        QFileInfo(arguments.size() > 1 ? arguments.at(1) : QStringLiteral("bench-queries-1M.db")).absoluteFilePath();
    const int pdfPages = arguments.size() > 2 ? arguments.at(2).toInt() : 0;
    ensureLog(bwdb::EventDatabase(file), kLarge);
    smallLog();
    largeLog(file, pdfPages);
    return 0;
}
