// The log store's work on the event database in one order, as its clients
// and a careless user meet it: every kind of writer at once while the store
// compacts the file, a file put in its place while a write's journal is on
// disk and the store killed, and a file another program holds put in its
// place while clients call and the store is told to end.
#include "BWDB/client/LogsProxy.h"
#include "platform/com/BusCall.h"
#include "platform/db/Connection.h"
#include "tests/BWDB/HeldElsewhere.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/OnCreate.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <signal.h>

using namespace tracelet;
using namespace Qt::StringLiterals;
using testing::makeRecord;

namespace {

const QString kService = u"com.brackwell.BWDB"_s;
const QString kBusy = u"com.brackwell.BWDB.Error.Busy"_s;

QString databaseOf(const testing::TestBus& bus)
{
    return bus.dataDir() + u"/BWTracelet2000.db"_s;
}

// A client of its own connection that calls, round after round, on a thread
// of its own until stopped: a round answered Busy is called again, and the
// rounds answered otherwise are kept, as acknowledged or refused.
class Client {
public:
    using Round = std::function<void(bwdb::LogsProxy& logs, int round)>;

    Client(const testing::TestBus& bus, const QString& name, Round round, std::chrono::milliseconds pause = {})
        : thread_([this, address = bus.address(), name, round = std::move(round), pause](std::stop_token stop) {
              {
                  QDBusConnection connection = QDBusConnection::connectToBus(address, name);
                  bwdb::LogsProxy logs(connection);
                  for (int i = 0; !stop.stop_requested(); ++i)
                      call(logs, round, i, stop, pause);
              }
              QDBusConnection::disconnectFromBus(name);
          })
    {
    }
    ~Client() { stop(); }
    void stop()
    {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }
    std::set<int> acknowledged() const
    {
        const std::lock_guard lock(mutex_);
        return acknowledged_;
    }
    QStringList refusals() const
    {
        const std::lock_guard lock(mutex_);
        return refusals_;
    }

private:
    void call(bwdb::LogsProxy& logs, const Round& round, int i, std::stop_token stop, std::chrono::milliseconds pause)
    {
        for (;;) {
            try {
                round(logs, i);
                const std::lock_guard lock(mutex_);
                acknowledged_.insert(i);
            } catch (const com::BusError& error) {
                if (error.name() == kBusy && !stop.stop_requested()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                const std::lock_guard lock(mutex_);
                refusals_.append(error.name() + u": "_s + error.message());
            }
            break;
        }
        std::this_thread::sleep_for(pause);
    }

    mutable std::mutex mutex_;
    std::set<int> acknowledged_;
    QStringList refusals_;
    std::jthread thread_;
};

// `count` events of the hand-over `key`, each named apart ("<key>-<j>").
EventRecordList handOverOf(const QString& key, int count, const QString& application = u"App"_s)
{
    EventRecordList records;
    for (int j = 0; j < count; ++j)
        records.append(makeRecord(application, u"E"_s, {{u"n"_s, u"%1-%2"_s.arg(key).arg(j)}}));
    return records;
}

QStringList column(const db::Connection& database, const QString& sql, const QVariantList& values = {})
{
    QStringList found;
    for (const QVariantList& row : database.select(sql, values).rows())
        found.append(row.value(0).toString());
    return found;
}

// Another program's database at `path`: a table of its own with `rows` rows.
void writeOtherDatabase(const QString& path, int rows)
{
    const db::Connection other(path);
    other.execute(u"CREATE TABLE Notes (Text TEXT)"_s);
    for (int i = 0; i < rows; ++i)
        other.execute(u"INSERT INTO Notes (Text) VALUES (?)"_s, {u"note %1"_s.arg(i)});
}

} // namespace

class TestOneOrder : public QObject {
    Q_OBJECT

private slots:
    void everyWriteIsKeptWhileTheFileIsCompacted_data()
    {
        QTest::addColumn<bool>("sizeLimit"); // otherwise a client asks for backups
        QTest::newRow("BackUpDB again and again") << false;
        QTest::newRow("the size limit compacting after every pass") << true;
    }

