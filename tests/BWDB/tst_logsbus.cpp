#include "BWDB/DatabaseLock.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/client/LogsProxy.h"
#include "common/EventPack.h"
#include "common/PackedFile.h"
#include "platform/base/Descriptors.h"
#include "platform/db/Connection.h"
#include "tests/BWDB/Records.h"
#include "tests/BWDB/StoreProcess.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <functional>
#include <optional>
#include <source_location>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tracelet;
using testing::makeRecord;
using testing::StoreProcess;

namespace {

const QString kService = QStringLiteral("com.brackwell.BWDB");
// An import of this many new names runs for seconds, longer than a log store
// takes to notice that its bus has gone.
constexpr int kRowsOfALongImport = 1000000;
// A client's objects that an ending log store takes longer to release than
// a call takes to reach it.
constexpr int kObjectsLeavingForLong = 5000;

int committedEvents(const testing::TestBus& bus)
{
    return int(testing::eventsIn(bus.dataDir() + QStringLiteral("/BWTracelet2000.db")));
}

// Runs the log store program on the test bus's data with `arguments`; its
// exit code and everything it wrote.
struct StoreRun {
    int exitCode = -1;
    QString output;
};

// Whether a process waits for the lock on the file at `path`.
bool lockIsAwaited(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(status.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 6 && fields.at(1) == "->" && fields.at(6).endsWith(inode))
            return true;
    }
    return false;
}

StoreRun runStore(const testing::TestBus& bus, const QStringList& arguments = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(TRACELET_STORE_PROGRAM), arguments);
    if (!process.waitForFinished(20000))
        process.kill();
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

using Work = std::function<QList<QDBusPendingCall>(bwdb::LogsProxy&)>;

// The database held by another program, which neither reads nor writes can
// get past until it lets go.
struct HeldDatabase {
    db::Connection program;
    explicit HeldDatabase(const QString& file) : program(file) { program.execute(QStringLiteral("BEGIN EXCLUSIVE")); }
    ~HeldDatabase() { program.execute(QStringLiteral("ROLLBACK")); }
};

QDBusPendingCall handOverFile(const bwdb::LogsProxy& marshal, const QString& key, const EventRecordList& records)
{
    const int memoryFile = packedfile::create(eventpack::list(records));
    QDBusPendingCall call = marshal.remote().asyncCall(
        QStringLiteral("LogEventsPackedFile"), {key, QVariant::fromValue(QDBusUnixFileDescriptor(memoryFile))});
    ::close(memoryFile);
    return call;
}

// A hand-over file that `client` sends to the Logs object at `path`, whoever made it.
QDBusPendingCall handOverFileTo(const QDBusConnection& client, const QString& path, const QString& key,
                                const EventRecordList& records)
{
    const int memoryFile = packedfile::create(eventpack::list(records));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, QLatin1String(bwdb::LogsProxy::kInterface),
                                                       QStringLiteral("LogEventsPackedFile"));
    call << key << QVariant::fromValue(QDBusUnixFileDescriptor(memoryFile));
    ::close(memoryFile);
    return client.asyncCall(call);
}

// How many hand-over files the process `pid` holds open.
int handOverFilesHeld(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    int held = 0;
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        held += QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("memfd:tracelet-handover")) ? 1 : 0;
    return held;
}

// Runs a test function's body: a bus error it throws fails the test, where
// out of the test function it would end the whole test program.
void failingOnBusError(const std::function<void()>& body,
                       const std::source_location where = std::source_location::current())
{
    try {
        body();
    } catch (const com::BusError& e) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(e.name(), e.message())), where.file_name(), int(where.line()));
    }
}

// Paths of `count` new objects of `className` in the log store, for `connection`.
QStringList createObjects(const QDBusConnection& connection, const QString& className, int count)
{
    QDBusMessage create = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                         QStringLiteral("com.brackwell.ComponentServer"),
                                                         QStringLiteral("CreateObject"));
    create << className;
    QStringList paths;
    constexpr int kBatch = 100; // the bus lets a connection have 128 calls waiting
    while (paths.size() < count) {
        QList<QDBusPendingCall> batch;
        for (int i = 0; i < kBatch && paths.size() + batch.size() < count; ++i)
            batch.append(connection.asyncCall(create));
        for (QDBusPendingCall& call : batch) {
            call.waitForFinished();
            paths.append(call.reply().arguments().value(0).value<QDBusObjectPath>().path());
        }
    }
    return paths;
}

QDBusPendingCall importCall(const bwdb::LogsProxy& viewer, int rows)
{
    return viewer.remote().asyncCall(QStringLiteral("importevents"), {QVariant::fromValue(testing::newEventNames(rows))});
}

// Whether the process `pid` still runs (a process that ended and waits to be
// reaped does not).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) != "Z";
}

// The error a new client of the log store meets, if any, making its object
// and calling a member.
QString servedAnew(const testing::TestBus& bus)
{
    return testing::busErrorOf([&] {
        bwdb::LogsProxy client(bus.connection());
        qint16 out = 0;
        client.testfunction1(1, out);
        if (out != 2)
            throw com::BusError(QStringLiteral("wrong answer"), QString::number(out));
    });
}

} // namespace

