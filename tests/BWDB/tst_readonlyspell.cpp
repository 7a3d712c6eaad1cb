// The event database or its folder read-only for a while: the failure is the
// database's, not the events'. Nothing is refused for good, and once both are
// writable again hand-overs and passes go on, without a restart. Only an
// error about the event itself counts toward its refusal.
#include "BWDB/CommitPass.h"
#include "BWDB/LogStore.h"
#include "common/EventPack.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "tests/BWDB/QueueFixture.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/DiskFull.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/FileModesBind.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <optional>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace tracelet;
using testing::makeRecord;

namespace {

// Before any thread starts, so that every thread of the test has modes bind.
const bool modesBind = testing::fileModesBind();

constexpr int kEvents = 20;

EventRecordList handOverRecords(int i)
{
    EventRecordList records;
    for (int j = 0; j < kEvents; ++j)
        records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                  {{QStringLiteral("n"), QStringLiteral("h%1-%2").arg(i).arg(j)}}));
    return records;
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What a hand-over was answered, once it was.
std::optional<std::optional<Error>> handOver(bwdb::LogStore& store, int i)
{
    std::optional<std::optional<Error>> answer;
    store.handOver(bwdb::HandOver(QStringLiteral("k%1").arg(i), eventpack::list(handOverRecords(i))),
                   [&answer](const std::optional<Error>& error) { answer = error; });
    return QTest::qWaitFor([&] { return answer.has_value(); }, 20000) ? answer : std::nullopt;
}

// The database's own refusal of a table, whatever the values.
int denyEventVariables(void*, int action, const char* table, const char*, const char*, const char*)
{
    return action == SQLITE_INSERT && table && std::strcmp(table, "EventVariables") == 0 ? SQLITE_DENY : SQLITE_OK;
}

} // namespace

class TestReadOnlySpell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(modesBind); }

    void aReadOnlySpellRefusesNoEventForGood_data()
    {
        QTest::addColumn<bool>("folder");        // the data folder read-only; otherwise the database file
        QTest::addColumn<bool>("startedDuring"); // the log store started during the spell
        QTest::newRow("the data folder, the store running") << true << false;
        QTest::newRow("the data folder, the store started during it") << true << true;
        QTest::newRow("the database file, the store running") << false << false;
        QTest::newRow("the database file, the store started during it") << false << true;
    }

    // Events wait from an earlier run; during the spell passes fail, but no
    // event is set aside as refused; once writable again the next hand-over
    // is taken (or known, when it was taken during the spell) and every event
    // committed once.
    void aReadOnlySpellRefusesNoEventForGood()
    {
        QFETCH(bool, folder);
        QFETCH(bool, startedDuring);
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
            const QString spellOn = folder ? dir.path() : path;
            {
                bwdb::LogStore earlier{bwdb::EventDatabase(path)};
                earlier.start();
                earlier.queue(handOverRecords(1), QStringLiteral("k1"));
            }
            std::optional<bwdb::LogStore> store;
            if (!startedDuring) {
                store.emplace(bwdb::EventDatabase(path));
                store->start();
            }
            QVERIFY(setMode(spellOn, folder ? 0555 : 0444));
            const auto writableAgain = qScopeGuard([&] { setMode(spellOn, folder ? 0700 : 0600); });
            if (startedDuring) {
                store.emplace(bwdb::EventDatabase(path));
                try {
                    store->start();
                } catch (const Error&) {
                    // tried again before the next piece of work
                }
            }
            for (int pass = 0; pass < bwdb::CommitPass::kPassesBeforeRefusal + 1; ++pass)
                store->engine().commitPass();
            QVERIFY(handOver(*store, 2).has_value()); // refused, or taken where a connection could still write

            QVERIFY(setMode(spellOn, folder ? 0700 : 0600));
            const auto taken = handOver(*store, 2);
            QVERIFY(taken.has_value());
            QCOMPARE(taken->value_or(Error(QString(), QString())).message(), QString());
            for (int pass = 0; !store->queued().empty() && pass < 5; ++pass)
                store->engine().commitPass();
            QCOMPARE(store->queued().size(), 0);
            const db::Connection file(path);
            QCOMPARE(file.scalar(QStringLiteral("SELECT COUNT(*) FROM RefusedEvents")).toInt(), 0);
            QCOMPARE(file.scalar(QStringLiteral("SELECT COUNT(*) FROM EventVariables WHERE VariableName = 'n'")).toInt(),
                     2 * kEvents);
            QCOMPARE(file.scalar(QStringLiteral(
                         "SELECT COUNT(DISTINCT VariableValue) FROM EventVariables WHERE VariableName = 'n'")).toInt(),
                     2 * kEvents);
        });
    }

    // The database denies a table the events need (as an authorizer does):
    // pass after pass fails, none refuses an event, and once the database
    // lets them in every event is committed once.
    void aFailureOfTheDatabaseIsNoRefusalOfTheEvent()
    {
        testing::failOnError([&] {
            testing::QueueFixture f(bwdb::CommitQueue::kHeldBytes);
            f.open();
            QVERIFY(f.queue->append(handOverRecords(1)));
            for (int pass = 0; pass < bwdb::CommitPass::kPassesBeforeRefusal + 1; ++pass) {
                const Error failed = testing::errorOf([&] {
                    f.intake.runNow([&] {
                        const auto connection = f.database.open();
                        sqlite3_set_authorizer(db::nativeHandle(*connection), &denyEventVariables, nullptr);
                        bwdb::DebugCaptions captions;
                        const std::atomic<bool> debug = false;
                        bwdb::RunEvents numbers;
                        bwdb::CommitPass(*connection, captions, debug, numbers).run(*f.queue);
                    });
                });
                QVERIFY2(failed.message().contains(QLatin1String("not authorized")), qPrintable(failed.message()));
            }
            QCOMPARE(f.queue->size(), kEvents);
            QCOMPARE(f.database.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM RefusedEvents")).toInt(), 0);
            QCOMPARE(f.commit(), kEvents);
        });
    }

    // The disk full as a pass writes: the pass fails saying so (the engine
    // rolls the whole transaction back, its savepoints with it), no event is
    // refused, and once there is room every event is committed once.
    void aFullDiskFailsThePassSayingSo()
    {
        testing::failOnError([&] {
            testing::QueueFixture f(bwdb::CommitQueue::kHeldBytes);
            f.open();
            EventRecordList records;
            for (int i = 0; i < 400; ++i)
                records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                          {{QStringLiteral("n"), QString::number(i)}, {QStringLiteral("pad"), QString(500, u'x')}}));
            QVERIFY(f.queue->append(records));
            Error failed{QString(), QString()};
            {
                const testing::DiskFull full(16 * 1024);
                failed = testing::errorOf([&] { f.commit(); });
            }
            QVERIFY2(failed.message().contains(QLatin1String("disk")) && !failed.message().contains(QLatin1String("savepoint")),
                     qPrintable(failed.message()));
            QCOMPARE(f.queue->size(), 400);
            QCOMPARE(f.commit(), 400);
            QCOMPARE(f.database.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM RefusedEvents")).toInt(), 0);
        });
    }
};

QTEST_GUILESS_MAIN(TestReadOnlySpell)
#include "tst_readonlyspell.moc"
