#include "MonitorHarness.h"

#include "tests/BWDB/BulkEvents.h"

#include "TLAddin/monitor/EventColumns.h"
#include "TLAddin/monitor/frmConfig.h"
#include "platform/registry/SettingsStore.h"

#include <QLineEdit>

#include <csignal>
#include <QTimer>

using namespace tracelet;
using namespace tracelet::monitor;
using namespace Qt::StringLiterals;

namespace {

const QString kP1 = u"Project1"_s;

void saveConfig(const QString& key, const QString& value)
{
    settings::save(u"Tracelet2000"_s, u"Config"_s, key, value);
}

// Long enough for an answer the window still listened for to be shown.
void letAnswersArrive() { QTest::qWait(300); }

} // namespace

// How the tool window's loads share the environment: they never wait for
// the log store, one runs at a time, and an answer that comes after what
// it was for has changed is dropped. The real log store on a private bus.
class TestMonitorLoads : public MonitorTestCase {
    Q_OBJECT

private slots:
    void theStartUpLoadComesWhileTheEnvironmentGoesOn()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        const QList<qint64> ids = h.log({{kP1, 1000}, {kP1, 2000}, {kP1, 3000}});
        docAddIn& doc = h.startLoading();
        // Back before the store answered: nothing shown, the poll not started.
        QVERIFY(doc.isLoading());
        QCOMPARE(h.array().rowCount(), 0);
        QVERIFY(!doc.tmrCheckDB.isActive());
        // A tick meanwhile is skipped; the start-up load goes on to its end.
        doc.tmrCheckDB_Timer();
        QVERIFY(doc.isLoading());
        QVERIFY(!doc.tmrCheckDB.isActive());
        QVERIFY(h.waitForLoads());
        QCOMPARE(h.shownIds(), ids);
        QCOMPARE(h.grid().rowCount(), 3);
        QCOMPARE(h.status(), u"3 events retrieved."_s);
        QVERIFY(doc.tmrCheckDB.isActive());
    }

    void aLargeAnswerIsShownWhole()
    {
        // Many pages of the store's answer, each written in slices.
        MonitorHarness& h = *h_;
        h.openProjects(1);
        const testing::BulkShape shape{.events = 20000, .applications = 1, .eventTypes = 10, .variables = 0,
                                       .descriptionLength = 200};
        const bwdb::EventDatabase database(h.bus.dataDir() + u"/BWTracelet2000.db"_s);
        database.ensureCreated();
        testing::fillBulkEvents(*database.open(), shape);
        database.open()->execute(u"UPDATE Project SET ProjectName = ? WHERE ProjectID = 1"_s, {kP1});
        h.start();
        QList<qint64> ids;
        for (int n = 1; n <= shape.events; ++n)
            ids << n;
        QCOMPARE(h.shownIds(), ids);
        QCOMPARE(h.grid().rowCount(), shape.events);
        QCOMPARE(h.status(), u"20000 events retrieved."_s);
    }

    void anAnswerComingAfterItsRowsChangedIsDropped_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<int>>("shownAfter");  // indexes of the events logged
        QTest::addColumn<QList<int>>("shownAtNextPoll");
        QTest::newRow("deletion") << u"delete"_s << QList<int>{1} << QList<int>{1, 2};
        QTest::newRow("narrowing") << u"narrow"_s << QList<int>{1} << QList<int>{2};
        QTest::newRow("reload") << u"reload"_s << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
        QTest::newRow("window's end") << u"end"_s << QList<int>{} << QList<int>{};
    }

    void anAnswerComingAfterItsRowsChangedIsDropped()
    {
        QFETCH(QString, action);
        QFETCH(QList<int>, shownAfter);
        QFETCH(QList<int>, shownAtNextPoll);
        MonitorHarness& h = *h_;
        h.openProjects(1);
        saveConfig(u"MostRecent"_s, u"5"_s);
        QList<qint64> ids = h.log({{kP1, 1000}, {kP1, 2000}});
        docAddIn& doc = h.start();
        ids += h.log({{kP1, 3000}}); // what the poll's answer brings
        const auto expected = [&](const QList<int>& which) {
            QList<qint64> shown;
            for (int i : which)
                shown << ids[i];
            return shown;
        };
        // Each action follows the tick with no event handled in between:
        // the poll's answer is still coming.
        if (action == u"narrow"_s) {
            bool polling = false;
            bool dropped = false;
            QTimer::singleShot(0, [&] {
                doc.tmrCheckDB_Timer();
                polling = doc.isLoading();
                doc.configDialog()->txtNumber->setText(u"1"_s);
                doc.configDialog()->cmdApply_Click();
                QTimer::singleShot(0, [&] {
                    dropped = !doc.isLoading();
                    doc.configDialog()->cmdCancel_Click();
                });
            });
            doc.tlbConfig_Click();
            QVERIFY(polling);
            QVERIFY(dropped);
        } else {
            doc.tmrCheckDB_Timer();
            QVERIFY(doc.isLoading());
            if (action == u"delete"_s) {
                h.select({0});
                doc.mnuDeleteSelected_Click();
                QCOMPARE(h.status(), u"1 events removed"_s);
            } else if (action == u"reload"_s) {
                doc.UserDocument_KeyDown(116, 0); // F5
                QVERIFY(h.waitForLoads());
            } else {
                doc.UserDocument_Terminate();
            }
            QVERIFY(!doc.isLoading());
        }
        letAnswersArrive();
        QCOMPARE(h.shownIds(), expected(shownAfter));
        QCOMPARE(h.grid().rowCount(), shownAfter.size());
        // Nothing is missed: the next poll brings what the dropped answer held.
        h.poll();
        QCOMPARE(h.shownIds(), expected(shownAtNextPoll));
    }

    void aFailedAnswerIsReportedAndThePollGoesOn()
    {
        MonitorHarness& h = *h_;
        h.openProjects(2);
        const QList<qint64> ids = h.log({{kP1, 1000}, {u"Project2"_s, 2000}});
        docAddIn& doc = h.start();
        h.log({{kP1, 3000}});
        // The store goes away: the window's object in it is gone too, and
        // each project's answer comes back as an error.
        QVERIFY(h.bus.stopService(u"com.brackwell.BWDB"_s, SIGTERM));
        QStringList reports;
        h.test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        h.poll();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().contains(u"Procedure Name: GetAllEvents"_s));
        QCOMPARE(h.shownIds(), ids);
        QVERIFY(doc.tmrCheckDB.isActive());
    }
};

QTEST_MAIN(TestMonitorLoads)
#include "tst_monitorloads.moc"