Q_DECLARE_METATYPE(Work)

class TestLogsBus : public QObject {
    Q_OBJECT

private slots:
    void eventsHandedOverAreCommittedByTheActivatedServer()
    {
        testing::TestBus bus({.timerScale = 0.01});
        VERIFY_STARTED(bus);
        QVERIFY(!bus.hasOwner(kService));
        bwdb::LogsProxy marshal(bus.connection());
        QVERIFY(bus.hasOwner(kService));
        EventRecord e = makeRecord(QStringLiteral("O'Brien's App"), QStringLiteral("Saved"),
                                   {{QStringLiteral("Operating System"), QStringLiteral("Linux ")}});
        marshal.LogEvents({e, makeRecord()});

        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        QVERIFY(QFile::exists(file));
        QVERIFY(QFile::exists(bus.dataDir() + QStringLiteral("/backups")));
        auto committed = [&] {
            return db::Connection(file).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt();
        };
        QTRY_COMPARE(committed(), 2);
        const db::Connection c(file);
        QCOMPARE(c.scalar(QStringLiteral("SELECT ApplicationName FROM Application ORDER BY ApplicationID")).toString(),
                 QStringLiteral("O'Brien's App"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT VariableValue FROM EventVariables WHERE EventID = 1")).toString(),
                 QStringLiteral("Linux "));

        // A second client reaches the same process and its maintenance row.
        bwdb::LogsProxy viewer(bus.connection());
        const qint64 pid = bus.pidOf(kService);
        QCOMPARE(viewer.getmaintenence().recordCount(), 1);
        QCOMPARE(bus.pidOf(kService), pid);
    }

    // The data marshal's compact hand-over, in the message or in a memory
    // file: committed as handed over, taken once per key, and bytes that are
    // no list of records or hold a lone UTF-16 surrogate (no valid UTF-8 once
    // stored), or a descriptor that is no regular file, refused by name.
    void packedHandOversAreTakenOnceAndDamagedOnesRefused()
    {
        testing::TestBus bus({.timerScale = 0.01});
        VERIFY_STARTED(bus);
        bwdb::LogsProxy marshal(bus.connection());
        EventRecord flagged = makeRecord(QStringLiteral("App"), QStringLiteral("Flagged"),
                                         {{QStringLiteral("Rows"), QStringLiteral("42")}, {QStringLiteral("Note"), QString()}});
        flagged.Flag = true;
        const QByteArray packed = eventpack::list({makeRecord(), flagged});
        auto handOver = [&](const QString& key, const QByteArray& bytes) {
            return testing::busErrorOf([&] { marshal.remote().call(QStringLiteral("LogEventsPacked"), {key, bytes}); });
        };
        QCOMPARE(handOver(QStringLiteral("k1"), packed), QString());
        QCOMPARE(handOver(QStringLiteral("k1"), packed), QString()); // an answer that was lost
        const QString refused = QStringLiteral("com.brackwell.BWDB.Error.InvalidArgument");
        QCOMPARE(handOver(QStringLiteral("k2"), packed.chopped(1)), refused);
        QCOMPARE(handOver(QStringLiteral("k3"), packed + "x"), refused);
        QCOMPARE(handOver(QStringLiteral("k4"), QByteArray::fromHex("ffffffff00")), refused);
        QCOMPARE(handOver(QString(), packed), refused);

        auto handOverFile = [&](const QString& key, int fd) {
            return testing::busErrorOf([&] {
                marshal.remote().call(QStringLiteral("LogEventsPackedFile"), {key, QVariant::fromValue(QDBusUnixFileDescriptor(fd))});
            });
        };
        const int memoryFile = packedfile::create(eventpack::list({makeRecord(QStringLiteral("FileApp"))}));
        QVERIFY(memoryFile >= 0);
        QCOMPARE(handOverFile(QStringLiteral("k5"), memoryFile), QString());
        QCOMPARE(handOverFile(QStringLiteral("k5"), memoryFile), QString());
        ::close(memoryFile);
        EventRecord huge = makeRecord(QStringLiteral("App"), QStringLiteral("Huge"), {{QStringLiteral("v"), QString()}});
        huge.Values.last() = QString((eventpack::kMaxRecordBytes + 1 - eventpack::packedSize(huge)) / 2, u'h');
        QCOMPARE(eventpack::packedSize(huge), eventpack::kMaxRecordBytes + 1);
        const int hugeFile = packedfile::create(eventpack::list({huge}));
        QVERIFY(hugeFile >= 0);
        QCOMPARE(handOverFile(QStringLiteral("k7"), hugeFile), refused); // the marshal's bound for one event
        ::close(hugeFile);
        int pipe[2];
        QCOMPARE(::pipe(pipe), 0);
        QCOMPARE(handOverFile(QStringLiteral("k6"), pipe[0]), refused); // would keep the log store waiting
        ::close(pipe[0]);
        ::close(pipe[1]);
        const QChar high(char16_t(0xD83D));
        const QList<EventRecord> broken = {makeRecord(QStringLiteral("App"), QString(high)),
                                           makeRecord(QStringLiteral("App"), QStringLiteral("Lone"), {{QStringLiteral("v"), QString(high) + u'x'}})};
        for (const EventRecord& record : broken) {
            const QByteArray bytes = eventpack::list({makeRecord(), record});
            QCOMPARE(handOver(QStringLiteral("k7"), bytes), refused);
            const int brokenFile = packedfile::create(bytes);
            QCOMPARE(handOverFile(QStringLiteral("k8"), brokenFile), refused);
            ::close(brokenFile);
        }

        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        QTRY_COMPARE(db::Connection(file).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 3);
        const db::Connection c(file);
        QCOMPARE(c.select(QStringLiteral("SELECT ViewFlag, ClientMachine FROM Events ORDER BY EventID")).rows(),
                 (QList<QVariantList>{{0, QStringLiteral("PC1")}, {1, QStringLiteral("PC1")}, {0, QStringLiteral("PC1")}}));
        QCOMPARE(c.select(QStringLiteral("SELECT VariableName, VariableValue FROM EventVariables ORDER BY rowid")).rows(),
                 (QList<QVariantList>{{QStringLiteral("Rows"), QStringLiteral("42")},
                                      {QStringLiteral("Note"), QStringLiteral("Not Defined")}}));
    }

    // A second log store on the same data (another session bus, a foreground
    // start beside an activated one) says why it cannot serve and touches
    // nothing: the events waiting in the first one's spool are committed once.
    void aSecondLogStoreOnTheSameDataTouchesNothing()
    {
        testing::TestBus bus({.timerScale = 1000}); // handed-over events wait in the spool
        VERIFY_STARTED(bus);
        bwdb::LogsProxy marshal(bus.connection());
        marshal.LogEvents({makeRecord(), makeRecord()});

        const StoreRun second = runStore(bus);
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.output.contains(QStringLiteral("served by another log store process (process %1)").arg(bus.pidOf(kService))),
                 qPrintable(second.output));
        QCOMPARE(committedEvents(bus), 0);

        QVERIFY(bus.stopService(kService, SIGTERM)); // an orderly stop commits what waits
        QCOMPARE(committedEvents(bus), 2);
    }

