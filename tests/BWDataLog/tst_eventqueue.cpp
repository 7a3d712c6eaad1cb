#include "BWDataLog/EventQueue.h"
#include "BWDataLog/LogStoreLink.h"
#include "BWDataLog/PauseFlags.h"
#include "tests/BWDataLog/MarshalHarness.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace tracelet;
using bwdatalog::LogData;
using testing::MarshalHarness;

namespace {

const QStringList kWarm = {QStringLiteral("warm")};

// A log store that takes calls but answers none: the process is stopped
// until `resume`. The marshal must already hold its object.
struct StoppedStore {
    qint64 pid;
    explicit StoppedStore(qint64 p) : pid(p) { ::kill(pid_t(pid), SIGSTOP); }
    void resume() { ::kill(pid_t(std::exchange(pid, 0)), SIGCONT); }
    void killIt() { ::kill(pid_t(std::exchange(pid, 0)), SIGKILL); }
    ~StoppedStore()
    {
        if (pid)
            ::kill(pid_t(pid), SIGCONT);
    }
};

// Logs "warm" and waits until it is committed and its hand-over has ended
// (the commit can be seen before the answer to the hand-over arrives).
bool warmUp(MarshalHarness& h, LogData& logData)
{
    MarshalHarness::log(logData, QStringLiteral("warm"));
    return QTest::qWaitFor([&] { return h.committed() == kWarm && !h.marshal.queue().flushing(); }, 10000);
}

// A second connection of this process, gone before the bus is torn down
// (which would otherwise stop this process as the owner of its names).
struct Squatter {
    QDBusConnection connection;
    explicit Squatter(const QString& address)
        : connection(QDBusConnection::connectToBus(address, QStringLiteral("squatter")))
    {
    }
    ~Squatter() { QDBusConnection::disconnectFromBus(QStringLiteral("squatter")); }
};

} // namespace

