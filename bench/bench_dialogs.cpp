// How fast the viewer's Filter and Options dialogs open on a large log.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
// Run with QT_QPA_PLATFORM=offscreen where there is no display.
//
// Each dialog is opened on a log of the full size and of half of it, so the
// growth between the two shows (linear growth doubles the time at most).
#include "bench/BenchFigures.h"
#include "BWDB/client/LogsProxy.h"
#include "TLViewer/dialogs/MailSettings.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "TLViewer/dialogs/frmFilter.h"
#include "platform/db/Connection.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/TestBus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tracelet::bench;

using namespace tracelet;

namespace {

struct Shape {
    int applications, eventNames, machines, users, contacts, rules;
};
const Shape kFull{200, 2000, 1000, 1000, 1000, 10000};
const Shape kHalf{100, 1000, 500, 500, 500, 5000};

// One event per event name, spread over the applications, machines and
// users; then the contacts and rules written straight into the database.
void fill(const testing::TestBus& bus, const Shape& shape)
{
    EventRecordList events;
    const int count = std::max({shape.eventNames, shape.machines, shape.users});
    for (int i = 0; i < count; ++i) {
        EventRecord r = testing::makeRecord(QStringLiteral("Application %1").arg(i % shape.applications),
                                            QStringLiteral("Event %1").arg(i % shape.eventNames));
        r.ComputerName = QStringLiteral("PC%1").arg(i % shape.machines);
        r.User = QStringLiteral("user%1").arg(i % shape.users);
        events.append(r);
    }
    bwdb::LogsProxy(bus.connection()).LogEvents(events);
    const db::Connection database(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
    const auto committed = [&] { return database.scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(); };
    if (!QTest::qWaitFor([&] { return committed() == count; }, 600000))
        qFatal("the log store did not commit the events");
    database.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                    "INSERT INTO Contact (ContactName, ContactPager, ContactPager2, ContactEmail) "
                                    "SELECT 'Contact ' || i, '', '', 'contact' || i || '@example.org' FROM n"),
                     {shape.contacts});
    const int perEvent = shape.rules / shape.eventNames;
    database.execute(QStringLiteral("INSERT INTO Notifications (ApplicationID, EventTypesID, ContactID, ContactMethod) "
                                    "SELECT t.ApplicationID, t.EventTypesID, c.ContactID, 'Email' "
                                    "FROM EventTypes t, Contact c WHERE c.ContactID <= ?"),
                     {perEvent});
}

void measure(const Shape& shape, const char* filterName, const char* optionsName)
{
    testing::TestBus bus({.timerScale = 0.1});
    viewer::objLogs().setConnection(bus.connection());
    viewer::loadMailSettings();
    viewer::mailSettings().bNotifyEnabled = true; // no "Insufficient Functionality" box
    fill(bus, shape);
    dialogs::ScriptedDialogService script;
    line(filterName, medianMs(5, [] { viewer::frmFilter filter({}); }), "ms", "500 ms");
    line(optionsName, medianMs(5, [] { viewer::frmConfig options; }), "ms", "500 ms");
    if (!script.unexpected().isEmpty())
        qFatal("a dialog showed a message: %s", qPrintable(script.unexpected().join(u'\n')));
    viewer::objLogs().setConnection(QDBusConnection::sessionBus());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    measure(kHalf, "filter_open_half_log", "options_open_half_log");
    measure(kFull, "filter_open_200_apps_2000_events_1000_machines_1000_users",
            "options_open_1000_contacts_10000_rules");
    return 0;
}