    // A client that starts the log store while the last one, its name given
    // up, still finishes its work is served once that one has gone; while
    // another log store serves the data, a new one ends at once.
    void anActivationWaitsOnlyForALogStoreThatIsEnding_data()
    {
        QTest::addColumn<bool>("ending");
        QTest::newRow("ending") << true;
        QTest::newRow("serving elsewhere") << false;
    }

    void anActivationWaitsOnlyForALogStoreThatIsEnding()
    {
        QFETCH(bool, ending);
        testing::TestBus bus({.timerScale = 0.01});
        VERIFY_STARTED(bus);
        std::optional<bwdb::DatabaseLock> holder;
        holder.emplace(bwdb::EventDatabase(bus.dataDir() + QStringLiteral("/BWTracelet2000.db")));
        if (ending)
            holder->markEnding();

        QDBusMessage create = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                             QStringLiteral("com.brackwell.ComponentServer"),
                                                             QStringLiteral("CreateObject"));
        create << QStringLiteral("Logs");
        QDBusPendingCall activation = bus.connection().asyncCall(create, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(activation.isFinished() || lockIsAwaited(holder->path()), 20000);
        if (!ending) {
            activation.waitForFinished();
            QCOMPARE(activation.error().name(), QStringLiteral("org.freedesktop.DBus.Error.Spawn.ChildExited"));
            return;
        }
        QVERIFY2(!activation.isFinished(), qPrintable(activation.error().message()));
        holder.reset(); // the ending log store is gone
        activation.waitForFinished();
        QVERIFY2(!activation.isError(), qPrintable(activation.error().message()));
        bwdb::LogsProxy marshal(bus.connection());
        marshal.LogEvents({makeRecord()});
        QTRY_COMPARE(committedEvents(bus), 1);
    }

    // Work that waits its turn on the intake's thread holds up no other call:
    // while it waits for the database (another program holds it here), the
    // client's later calls and another client's are answered, and its own
    // answer comes once it is done.
    void otherCallsAreAnsweredWhileWorkWaitsForTheDatabase_data()
    {
        QTest::addColumn<Work>("work");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("a hand-over") << Work([](bwdb::LogsProxy& marshal) {
            return QList<QDBusPendingCall>{handOverFile(marshal, QStringLiteral("k1"), {makeRecord()})};
        }) << QStringLiteral("SELECT COUNT(*) FROM CommitQueue") << 1;
        QTest::newRow("an import") << Work([](bwdb::LogsProxy& viewer) {
            return QList<QDBusPendingCall>{importCall(viewer, 3)};
        }) << QStringLiteral("SELECT COUNT(*) FROM EventTypes") << 3;
        // The backup replaces the file: what is spooled before it is in the copy.
        QTest::newRow("a backup behind a hand-over") << Work([](bwdb::LogsProxy& marshal) {
            return QList<QDBusPendingCall>{handOverFile(marshal, QStringLiteral("k1"), {makeRecord()}),
                                           marshal.remote().asyncCall(QStringLiteral("BackUpDB"))};
        }) << QStringLiteral("SELECT COUNT(*) FROM CommitQueue") << 1;
    }

