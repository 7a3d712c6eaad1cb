// The event database changed under a running log store while following it
// fails, is cut short or meets another change: what waited stays whole where
// it was (in the file that went, kept under the store's own name) until it is
// whole in the file now there, nothing is counted lost that can still be
// read, and every event is committed once.
#include "BWDB/DebugCaptions.h"
#include "BWDB/Logs.h"
#include "common/EventPack.h"
#include "platform/base/FileIdentity.h"
#include "platform/db/Connection.h"
#include "tests/BWDB/ChangingStore.h"
#include "tests/BWDB/DamagedPages.h"
#include "tests/BWDB/EarlierFiles.h"
#include "tests/BWDB/HeldElsewhere.h"
#include "tests/fixtures/DiskFull.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/FileModesBind.h"
#include "tests/fixtures/OnCreate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tracelet;
using namespace Qt::StringLiterals;
using testing::expectLetGo;
using testing::expectSpooledIn;
using testing::expectTakenUp;
using testing::kEvents;
using testing::renameFile;
using testing::Store;

namespace {

// Before any thread starts, so that every thread of the test has modes bind.
const bool modesBind = testing::fileModesBind();

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A waiting file written as an earlier log store wrote one, holding
// hand-over `i` and its key.
QString writeWaitingFile(const Store& store, int i)
{
    const QString path = store.path + QStringLiteral(".waiting-2026010%1-000000-000").arg(i);
    testing::writeWaitingFile(path, testing::WaitingLayout::Tokens,
                              {{1, QUuid::createUuid().toString(), kEvents, eventpack::list(Store::handOverRecords(i))}},
                              {QStringLiteral("k%1").arg(i)});
    return path;
}

// The files the store holds under names of its own.
QStringList heldFiles(Store& store)
{
    return QDir(store->database().held().folder()).entryList({QStringLiteral("*.db")}, QDir::Files);
}

// A spell on the data folder, begun and ended.
struct Spell {
    std::function<void(Store&, const QString& elsewhere)> begin;
    std::function<void(Store&)> end;
};

// What is logged meanwhile, kept as it goes on to the test's own handler;
// the first line that matches `pattern` has `then` run first, on the thread
// that logs it.
class LogWatch {
public:
    explicit LogWatch(QRegularExpression pattern = {}, std::function<void()> then = {})
        : pattern_(std::move(pattern)), then_(std::move(then))
    {
        current() = this;
        previous_ = qInstallMessageHandler(&LogWatch::handle);
    }
    ~LogWatch()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList lines() const
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static LogWatch*& current()
    {
        static LogWatch* watch = nullptr;
        return watch;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        LogWatch& self = *current();
        {
            const std::lock_guard lock(self.mutex_);
            self.lines_.append(message);
        }
        if (self.then_ && self.pattern_.match(message).hasMatch() && !self.ran_.exchange(true))
            self.then_();
        self.previous_(type, context, message);
    }

    QRegularExpression pattern_;
    std::function<void()> then_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
    std::atomic<bool> ran_ = false;
};

} // namespace

Q_DECLARE_METATYPE(Spell)

