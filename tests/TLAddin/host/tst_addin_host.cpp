#include "AddinHost.h"
#include "AddinTestEnv.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/TestBus.h"

#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/ide/host/AddInManager.h"
#include "platform/ide/host/MainWindow.h"
#include "platform/registry/SettingsStore.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

#include <QHeaderView>
#include <QTableView>

#include "platform/db/DateText.h"

using namespace tracelet;
using namespace Qt::StringLiterals;
using dialogs::ScriptedDialogService;

namespace {

const QString& kProgId = kAddinProgId;

// The host with a fixture project open.
struct Host : AddinHost {
    explicit Host(const QString& project = u"/Instrumented/Inventory.vbp"_s)
        : AddinHost(QStringLiteral(TRACELET_VB6_FIXTURES) + project)
    {
    }
};

// What a connection could leave running: widgets, this process's
// connections to the bus, threads (but Qt's shared pools, whose idle
// workers end on their own).
struct Footprint {
    QSet<QWidget*> widgets;
    int busConnections = 0;
    int threads = 0;
};

Footprint footprint(const QDBusConnection& bus)
{
    Footprint now;
    for (QWidget* widget : QApplication::allWidgets())
        now.widgets.insert(widget);
    QDBusConnectionInterface& daemon = *bus.interface();
    for (const QString& name : daemon.registeredServiceNames().value()) {
        if (name.startsWith(u':') && daemon.servicePid(name).value() == QCoreApplication::applicationPid())
            ++now.busConnections;
    }
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + u"/comm"_s));
        if (name.open(QIODevice::ReadOnly) && name.readAll() != "Thread (pooled)\n")
            ++now.threads;
    }
    return now;
}

// What there is now beyond `before`, in words; empty when nothing is.
QStringList leftSince(const Footprint& before, const QDBusConnection& bus)
{
    const Footprint now = footprint(bus);
    QStringList left;
    for (QWidget* widget : now.widgets - before.widgets)
        left << u"widget %1 \"%2\""_s.arg(QLatin1StringView(widget->metaObject()->className()), widget->objectName());
    if (now.busConnections > before.busConnections)
        left << u"%1 bus connections"_s.arg(now.busConnections - before.busConnections);
    if (now.threads > before.threads)
        left << u"%1 threads"_s.arg(now.threads - before.threads);
    return left;
}

// The rows the tool window's grid shows; -1 without a grid.
int gridRows(const AddinHost& host)
{
    auto* grid = host.dock() ? host.dock()->widget()->findChild<QTableView*>(u"TDBGrid1"_s) : nullptr;
    return grid ? grid->model()->rowCount() : -1;
}

// The address ranges the process has mapped now.
QList<std::pair<quintptr, quintptr>> mappedRanges()
{
    QList<std::pair<quintptr, quintptr>> ranges;
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return ranges;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> bounds = line.left(line.indexOf(' ')).split('-');
        if (bounds.size() == 2)
            ranges.append({bounds[0].toULongLong(nullptr, 16), bounds[1].toULongLong(nullptr, 16)});
    }
    return ranges;
}

// The custom meta types whose description Qt's type registry holds at an
// address nothing is mapped at any more: "id at address" each.
QStringList typesLeftDangling()
{
    const auto ranges = mappedRanges();
    QStringList dangling;
    for (int id = QMetaType::User + 1; QMetaType::isRegistered(id); ++id) {
        const auto at = quintptr(QMetaType(id).iface());
        if (std::none_of(ranges.begin(), ranges.end(), [at](const auto& r) { return at >= r.first && at < r.second; }))
            dangling.append(u"%1 at 0x%2"_s.arg(id).arg(at, 0, 16));
    }
    return dangling;
}

// Events of `projects`, in the order given, in the log store of `dataDir`.
void storeEvents(const QString& dataDir, const QStringList& projects)
{
    bwdb::LogStore store{bwdb::EventDatabase(dataDir + u"/BWTracelet2000.db"_s)};
    store.start();
    EventRecordList records;
    for (const QString& project : projects)
        records.append(testing::makeRecord(u"Suite"_s, u"Saved"_s, {}, project));
    store.queue(records);
    store.engine().commitPass();
}