    void otherCallsAreAnsweredWhileWorkWaitsForTheDatabase()
    {
        QFETCH(Work, work);
        QFETCH(QString, count);
        QFETCH(int, expected);
        testing::TestBus bus({.timerScale = 1000}); // no timer of the log store touches the database
        VERIFY_STARTED(bus);
        bwdb::LogsProxy client(bus.connection());
        QDBusConnection other = QDBusConnection::connectToBus(bus.address(), QStringLiteral("other client"));
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("other client")); });
        bwdb::LogsProxy viewer(other);
        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        std::optional<HeldDatabase> held(std::in_place, file);

        QList<QDBusPendingCall> calls = work(client);
        qint16 out = 0;
        client.testfunction1(1, out); // reaches the log store after the work
        viewer.testfunction1(out, out);
        QCOMPARE(out, qint16(3));
        for (const QDBusPendingCall& call : calls)
            QVERIFY2(!call.isFinished(), qPrintable(call.error().message()));

        held.reset();
        for (QDBusPendingCall& call : calls) {
            call.waitForFinished();
            QVERIFY2(!call.isError(), qPrintable(call.error().message()));
        }
        QCOMPARE(db::Connection(file).scalar(count).toInt(), expected);
    }

    void oneClientsFloodLeavesTheOthersServed_data()
    {
        struct rlimit own {};
        ::getrlimit(RLIMIT_NOFILE, &own);
        QTest::addColumn<rlim_t>("soft");
        QTest::addColumn<rlim_t>("hard");
        QTest::addColumn<int>("handOvers");
        QTest::newRow("a limit above the bus's bound") << std::min<rlim_t>(own.rlim_max, 20000)
                                                       << std::min<rlim_t>(own.rlim_max, 20000) << 6000;
        QTest::newRow("the usual soft limit, raised") << rlim_t(1024) << own.rlim_max << 3000;
        QTest::newRow("a hard limit of 1024") << rlim_t(1024) << rlim_t(1024) << 3000;
    }

    // One client sends many one-event hand-over files without waiting for
    // their answers. Each is taken or answered Busy at once, and Busy ones
    // are taken when handed over again; another client is served during the
    // flood and after it, and the log store stays on the bus. A SIGTERM into
    // a second flood ends it promptly, and every event, handed over again to
    // the next log store, is committed once.
    void oneClientsFloodLeavesTheOthersServed()
    {
        QFETCH(rlim_t, soft);
        QFETCH(rlim_t, hard);
        QFETCH(int, handOvers);
        failingOnBusError([&] {
            testing::TestBus bus({.sessionLimits = true});
            VERIFY_STARTED(bus);
            StoreProcess store(bus, QStringLiteral(TRACELET_STORE_PROGRAM), soft, hard);
            QTRY_VERIFY_WITH_TIMEOUT(bus.hasOwner(kService), 10000);
            const auto [softNow, hardNow] = store.descriptorLimits();
            QCOMPARE(softNow, hardNow);

            int busy = 0;
            // Hands events [first, first + count) over one to a file, each once
            // more when answered Busy, until all are taken; `meanwhile` runs
            // while the first of them are under way.
            const auto handOverAll = [&](bwdb::LogsProxy& client, int first, int count, const std::function<void()>& meanwhile) {
                QList<int> pending;
                for (int i = first; i < first + count; ++i)
                    pending.append(i);
                for (int round = 0; !pending.isEmpty() && round < 50; ++round) {
                    QList<std::pair<int, QDBusPendingCall>> calls;
                    for (const int i : std::as_const(pending))
                        calls.append({i, handOverFile(client, QStringLiteral("flood-%1").arg(i),
                                                      {makeRecord(QStringLiteral("Flood"), QStringLiteral("E"),
                                                                  {{QStringLiteral("n"), QString::number(i)}})})});
                    if (round == 0)
                        meanwhile();
                    pending.clear();
                    for (auto& [i, call] : calls) {
                        call.waitForFinished();
                        if (call.isError()) {
                            QCOMPARE(call.error().name(), QStringLiteral("com.brackwell.BWDB.Error.Busy"));
                            ++busy;
                            pending.append(i);
                        }
                    }
                }
                QVERIFY(pending.isEmpty());
            };
            const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
            const auto committed = [&] {
                return db::Connection(file).select(QStringLiteral(
                    "SELECT COUNT(*), COUNT(DISTINCT VariableValue) FROM EventVariables WHERE VariableName = 'n'")).row(0);
            };

            {
                const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("flood")); });
                bwdb::LogsProxy flood(QDBusConnection::connectToBus(bus.address(), QStringLiteral("flood")));
                handOverAll(flood, 0, handOvers, [&] { QCOMPARE(servedAnew(bus), QString()); });
                qInfo() << busy << "hand-overs were answered Busy and taken when handed over again";
                QCOMPARE(servedAnew(bus), QString());
                QTRY_COMPARE_WITH_TIMEOUT(committed(), (QVariantList{handOvers, handOvers}), 60000);

                // A second flood, and the end into it.
                QList<QDBusPendingCall> second;
                for (int i = handOvers; i < 2 * handOvers; ++i)
                    second.append(handOverFile(flood, QStringLiteral("flood-%1").arg(i),
                                               {makeRecord(QStringLiteral("Flood"), QStringLiteral("E"),
                                                           {{QStringLiteral("n"), QString::number(i)}})}));
                QTest::qWait(300);
                QVERIFY(bus.stopService(kService, SIGTERM, 10000));
                QVERIFY2(!store.output().contains(QStringLiteral("Socket notifiers cannot be enabled")), qPrintable(store.output()));
                for (QDBusPendingCall& call : second)
                    call.waitForFinished();
            }
            // All handed over again, to the next log store: each is committed once.
            bwdb::LogsProxy again(bus.connection());
            handOverAll(again, handOvers, handOvers, [] {});
            QTRY_COMPARE_WITH_TIMEOUT(committed(), (QVariantList{2 * handOvers, 2 * handOvers}), 60000);
        });
    }

    // A client floods another client's Logs object with hand-over files
    // while the log store's thread waits for the database, its descriptors
    // limited to 1024: the log store reads them up to its bound, then
    // refuses each AccessDenied; a third client is served during the flood
    // and after it, and once the flood is answered the log store holds none
    // of its files.
    void aFloodOfRefusedHandOversLeavesTheOthersServed()
    {
        constexpr rlim_t kLimit = 1024;
        constexpr int kHandOvers = 3000;
        failingOnBusError([&] {
            testing::TestBus bus({.sessionLimits = true});
            VERIFY_STARTED(bus);
            StoreProcess store(bus, QStringLiteral(TRACELET_STORE_PROGRAM), kLimit, kLimit);
            QTRY_VERIFY_WITH_TIMEOUT(bus.hasOwner(kService), 10000);
            const bwdb::LogsProxy owner(bus.connection());
            const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("flood")); });
            const QDBusConnection flood = QDBusConnection::connectToBus(bus.address(), QStringLiteral("flood"));
            const EventRecordList records{makeRecord(QStringLiteral("Flood"), QStringLiteral("E"))};

            auto held = std::make_optional<HeldDatabase>(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
            QDBusPendingCall ownersCall = owner.remote().asyncCall(QStringLiteral("GetContact"));
            QVERIFY(bus.hasOwner(kService)); // answered once the bus has passed the call on
            QList<QDBusPendingCall> calls;
            for (int i = 0; i < kHandOvers; ++i)
                calls.append(handOverFileTo(flood, owner.remote().path(), QStringLiteral("flood-%1").arg(i), records));
            QTRY_VERIFY(handOverFilesHeld(store.pid()) >= int(kLimit / 4)); // read up to its bound
            held.reset();

            QCOMPARE(servedAnew(bus), QString());
            for (QDBusPendingCall& call : calls) {
                call.waitForFinished();
                QCOMPARE(call.error().name(), QStringLiteral("com.brackwell.ComponentServer.Error.AccessDenied"));
            }
            ownersCall.waitForFinished();
            QVERIFY2(!ownersCall.isError(), qPrintable(ownersCall.error().message()));
            QCOMPARE(servedAnew(bus), QString());
            QTRY_COMPARE(handOverFilesHeld(store.pid()), 0);
        });
    }

    // An import under way when the log store is told to end is given up
    // whole: its caller is told so by name, the log store ends, and the same
    // import made again is served by the next log store.
    void anImportUnderWayWhenTheLogStoreEndsIsGivenUpWhole()
    {
        testing::TestBus bus({.timerScale = 1000});
        VERIFY_STARTED(bus);
        bwdb::LogsProxy viewer(bus.connection());
        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        std::optional<HeldDatabase> held(std::in_place, file);
        QDBusPendingCall import = importCall(viewer, 1000);
        qint16 out = 0;
        viewer.testfunction1(1, out); // the import has reached the log store
        const qint64 pid = bus.pidOf(kService);
        QVERIFY(pid > 0);

        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(bus.waitUntilGone(kService)); // it ends
        held.reset(); // only now could the import go on
        import.waitForFinished();
        QCOMPARE(import.error().name(), QStringLiteral("com.brackwell.BWDB.Error.Ending"));
        QTRY_VERIFY(!processRuns(pid));
        const db::Connection database(file);
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EventTypes")).toInt(), 0);
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM Application")).toInt(), 0);

        bwdb::LogsProxy(bus.connection()).importevents(testing::newEventNames(1000)); // the next log store
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EventTypes")).toInt(), 1000);
    }

    // A log store told to end while another program holds the database ends
    // within its own time. Every call that reaches it meanwhile, to its
    // objects or to "/", is answered Ending, nothing of it done, as are the
    // hand-overs it could not take; handed over again, the next log store
    // commits them, and every event is committed once. The calls go the
    // moment its name does, while the client's many objects leave it.
    void callsDuringTheEndAreAnsweredEnding()
    {
        testing::TestBus bus({.timerScale = 0.01});
        VERIFY_STARTED(bus);
        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        bwdb::LogsProxy marshal(bus.connection());
        marshal.LogEvents({makeRecord(QStringLiteral("App"), QStringLiteral("A"))});
        QTRY_COMPARE(committedEvents(bus), 1);
        const QString owner = marshal.remote().owner();
        const QString path = marshal.remote().path();
        const QStringList records = createObjects(bus.connection(), QStringLiteral("Page"), kObjectsLeavingForLong);
        std::optional<HeldDatabase> held(std::in_place, file);
        const EventRecordList waiting = {makeRecord(QStringLiteral("App"), QStringLiteral("B")),
                                         makeRecord(QStringLiteral("App"), QStringLiteral("C"))};
        QList<QDBusPendingCall> handOvers = {handOverFile(marshal, QStringLiteral("k1"), {waiting[0]}),
                                             handOverFile(marshal, QStringLiteral("k2"), {waiting[1]})};
        qint16 out = 0;
        marshal.testfunction1(1, out); // the hand-overs have reached it
        const qint64 pid = bus.pidOf(kService);
        QVERIFY(pid > 0);

        const QString ending = QStringLiteral("com.brackwell.BWDB.Error.Ending");
        QDBusMessage member = QDBusMessage::createMethodCall(owner, path, QStringLiteral("com.brackwell.BWDB.Logs"),
                                                             QStringLiteral("testfunction1"));
        member << qint16(1);
        QDBusMessage create = QDBusMessage::createMethodCall(owner, QStringLiteral("/"),
                                                             QStringLiteral("com.brackwell.ComponentServer"),
                                                             QStringLiteral("CreateObject"));
        create << QStringLiteral("Logs");
        QDBusMessage record = QDBusMessage::createMethodCall(
            owner, records.last(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        record << QStringLiteral("com.brackwell.BWDB.Page");

        ::kill(pid_t(pid), SIGTERM);
        // Asked without a pause, so that the calls go the moment the name does.
        QDeadlineTimer named(20000);
        while (bus.hasOwner(kService) && !named.hasExpired()) {
        }
        QVERIFY(!bus.hasOwner(kService)); // its name is given up; the process ends its work
        QList<QDBusPendingCall> calls;
        for (const QDBusMessage& call : {member, create, record})
            calls.append(bus.connection().asyncCall(call, 20000));
        for (QDBusPendingCall& call : calls) {
            call.waitForFinished();
            QCOMPARE(call.error().name(), ending);
        }
        QDBusMessage import = QDBusMessage::createMethodCall(owner, path, QStringLiteral("com.brackwell.BWDB.Logs"),
                                                             QStringLiteral("importevents"));
        import << QVariant::fromValue(testing::newEventNames(3));
        QCOMPARE(bus.connection().call(import, QDBus::Block, 20000).errorName(), ending);
        for (QDBusPendingCall& handOver : handOvers) {
            handOver.waitForFinished();
            QCOMPARE(handOver.error().name(), ending);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 20000);
        held.reset();

        bwdb::LogsProxy next(bus.connection());
        for (QDBusPendingCall handOver : {handOverFile(next, QStringLiteral("k1"), {waiting[0]}),
                                          handOverFile(next, QStringLiteral("k2"), {waiting[1]})}) {
            handOver.waitForFinished();
            QVERIFY2(!handOver.isError(), qPrintable(handOver.error().message()));
        }
        QTRY_COMPARE(committedEvents(bus), 3);
        const db::Connection database(file);
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(DISTINCT EventTypesID) FROM Events")).toInt(), 3);
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EventTypes")).toInt(), 3);
    }

    // A log store whose bus has gone (the session ended under it) gives up
    // the import under way whole and ends; it leaves the data so that the
    // next log store serves it and imports.
    void aLogStoreWhoseBusHasGoneGivesUpItsImportAndEnds()
    {
        testing::TestBus bus({.timerScale = 1000, .sessionLimits = true});
        VERIFY_STARTED(bus);
        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        bwdb::LogsProxy viewer(bus.connection());
        importCall(viewer, kRowsOfALongImport);
        qint16 out = 0;
        viewer.testfunction1(1, out); // the import has reached the log store
        const qint64 pid = bus.pidOf(kService);
        QVERIFY(pid > 0);

        bus.killDaemon();
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 30000); // it ends, in whatever time
        const db::Connection database(file);
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EventTypes")).toInt(), 0);
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM Application")).toInt(), 0);
        // It ended in order (its lock file emptied): the next one has no damage to look for.
        QCOMPARE(QFile(file + QStringLiteral(".lock")).size(), 0);

        testing::TestBus next({.timerScale = 1000, .environment = {{QStringLiteral("TRACELET_HOME"), bus.dataDir()}}});
        VERIFY_STARTED(next);
        bwdb::LogsProxy(next.connection()).importevents(testing::newEventNames(1000));
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EventTypes")).toInt(), 1000);
    }

    // A call of 63.5 MiB (more than libdbus lets wait unread, less than a
    // session bus carries; an array holds at most 64 MiB) is answered, and the log store goes on serving.
    void aHugeCallIsAnsweredAndTheLogStoreGoesOnServing()
    {
        testing::TestBus bus({.timerScale = 0.01, .sessionLimits = true});
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        logs.LogEvent({QVariant::fromValue(QByteArray(127 * 512 * 1024, 'b'))});
        qint16 out = 0;
        logs.testfunction1(1, out);
        QCOMPARE(out, qint16(2));
        logs.LogEvents({makeRecord()});
        QTRY_COMPARE(committedEvents(bus), 1);
    }

    void versionTellsTheLogStoresIdentity()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        const StoreRun run = runStore(bus, {QStringLiteral("--version")});
        QCOMPARE(run.exitCode, 0);
        for (const char* part : {"Brackwell DB Layer V1.1a", "BWDB 2.0"})
            QVERIFY2(run.output.contains(QLatin1String(part)), qPrintable(run.output));
        QVERIFY(!bus.hasOwner(kService));
    }

    void membersAnswerOrFailByName()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        qint16 out = 0;
        logs.testfunction1(5, out);
        QCOMPARE(out, qint16(6));
        QCOMPARE(testing::busErrorOf([&] { logs.testfunction1(32767, out); }), QStringLiteral("com.brackwell.BWDB.Error.Overflow"));
        QCOMPARE(testing::busErrorOf([&] { logs.BackUpDBAs(QStringLiteral("relative.db")); }),
                 QStringLiteral("com.brackwell.BWDB.Error.InvalidArgument"));
        QVERIFY(!testing::busErrorOf([&] { logs.remote().call(QStringLiteral("SetDebug"), {QStringLiteral("not a Boolean")}); }).isEmpty());

        QDBusMessage stray = QDBusMessage::createMethodCall(kService, QStringLiteral("/Logs/999"),
                                                            QString::fromLatin1(bwdb::LogsProxy::kInterface),
                                                            QStringLiteral("SetDebug"));
        stray << true;
        QCOMPARE(bus.connection().call(stray).errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));

        logs.testfunction1(1, out); // still serving
        QCOMPARE(out, qint16(2));
    }

    // LogEvent's elements may be of any bus type, marshalled ones included.
    void logEventTakesElementsOfAnyShape()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        QDBusArgument structure;
        structure.beginStructure();
        structure << QStringLiteral("name") << qint32(5) << QList<double>{1.5, 2.5};
        structure.endStructure();
        const QVariantList elements = {
            QStringLiteral("text"), qint32(7), QVariant::fromValue(QList<qint32>(100000, 3)),
            QVariant::fromValue(QByteArray(1000, 'b')), QVariant::fromValue(structure),
            QVariantMap{{QStringLiteral("k"), QVariant::fromValue(QDBusVariant(QStringList{QStringLiteral("a")}))}},
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QList<qint64>{1, 2})))};
        logs.LogEvent(elements);
        qint16 out = 0;
        logs.testfunction1(1, out);
        QCOMPARE(out, qint16(2));
    }

    void recordClassesAreCreatableWithTheirFields()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        com::RemoteObject page(bus.connection(), kService, QStringLiteral("Page"), properties);
        page.call(QStringLiteral("Set"), {QStringLiteral("com.brackwell.BWDB.Page"), QStringLiteral("ConnectCounter"),
                                          QVariant::fromValue(QDBusVariant(qint32(3)))});
        const QDBusMessage counter = page.call(QStringLiteral("Get"), {QStringLiteral("com.brackwell.BWDB.Page"),
                                                                       QStringLiteral("ConnectCounter")});
        QCOMPARE(com::answer<QDBusVariant>(counter).variant().toInt(), 3);

        com::RemoteObject event(bus.connection(), kService, QStringLiteral("BWDB.clsEventType"), properties);
        const QDBusMessage all = event.call(QStringLiteral("GetAll"), {QStringLiteral("com.brackwell.BWDB.clsEventType")});
        const QVariantMap fields = com::answer<QVariantMap>(all);
        QCOMPARE(fields.size(), 13);
        QVERIFY(fields.contains(QStringLiteral("Names")));
    }

    // What the log store makes in the data directory is its owner's alone:
    // as first made, and as a backup's compaction writes it anew.
    void theFilesItMakesAreItsOwnersAlone()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        logs.LogEvents({makeRecord()});
        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        const auto othersMayRead = [](const QString& made) {
            return QFile::permissions(made) & (QFile::ReadGroup | QFile::ReadOther);
        };
        for (const QString& made : {file, file + QStringLiteral(".lock")})
            QCOMPARE(othersMayRead(made), QFile::Permissions());
        logs.BackUpDB();
        for (const QString& made : {file, bus.dataDir() + QStringLiteral("/backups/BWTL2Kbak.db")})
            QCOMPARE(othersMayRead(made), QFile::Permissions());
    }

    void anEndRequestEndsTheProcessOnceIdle()
    {
        testing::TestBus bus({.timerScale = 0.01});
        VERIFY_STARTED(bus);
        {
            bwdb::LogsProxy logs(bus.connection());
            logs.LogEvents({makeRecord()});
            logs.SetFinished(true);
            QVERIFY(bus.waitUntilGone(kService));
        }
        const db::Connection c(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 1);
        bwdb::LogsProxy again(bus.connection()); // activation starts it again
        qint16 out = 0;
        again.testfunction1(1, out);
        QCOMPARE(out, qint16(2));
    }

    // Killed between hand-over and commit, the log store loses nothing: its
    // next start commits the spooled events, once.
    void aKilledServerLosesNothing()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        {
            bwdb::LogsProxy marshal(bus.connection());
            marshal.LogEvents({makeRecord(QStringLiteral("App"), QStringLiteral("A")), makeRecord(QStringLiteral("App"), QStringLiteral("B"))});
            QVERIFY(bus.stopService(kService, SIGKILL));
        }
        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        QCOMPARE(db::Connection(file).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 0);

        bwdb::LogsProxy again(bus.connection());
        QTRY_COMPARE_WITH_TIMEOUT(db::Connection(file).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 2, 10000);
        QCOMPARE(db::Connection(file).scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toInt(), 0);
    }

    // Another program (a database browser, the sqlite3 shell) holds the
    // event database in a transaction as a client starts the log store,
    // with events committed and more acknowledged and waiting: the client is
    // served at once, and so is its hand-over, refused Busy while the store
    // waits for the file; handed over again once the other program lets go,
    // it is taken. Nothing is renamed, and the log then holds every event, once.
    void aDatabaseHeldAtTheStartIsWaitedFor()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
        int logged = 0;
        const auto events = [&](int count) {
            EventRecordList records;
            for (int i = 0; i < count; ++i)
                records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                          {{QStringLiteral("n"), QString::number(logged++)}}));
            return records;
        };
        {
            bwdb::LogsProxy marshal(bus.connection());
            marshal.LogEvents(events(1000));
            QTRY_COMPARE_WITH_TIMEOUT(committedEvents(bus), 1000, 10000);
            marshal.LogEvents(events(2000));
            QVERIFY(bus.stopService(kService, SIGKILL)); // before its next pass: they wait in the spool
        }
        QCOMPARE(committedEvents(bus), 1000);

        std::optional<HeldDatabase> held(std::in_place, file);
        QCOMPARE(servedAnew(bus), QString());
        bwdb::LogsProxy marshal(bus.connection());
        const EventRecordList last = events(1);
        QElapsedTimer answered;
        answered.start();
        QDBusPendingCall handOver = marshal.LogEventsAsync(last);
        handOver.waitForFinished();
        QVERIFY2(answered.elapsed() < 10000, qPrintable(QString::number(answered.elapsed())));
        QCOMPARE(handOver.error().name(), QStringLiteral("com.brackwell.BWDB.Error.Busy"));
        held.reset();
        QVERIFY(QTest::qWaitFor([&] {
            QDBusPendingCall again = marshal.LogEventsAsync(last);
            again.waitForFinished();
            return !again.isError();
        }, 20000));

        const auto committed = [&] {
            return db::Connection(file).select(QStringLiteral(
                "SELECT COUNT(*), COUNT(DISTINCT VariableValue) FROM EventVariables WHERE VariableName = 'n'")).row(0);
        };
        QTRY_COMPARE_WITH_TIMEOUT(committed(), (QVariantList{logged, logged}), 20000);
        QCOMPARE(QDir(bus.dataDir()).entryList({QStringLiteral("*.damaged-*")}), QStringList());
    }

    void anUnwritableDataDirectoryIsNamedInTheError()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        testing::TestBus bus({.environment = {{QStringLiteral("TRACELET_HOME"), blocker.fileName() + QStringLiteral("/data")}}});
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        try {
            logs.LogEvents({makeRecord()});
            QFAIL("accepted events it cannot keep");
        } catch (const com::BusError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("not-a-folder")), qPrintable(e.message()));
        }
        qint16 out = 0;
        logs.testfunction1(5, out);
        QCOMPARE(out, qint16(6));
    }
};

int main(int argc, char** argv)
{
    descriptors::raiseLimit(); // a flooding client holds one per hand-over under way
    QCoreApplication app(argc, argv);
    TestLogsBus test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logsbus.moc"
