#pragma once

#include "tests/BWDB/Records.h"
#include "tests/TLAddin/host/AddinTestEnv.h"
#include "tests/fixtures/TestBus.h"

#include "BWDB/EventDatabase.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/monitor/docAddIn.h"
#include "platform/db/DateText.h"
#include "platform/grid/GridView.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Vbe.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

#include <memory>
#include <optional>

// One tool-window test case: its own directories and dialog script, the real
// log store and data marshal on a private bus (their timers shortened), an
// environment with open projects, and the document. Check that its bus came
// up with VERIFY_STARTED.
class MonitorHarness {
public:
    static QDateTime base() { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); }

    MonitorHarness()
    {
        savedBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        tracelet::addin::vbeIDE = &vbe;
    }

    ~MonitorHarness()
    {
        doc.reset();
        vbe.VBProjects().clear();
        tracelet::addin::vbeIDE = nullptr;
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus_);
    }

    const QString& startFailure() const { return bus.startFailure(); }

    AddinTest test;
    tracelet::testing::TestBus bus{{0.01}};
    tracelet::ide::Vbe vbe;
    std::unique_ptr<tracelet::monitor::docAddIn> doc;

    // Opens never-saved projects "Project1" .. "Project<count>".
    void openProjects(int count)
    {
        for (int i = 0; i < count; ++i)
            vbe.VBProjects().Add(1);
    }

    // Commits events straight into the store's database, each stamped
    // `msAfterBase` after base(); returns their numbers.
    struct Event {
        QString project;
        qint64 msAfterBase;
        QList<std::pair<QString, QString>> variables{};
        QString category = QStringLiteral("Files");
        QString icon = QStringLiteral("7");
    };
    QList<qint64> log(const QList<Event>& events)
    {
        tracelet::bwdb::LogStore store{
            tracelet::bwdb::EventDatabase(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"))};
        store.start();
        const auto c = store.database().open();
        const qint64 before = c->scalar(QStringLiteral("SELECT COALESCE(MAX(EventID), 0) FROM Events")).toLongLong();
        tracelet::EventRecordList records;
        for (const Event& e : events) {
            tracelet::EventRecord r = tracelet::testing::makeRecord(QStringLiteral("App"), QStringLiteral("Saved"),
                                                                    e.variables, e.project);
            r.Category = e.category;
            r.Icon = e.icon;
            records.append(r);
        }
        store.queue(records);
        store.engine().commitPass();
        QList<qint64> ids;
        for (int i = 0; i < events.size(); ++i) {
            const qint64 id = before + 1 + i;
            c->execute(QStringLiteral("UPDATE Events SET TimeStamps = ? WHERE EventID = ?"),
                       {tracelet::db::toIsoText(base().addMSecs(events[i].msAfterBase)), id});
            ids << id;
        }
        return ids;
    }

    // Makes the document and starts it up, the start-up load left coming.
    tracelet::monitor::docAddIn& startLoading()
    {
        doc = std::make_unique<tracelet::monitor::docAddIn>();
        doc->UserDocument_Initialize();
        return *doc;
    }

    // Makes the document and starts it up, its events shown.
    tracelet::monitor::docAddIn& start()
    {
        startLoading();
        waitForLoads();
        return *doc;
    }

    // Lets the event loop run until no load or poll is under way.
    bool waitForLoads() { return QTest::qWaitFor([this] { return !doc->isLoading(); }, 30000); }

    // One tick of the poll, its answer shown.
    void poll()
    {
        doc->tmrCheckDB_Timer();
        waitForLoads();
    }

    tracelet::grid::GridArray& array() { return doc->EventArray; }
    tracelet::grid::GridView& grid() { return *doc->TDBGrid1; }

    // The "ID" of every row, in order.
    QList<qint64> shownIds()
    {
        QList<qint64> ids;
        for (int r = 0; r < array().rowCount(); ++r)
            ids << qint64(array().value(r, tracelet::monitor::ID).number());
        return ids;
    }

    QString status() const { return doc->lblSysMessage->isHidden() ? QString() : doc->lblSysMessage->text(); }

    // Selects rows as a Ctrl+click would, in this order.
    void select(const QList<int>& rows)
    {
        grid().clearSelection();
        for (int row : rows)
            grid().selectionModel()->select(grid().model()->index(row, 5),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString scriptProblems() const { return test.scriptProblems(); }

private:
    QByteArray savedBus_;
};

// A test case of the tool window: every test function gets a fresh harness,
// and fails when a dialog came unscripted or a scripted answer went unused.
class MonitorTestCase : public QObject {
    Q_OBJECT

protected:
    std::optional<MonitorHarness> h_;

private slots:
    void init()
    {
        h_.emplace();
        VERIFY_STARTED(*h_);
    }

    void cleanup()
    {
        const QString problems = h_->scriptProblems();
        h_.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};
