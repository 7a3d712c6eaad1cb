/*
 * Checks that the database debug window follows the debug switch of Logs. It stays hidden while
 * debugging is off, appears when debugging is turned on, and hides again when it is turned off.
 * After a commit it shows an empty queue count. It refuses to close while a record waits in the
 * store's queue, and closes once a commit pass has run.
 */
#include "BWDB/DebugWindow.h"
#include "BWDB/Logs.h"
#include "tests/BWDB/Records.h"

#include <QLabel>
#include <QTest>

using namespace tracelet;

class TestDebugWindow : public QObject {
    Q_OBJECT

private slots:
    void showsAndHidesWithDebugging()
    {
        testing::StoreFixture f;
        bwdb::Logs logs(f.store);
        logs.SetDebug(false);
        bwdb::DebugWindow window(f.store);
        QCOMPARE(window.windowTitle(), QStringLiteral("DB Debug"));
        QVERIFY(!window.isVisible());

        logs.SetDebug(true);
        QVERIFY(window.isVisible());
        // Committing a record gives the window a count to draw; once the queue is empty the count
        // reads 0.
        f.commit({testing::makeRecord()});
        const QList<QLabel*> labels = window.findChildren<QLabel*>();
        const auto shown = [&] {
            return std::any_of(labels.begin(), labels.end(), [](const QLabel* l) {
                return l->text() == QStringLiteral("Events in Queue:  0");
            });
        };
        QTRY_VERIFY(shown()); // drawn on the window's thread after the pass asked

        logs.SetDebug(false);
        QVERIFY(!window.isVisible());
    }

    void closingWithEventsQueuedIsRefused()
    {
        testing::StoreFixture f;
        bwdb::Logs logs(f.store);
        logs.SetDebug(true);
        bwdb::DebugWindow window(f.store);
        window.show();
        f.store.queue({testing::makeRecord()});
        // The queued record has not been committed yet, so close() returns false and the window
        // stays up.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        f.store.engine().commitPass();
        QVERIFY(window.close());
        // Closing the window also leaves the engine's captions hidden.
        QVERIFY(!f.store.engine().captions().isVisible());
    }
};

QTEST_MAIN(TestDebugWindow)
#include "tst_debugwindow.moc"
