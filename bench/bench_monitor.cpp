// How fast the tool window loads, polls, sorts, opens, copies and exports
// on a large log. Prints `name: value unit (target: ...)` lines; not part of
// the test run. Run with QT_QPA_PLATFORM=offscreen where there is no display.
// A store of 1,000,000 events (10 projects of 100,000) is generated first;
// the window shows one project.
#include "bench/BenchFigures.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/LogStore.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/monitor/EventColumns.h"
#include "TLAddin/monitor/docAddIn.h"
#include "platform/db/Connection.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/grid/GridCsvExport.h"
#include "platform/grid/GridView.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Vbe.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/TestBus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace tracelet::bench;

using namespace tracelet;

namespace {

// The GUI thread's processor time so far, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest time the GUI thread went without turning to its events while
// it was watched: a timer asks every few milliseconds and the gaps between
// its turns are measured, on the clock and in the thread's processor time
// (on a busy machine the first also counts the time others ran).
class StallWatch {
public:
    StallWatch()
    {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(kEveryMs);
        QObject::connect(&tick_, &QTimer::timeout, [this] { measure(); });
        clock_.start();
        cpu_ = threadCpuMs();
        tick_.start();
    }
    void measure()
    {
        longest_ = std::max(longest_, clock_.nsecsElapsed() / 1e6 - kEveryMs);
        clock_.start();
        const double cpu = threadCpuMs();
        longestCpu_ = std::max(longestCpu_, cpu - cpu_);
        cpu_ = cpu;
    }
    double longestMs() const { return longest_; }
    double longestCpuMs() const { return longestCpu_; }

private:
    static constexpr int kEveryMs = 2;
    QTimer tick_;
    QElapsedTimer clock_;
    double cpu_ = 0;
    double longest_ = 0;
    double longestCpu_ = 0;
};

struct Stall {
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs `start`, then the event loop until the window's load or poll has ended.
double untilLoaded(monitor::docAddIn& doc, const std::function<void()>& start, Stall* stall = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    StallWatch watch;
    start();
    while (doc.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    watch.measure();
    if (stall)
        *stall = {watch.longestMs(), watch.longestCpuMs()};
    return clock.nsecsElapsed() / 1e6;
}

void stallLines(const char* during, const Stall& stall)
{
    line((QByteArray("longest GUI-thread stall during ") + during).constData(), stall.wallMs, "ms", "100 ms");
    line((QByteArray("longest GUI-thread stall during ") + during + " (its own processor time)").constData(),
         stall.cpuMs, "ms", "100 ms");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int events = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    testing::TestBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    dialogs::ScriptedDialogService script;

    const testing::BulkShape shape{.events = events, .applications = 10, .eventTypes = 100, .variables = 5};
    const bwdb::EventDatabase database(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
    std::printf("generating %d events ...\n", events);
    std::fflush(stdout);
    database.ensureCreated();
    testing::fillBulkEvents(*database.open(), shape);
    // The environment names its first new project "Project1".
    database.open()->execute(QStringLiteral("UPDATE Project SET ProjectName = 'Project1' WHERE ProjectID = 1"));

    ide::Vbe vbe;
    addin::vbeIDE = &vbe;
    vbe.VBProjects().Add(1);
    monitor::docAddIn doc;
    doc.resize(1200, 800);

    Stall stall;
    double initialize = 0;
    line("start-up load of one project",
         untilLoaded(doc, [&] { initialize = ms([&] { doc.UserDocument_Initialize(); }); }, &stall), "ms", "500 ms");
    line("start-up procedure until it returns", initialize, "ms", "100 ms");
    stallLines("the start-up load", stall);
    line("rows shown", doc.EventArray.rowCount(), "rows", "100,000 at 1,000,000 events");
    line("memory per event row", double(doc.EventArray.memoryUsage()) / std::max(1, doc.EventArray.rowCount()),
         "bytes", "300 bytes");
    line("poll with nothing new", untilLoaded(doc, [&] { doc.tmrCheckDB_Timer(); }), "ms", "30 ms per project");

    {
        bwdb::LogStore store{bwdb::EventDatabase(database.filePath())};
        store.start();
        EventRecordList records;
        for (int i = 0; i < 1000; ++i)
            records.append(testing::makeRecord(QStringLiteral("Application 1"), QStringLiteral("Event 0"), {},
                                               QStringLiteral("Project1")));
        store.queue(records);
        store.engine().commitPass();
    }
    line("poll showing 1,000 new events", untilLoaded(doc, [&] { doc.tmrCheckDB_Timer(); }, &stall), "ms",
         "150 ms after the answer");
    stallLines("that poll", stall);
    {
        // F5 over the full grid: the rows go, the project is read again.
        line("reload of one project (F5)", untilLoaded(doc, [&] { doc.UserDocument_KeyDown(116, 0); }, &stall), "ms",
             "3000 ms");
        stallLines("the reload", stall);
    }
    line("header sort", ms([&] { doc.TDBGrid1_HeadClick(monitor::Time); }), "ms", "300 ms");
    doc.TDBGrid1_HeadClick(monitor::Time); // oldest first again
    const int last = doc.EventArray.rowCount() - 1;
    doc.TDBGrid1->setBookmark(last);
    line("expand the last event", ms([&] { doc.ExpandOutline(QStringLiteral("Current")); }), "ms", "50 ms");
    doc.TDBGrid1->setBookmark(last);
    line("collapse the last event", ms([&] { doc.ContractOutline(QStringLiteral("Current")); }), "ms", "50 ms");
    const QList<int> all = doc.TDBGrid1->rowsOf(grid::Rows::All);
    line("copy text of all rows", ms([&] { (void)doc.TDBGrid1->rowText(all); }), "ms", "1000 ms");
    line("CSV text of all rows", ms([&] { (void)grid::GridCsvExport(*doc.TDBGrid1).text(all); }), "ms", "1000 ms");
    doc.UserDocument_Terminate();
    addin::vbeIDE = nullptr;
    return 0;
}