    // Clients hand over keyed events, add contacts, change the maintenance
    // settings, import event names and delete applications' events, all at
    // once, while the file is compacted and replaced again and again (by
    // BackUpDB, or by a size limit every pass passes). Whatever was
    // acknowledged is in the file at the end, once (the events but where the
    // size limit has new ones take the place of the oldest); every deletion
    // stays done; nothing is set aside; the file is sound.
    void everyWriteIsKeptWhileTheFileIsCompacted()
    {
        testing::failOnError([&] {
            QFETCH(bool, sizeLimit);
            testing::TestBus bus({.timerScale = 0.1});
            constexpr int kGone = 40; // applications whose events are deleted, one a round
            {
                bwdb::LogsProxy logs(bus.connection());
                EventRecordList gone;
                for (int i = 0; i < kGone; ++i)
                    gone.append(handOverOf(u"gone%1"_s.arg(i), 1, u"Gone %1"_s.arg(i)));
                logs.LogEventsOnce(u"gone"_s, gone);
                QTRY_COMPARE_WITH_TIMEOUT(logs.GetApplicationName().recordCount(), kGone, 20000);
                if (sizeLimit)
                    logs.SetMaintenence(true, 0, false, 0);
            }

            Client handOvers(bus, u"hand-overs"_s, [](bwdb::LogsProxy& logs, int i) {
                logs.LogEventsOnce(u"k%1"_s.arg(i), handOverOf(u"k%1"_s.arg(i), 200));
            });
            Client contacts(bus, u"contacts"_s, [](bwdb::LogsProxy& logs, int i) {
                bool success = false;
                logs.AddEmailContact(u"Contact %1"_s.arg(i), u"c%1@example.org"_s.arg(i), QString(), QString(), success);
                if (!success)
                    throw com::BusError(u"refused"_s, u"AddEmailContact refused"_s);
            });
            Client settings(bus, u"settings"_s, [sizeLimit](bwdb::LogsProxy& logs, int i) {
                logs.SetMaintenence(sizeLimit, sizeLimit ? 0 : 100 + i, false, i);
            }, std::chrono::milliseconds(50));
            Client imports(bus, u"imports"_s, [](bwdb::LogsProxy& logs, int i) {
                logs.importevents(testing::newEventNames(300, u"Name %1-"_s.arg(i)));
            });
            Client deletions(bus, u"deletions"_s, [](bwdb::LogsProxy& logs, int i) {
                if (i < kGone)
                    logs.DelEvtOfApp(u"Gone %1"_s.arg(i));
            }, std::chrono::milliseconds(100));
            std::optional<Client> backups;
            if (!sizeLimit)
                backups.emplace(bus, u"backups"_s, [](bwdb::LogsProxy& logs, int) { logs.BackUpDB(); },
                                std::chrono::milliseconds(100));
            QTest::qWait(6000);
            for (Client* client : {&handOvers, &contacts, &settings, &imports, &deletions})
                client->stop();
            if (backups)
                backups->stop();

            const QString file = databaseOf(bus);
            const auto waiting = [&] {
                return db::Connection(file, db::Connection::Mode::ReadOnly)
                    .scalar(u"SELECT COUNT(*) FROM CommitQueue"_s).toInt();
            };
            QTRY_COMPARE_WITH_TIMEOUT(waiting(), 0, 60000);
            QVERIFY(bus.stopService(kService, SIGTERM, 20000));

            for (const Client* client : {&handOvers, &contacts, &settings, &imports, &deletions, backups ? &*backups : nullptr})
                if (client)
                    QVERIFY2(client->refusals().isEmpty(), qPrintable(client->refusals().join(u'\n')));
            QCOMPARE(QDir(bus.dataDir()).entryList({u"*.damaged-*"_s}), QStringList());
            const db::Connection database(file, db::Connection::Mode::ReadOnly);
            QCOMPARE(database.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);

            QStringList expected;
            for (const int i : handOvers.acknowledged())
                for (int j = 0; j < 200; ++j)
                    expected.append(u"k%1-%2"_s.arg(i).arg(j));
            expected.sort();
            QStringList stored = column(database, u"SELECT VariableValue FROM EventVariables WHERE VariableName = 'n' "
                                                  "AND VariableValue LIKE 'k%'"_s);
            stored.sort();
            QCOMPARE(stored.removeDuplicates(), 0);
            if (!sizeLimit)
                QCOMPARE(stored, expected);

            const QStringList storedContacts = column(database, u"SELECT ContactName FROM Contact"_s);
            for (const int i : contacts.acknowledged())
                QVERIFY2(storedContacts.contains(u"Contact %1"_s.arg(i)), qPrintable(u"Contact %1"_s.arg(i)));
            const QStringList names = column(database, u"SELECT EventTypesString FROM EventTypes"_s);
            for (const int i : imports.acknowledged())
                for (const int n : {0, 299})
                    QVERIFY2(names.contains(u"Name %1-%2"_s.arg(i).arg(n)), qPrintable(u"Name %1-%2"_s.arg(i).arg(n)));
            const QStringList applications = column(database, u"SELECT DISTINCT ApplicationName FROM Application a JOIN "
                                                              "Events e ON e.ApplicationID = a.ApplicationID"_s);
            for (const int i : deletions.acknowledged())
                if (i < kGone)
                    QVERIFY2(!applications.contains(u"Gone %1"_s.arg(i)), qPrintable(u"Gone %1"_s.arg(i)));
            const std::set<int> set = settings.acknowledged();
            QVERIFY(!set.empty());
            const int last = *set.rbegin();
            QCOMPARE(database.select(u"SELECT DBSize, DeletionPeriod FROM Maintenence"_s).row(0),
                     (QVariantList{sizeLimit ? 0 : 100 + last, last}));
        });
    }