QString displayOnConnect() { return settings::get(u"Tracelet"_s, u"Settings"_s, u"DisplayOnConnect"_s, u"(none)"_s); }

} // namespace

// The real add-in library loaded into the real host on the offscreen platform.
class TestAddinHost : public AddinTestCase {
    Q_OBJECT

protected:
    // The tool window reads the real log store: a private bus for it, while
    // the test keeps its own directories.
    std::optional<AddinBus> bus_;

    void prepare() override
    {
        bus_.emplace();
        VERIFY_STARTED(*bus_);
        registerAddinLibrary(QStringLiteral(TRACELET_ADDIN_LIBRARY));
    }

    void tidy() override { bus_.reset(); }

private slots:
    // The library stays mapped (Qt keeps pointers into it); what the
    // disconnection takes away is everything of the add-in that runs.
    void theHostLoadsTheAddInAndUnloadsItCleanly()
    {
        storeEvents(bus_->bus().dataDir(), {u"StockKeeper"_s});
        Host host;
        host.window.show(); // what Qt itself makes at the first showing is the host's
        const Footprint before = footprint(bus_->bus().connection());
        host.startUp();
        QCOMPARE(host.addins.state(kProgId), ide::AddInManager::State::Connected);

        QCOMPARE(host.addInsMenu().size(), 2);
        QAction* button = host.addInsMenu().first();
        QCOMPARE(button->text(), u"Tracelet 2000"_s);
        QDockWidget* dock = host.dock();
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), u"Tracelet 2000"_s);
        QCOMPARE(dock->widget()->objectName(), u"docAddIn"_s);
        QVERIFY(dock->isHidden());

        button->trigger();
        QTRY_VERIFY(dock->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(gridRows(host), 1, 30000); // it reads the log store

        host.shutDown();
        QCOMPARE(host.addins.state(kProgId), ide::AddInManager::State::Unloaded);
        QCOMPARE(host.addins.error(kProgId), QString());
        QVERIFY(!host.dock());
        QCOMPARE(host.vbe.Windows().Count(), 0);
        QCOMPARE(host.addInsMenu().size(), 1);
        QStringList left;
        QTRY_VERIFY2((left = leftSince(before, bus_->bus().connection())).isEmpty(),
                     qPrintable(u"left behind: "_s + left.join(u", "_s)));
        QVERIFY(test_->script.shown().isEmpty());
    }

    void displayOnConnectCarriesTheWindowToTheNextRun()
    {
        {
            Host first;
            first.startUp();
            QVERIFY(first.dock()->isHidden());
            first.addInsMenu().first()->trigger();
            QTRY_VERIFY(first.dock()->isVisible());
            first.shutDown();
        }
        QCOMPARE(displayOnConnect(), u"1"_s);
        {
            Host second;
            second.startUp();
            QTRY_VERIFY(second.dock()->isVisible());
            second.dock()->close(); // the user closes it
            QTRY_VERIFY(!second.vbe.Windows().Item(1).Visible());
            second.shutDown();
        }
        QCOMPARE(displayOnConnect(), u"0"_s);
        Host third;
        third.startUp();
        QVERIFY(third.dock()->isHidden());
        third.shutDown();
    }

    // Closing the environment's window with the tool window showing: the
    // add-in records it as showing, and the next start shows it again.
    void closingTheHostWithTheWindowShowingShowsItAtTheNextStart()
    {
        {
            Host first;
            first.startUp();
            first.addInsMenu().first()->trigger();
            QTRY_VERIFY(first.dock()->isVisible());
            QVERIFY(first.window.close());
            QCOMPARE(first.addins.state(kProgId), ide::AddInManager::State::Unloaded);
            first.shutDown(); // as the host program does once its window is closed
        }
        QCOMPARE(displayOnConnect(), u"1"_s);
        Host second;
        second.startUp();
        QTRY_VERIFY(second.dock()->isVisible());
        second.shutDown();
    }

    // Connected by another program, the listed add-in makes its tool window
    // (hidden) and no button.
    void anExternalConnectionMakesTheToolWindow()
    {
        settings::save(u"Tracelet"_s, u"Settings"_s, u"DisplayOnConnect"_s, u"1"_s);
        Host host;
        QVERIFY(host.addins.connect(kProgId, ide::ConnectExternal));
        QVERIFY(host.vbe.Addins().Item(kProgId).Connect());
        QCOMPARE(host.vbe.Windows().Count(), 1);
        QVERIFY(host.dock());
        QVERIFY(host.dock()->isHidden());
        QCOMPARE(host.addInsMenu().size(), 1);
        host.shutDown();
        QCOMPARE(host.vbe.Windows().Count(), 0);
    }

    void theToolWindowShowsTheGroupsEventsInTimeOrder()
    {
        // Events of both projects of the group, and of a project not open.
        const QString database = bus_->bus().dataDir() + u"/BWTracelet2000.db"_s;
        storeEvents(bus_->bus().dataDir(), {u"SuiteServer"_s, u"SuiteClient"_s, u"Elsewhere"_s, u"SuiteServer"_s});
        {
            const auto c = bwdb::EventDatabase(database).open();
            for (int id = 1; id <= 4; ++id)
                c->execute(u"UPDATE Events SET TimeStamps = ? WHERE EventID = ?"_s,
                           {db::toIsoText(QDateTime(QDate(2024, 3, 5), QTime(10, 0)).addSecs(60 * (5 - id))), id});
        }
        Host host(u"/Group/Suite.vbg"_s);
        host.startUp();
        // The library keeps its own copy of the grid classes: read it as a table view.
        auto* grid = host.dock()->widget()->findChild<QTableView*>(u"TDBGrid1"_s);
        QVERIFY(grid);
        // The events come without the start-up waiting for them.
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 3, 30000);
        QList<qint64> ids;
        for (int r = 0; r < 3; ++r)
            ids << grid->model()->index(r, 2).data().toLongLong();
        QCOMPARE(ids, (QList<qint64>{4, 2, 1}));
        host.shutDown();
    }

    // Unloaded from the Add-In Manager and loaded again, the add-in finds
    // Qt's type registry as it left it: what the library registered there
    // is still mapped, and the tool window reads the log store again.
    void theAddInLoadsAgainAfterTheAddInManagerUnloadedIt()
    {
        storeEvents(bus_->bus().dataDir(), {u"StockKeeper"_s, u"StockKeeper"_s});
        Host host;
        host.startUp();
        QTRY_COMPARE_WITH_TIMEOUT(gridRows(host), 2, 30000);
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(host.addins.disconnect(kProgId, ide::DisconnectUserClosed));
            QCOMPARE(host.addins.state(kProgId), ide::AddInManager::State::Unloaded);
            const QStringList dangling = typesLeftDangling();
            QVERIFY2(dangling.isEmpty(), qPrintable(u"registered types left dangling: "_s + dangling.join(u", "_s)));
            QVERIFY(host.addins.connect(kProgId, ide::ConnectAfterStartup));
            QTRY_COMPARE_WITH_TIMEOUT(gridRows(host), 2, 30000);
        }
        host.shutDown();
        QVERIFY(test_->script.shown().isEmpty());
    }

    void reconnectingLeavesOneButton()
    {
        Host host;
        host.startUp();
        host.vbe.Addins().Item(kProgId).setConnect(false);
        QTRY_COMPARE(host.addInsMenu().size(), 1);
        host.vbe.Addins().Item(kProgId).setConnect(true);
        QCOMPARE(host.addInsMenu().size(), 2);
        QCOMPARE(host.vbe.Windows().Count(), 1);
        host.shutDown();
    }

    // In a host with room for it (as the host opens), the window first opens
    // at least as wide as its document's least width, 800 pixels, so the
    // document does not scroll inside it and the grid's own scroll bars are
    // in view; narrowed, the host keeps its width and the project tree its
    // room, and the document scrolls. The window keeps the width the user
    // gives it.
    void theToolWindowOpensAsWideAsItsDocumentAndKeepsItsWidth()
    {
        const int least = 800;
        Host host;
        host.startUp();
        host.addInsMenu().first()->trigger();
        QDockWidget* dock = host.dock();
        QTRY_VERIFY(dock->isVisible());
        auto* document = dock->widget()->findChild<QScrollArea*>();
        auto* grid = dock->widget()->findChild<QTableView*>(u"TDBGrid1"_s);
        QVERIFY(document && grid);
        const auto gridEnd = [&] { return grid->mapTo(dock, QPoint(grid->width(), grid->height())); };
        QTRY_VERIFY2(document->viewport()->width() >= least,
                     qPrintable(u"host %1 px, document shown %2 px"_s.arg(host.window.width())
                                    .arg(document->viewport()->width())));
        QVERIFY(!document->horizontalScrollBar()->isVisible());
        QVERIFY(!document->verticalScrollBar()->isVisible());
        QVERIFY(gridEnd().x() <= dock->width() && gridEnd().y() <= dock->height());
        const int name = 9; // the columns up to Name show, Time and Category among them
        QCOMPARE(grid->model()->headerData(name, Qt::Horizontal).toString(), u"Name"_s);
        const QHeaderView& header = *grid->horizontalHeader();
        const QPoint nameEnd = header.viewport()->mapTo(
            dock, QPoint(header.sectionViewportPosition(name) + header.sectionSize(name), 0));
        QVERIFY2(nameEnd.x() < dock->width(), qPrintable(u"dock %1 px"_s.arg(dock->width())));

        const int narrow = 700;
        host.window.resize(narrow, host.window.height());
        QTRY_COMPARE(host.window.width(), narrow);
        QWidget* projects = host.window.centralWidget();
        QTRY_VERIFY(projects->width() >= projects->minimumSizeHint().width());
        QVERIFY(dock->width() > narrow / 2);
        QTRY_VERIFY(document->horizontalScrollBar()->isVisible());
        QCOMPARE(document->horizontalScrollBar()->maximum(), least - document->viewport()->width());

        host.window.resizeDocks({dock}, {420}, Qt::Horizontal);
        QTRY_COMPARE(dock->width(), 420);
        host.vbe.Windows().Item(1).setVisible(false); // Close Tracelet
        QTRY_VERIFY(!dock->isVisible());
        host.addInsMenu().first()->trigger();
        QTRY_VERIFY(dock->isVisible());
        QCOMPARE(dock->width(), 420);
        QVERIFY(host.window.close());
        host.shutDown();

        Host next; // the next start
        next.window.resize(1440, 820);
        next.startUp();
        QTRY_VERIFY(next.dock()->isVisible());
        QTRY_COMPARE(next.dock()->width(), 420);
        next.shutDown();
    }

    void theLibrarysErrorReportReachesTheDialogService()
    {
        Host host;
        host.startUp();
        host.vbe.Windows().close(host.vbe.Windows().Item(1)); // the window goes behind the add-in's back
        QStringList reports;
        test_->script.answerForm(pressInReport(kIgnoreButton, &reports));
        host.addInsMenu().first()->trigger();
        QCOMPARE(reports.size(), 1);
        const QString report = reports.first();
        QVERIFY(report.startsWith(u"Error Number  : 91\n"_s));
        QVERIFY(report.contains(u"Module Name   : Connect\nProcedure Name: MenuHandler_Click\nLine Number   : 1\n"_s));
        QVERIFY(test_->env.log().contains("Pressed Ignore...\r\n"));
        host.shutDown();
        QCOMPARE(host.addins.state(kProgId), ide::AddInManager::State::Unloaded);
    }

};

QTEST_MAIN(TestAddinHost)
#include "tst_addin_host.moc"
