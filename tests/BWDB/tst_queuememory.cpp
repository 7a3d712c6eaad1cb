// What waiting events cost in memory: counted by the allocator itself, in a
// process whose threads all allocate from one heap (as the log store's do),
// so the figures are exact.
#include "common/EventPack.h"
#include "platform/base/Memory.h"
#include "tests/BWDB/QueueFixture.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/MemoryTemp.h"

#include <QFile>
#include <QTest>

#include <malloc.h>
#include <unistd.h>

using namespace tracelet;
using testing::makeRecord;
using testing::QueueFixture;

namespace {

// The queue's bound in this test: the hand-overs hold 64 times more.
constexpr qsizetype kHeld = 256 * 1024;
constexpr int kEventsHandedOver = 16 * 1024;
// Well under what the hand-overs hold (16 MiB, more unpacked), above what
// the bound, one hand-over being read (1 MiB) and the connections' pages take.
constexpr qsizetype kMostGrowth = 6 * 1024 * 1024;
// How long the engine may take to give memory back once its pass has ended:
// a moment, longer on a busy machine.
constexpr int kGivenBackWithin = 30000;

qsizetype bytesInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qsizetype(info.uordblks + info.hblkhd);
}

// `count` events of about 1 KiB each, numbered from `first` in their variable.
QByteArray handOver(int first, int count)
{
    EventRecordList records;
    for (int i = 0; i < count; ++i)
        records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                  {{QStringLiteral("n"), QString::number(first + i)},
                                   {QStringLiteral("pad"), QString(500, QLatin1Char('x'))}}));
    return eventpack::list(records);
}

// What the process has in memory, in bytes.
qsizetype residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

} // namespace

class TestQueueMemory : public QObject {
    Q_OBJECT

private slots:
    void waitingEventsTakeBoundedMemory_data()
    {
        QTest::addColumn<int>("eventsPerHandOver");
        QTest::newRow("hand-overs larger than the bound") << 1024;
        QTest::newRow("hand-overs smaller than the bound") << 16;
    }

    // However many events wait, the queue holds at most its bound of their
    // lists: while they wait, while a pass reads them (one stopped by a
    // refused event keeps none of them), and once a new start takes them up
    // from the spool. Every event is still committed once, in order.
    void waitingEventsTakeBoundedMemory()
    {
        QFETCH(int, eventsPerHandOver);
        testing::failOnError([&] {
            const int handOvers = kEventsHandedOver / eventsPerHandOver;
            QueueFixture f(kHeld);
            f.open();
            QStringList handedOver;
            const auto handOverAll = [&](const QString& round) {
                for (int h = 0; h < handOvers; ++h) {
                    const int first = int(handedOver.size());
                    f.queue->appendPacked(bwdb::HandOver(round + QString::number(h), handOver(first, eventsPerHandOver)));
                    for (int i = 0; i < eventsPerHandOver; ++i)
                        handedOver.append(QString::number(first + i));
                }
            };
            const qsizetype before = bytesInUse();
            handOverAll(QStringLiteral("first-"));
            QCOMPARE(f.queue->size(), handedOver.size());
            QVERIFY2(bytesInUse() - before < kMostGrowth, "while they wait");

            // The last event is refused: the pass reads every other one.
            f.database.open()->execute(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE INSERT ON EventVariables WHEN NEW.VariableValue = '%1' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(handedOver.last()));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stays queued")));
            QCOMPARE(f.commit(), handedOver.size() - 1);
            QCOMPARE(f.queue->size(), 1);
            QVERIFY2(bytesInUse() - before < kMostGrowth, "after a pass stopped at the last event");
            f.database.open()->execute(QStringLiteral("DROP TRIGGER refuse"));

            handOverAll(QStringLiteral("second-"));
            f.queue.reset();
            const qsizetype beforeStart = bytesInUse();
            f.open(); // what the last process left in the spool
            QCOMPARE(f.queue->size(), 1 + kEventsHandedOver);
            QVERIFY2(bytesInUse() - beforeStart < kMostGrowth, "taken up at a start");

            while (f.commit() > 0) {
            }
            QVERIFY(f.queue->empty());
            QCOMPARE(f.committedNumbers(), handedOver);
            QCOMPARE(f.database.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toInt(), 0);
        });
    }

    // Round after round of hand-overs committed by the log store's engine,
    // the process falls back to its size before: what the passes read and
    // the pages they cached go back to the system once nothing waits.
    void memoryGoesBackAfterEveryRound()
    {
        testing::StoreFixture f;
        int first = 0;
        const auto round = [&](int events) {
            for (int left = events; left > 0; left -= 1024, first += 1024)
                f.store.queuePacked(bwdb::HandOver(QString(), handOver(first, std::min(left, 1024))));
            f.store.engine().commitPass();
        };
        round(1024); // what stays from one pass to the next: statements, names
        memory::giveBackFreed(); // as the engine does a moment after its pass
        const qsizetype before = residentBytes();
        for (int r = 1; r <= 2; ++r) {
            round(kEventsHandedOver);
            // The give-back follows the last pass, as soon as the engine's thread gets to it.
            QTRY_VERIFY2_WITH_TIMEOUT(residentBytes() - before < kMostGrowth,
                                      qPrintable(QStringLiteral("round %1: %2 bytes more")
                                                     .arg(r).arg(residentBytes() - before)),
                                      kGivenBackWithin);
        }
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), first);
    }
};

int main(int argc, char** argv)
{
    // Every thread allocates from the one heap, which the counts above read.
    memory::keepFreedForReuse(std::size_t(32) << 20);
    // Thousands of hand-overs, each spooled with a sync: what is measured here
    // is memory, not how long a busy disk takes to sync.
    testing::keepTemporaryFilesInMemory();
    QCoreApplication app(argc, argv);
    TestQueueMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_queuememory.moc"
