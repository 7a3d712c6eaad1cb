#include "platform/com/ComponentServer.h"
#include "platform/com/RemoteObject.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusContext>
#include <QScopeGuard>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace tracelet;

namespace {

const QString kService = QStringLiteral("com.brackwell.Test");
const QString kInterface = QStringLiteral("com.brackwell.Test.Counter");

class Counter : public QObject, public QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.Test.Counter")
public:
    explicit Counter(std::atomic<int>& alive, std::atomic<int>& watchedEnds) : alive_(alive), watchedEnds_(watchedEnds)
    {
        ++alive_;
    }
    ~Counter() override
    {
        // Something still waits for this object's end (the bus connection
        // would search its whole object tree for it).
        if (receivers(SIGNAL(destroyed(QObject*))) > 0)
            ++watchedEnds_;
        --alive_;
    }
public slots:
    int Next() { return ++count_; }
    int Fail()
    {
        return com::serve(*this, QStringLiteral("com.brackwell.Test.Error"),
                          [&]() -> int { throw Error(QStringLiteral("Refused"), QStringLiteral("no, thanks")); });
    }
private:
    std::atomic<int>& alive_;
    std::atomic<int>& watchedEnds_;
    int count_ = 0;
};

} // namespace

class TestComponentServer : public QObject {
    Q_OBJECT

private slots:
    // The server runs on a thread of its own, as it would in its own process,
    // so the test's blocking calls can be served.
    void init()
    {
        alive_ = 0;
        watchedEnds_ = 0;
        bus_ = std::make_unique<testing::TestBus>();
        serverThread_.start();
        QMetaObject::invokeMethod(&serverContext_, [this] {
            QDBusConnection connection = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("server"));
            server_ = new com::ComponentServer(connection, kService);
            server_->registerClass(QStringLiteral("Counter"), kInterface,
                                   [this](const com::ObjectContext&) { return std::make_unique<Counter>(alive_, watchedEnds_); });
            server_->start();
        }, Qt::BlockingQueuedConnection);
    }

    void cleanup()
    {
        QMetaObject::invokeMethod(&serverContext_, [this] {
            delete server_;
            QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        }, Qt::BlockingQueuedConnection);
        serverThread_.quit();
        serverThread_.wait();
        bus_.reset();
    }

    void objectsAreCreatedCalledAndReleased()
    {
        {
            com::RemoteObject first(bus_->connection(), kService, QStringLiteral("Counter"), kInterface);
            com::RemoteObject second(bus_->connection(), kService, QStringLiteral("Test.Counter"), kInterface);
            QCOMPARE(first.path(), QStringLiteral("/Counter/0000000001"));
            QCOMPARE(second.path(), QStringLiteral("/Counter/0000000002"));
            QCOMPARE(com::answer<int>(first.call(QStringLiteral("Next"))), 1);
            QCOMPARE(com::answer<int>(first.call(QStringLiteral("Next"))), 2);
            QCOMPARE(com::answer<int>(second.call(QStringLiteral("Next"))), 1);
            QTRY_COMPARE(alive_.load(), 2);
        }
        QTRY_COMPARE(alive_.load(), 0);
    }

    void errorsAreNamed()
    {
        try {
            com::RemoteObject unknown(bus_->connection(), kService, QStringLiteral("Nothing"), kInterface);
            QFAIL("created an unknown class");
        } catch (const com::BusError& e) {
            QCOMPARE(e.name(), QStringLiteral("com.brackwell.ComponentServer.Error.UnknownClass"));
        }
        com::RemoteObject counter(bus_->connection(), kService, QStringLiteral("Counter"), kInterface);
        try {
            counter.call(QStringLiteral("Fail"));
            QFAIL("no error");
        } catch (const com::BusError& e) {
            QCOMPARE(e.name(), QStringLiteral("com.brackwell.Test.Error.Refused"));
            QCOMPARE(e.message(), QStringLiteral("no, thanks"));
        }
        QVERIFY_THROWS_EXCEPTION(com::BusError, counter.call(QStringLiteral("Next"), {QStringLiteral("wrong argument")}));
    }

    void onlyTheOwnerReleases()
    {
        com::RemoteObject counter(bus_->connection(), kService, QStringLiteral("Counter"), kInterface);
        QDBusConnection other = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("other"));
        QDBusMessage release = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                              QStringLiteral("com.brackwell.ComponentServer"),
                                                              QStringLiteral("ReleaseObject"));
        release << QVariant::fromValue(QDBusObjectPath(counter.path()));
        const QDBusMessage reply = other.call(release);
        QCOMPARE(reply.errorName(), QStringLiteral("com.brackwell.ComponentServer.Error.AccessDenied"));
        QCOMPARE(alive_.load(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    // Another process creates two objects and ends without releasing them.
    void aDepartedClientsObjectsAreReleased()
    {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral("sh"), {QStringLiteral("-c"),
            QStringLiteral("for i in 1 2; do dbus-send --session --print-reply --dest=%1 / "
                           "com.brackwell.ComponentServer.CreateObject string:Counter || exit 1; done").arg(kService)});
        QVERIFY(client.waitForFinished(10000));
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        QVERIFY(client.readAllStandardOutput().contains("/Counter/0000000002"));
        QTRY_COMPARE(alive_.load(), 0);
    }

    // However an object ends, its release costs the same whatever the number
    // of objects: nothing is left watching for its end.
    void anEndedObjectLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("released") << QStringLiteral("released");
        QTest::newRow("its client left") << QStringLiteral("client left");
        QTest::newRow("the server stopped") << QStringLiteral("server stopped");
    }

    void anEndedObjectLeavesNothingBehind()
    {
        QFETCH(QString, end);
        QDBusConnection client = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("client"));
        const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("client")); });
        const auto componentCall = [](const QString& member, const QVariant& argument) {
            QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                               QStringLiteral("com.brackwell.ComponentServer"), member);
            call << argument;
            return call;
        };
        QList<QDBusObjectPath> paths;
        for (int i = 0; i < 3; ++i)
            paths.append(client.call(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Counter")))
                             .arguments().value(0).value<QDBusObjectPath>());
        QCOMPARE(alive_.load(), 3);
        if (end == u"released") {
            for (const QDBusObjectPath& path : paths)
                QCOMPARE(client.call(componentCall(QStringLiteral("ReleaseObject"), QVariant::fromValue(path))).type(),
                         QDBusMessage::ReplyMessage);
        } else if (end == u"client left") {
            client = QDBusConnection(QString()); // the last hold on the connection
            QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        } else {
            QMetaObject::invokeMethod(&serverContext_, [this] { server_->stop(); }, Qt::BlockingQueuedConnection);
        }
        QTRY_COMPARE(alive_.load(), 0);
        QCOMPARE(watchedEnds_.load(), 0);
    }

private:
    struct ServerThread : QThread {
        ServerThread(QObject* context) { context->moveToThread(this); }
    };
    std::unique_ptr<testing::TestBus> bus_;
    QObject serverContext_;
    ServerThread serverThread_{&serverContext_};
    com::ComponentServer* server_ = nullptr;
    std::atomic<int> alive_{0};
    std::atomic<int> watchedEnds_{0};
};

QTEST_GUILESS_MAIN(TestComponentServer)
#include "tst_componentserver.moc"
