// Creating and releasing objects of the log store: the cost of one
// CreateObject and one ReleaseObject while few or many objects live, and how
// long a client that leaves with many objects keeps the log store from
// answering another. Prints `name: value unit (target: ...)` lines; not part
// of the test run.
//
//   bench_objects [objects, default 50000]
#include "bench/BenchFigures.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace tracelet;

namespace {

const QString kService = QStringLiteral("com.brackwell.BWDB");
const QString kServer = QStringLiteral("com.brackwell.ComponentServer");
constexpr int kInFlight = 100; // calls waiting together, well under the bus's limit of pending replies
constexpr int kSample = 1000;

QDBusMessage componentCall(const QString& member, const QVariant& argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServer, member);
    call << argument;
    return call;
}

// Sends `calls` in batches and waits for every answer; the answers in order.
QList<QDBusMessage> callAll(const QDBusConnection& client, const QList<QDBusMessage>& calls)
{
    QList<QDBusMessage> replies;
    for (qsizetype first = 0; first < calls.size(); first += kInFlight) {
        QList<QDBusPendingCall> batch;
        for (qsizetype i = first; i < std::min(calls.size(), first + kInFlight); ++i)
            batch.append(client.asyncCall(calls.at(i)));
        for (QDBusPendingCall& call : batch) {
            call.waitForFinished();
            if (call.reply().type() != QDBusMessage::ReplyMessage)
                std::fprintf(stderr, "%s\n", qPrintable(call.reply().errorMessage()));
            replies.append(call.reply());
        }
    }
    return replies;
}

QList<QDBusObjectPath> createMany(const QDBusConnection& client, int count)
{
    const QList<QDBusMessage> calls(count, componentCall(QStringLiteral("CreateObject"), QStringLiteral("Page")));
    QList<QDBusObjectPath> paths;
    for (const QDBusMessage& reply : callAll(client, calls))
        paths.append(qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)));
    return paths;
}

void releaseAll(const QDBusConnection& client, const QList<QDBusObjectPath>& paths)
{
    QList<QDBusMessage> calls;
    for (const QDBusObjectPath& path : paths)
        calls.append(componentCall(QStringLiteral("ReleaseObject"), QVariant::fromValue(path)));
    callAll(client, calls);
}

double usPerObject(double ms) { return ms * 1000.0 / kSample; }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int many = argc > 1 ? std::atoi(argv[1]) : 50000;
    testing::TestBus bus;
    const QDBusConnection other = bus.connection();
    other.call(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Page"))); // the server is up

    const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("bench-client"));
    QList<QDBusObjectPath> few;
    const double createFew = usPerObject(bench::ms([&] { few = createMany(client, kSample); }));
    const double releaseFew = usPerObject(bench::ms([&] { releaseAll(client, few); }));
    bench::line("create, few objects", createFew, "us per object", "reference");
    bench::line("release, few objects", releaseFew, "us per object", "reference");

    // Another client's first object stays before these in the path order.
    QList<QDBusObjectPath> oldest = createMany(client, kSample);
    createMany(client, many - 2 * kSample);
    QList<QDBusObjectPath> newest;
    bench::line(qPrintable(QStringLiteral("create, beside %1 objects").arg(many)),
                usPerObject(bench::ms([&] { newest = createMany(client, kSample); })), "us per object",
                "within 2 x of few objects");
    bench::line(qPrintable(QStringLiteral("release of the oldest, beside %1 objects").arg(many)),
                usPerObject(bench::ms([&] { releaseAll(client, oldest); })), "us per object",
                "within 1.5 x of few objects");
    bench::line(qPrintable(QStringLiteral("release of the newest, beside %1 objects").arg(many)),
                usPerObject(bench::ms([&] { releaseAll(client, newest); })), "us per object",
                "within 1.5 x of few objects");

    QDBusConnection::disconnectFromBus(QStringLiteral("bench-client")); // leaves with everything else it holds
    QThread::msleep(200); // the bus tells the server first
    bench::line(qPrintable(QStringLiteral("answer to another client while a leaver's %1 objects go").arg(many - 2 * kSample)),
                bench::ms([&] { other.call(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Page"))); }),
                "ms", "under 1000 ms");
    return 0;
}
