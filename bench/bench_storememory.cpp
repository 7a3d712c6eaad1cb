// What the log store holds for clients that leave their answers unread, hand
// in files that are no hand-over, or hand over many events at once, and
// whether it gives it back: its size at rest, with many paged answers unread,
// after their client left, after many hostile LogEventsPackedFile calls, and
// at its peak and after the commit while 12 and 24 clients hand over three
// memory files of 60,000 events each. Prints `name: value unit (target:
// ...)` lines; not part of the test run.
//
//   bench_storememory [part: answers, hostile, handovers; default all] [objects, default 50]
#include "bench/BenchFigures.h"
#include "bench/HandOvers.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/UnreadAnswers.h"
#include "platform/base/Error.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tracelet;
using namespace tracelet::bench;

namespace {

const QString kService = QStringLiteral("com.brackwell.BWDB");
const QString kLogs = QStringLiteral("com.brackwell.BWDB.Logs");
const testing::BulkShape kShape{.events = 30000, .applications = 10, .eventTypes = 100, .variables = 0};
constexpr int kAnswersPerObject = 4; // what one object keeps
constexpr int kHostileCalls = 1000;
constexpr int kInFlight = 50;

QString createLogs(const QDBusConnection& client)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), QStringLiteral("com.brackwell.ComponentServer"),
                                                       QStringLiteral("CreateObject"));
    call << QStringLiteral("Logs");
    return qdbus_cast<QDBusObjectPath>(client.call(call).arguments().value(0)).path();
}

QDBusMessage logsCall(const QString& path, const QString& member, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kLogs, member);
    call.setArguments(arguments);
    return call;
}

// Sends `calls` a few at a time and waits for every answer; how many failed.
int callAll(const QDBusConnection& client, const QList<QDBusMessage>& calls)
{
    int failed = 0;
    for (qsizetype first = 0; first < calls.size(); first += kInFlight) {
        QList<QDBusPendingCall> batch;
        for (qsizetype i = first; i < std::min(calls.size(), first + kInFlight); ++i)
            batch.append(client.asyncCall(calls.at(i), 120000));
        for (QDBusPendingCall& call : batch) {
            call.waitForFinished();
            failed += call.reply().type() == QDBusMessage::ErrorMessage;
        }
    }
    return failed;
}

// The memory files the process holds open, in MiB.
double memoryFilesMiB(const QString& pid)
{
    double bytes = 0;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        if (!QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("memfd:")))
            continue;
        struct stat status {};
        if (::stat(qPrintable(fds.filePath(fd)), &status) == 0)
            bytes += double(status.st_size);
    }
    return bytes / 1048576.0;
}

// A client asks each of its `objects` Logs objects for as many paged answers
// as one object keeps, reads none of them, and leaves.
void unreadAnswers(const testing::TestBus& bus, const QString& pid, double rest, int objects)
{
    const QString name = QStringLiteral("bench-unread");
    int failed = 0;
    {
        const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), name);
        QList<QDBusMessage> calls;
        for (int o = 0; o < objects; ++o) {
            const QString path = createLogs(client);
            for (int a = 0; a < kAnswersPerObject; ++a)
                calls.append(logsCall(path, QStringLiteral("ChooseEventsPaged"),
                                      {false, QString(), false, 0, false, QString()}));
        }
        failed = callAll(client, calls);
    }
    QThread::msleep(3000); // answers read page by page are read whole once idle
    const int answers = objects * kAnswersPerObject;
    if (failed > 0)
        std::printf("%d of %d paged calls failed\n", failed, answers);
    const double resident = statusMiB(pid, "VmRSS");
    const double files = memoryFilesMiB(pid);
    const QString with = QStringLiteral("_with_%1_unread_answers").arg(answers);
    line(qPrintable(u"resident"_qs + with), resident, "MiB", "reported; part of the line below");
    line(qPrintable(u"memory_files"_qs + with), files, "MiB", "reported; part of the line below");
    const QString target = QStringLiteral("<= 1.5 x the bound of %1 MiB, which counts rows at their size on the bus")
                               .arg(bwdb::UnreadAnswers::kBoundBytes >> 20);
    line(qPrintable(u"held_beyond_rest"_qs + with), resident + files - rest, "MiB", qPrintable(target));

    QDBusConnection::disconnectFromBus(name); // leaves with its objects and their answers
    double after = 0;
    const double seconds = secondsUntilUnder(pid, rest + 8, after);
    line("resident_after_their_client_left", after, "MiB", "within 8 MiB of at rest");
    line("seconds_until_back_near_rest", seconds, "s", "<= 2 s");
    line("memory_files_after_their_client_left", memoryFilesMiB(pid), "MiB", "0");
}