class TestFollowFailures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(modesBind); }

    void aFileThatGoesWhileNoneCanBeMadeLosesNothing_data()
    {
        QTest::addColumn<Spell>("spell");
        QTest::addColumn<bool>("duringAPass"); // the change comes during a pass
        QTest::addColumn<bool>("movedAway");   // the file moved into another folder; otherwise removed
        const auto readOnly = [](bool movedAway) {
            return Spell{[movedAway](Store& store, const QString& elsewhere) {
                             QVERIFY(movedAway ? renameFile(store.path, elsewhere) : QFile::remove(store.path));
                             QVERIFY(setMode(store.dir.path(), 0555));
                         },
                         [](Store& store) { QVERIFY(setMode(store.dir.path(), 0700)); }};
        };
        std::shared_ptr<std::optional<testing::DiskFull>> full = std::make_shared<std::optional<testing::DiskFull>>();
        const Spell diskFull{[full](Store& store, const QString& elsewhere) {
                                 QVERIFY(renameFile(store.path, elsewhere));
                                 full->emplace(32 * 1024); // less than what waits
                             },
                             [full](Store&) { full->reset(); }};
        QTest::newRow("moved away, the data folder read-only") << readOnly(true) << false << true;
        QTest::newRow("removed, the data folder read-only") << readOnly(false) << false << false;
        QTest::newRow("removed during a pass, the data folder read-only") << readOnly(false) << true << false;
        QTest::newRow("moved away, no room on the disk") << diskFull << false << true;
    }

    // h1 and h2 wait in the spool alone, h3 in memory too; the file goes
    // while no file can be made in its place, or none can take what waited.
    // Hand-overs are refused and passes commit nothing, again and again, each
    // saying why; once the folder takes files again, everything that waited
    // is taken up and committed once, and the file that went is as it was.
    void aFileThatGoesWhileNoneCanBeMadeLosesNothing()
    {
        QFETCH(Spell, spell);
        QFETCH(bool, duringAPass);
        QFETCH(bool, movedAway);
        testing::failOnError([&] {
            Store store;
            QTemporaryDir other;
            const QString elsewhere = other.filePath(QStringLiteral("moved.db"));
            store.handOver(1);
            store.handOver(2);
            store.start(); // h1 and h2 in the spool alone
            store.handOver(3);
            const auto undo = qScopeGuard([&] { setMode(store.dir.path(), 0700); });

            expectLetGo(3 * kEvents);
            if (duringAPass) {
                store->engine().setDebug(true);
                bool begun = false;
                const auto during = QObject::connect(&store->engine().captions(), &bwdb::DebugCaptions::redrawn, [&] {
                    if (!std::exchange(begun, true)) // on the pass's thread, after its first event
                        spell.begin(store, elsewhere);
                });
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                    "^commit pass: \"the event database '.*' was removed or replaced\" - 90 events stay queued$")));
                store->engine().commitPass();
                QObject::disconnect(during);
                QVERIFY(begun);
            } else {
                spell.begin(store, elsewhere);
            }
            if (QTest::currentTestFailed())
                return;
            for (int attempt = 0; attempt < 2; ++attempt) {
                QVERIFY_THROWS_EXCEPTION(Error, store.handOver(4));
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^commit pass: .* - 0 events stay "
                                                                                     "queued$")));
                store->engine().commitPass(); // what waits elsewhere has a pass follow the file
            }

            spell.end(store);
            expectTakenUp(3 * kEvents);
            QVERIFY(store.handOver(4));
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2, 3, 4}));
            QCOMPARE(store.spooled(), 0);
            QCOMPARE(heldFiles(store), QStringList{QFileInfo(store->database().inUseName()).fileName()});
            if (movedAway)
                QCOMPARE(db::Connection(elsewhere, db::Connection::Mode::ReadOnly)
                             .scalar(QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue")).toInt(), 3 * kEvents);
            store.start();
            QCOMPARE(store->queued().size(), 0);
        });
    }

    void aSecondChangeDuringTheTakeUpLosesNothing_data()
    {
        QTest::addColumn<bool>("spooledInto"); // the waiting file's events are in its spool by then
        QTest::newRow("as it is judged") << false;
        QTest::newRow("once what waited is spooled into it") << true;
    }

    // A copy is put in place while h1 to h3 wait; during its take-up it is
    // moved away in turn, and another copy put in its place: as the take-up
    // judges it (another program's read holding the take-up back until
    // then), or once the take-up has spooled what waited into it. Whatever
    // the copy took goes on into the file taken up next, and every event
    // is committed once.
    void aSecondChangeDuringTheTakeUpLosesNothing()
    {
        QFETCH(bool, spooledInto);
        testing::failOnError([&] {
            Store store;
            const QString copy = store.dir.filePath(QStringLiteral("copy.db"));
            const QString second = store.dir.filePath(QStringLiteral("second.db"));
            QVERIFY(QFile::copy(store.path, copy));
            QVERIFY(QFile::copy(store.path, second));
            store.handOver(1);
            store.handOver(2);
            store.start();
            store.handOver(3);
            QVERIFY(renameFile(store.path, store.dir.filePath(QStringLiteral("first.db"))));
            QVERIFY(renameFile(copy, store.path));
            const auto changeAgain = [&] {
                renameFile(store.path, store.dir.filePath(QStringLiteral("away.db")));
                renameFile(second, store.path);
            };

            std::optional<testing::HeldElsewhere> hold;
            std::thread judged;
            std::optional<LogWatch> watch;
            if (spooledInto) {
                watch.emplace(QRegularExpression(QStringLiteral("^90 events that waited in .* are spooled")), changeAgain);
            } else {
                hold.emplace(store.path, testing::HeldElsewhere::Hold::Reading);
                judged = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                    changeAgain();
                    hold->letGo();
                });
            }
            std::optional<std::optional<Error>> answer;
            store.handOverLater(4, answer);
            const bool answered = QTest::qWaitFor([&] { return answer.has_value(); }, 60000);
            if (judged.joinable())
                judged.join();
            hold.reset();
            QVERIFY(answered);
            // Taken, or refused for the change it met: either way it is handed over again.
            store.handOver(4);
            store.handOver(5);
            watch.reset();
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2, 3, 4, 5}));
            QCOMPARE(store.spooled(), 0);
            QCOMPARE(store.filesLike(QStringLiteral("*.waiting-*")), QStringList());
        });
    }

    void aRestoreUndoneCommitsEachEventOnce_data()
    {
        QTest::addColumn<bool>("committedMeanwhile");
        // h3 gets another row number in the copy than in the original.
        QTest::newRow("the two files' numbering gone apart") << false;
        // The copy's spool still holds them when the original comes back.
        QTest::newRow("what waited in the copy committed in the original before") << true;
    }

    // A copy is put in place while h3 waits (taken earlier, or while h2 and
    // h3 waited and the original committed them since), h4 is handed over
    // into it, and the original is put back while the copy's own wait: h3 is
    // a row of the original's own, h4 a row of the copy's, and what the
    // original committed it does not commit again.
    void aRestoreUndoneCommitsEachEventOnce()
    {
        QFETCH(bool, committedMeanwhile);
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            store.commitAll();
            const QString copy = store.dir.filePath(QStringLiteral("copy.db"));
            const QString original = store.dir.filePath(QStringLiteral("original.db"));
            if (!committedMeanwhile)
                QVERIFY(QFile::copy(store.path, copy));
            store.handOver(2);
            if (!committedMeanwhile)
                store.commitAll();
            store.handOver(3);
            if (committedMeanwhile) {
                QVERIFY(QFile::copy(store.path, copy));
                store.commitAll();
            }

            QVERIFY(renameFile(store.path, original));
            QVERIFY(renameFile(copy, store.path));
            const int waitingInOriginal = committedMeanwhile ? 0 : kEvents;
            expectLetGo(waitingInOriginal);
            expectTakenUp(waitingInOriginal);
            QVERIFY(store.handOver(4));

            QVERIFY(renameFile(store.path, copy));
            QVERIFY(renameFile(original, store.path));
            expectLetGo(committedMeanwhile ? 3 * kEvents : 2 * kEvents);
            expectTakenUp(kEvents);
            QVERIFY(store.handOver(5));
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2, 3, 4, 5}));
            QCOMPARE(store.spooled(), 0);
        });
    }

    // A copy put in place as a backup compacts the file: the backup does
    // not put its compacted copy over it, and the copy is taken up.
    void aBackupNeverPutsItsCopyOverAFileItDidNotCopy()
    {
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            store.commitAll();
            const QString copy = store.dir.filePath(QStringLiteral("copy.db"));
            QVERIFY(QFile::copy(store.path, copy));
            const std::optional<FileIdentity> copied = FileIdentity::of(copy);
            store.handOver(2);
            store.commitAll();
            QVERIFY(QDir().mkpath(store->database().backupDir()));
            std::optional<Error> failed;
            {
                // As the backup begins its compacted copy, the copy is put in place.
                const testing::OnCreate putInPlace(
                    {store->database().backupDir()},
                    [](const QString& name) { return name.startsWith(QLatin1String(".BWTL2Kbak.db.")); },
                    [&] { renameFile(copy, store.path); });
                try {
                    bwdb::Logs(*store).BackUpDB();
                } catch (const Error& error) {
                    failed = error;
                }
                QTRY_VERIFY_WITH_TIMEOUT(putInPlace.ran(), 20000);
            }
            QCOMPARE(FileIdentity::of(store.path), copied);
            if (failed) // it came before the copy was put in place otherwise
                QVERIFY2(failed->message().contains(QLatin1String("another file was put in the place")),
                         qPrintable(failed->message()));
            expectLetGo(0);
            expectTakenUp(0);
            QVERIFY(!store.handOver(2)); // known to the file that went
            QVERIFY(store.handOver(3));
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 3}));
        });
    }

    // A waiting file the store may not read stays where it is, named in the
    // log, until it can be read: then its events are spooled.
    void aWaitingFileThatCannotBeReadIsKept()
    {
        testing::failOnError([&] {
            Store store;
            const QString waiting = writeWaitingFile(store, 1);
            QVERIFY(setMode(waiting, 0));
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
                "^the waiting file '%1' cannot be read: .*: it is kept with its events, and taken up when the event "
                "database is next taken up").arg(QRegularExpression::escape(waiting))));
            store.start();
            QVERIFY(QFile::exists(waiting));
            QCOMPARE(store->queued().size(), 0);

            QVERIFY(setMode(waiting, 0600));
            expectSpooledIn(kEvents);
            store.start();
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1}));
            QVERIFY(!QFile::exists(waiting));
        });
    }

    // Waiting files taken up at two starts, and one of them found again
    // once its events were committed (restored from a copy): each one's
    // events are spooled once.
    void eachWaitingFileIsTakenUpOnce()
    {
        testing::failOnError([&] {
            Store store;
            const QString first = writeWaitingFile(store, 1);
            QVERIFY(QFile::copy(first, store.dir.filePath(QStringLiteral("kept.db"))));
            expectSpooledIn(kEvents);
            store.start();
            writeWaitingFile(store, 2);
            expectSpooledIn(kEvents);
            store.start();
            store.commitAll();
            QVERIFY(renameFile(store.dir.filePath(QStringLiteral("kept.db")), first));
            store.start(); // taken up before: removed, nothing spooled
            QVERIFY(!QFile::exists(first));
            QCOMPARE(store->queued().size(), 0);
            QCOMPARE(store.committed(), Store::events({1, 2}));
        });
    }

    // A query while a copy put in place is taken up, the take-up held back
    // by another program's read as it writes the copy: the query waits for
    // the take-up and reads the copy, not the file that went.
    void aQueryDuringATakeUpReadsTheFileTakenUp()
    {
        testing::failOnError([&] {
            Store store;
            store.handOver(0);
            store.commitAll();
            const QString copy = store.dir.filePath(QStringLiteral("copy.db"));
            QVERIFY(QFile::copy(store.path, copy)); // h0 alone
            store.handOver(1);
            store.commitAll();
            store.handOver(2);
            const auto events = [&] { return bwdb::Logs(*store).ChooseEvents({}, {}, {}).recordCount(); };
            QCOMPARE(events(), 2 * kEvents);
            QVERIFY(renameFile(copy, store.path));

            std::optional<testing::HeldElsewhere> hold(std::in_place, store.path, testing::HeldElsewhere::Hold::Reading);
            std::thread letGo([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                hold->letGo();
            });
            expectLetGo(kEvents);
            expectTakenUp(kEvents);
            std::optional<std::optional<Error>> answer;
            store.handOverLater(3, answer);
            QTest::qWait(300); // the take-up is under way
            const std::optional<int> read = [&]() -> std::optional<int> {
                try {
                    return int(events());
                } catch (const Error& error) {
                    qWarning() << error.message();
                    return std::nullopt;
                }
            }();
            letGo.join();
            QCOMPARE(read, std::optional(kEvents));
            QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
            if (*answer) { // answered at once while the take-up went on: handed over again
                QCOMPARE((*answer)->kind(), QStringLiteral("Busy"));
                QVERIFY(store.handOver(3));
            }
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({0, 2, 3}));
        });
    }

    // The line that says a damaged file was set aside names the file on disk.
    void theSetAsideLineNamesTheFileSetAside()
    {
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            QVERIFY(QFile::remove(store.path));
            QVERIFY(QFile(store.path).open(QIODevice::WriteOnly)); // empty
            QStringList lines;
            {
                const LogWatch log;
                QVERIFY(store.handOver(2));
                lines = log.lines();
            }
            const QStringList aside = store.filesLike(QStringLiteral("*.damaged-*"));
            QCOMPARE(aside.size(), 1);
            const QString said = lines.filter(QStringLiteral("is set aside as")).value(0);
            QVERIFY2(said.contains(QStringLiteral("is set aside as '%1' and").arg(store.dir.filePath(aside.value(0)))),
                     qPrintable(said));
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2}));
        });
    }

    void aFileThatWentBeforeTheEndIsTakenUpAtTheNextStart_data()
    {
        QTest::addColumn<bool>("removed"); // otherwise a copy is put in its place
        QTest::newRow("removed") << true;
        QTest::newRow("a copy put in its place") << false;
    }

    // The file goes while h1 to h3 wait, and the log store ends (or is
    // killed) before it has followed: the next start takes what waited up
    // from the file that went, which the store kept under its own name.
    void aFileThatWentBeforeTheEndIsTakenUpAtTheNextStart()
    {
        QFETCH(bool, removed);
        testing::failOnError([&] {
            Store store;
            const QString copy = store.dir.filePath(QStringLiteral("copy.db"));
            QVERIFY(QFile::copy(store.path, copy));
            store.handOver(1);
            store.handOver(2);
            store.start();
            store.handOver(3);
            QVERIFY(removed ? QFile::remove(store.path) : renameFile(copy, store.path));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^a log store ended before it took up what waited in '.*', a file it let go: it is taken up now$")));
            expectTakenUp(3 * kEvents);
            store.start();
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2, 3}));
            QCOMPARE(heldFiles(store).size(), 1);
        });
    }

    void aFilePutInWalModeLosesNothing_data()
    {
        QTest::addColumn<bool>("keptOpen"); // the other program keeps it open in WAL mode a while
        QTest::newRow("closed again") << false;
        QTest::newRow("kept open a while") << true;
    }

    // Another program puts the file in use in WAL mode and writes it (its
    // write-ahead log beside the path); then a backup compacts the file, and
    // passes go on. The store takes the file back to its rollback journal,
    // the other program's write in it, and nothing is lost or set aside.
    void aFilePutInWalModeLosesNothing()
    {
        QFETCH(bool, keptOpen);
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            store.commitAll();
            store.handOver(2);
            // The other program, on a thread of its own: it puts the file in
            // WAL mode, writes it, and closes it (at once, or after a while).
            std::mutex mutex;
            std::condition_variable changed;
            bool written = false;
            std::thread program([&] {
                {
                    const db::Connection connection(store.path);
                    connection.scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
                    connection.execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
                    connection.execute(QStringLiteral("INSERT INTO Contact (ContactName) VALUES ('written in WAL mode')"));
                    {
                        const std::lock_guard lock(mutex);
                        written = true;
                    }
                    changed.notify_all();
                    if (keptOpen)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                }
            });
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return written; });
            }
            if (keptOpen)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                    "^the event database '.*' is held by another program: the log store waits for it$")));
            else
                program.join();
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^another program put the event database '.*' in WAL mode: its write-ahead log is checkpointed into "
                "it, and the log store keeps it in rollback-journal mode$")));
            bwdb::Logs(*store).BackUpDB();
            if (program.joinable())
                program.join();
            store.handOver(3);
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2, 3}));
            QCOMPARE(store.filesLike(QStringLiteral("*.damaged-*")), QStringList());
            const db::Connection file(store.path, db::Connection::Mode::ReadOnly);
            QCOMPARE(file.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
            QCOMPARE(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ContactName = 'written in WAL "
                                                "mode'")).toInt(), 1);
            QCOMPARE(file.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        });
    }

    void waitingFilesOfEarlierVersionsAreTakenUpEachOnce_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QList<int>>("expected");
        // Two waiting files of one line of copies whose numbering went apart:
        // row 1 of each is another hand-over.
        QTest::newRow("two of one lineage, their numbering apart") << u"two"_s << QList<int>{1, 2};
        // The database's own spool holds row 5 of its lineage, spooled by an
        // earlier version without a token, and the waiting file another row 5.
        QTest::newRow("one of the database's lineage, another row of that number") << u"other"_s << QList<int>{3, 4};
        // The same row in both: the same hand-over, committed once.
        QTest::newRow("one of the database's lineage, the same row") << u"same"_s << QList<int>{3};
    }

    // Waiting files written by the version before tokens, whose rows are
    // told apart by their spool's lineage and number: each hand-over in them
    // is committed once, none skipped for another's number.
    void waitingFilesOfEarlierVersionsAreTakenUpEachOnce()
    {
        QFETCH(QString, what);
        QFETCH(QList<int>, expected);
        testing::failOnError([&] {
            Store store;
            const QString lineage = db::Connection(store.path).scalar(QStringLiteral(
                "SELECT Lineage FROM SpoolLineage")).toString();
            const auto list = [](int i) { return eventpack::list(Store::handOverRecords(i)); };
            const auto waitingFile = [&](int n, int seq, int i) {
                testing::writeWaitingFile(store.path + QStringLiteral(".waiting-2026010%1-000000-000").arg(n),
                                          testing::WaitingLayout::Lineage, {{seq, {}, kEvents, list(i)}}, {}, lineage);
            };
            if (what == u"two") {
                waitingFile(1, 1, 1);
                waitingFile(2, 1, 2);
            } else {
                db::Connection(store.path).execute(QStringLiteral("INSERT INTO CommitQueue (Seq, Events, Record) "
                                                                  "VALUES (5, ?, ?)"), {kEvents, list(3)});
                waitingFile(1, 5, what == u"same" ? 3 : 4);
            }
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^[0-9]+ events that waited in '.*\\.waiting-[-0-9]+' are spooled into the event database '.*'$")));
            if (what == u"two")
                expectSpooledIn(kEvents);
            store.start();
            store.commitAll();
            QCOMPARE(store.committed(), Store::events(expected));
            QCOMPARE(store.filesLike(QStringLiteral("*.waiting-*")), QStringList());
        });
    }

    // A waiting file of an earlier version with a page of one of its rows
    // written over is kept, named in the log, nothing of it taken and
    // nothing counted lost: its other rows are not taken in part.
    void aWaitingFileWithADamagedRowIsKeptWhole()
    {
        testing::failOnError([&] {
            Store store;
            const QString path = store.path + QStringLiteral(".waiting-20260101-000000-000");
            std::vector<testing::WaitingRow> rows;
            for (int i = 1; i <= 3; ++i)
                rows.push_back({i, QUuid::createUuid().toString(), kEvents, eventpack::list(Store::handOverRecords(i))});
            testing::writeWaitingFile(path, testing::WaitingLayout::Tokens, rows);
            QVERIFY(testing::overwritePageHolding(path, testing::packedText(QStringLiteral("h2-15"))));
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
                "^the waiting file '.*' cannot be read: .*: it is kept with its events, and taken up when the event "
                "database is next taken up")));
            store.start();
            QVERIFY(QFile::exists(path));
            QCOMPARE(store->queued().size(), 0);
        });
    }

    void filesRemovedAreLetGoForGood_data()
    {
        QTest::addColumn<bool>("nameRemoved"); // the store's own name for it removed too: read through its descriptor
        QTest::newRow("removed") << false;
        QTest::newRow("removed with the store's own name for it") << true;
    }

    // Files removed one after another, each followed: none of them stays
    // held (its descriptor, or the store's own name for it), so a removed
    // database frees its space.
    void filesRemovedAreLetGoForGood()
    {
        QFETCH(bool, nameRemoved);
        testing::failOnError([&] {
            Store store;
            for (int i = 1; i <= 5; ++i) {
                store.handOver(i);
                QVERIFY(QFile::remove(store.path));
                if (nameRemoved)
                    QVERIFY(QFile::remove(store->database().inUseName()));
                expectLetGo(kEvents);
                expectTakenUp(kEvents);
                store.commitAll();
            }
            QCOMPARE(store.committed(), Store::events({5}));
            QCOMPARE(heldFiles(store).size(), 1);
            QStringList removed;
            const QDir descriptors(QStringLiteral("/proc/self/fd"));
            for (const QString& descriptor : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                const QString target = QFile::symLinkTarget(descriptors.filePath(descriptor));
                if (target.startsWith(store.dir.path()) && target.endsWith(u" (deleted)"))
                    removed.append(target);
            }
            QCOMPARE(removed, QStringList());
        });
    }

    // A careless user removes the store's folder of its own names: the file
    // in use is given a name again, and nothing waiting is lost.
    void theStoresOwnNamesRemovedAreGivenAgain()
    {
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            QVERIFY(QDir(store->database().held().folder()).removeRecursively());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^the log store's own name for the event database '.*' was removed: the file is taken up anew$")));
            QVERIFY(store.handOver(2));
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2}));
            QCOMPARE(heldFiles(store).size(), 1);
        });
    }

    // A row another program spooled into the file without its count, the
    // file removed before the store looked: the row's events are taken up
    // as its list counts them.
    void aRowWithoutACountInAFileThatWentIsTakenUp()
    {
        testing::failOnError([&] {
            Store store;
            store.handOver(1);
            db::Connection(store.path).execute(QStringLiteral("INSERT INTO CommitQueue (Events, Token, Record) "
                                                              "VALUES (NULL, 'another', ?)"),
                                               {eventpack::list(Store::handOverRecords(2))});
            QVERIFY(QFile::remove(store.path));
            expectLetGo(kEvents);
            expectTakenUp(2 * kEvents);
            store.commitAll();
            QCOMPARE(store.committed(), Store::events({1, 2}));
        });
    }

    void aWaitingFileAProcessDiedWritingIsNamed_data()
    {
        QTest::addColumn<QString>("source"); // where the events waited as it was written
        QTest::addColumn<QString>("said");
        QTest::newRow("moved into another folder") << QStringLiteral("/elsewhere/moved.db")
                                                   << QStringLiteral("its 30 events still wait in the spool of "
                                                                     "'/elsewhere/moved.db'");
        QTest::newRow("removed") << QStringLiteral("/data/BWTracelet2000.db (deleted)")
                                 << QStringLiteral("its 30 events waited in '/data/BWTracelet2000.db', which was "
                                                   "removed: they are lost");
    }

    // A log store killed as it wrote a waiting file leaves it unfinished,
    // its journal beside it: the next start says where the events are, and
    // removes what was left.
    void aWaitingFileAProcessDiedWritingIsNamed()
    {
        QFETCH(QString, source);
        QFETCH(QString, said);
        testing::failOnError([&] {
            Store store;
            const QString part = store.path + QStringLiteral(".waiting-20260101-000000-000.part");
            testing::writeUnfinishedWaitingFile(part, kEvents, source, eventpack::list(Store::handOverRecords(1)));
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral(
                "a log store ended while it wrote the waiting file '%1': %2").arg(part, said)));
            store.start();
            QCOMPARE(store.filesLike(QStringLiteral("*.waiting-*")), QStringList());
            QCOMPARE(store->queued().size(), 0);
        });
    }
};

QTEST_GUILESS_MAIN(TestFollowFailures)
#include "tst_followfailures.moc"