class TestEventQueue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MarshalHarness::scaleTimers(); }

    void eventsArriveInOneBatchInLoggingOrder()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        LogData logData(h.marshal);
        QSignalSpy ended(&h.marshal.queue(), &bwdatalog::EventQueue::handOverEnded);
        for (const char* name : {"first", "second", "third"})
            QVERIFY(MarshalHarness::log(logData, QLatin1String(name)));
        QCOMPARE(h.marshal.queue().queued(), 3);
        QVERIFY(h.marshal.queue().checkQueueActive());
        QTRY_COMPARE(h.committed(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
        QTRY_VERIFY(!ended.isEmpty());
        QCOMPARE(ended.first(), (QVariantList{3, true}));
    }

    void aPausedCallStillStartsTheLogStore()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        LogData logData(h.marshal);
        logData.TLPause(true, QStringLiteral("Quiet"));
        QVERIFY(!MarshalHarness::log(logData, QStringLiteral("hushed"), QStringLiteral("Quiet")));
        QCOMPARE(h.marshal.queue().queued(), 0);
        QVERIFY(!h.marshal.queue().checkQueueActive());
        QTRY_VERIFY(h.bus.hasOwner(MarshalHarness::kStoreService));
        QTRY_VERIFY(h.marshal.logs().hasObject());
    }

    // No second hand-over starts while one runs; what came meanwhile joins the
    // queue the moment it ends and goes at the next tick.
    void heldRecordsJoinTheQueueWhenTheHandOverEnds()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        LogData logData(h.marshal);
        bwdatalog::EventQueue& queue = h.marshal.queue();
        QVERIFY(warmUp(h, logData));

        StoppedStore store(h.storePid());
        MarshalHarness::log(logData, QStringLiteral("A"));
        QTRY_VERIFY(queue.flushing());
        MarshalHarness::log(logData, QStringLiteral("B"));
        QCOMPARE(queue.held(), 1);
        QCOMPARE(queue.queued(), 0);
        const int sent = h.marshal.logs().handOversSent();
        QTest::qWait(6 * bwdatalog::EventQueue::kCheckQueueIntervalMs * MarshalHarness::kTimerScale);
        QCOMPARE(h.marshal.logs().handOversSent(), sent);

        qsizetype queuedAtEnd = -1;
        qsizetype heldAtEnd = -1;
        connect(&queue, &bwdatalog::EventQueue::handOverEnded, this, [&] {
            queuedAtEnd = queue.queued();
            heldAtEnd = queue.held();
        }, Qt::SingleShotConnection);
        store.resume();
        QTRY_COMPARE(heldAtEnd, 0);
        QCOMPARE(queuedAtEnd, 1);
        QTRY_COMPARE(h.committed(), (QStringList{QStringLiteral("warm"), QStringLiteral("A"), QStringLiteral("B")}));
    }

    // The log store dies during a hand-over: the records stay, the next tick
    // starts it again by activation, and each is committed once.
    void aFailedHandOverKeepsItsRecordsAndRetries()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        LogData logData(h.marshal);
        bwdatalog::EventQueue& queue = h.marshal.queue();
        QVERIFY(warmUp(h, logData));
        const qint64 firstPid = h.storePid();

        StoppedStore store(firstPid);
        MarshalHarness::log(logData, QStringLiteral("A"));
        QTRY_VERIFY(queue.flushing());
        MarshalHarness::log(logData, QStringLiteral("B"));
        QSignalSpy ended(&queue, &bwdatalog::EventQueue::handOverEnded);
        QString key; // the retry goes under the failed hand-over's key
        connect(&queue, &bwdatalog::EventQueue::handOverEnded, this, [&] { key = queue.retryKey(); },
                Qt::SingleShotConnection);
        store.killIt();
        QTRY_VERIFY(!ended.isEmpty());
        QCOMPARE(ended.first(), (QVariantList{1, false}));
        QVERIFY(!key.isEmpty());
        QTRY_COMPARE(h.committed(), (QStringList{QStringLiteral("warm"), QStringLiteral("A"), QStringLiteral("B")}));
        const db::Connection c(h.databaseFile(), db::Connection::Mode::ReadOnly);
        QVERIFY(c.scalar(QStringLiteral("SELECT 1 FROM HandOvers WHERE HandOverKey = ?"), {key}).isValid());
        QVERIFY(h.storePid() != firstPid);
        QCOMPARE(h.marshal.logs().objectsCreated(), 2);
        QTest::qWait(4 * bwdatalog::EventQueue::kCheckQueueIntervalMs * MarshalHarness::kTimerScale);
        QCOMPARE(h.committed().size(), 3);
    }

    void anUnreachableLogStoreLeavesTheEventQueued()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        // Another client holds the log store's name and serves nothing.
        Squatter squatter(h.bus.address());
        QVERIFY(squatter.connection.registerService(MarshalHarness::kStoreService));
        LogData logData(h.marshal);
        QSignalSpy ended(&h.marshal.queue(), &bwdatalog::EventQueue::handOverEnded);
        QVERIFY(MarshalHarness::log(logData, QStringLiteral("kept")));
        QTRY_VERIFY(ended.size() >= 2);
        QCOMPARE(ended.last(), (QVariantList{1, false}));
        QCOMPARE(h.marshal.queue().queued() + h.marshal.queue().handingOver() + h.marshal.queue().toRetry(),
                 1); // a retry may be under way

        QVERIFY(squatter.connection.unregisterService(MarshalHarness::kStoreService));
        QTRY_COMPARE(h.committed(), QStringList{QStringLiteral("kept")});
        QTRY_COMPARE(h.marshal.queue().queued(), 0);
    }

    // One program ends while another logs: the end hands over the queue of
    // both at once and releases the Logs object; the next call starts again.
    void anEndingObjectHandsOverAtOnce()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        bwdatalog::EventQueue& queue = h.marshal.queue();
        LogData other(h.marshal);
        {
            LogData ending(h.marshal);
            MarshalHarness::log(ending, QStringLiteral("mine"));
            MarshalHarness::log(other, QStringLiteral("theirs"));
        }
        QVERIFY(queue.flushing());
        QVERIFY(!queue.checkQueueActive());
        QTRY_COMPARE(h.committed(), (QStringList{QStringLiteral("mine"), QStringLiteral("theirs")}));
        QTRY_VERIFY(!h.marshal.logs().hasObject());
        QVERIFY(!queue.checkQueueActive());

        MarshalHarness::log(other, QStringLiteral("later"));
        QVERIFY(queue.checkQueueActive());
        QTRY_COMPARE(h.committed().size(), 3);
        QCOMPARE(h.marshal.logs().objectsCreated(), 2);
    }

    void anEndDuringAHandOverSendsTheHeldRecordsWhenItEnds()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        bwdatalog::EventQueue& queue = h.marshal.queue();
        LogData other(h.marshal);
        QVERIFY(warmUp(h, other));

        StoppedStore store(h.storePid());
        {
            LogData ending(h.marshal);
            MarshalHarness::log(ending, QStringLiteral("A"));
            QTRY_VERIFY(queue.flushing());
            MarshalHarness::log(other, QStringLiteral("B"));
        }
        QVERIFY(!queue.checkQueueActive()); // only the end of the hand-over can send B now
        store.resume();
        QTRY_COMPARE(h.committed(), (QStringList{QStringLiteral("warm"), QStringLiteral("A"), QStringLiteral("B")}));
        QVERIFY(!queue.checkQueueActive());
    }

    // Beyond the memory limit records wait in the spool alone; they are read
    // back as the queue empties, and go in the order they were logged.
    void aBacklogWaitsInTheSpoolAlone()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        constexpr qsizetype kLimit = 8 * 1024;
        bwdatalog::DataMarshal small(h.bus.connection(), QString(), kLimit);
        bwdatalog::EventQueue& queue = small.queue();
        LogData logData(small);
        MarshalHarness::log(logData, QStringLiteral("warm"));
        QVERIFY(QTest::qWaitFor([&] { return h.committed() == kWarm && !queue.flushing(); }, 10000));

        StoppedStore store(h.storePid());
        QStringList names;
        const QString text(200, u'v');
        for (int i = 0; i < 200; ++i) {
            names.append(QStringLiteral("e%1").arg(i));
            MarshalHarness::log(logData, names.last(), QStringLiteral("Proj"), {QStringLiteral("text"), text});
            QVERIFY(queue.memoryBytes() <= kLimit);
        }
        QVERIFY(queue.spooledOnly() > 100);
        QCOMPARE(queue.waitingCount(), 200);
        store.resume();
        QTRY_COMPARE_WITH_TIMEOUT(h.committed(), kWarm + names, 30000);
        QTRY_COMPARE(queue.waitingCount(), 0);
        QCOMPARE(queue.memoryBytes(), 0);
        QVERIFY(queue.memoryHeld() <= 2 * bwdatalog::EventQueue::kChunkBytes); // what the backlog took went back
        QCOMPARE(queue.spool().segmentCount(), 1);
    }

    void aBacklogCrossesInPieces()
    {
        MarshalHarness h;
        VERIFY_STARTED(h);
        LogData logData(h.marshal);
        QSignalSpy ended(&h.marshal.queue(), &bwdatalog::EventQueue::handOverEnded);
        const QString big(400'000, u'x');
        for (const char* name : {"one", "two", "three"})
            MarshalHarness::log(logData, QLatin1String(name), QStringLiteral("Proj"), {QStringLiteral("big"), big});
        QTRY_COMPARE(ended.size(), 3); // one record a piece, each after the last without waiting for a tick
        QTRY_COMPARE(h.committed().size(), 3);
        const db::Connection c(h.databaseFile(), db::Connection::Mode::ReadOnly);
        QCOMPARE(c.scalar(QStringLiteral("SELECT MIN(LENGTH(VariableValue)) FROM EventVariables WHERE VariableName = 'big'")).toInt(),
                 400'000);
    }
};

QTEST_GUILESS_MAIN(TestEventQueue)
#include "tst_eventqueue.moc"