    // Another program's database is put at the path (with mv) while a write
    // of the log store has its journal on disk, and the store is killed
    // there: the file put in place is the user's as they put it, for the
    // user's own program and for the next log store, which takes what waited
    // over from the file that went.
    void aFilePutInPlaceDuringAWriteIsNeverGivenItsJournal()
    {
        testing::failOnError([&] {
            testing::TestBus bus({.timerScale = 0.1});
            const QString file = databaseOf(bus);
            const QString other = bus.dataDir() + u"/other.db"_s;
            writeOtherDatabase(other, 5);
            bwdb::LogsProxy logs(bus.connection());
            logs.LogEventsOnce(u"h0"_s, handOverOf(u"h0"_s, 10));
            QTRY_COMPARE_WITH_TIMEOUT(logs.GetApplicationName().recordCount(), 1, 20000);
            const qint64 store = bus.pidOf(kService);
            QVERIFY(store > 0);

            std::optional<testing::OnCreate> onJournal;
            onJournal.emplace(QStringList{bus.dataDir(), bus.dataDir() + u"/.BWTracelet2000.db.held"_s},
                              [](const QString& name) { return name.endsWith(u"-journal"); }, [&] {
                                  std::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData());
                                  ::kill(pid_t(store), SIGKILL);
                              });
            QDBusPendingCall handOver = logs.LogEventsAsync(handOverOf(u"h1"_s, 30000));
            handOver.waitForFinished();
            const bool acknowledged = !handOver.isError();
            QVERIFY(QTest::qWaitFor([&] { return onJournal->ran(); }, 30000));
            onJournal.reset();
            QVERIFY(bus.waitUntilGone(kService));

            {
                // The user's own program opens the file put in place.
                const db::Connection user(file);
                QCOMPARE(user.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
                QCOMPARE(user.scalar(u"SELECT COUNT(*) FROM Notes"_s).toInt(), 5);
            }
            bwdb::LogsProxy again(bus.connection());
            const auto committed = [&] {
                return db::Connection(file, db::Connection::Mode::ReadOnly)
                    .scalar(u"SELECT COUNT(*) FROM EventVariables WHERE VariableName = 'n' AND VariableValue LIKE 'h1-%'"_s)
                    .toInt();
            };
            again.GetApplicationName(); // it takes the file up
            QTRY_COMPARE_WITH_TIMEOUT(db::Connection(file, db::Connection::Mode::ReadOnly)
                                          .scalar(u"SELECT COUNT(*) FROM CommitQueue"_s).toInt(), 0, 60000);
            const int h1 = committed();
            QVERIFY2(h1 == 30000 || (!acknowledged && h1 == 0), qPrintable(QString::number(h1)));
            QVERIFY(bus.stopService(kService, SIGTERM, 20000));
            const db::Connection user(file);
            QCOMPARE(user.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
            QCOMPARE(user.scalar(u"SELECT COUNT(*) FROM Notes"_s).toInt(), 5);
            QCOMPARE(QDir(bus.dataDir()).entryList({u"*.damaged-*"_s}), QStringList());
        });
    }

    void aHeldFileHoldsUpNoCallNorTheEnd_data()
    {
        QTest::addColumn<bool>("inPlace"); // otherwise the file in use is held
        QTest::newRow("another program's database put in place") << true;
        QTest::newRow("the file in use") << false;
    }

    // Another program holds the event database whole while events wait:
    // its own database it put at the path, or the file in use. Meanwhile a
    // new client and an introspection are answered at once, a query and a
    // hand-over within 20 s (the hand-over Busy at once while the store
    // waits to take a file up), and the store told to end ends within 10 s.
    // Once the program lets go, the next log store has everything that
    // waited, each event once.
    void aHeldFileHoldsUpNoCallNorTheEnd()
    {
        QFETCH(bool, inPlace);
        testing::failOnError([&] {
            testing::TestBus bus({.timerScale = 100}); // no pass in the test's time: what is handed over waits
            const QString file = databaseOf(bus);
            const QString other = bus.dataDir() + u"/other.db"_s;
            writeOtherDatabase(other, 5);
            bwdb::LogsProxy logs(bus.connection());
            logs.LogEventsOnce(u"h1"_s, handOverOf(u"h1"_s, 1000));
            std::optional<testing::HeldElsewhere> held(std::in_place, inPlace ? other : file);
            if (inPlace)
                QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0);

            QElapsedTimer clock;
            clock.start();
            QString query = u"answered"_s;
            try {
                logs.GetApplicationName();
            } catch (const com::BusError& error) {
                query = error.name();
            }
            QVERIFY2(clock.elapsed() < 20000, qPrintable(u"%1 ms: %2"_s.arg(clock.elapsed()).arg(query)));
            QVERIFY2(query == u"answered"_s || query == kBusy, qPrintable(query));

            clock.restart();
            const QString handedOver = [&] {
                try {
                    logs.LogEventsOnce(u"h2"_s, handOverOf(u"h2"_s, 10));
                    return u"taken"_s;
                } catch (const com::BusError& error) {
                    return error.name();
                }
            }();
            QVERIFY2(clock.elapsed() < (inPlace ? 5000 : 20000),
                     qPrintable(u"%1 ms: %2"_s.arg(clock.elapsed()).arg(handedOver)));
            clock.restart();
            bwdb::LogsProxy another(bus.connection());
            QDBusMessage introspect = QDBusMessage::createMethodCall(kService, u"/"_s,
                                                                     u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s);
            QCOMPARE(bus.connection().call(introspect, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
            QVERIFY2(clock.elapsed() < 5000, qPrintable(u"%1 ms"_s.arg(clock.elapsed())));

            clock.restart();
            QVERIFY(bus.stopService(kService, SIGTERM, 10000));
            held.reset();

            bwdb::LogsProxy next(bus.connection());
            QVERIFY(QTest::qWaitFor([&] {
                try {
                    next.LogEventsOnce(u"h2"_s, handOverOf(u"h2"_s, 10));
                    return true;
                } catch (const com::BusError& error) {
                    if (error.name() == kBusy)
                        return false;
                    throw;
                }
            }, 30000));
            QVERIFY(bus.stopService(kService, SIGTERM, 20000)); // its end commits what waits
            const db::Connection database(file, db::Connection::Mode::ReadOnly);
            if (inPlace)
                QCOMPARE(database.scalar(u"SELECT COUNT(*) FROM Notes"_s).toInt(), 5);
            QCOMPARE(database.select(u"SELECT COUNT(*), COUNT(DISTINCT VariableValue) FROM EventVariables "
                                     "WHERE VariableName = 'n'"_s).row(0), (QVariantList{1010, 1010}));
        });
    }
};

QTEST_GUILESS_MAIN(TestOneOrder)
#include "tst_oneorder.moc"