// Hand-overs that are no hand-over, a few in flight at a time: a pipe, a
// device, garbage in a file that grows from one batch of calls to the next.
void hostileHandOvers(const testing::TestBus& bus, const QString& pid, double rest)
{
    const QDBusConnection client = bus.connection();
    const QString path = createLogs(client);
    QTemporaryFile growing;
    growing.open();
    const QByteArray garbage(256 * 1024, 'g');
    int pipe[2];
    ::pipe(pipe);
    const int device = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    QList<QDBusMessage> calls;
    int failed = 0;
    for (int i = 0; i < kHostileCalls; ++i) {
        const int fd = i % 3 == 0 ? pipe[0] : i % 3 == 1 ? device : int(growing.handle());
        if (fd == growing.handle()) {
            if (growing.size() > (qint64(60) << 20))
                growing.resize(0);
            growing.seek(growing.size());
            growing.write(garbage);
            growing.flush();
        }
        calls.append(logsCall(path, QStringLiteral("LogEventsPackedFile"),
                              {QStringLiteral("hostile-%1").arg(i), QVariant::fromValue(QDBusUnixFileDescriptor(fd))}));
        if (calls.size() == kInFlight) {
            failed += callAll(client, calls);
            calls.clear();
        }
    }
    failed += callAll(client, calls);
    if (failed != kHostileCalls)
        std::printf("%d of %d hostile hand-overs were taken\n", kHostileCalls - failed, kHostileCalls);
    ::close(pipe[0]);
    ::close(pipe[1]);
    ::close(device);
    double resident = 0;
    const double seconds = secondsUntilUnder(pid, rest + 8, resident);
    line(qPrintable(QStringLiteral("resident_after_%1_hostile_hand_overs").arg(kHostileCalls)), resident, "MiB",
         "within 8 MiB of at rest");
    line("seconds_until_back_near_rest_after_hostile_hand_overs", seconds, "s", "<= 2 s");
}

// `clients` clients, each with a connection of its own, hand over
// `handOvers` memory files of 60,000 events at once; the log store's peak, and
// its size once everything is committed.
void manyHandOvers(const testing::TestBus& bus, const QString& pid, double rest, int clients, int handOvers)
{
    constexpr int kEvents = 60000;
    const QByteArray list = eventList(0, kEvents);
    std::vector<std::unique_ptr<StoreClient>> connected;
    for (int c = 0; c < clients; ++c)
        connected.push_back(std::make_unique<StoreClient>(bus.address(), QStringLiteral("client-%1").arg(c)));
    QElapsedTimer clock;
    clock.start();
    QList<QDBusPendingCall> calls;
    for (int h = 0; h < handOvers; ++h)
        for (int c = 0; c < clients; ++c)
            calls.append(connected[size_t(c)]->handOver(QStringLiteral("key-%1-%2").arg(c).arg(h), list));
    int failed = 0;
    for (QDBusPendingCall& call : calls) {
        call.waitForFinished();
        failed += call.isError();
    }
    if (failed > 0)
        std::printf("%d of %lld hand-overs failed\n", failed, qlonglong(calls.size()));
    const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
    const auto waiting = [&] {
        try {
            return spooledEvents(file) > 0;
        } catch (const Error&) {
            return true; // held by a long commit
        }
    };
    while (waiting())
        QThread::msleep(500);
    const double committedAfter = clock.elapsed() / 1e3;
    const QString name = QStringLiteral("%1_clients_x_%2_hand_overs").arg(clients).arg(handOvers);
    line(qPrintable(name + u".events_per_hand_over"_qs), kEvents, "events", qPrintable(
        QStringLiteral("reported; %1 bytes packed each").arg(list.size() / kEvents)));
    line(qPrintable(name + u".seconds_until_all_committed"_qs), committedAfter, "s", "reported");
    line(qPrintable(name + u".peak_resident"_qs), statusMiB(pid, "VmHWM"), "MiB",
         "<= 256 MiB, however many clients and hand-overs wait");
    double after = 0;
    const double seconds = secondsUntilUnder(pid, rest + 16, after);
    line(qPrintable(name + u".seconds_until_near_rest_after_commit"_qs), seconds, "s", "<= 5 s");
    QThread::msleep(std::max(0, 20000 - int(seconds * 1000)));
    line(qPrintable(name + u".resident_20_s_after_commit"_qs), statusMiB(pid, "VmRSS"), "MiB",
         "within 16 MiB of at rest");
    for (int c = 0; c < clients; ++c)
        QDBusConnection::disconnectFromBus(QStringLiteral("client-%1").arg(c));
}

// A log store just started on a bus of its own, and its size at rest.
QString startedStore(const testing::TestBus& bus, double& rest)
{
    const QDBusConnection client = bus.connection();
    client.call(logsCall(createLogs(client), QStringLiteral("GetApplicationName"), {}));
    const QString pid = QString::number(bus.pidOf(kService));
    QThread::msleep(500);
    rest = statusMiB(pid, "VmRSS");
    line("resident_at_rest", rest, "MiB", "none; anchor");
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int objects = argc > 2 ? std::atoi(argv[2]) : 50;
    double rest = 0;
    if (part.isEmpty() || part == u"answers") {
        testing::TestBus bus;
        const bwdb::EventDatabase database(bwdb::EventDatabase::configuredPath());
        database.ensureCreated();
        testing::fillBulkEvents(*database.open(), kShape);
        const QString pid = startedStore(bus, rest);
        unreadAnswers(bus, pid, rest, objects);
    }
    if (part.isEmpty() || part == u"hostile") {
        testing::TestBus bus;
        const QString pid = startedStore(bus, rest);
        hostileHandOvers(bus, pid, rest);
    }
    if (part.isEmpty() || part == u"handovers") {
        for (const int clients : {12, 24}) {
            testing::TestBus bus;
            const QString pid = startedStore(bus, rest);
            manyHandOvers(bus, pid, rest, clients, 3);
        }
    }
    return 0;
}
