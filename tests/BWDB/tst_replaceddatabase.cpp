// The event database removed, moved or replaced under a running log store:
// what waited stays in the file that went, which the store keeps under a name
// of its own, the file now at the path is taken up as a start takes a file
// up, what waited is spooled into it with its keys, and every waiting event
// is committed once.
#include "BWDB/DebugCaptions.h"
#include "BWDB/LogStore.h"
#include "BWDB/Logs.h"
#include "common/EventPack.h"
#include "platform/base/UniqueFd.h"
#include "platform/db/Connection.h"
#include "tests/BWDB/ChangingStore.h"
#include "tests/BWDB/HeldElsewhere.h"
#include "tests/fixtures/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <cstdio>

#include <fcntl.h>

using namespace tracelet;
using namespace Qt::StringLiterals;
using testing::expectLetGo;
using testing::expectTakenUp;
using testing::kEvents;
using testing::kHeld;
using testing::renameFile;
using testing::Store;

namespace {

// What becomes of the file at the database's path; `copies` are the copies
// taken along the way ("c1": nothing waited, "c2": h1 and h2 waited).
using Change = std::function<void(const QString& path, const QDir& copies)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class TestReplacedDatabase : public QObject {
    Q_OBJECT

private slots:
    void whateverTheFileBecomesWaitingEventsAreCommittedOnce_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("committedFirst"); // h1 and h2 were committed before the change
        QTest::addColumn<bool>("writtenOver");    // the change wrote a copy over the file, as cp does
        QTest::addColumn<QString>("setAside");     // why the file now there is set aside; empty: kept
        QTest::addColumn<QList<int>>("expected");  // the hand-overs the file holds at the end
        QTest::addColumn<int>("spooledIn");        // events spooled in from the file that went

        const Change removed = [](const QString& path, const QDir&) { QVERIFY(QFile::remove(path)); };
        const Change renamed = [](const QString& path, const QDir& copies) {
            QVERIFY(renameFile(path, copies.filePath(QStringLiteral("away.db"))));
        };
        const auto putBack = [](const QString& copy) {
            return Change([copy](const QString& path, const QDir& copies) {
                QVERIFY(renameFile(copies.filePath(copy), path));
            });
        };
        const auto writtenOver = [](const QString& copy) { // as cp does: the same file, its bytes replaced
            return Change([copy](const QString& path, const QDir& copies) {
                QFile from(copies.filePath(copy));
                QFile to(path);
                QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QVERIFY(to.write(from.readAll()) > 0);
            });
        };
        const Change foreign = [](const QString& path, const QDir& copies) {
            const QString other = copies.filePath(QStringLiteral("other.db"));
            db::Connection(other).execute(QStringLiteral("CREATE TABLE Notes (Text TEXT)"));
            QVERIFY(renameFile(other, path));
        };
        const Change emptied = [](const QString& path, const QDir&) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        };
        const Change folder = [](const QString& path, const QDir&) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        };
        // Pages in the middle written over: only a check of every page finds them.
        const Change damagedCopy = [](const QString& path, const QDir& copies) {
            const QString copy = copies.filePath(QStringLiteral("c1.db"));
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 page = 4096;
            QVERIFY(file.size() >= 6 * page);
            QVERIFY(file.seek(2 * page) && file.write(QByteArray(3 * page, '\xab')) == 3 * page);
            file.close();
            QVERIFY(renameFile(copy, path));
        };
        const QList<int> waiting{1, 2, 3, 4};
        QTest::newRow("removed") << removed << false << false << QString() << waiting << 90;
        QTest::newRow("renamed away") << renamed << false << false << QString() << waiting << 90;
        QTest::newRow("another program's database put in its place") << foreign << false << false << QString() << waiting << 90;
        QTest::newRow("removed, an empty file made in its place") << emptied << false << false << u"it is empty"_s << waiting << 90;
        QTest::newRow("removed, a folder made in its place") << folder << false << false << u"it is not a regular file"_s
                                                             << waiting << 90;
        QTest::newRow("a copy with pages written over put in its place") << damagedCopy << false << false
                                                                         << u"its check found: [\\s\\S]*"_s << waiting << 90;
        QTest::newRow("a copy from before h1 put back") << putBack(u"c1.db"_s) << false << false << QString()
                                                        << QList<int>{0, 1, 2, 3, 4} << 90;
        // Its own spool holds h1 and h2: those in the file that went are the same rows.
        QTest::newRow("a copy taken while h1 and h2 waited put back") << putBack(u"c2.db"_s) << false << false << QString()
                                                                      << QList<int>{0, 1, 2, 3, 4} << 30;
        // The store committed h1 and h2 into the file replaced: the copy's
        // spool still holds them for the file it is.
        QTest::newRow("that copy put back after they were committed") << putBack(u"c2.db"_s) << true << false << QString()
                                                                      << QList<int>{0, 1, 2, 3, 4} << 30;
        QTest::newRow("that copy written over it after they were committed") << writtenOver(u"c2.db"_s) << true << true
                                                                             << QString() << QList<int>{0, 1, 2, 3, 4}
                                                                             << 30;
    }

    // Hand-over h0 is committed (copy c1), h1 and h2 wait (copy c2) in the
    // spool alone after a restart, h3 waits held in memory too; then the file
    // at the path changes. h2 handed over again with its key is not taken
    // again, h4 comes after, and the file now there ends up holding each
    // event once: its own and every one that waited.
    void whateverTheFileBecomesWaitingEventsAreCommittedOnce()
    {
        QFETCH(Change, change);
        QFETCH(bool, committedFirst);
        QFETCH(bool, writtenOver);
        QFETCH(QString, setAside);
        QFETCH(QList<int>, expected);
        QFETCH(int, spooledIn);
        testing::failOnError([&] {
            Store store;
            const QDir copies(store.dir.path());
            store.handOver(0);
            store.commitAll();
            QVERIFY(QFile::copy(store.path, copies.filePath(QStringLiteral("c1.db"))));
            store.handOver(1);
            store.handOver(2);
            QVERIFY(QFile::copy(store.path, copies.filePath(QStringLiteral("c2.db"))));
            store.start(); // h1 and h2 in the spool alone
            QCOMPARE(store->queued().heldBytes(), 0);
            if (committedFirst)
                store.commitAll();
            store.handOver(3);

            change(store.path, copies);
            if (QTest::currentTestFailed())
                return;
            // Written over, the file's spool is the copy's: what the store
            // holds of h1 to h3 is spooled into it again where it lacks them.
            expectLetGo(committedFirst ? kEvents : 3 * kEvents);
            if (!setAside.isEmpty())
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
                    "^the event database '.*' is damaged \\(%1\\): it is set aside as '.*\\.damaged-.*' and a "
                    "fresh one is started with the [0-9]+ waiting events$").arg(setAside)));
            if (!writtenOver)
                expectTakenUp(spooledIn);
            QVERIFY(!store.handOver(2)); // its key went with it
            QVERIFY(store.handOver(4));
            QVERIFY(store->queued().heldBytes() <= kHeld);
            store.commitAll();

            QCOMPARE(store.committed(), Store::events(expected));
            QCOMPARE(store.spooled(), 0);
            QCOMPARE(store.filesLike(QStringLiteral("*.waiting-*")), QStringList());
            QCOMPARE(store.filesLike(QStringLiteral("*.damaged-*")).size(), setAside.isEmpty() ? 0 : 1);
            // Taken up as a start takes a file up: the next start finds nothing more.
            store.start();
            QCOMPARE(store->queued().size(), 0);
        });
    }

    void aFileChangedDuringAPassHasNothingCommittedIntoIt_data()
    {
        QTest::addColumn<QString>("copy");     // put in its place, or written over it; none: removed
        QTest::addColumn<bool>("writtenOver"); // as cp does: the same file, its bytes replaced
        QTest::addColumn<int>("lost");          // events waiting in the spool alone that the copy lacks
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("removed") << QString() << false << 0 << QList<int>{1, 2, 3};
        QTest::newRow("a copy from before put in its place") << u"c1.db"_s << false << 0 << QList<int>{1, 2, 3};
        // Only h3, held in memory, is left of what waited.
        QTest::newRow("a copy from before written over it") << u"c1.db"_s << true << 2 * kEvents << QList<int>{3};
        QTest::newRow("a copy taken while h1 and h2 waited written over it") << u"c2.db"_s << true << 0
                                                                              << QList<int>{1, 2, 3};
    }

    // The file changes while a pass writes it: that pass commits nothing (it
    // would go with the file, or its pages, read before, would spoil the
    // copy written over it), and the next one follows the file there now
    // with everything that waited, on connections of the file now in use.
    void aFileChangedDuringAPassHasNothingCommittedIntoIt()
    {
        QFETCH(QString, copy);
        QFETCH(bool, writtenOver);
        QFETCH(int, lost);
        QFETCH(QList<int>, expected);
        testing::failOnError([&] {
            Store store;
            QVERIFY(QFile::copy(store.path, store.dir.filePath(u"c1.db"_s)));
            store.handOver(1);
            store.handOver(2);
            QVERIFY(QFile::copy(store.path, store.dir.filePath(u"c2.db"_s)));
            store.start();
            store.handOver(3);
            const QString from = store.dir.filePath(copy);
            const auto change = [&] {
                if (copy.isEmpty())
                    return QFile::remove(store.path);
                if (!writtenOver)
                    return renameFile(from, store.path);
                QFile source(from);
                QFile file(store.path);
                return source.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                       && file.write(source.readAll()) == source.size();
            };
            store->engine().setDebug(true);
            std::optional<bool> changed;
            int events = 0;
            QObject::connect(&store->engine().captions(), &bwdb::DebugCaptions::redrawn, [&] {
                // On the pass's thread, after its first event; written over, after its last (its
                // pages are all read by then: only the file's change counter tells).
                if (!changed && ++events == (writtenOver ? 3 * kEvents : 1))
                    changed = change();
            });
            // Written over, the pass may also find its pages, some read before and some after, malformed.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^commit pass: \".*(was removed or replaced|was written over by another program|malformed)\" - 90 "
                "events stay queued$")));
            store->engine().commitPass();
            QCOMPARE(changed, std::optional(true));
            QCOMPARE(store->queued().size(), 3 * kEvents);

            expectLetGo(3 * kEvents);
            if (!writtenOver)
                expectTakenUp(copy == u"c2.db"_s ? kEvents : 3 * kEvents);
            else if (lost > 0)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                    "^%1 waiting events were neither in the copy written over the event database '.*' nor held by "
                    "the log store: they are lost$").arg(lost)));
            store.commitAll(); // the passes follow the file by themselves
            QCOMPARE(store->queued().size(), 0);
            QCOMPARE(store.committed(), Store::events(expected));
            store.handOver(4);
            store.commitAll();
            QCOMPARE(store.committed(), Store::events(expected << 4));
            QCOMPARE(store.spooled(), 0);
            QCOMPARE(db::Connection(store.path).scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        });
    }

    void aWriteOverTheFileInUseIsNoticedBeforeACommit_data()
    {
        QTest::addColumn<bool>("writtenOver");
        QTest::addColumn<int>("cachePages"); // of the writing connection: a few spill its pages as it writes
        QTest::addColumn<int>("copyCommits"); // made in the copy after it was taken
        QTest::newRow("written over") << true << 2000 << 0;
        QTest::newRow("written over, the transaction's pages spilled") << true << 5 << 0;
        QTest::newRow("written over by a copy of more commits") << true << 2000 << 20;
        QTest::newRow("the transaction alone") << false << 2000 << 0;
        QTest::newRow("the transaction alone, its pages spilled") << false << 5 << 0;
    }

    // A copy written over the file in use while a transaction of the store
    // writes it: the check before its commit says so. The transaction's own
    // pages spilled into the file before it commits are not taken for it.
    void aWriteOverTheFileInUseIsNoticedBeforeACommit()
    {
        QFETCH(bool, writtenOver);
        QFETCH(int, cachePages);
        QFETCH(int, copyCommits);
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString path = dir.filePath(u"BWTracelet2000.db"_s);
            const bwdb::EventDatabase database(path);
            database.ensureCreated();
            const QString copy = dir.filePath(u"copy.db"_s);
            QVERIFY(QFile::copy(path, copy));
            for (int commit = 0; commit < copyCommits; ++commit)
                db::Connection(copy).execute(u"INSERT INTO Contact (ContactName) VALUES ('in the copy')"_s);
            database.use(UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)), QString());
            const auto connection = database.openInUse();
            connection->execute(u"INSERT INTO Contact (ContactName) VALUES ('before')"_s);
            connection->execute(u"PRAGMA cache_size = %1"_s.arg(cachePages));
            db::Transaction transaction(*connection);
            const bwdb::EventDatabase::WriteWatch watch(database);
            for (int i = 0; i < 200; ++i)
                connection->execute(u"INSERT INTO Contact (ContactName, ContactInfo) VALUES (?, ?)"_s,
                                    {i, QString(2000, u'x')});
            if (writtenOver) {
                QFile source(copy);
                QFile file(path);
                QVERIFY(source.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QCOMPARE(file.write(source.readAll()), source.size());
            }
            if (writtenOver)
                QVERIFY_THROWS_EXCEPTION(Error, watch.check());
            else
                watch.check();
        });
    }

    // A copy written over the file in use slowly, as cp writes a large one
    // (the file emptied first, then written a part at a time), while the
    // store goes on handing over and committing: the store judges the copy
    // once it is written, never the half-written file, and sets nothing
    // aside; what the copy's spool holds and what the store holds in memory
    // are committed, each once.
    void aCopyWrittenOverSlowlyIsTakenUpOnceWhole()
    {
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            store.commitAll();
            for (int i = 2; i <= 21; ++i)
                store.handOver(i);
            const QString copy = store.dir.filePath(u"copy.db"_s);
            QVERIFY(QFile::copy(store.path, copy)); // h1 committed, h2 to h21 waiting
            store.start();
            store.handOver(22); // held in memory too
            std::atomic<bool> written = false;
            std::thread cp;
            const auto writeOver = [&] {
                QFile from(copy);
                QFile to(store.path);
                if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    while (!from.atEnd()) {
                        to.write(from.read(16 * 1024));
                        to.flush();
                        std::this_thread::sleep_for(std::chrono::milliseconds(40));
                    }
                }
                written = true;
            };
            // The copy begins as a pass has begun (on its thread, after its first event).
            store->engine().setDebug(true);
            const auto during = QObject::connect(&store->engine().captions(), &bwdb::DebugCaptions::redrawn, [&] {
                if (!cp.joinable())
                    cp = std::thread(writeOver);
            });
            store->engine().commitPass();
            QObject::disconnect(during);
            QVERIFY(cp.joinable());
            // Meanwhile hand-overs meet the file half written, and the
            // engine's reports of damage are seen to.
            bool taken = false;
            while (!written) {
                try {
                    taken = taken || (store.handOver(23), true);
                } catch (const Error&) {
                }
                QCoreApplication::processEvents();
                store->intake().finish();
            }
            cp.join();
            if (!taken)
                store.handOver(23);
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
                store->intake().finish();
                store.commitAll();
            }
            QList<int> all;
            for (int i = 1; i <= 23; ++i)
                all.append(i);
            QCOMPARE(store.committed(), Store::events(all));
            QCOMPARE(store.filesLike(u"*.damaged-*"_s), QStringList());
        });
    }

    // A copy put back while nothing waits: the next query has it taken up
    // first, and reads it.
    void aQueryHasAFilePutInPlaceTakenUp()
    {
        testing::failOnError([&] {
            Store store;
            store.handOver(0);
            store.commitAll();
            const QString copy = store.dir.filePath(QStringLiteral("copy.db"));
            QVERIFY(QFile::copy(store.path, copy));
            store.handOver(1);
            store.commitAll();
            const auto events = [&] { return bwdb::Logs(*store).ChooseEvents({}, {}, {}).recordCount(); };
            QCOMPARE(events(), 2 * kEvents);
            QVERIFY(renameFile(copy, store.path));
            expectLetGo(0);
            expectTakenUp(0); // the keys alone
            QCOMPARE(events(), kEvents);
            QVERIFY(!store.handOver(1)); // known to the file replaced
        });
    }

    // Another program holds the file put in place as the store follows it:
    // the store waits for it, as a start does, and takes it up once it lets go.
    void aFileAnotherProgramHoldsIsWaitedFor()
    {
        testing::failOnError([&] {
            Store store;
            const QString copy = store.dir.filePath(QStringLiteral("copy.db"));
            QVERIFY(QFile::copy(store.path, copy));
            store.handOver(1);
            std::optional<testing::HeldElsewhere> held(std::in_place, copy);
            QVERIFY(renameFile(copy, store.path));
            std::thread letGo([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                held->letGo();
            });
            expectLetGo(kEvents);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^the event database '.*' is held by another program: the log store waits for it$")));
            expectTakenUp(kEvents);
            store.commitAll();
            letGo.join();
            held.reset();
            QCOMPARE(store.committed(), Store::events({1}));
            QCOMPARE(store.filesLike(QStringLiteral("*.damaged-*")), QStringList());
        });
    }

    // A spooled hand-over cut short before the file is removed: what reads
    // of it is taken up, and the log gives the number of events lost.
    void eventsThatCannotBeReadBackAreCountedAsLost()
    {
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            store.handOver(2);
            store.start();
            const db::Connection program(store.path);
            program.execute(QStringLiteral("UPDATE CommitQueue SET Record = substr(Record, 1, length(Record) / 2) "
                                           "WHERE Seq = (SELECT MAX(Seq) FROM CommitQueue)"));
            const QByteArray cut = program.scalar(QStringLiteral("SELECT Record FROM CommitQueue ORDER BY Seq DESC"))
                                       .toByteArray();
            const qsizetype readable = eventpack::wholeRecords(cut, kEvents);
            QVERIFY(readable > 0 && readable < kEvents);
            QVERIFY(QFile::remove(store.path));

            expectLetGo(2 * kEvents);
            expectTakenUp(int(kEvents + readable), int(kEvents - readable));
            store.commitAll();
            QCOMPARE(store.committed().size(), kEvents + readable);
            QCOMPARE(store->queued().heldBytes(), 0);
        });
    }

    // The store's own compaction puts a copy in place: kept, with what waits
    // in its spool, and never spooled twice (a restart commits each once).
    void aBackupWithEventsWaitingSpoolsNothingTwice()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            store.start();
            store.handOver(2);
            bwdb::Logs(*store).BackUpDB();
            store.handOver(3);
            store.start();
            QCOMPARE(store->queued().size(), 3 * kEvents);
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2, 3}));
        });
    }
};

QTEST_GUILESS_MAIN(TestReplacedDatabase)
#include "tst_replaceddatabase.moc"
