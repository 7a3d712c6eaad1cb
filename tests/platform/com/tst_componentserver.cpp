/*
 * Tests a D-Bus component server that runs on its own thread with its own connection to a private
 * test bus, serving Counter objects. Clients call CreateObject and ReleaseObject at "/" and reach
 * each object at a numbered path, either through RemoteObject or through raw messages on further
 * named connections. Every Counter shares two atomic counters with the fixture: alive_ counts
 * living objects and watchedEnds_ counts objects that still had a listener on their end when
 * destroyed. Anything that touches the server runs on its thread through blocking invokes on
 * serverContext_. init brings up the bus, the thread and the server in that order, and cleanup
 * takes them down in reverse.
 */
#include "platform/com/ComponentServer.h"
#include "platform/com/OwnedObject.h"
#include "platform/com/RemoteObject.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusPendingCall>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QProcess>
#include <QTest>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

using namespace tracelet;

namespace {

const QString kService = QStringLiteral("com.brackwell.Test");
const QString kInterface = QStringLiteral("com.brackwell.Test.Counter");

// A remote class with a Step property exported from step_ and two slots. Each instance adds itself
// to alive_ for as long as it lives.
class Counter : public com::OwnedObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.Test.Counter")
    Q_PROPERTY(int Step MEMBER step_)
public:
    Counter(const com::ObjectContext& context, std::atomic<int>& alive, std::atomic<int>& watchedEnds)
        : com::OwnedObject(context), alive_(alive), watchedEnds_(watchedEnds)
    {
        ++alive_;
    }
    // Runs on the server's thread, so the counters it changes are atomics read from the test's
    // thread.
    ~Counter() override
    {
        // Something still waits for this object's end (the bus connection
        // would search its whole object tree for it).
        if (receivers(SIGNAL(destroyed(QObject*))) > 0)
            ++watchedEnds_;
        --alive_;
    }
public slots:
    // Adds step_ to the running count and returns the sum: with the default step 1 the calls give
    // 1, 2, 3; once Step is set to 5, the first call gives 5.
    int Next() { return count_ += step_; }
    int Fail()
    {
        // com::serve turns the thrown Error into a bus error whose name joins the given prefix
        // with the Error's first argument, "com.brackwell.Test.Error.Refused", and whose message
        // is its second argument, as errorsAreNamed checks.
        return com::serve(*this, QStringLiteral("com.brackwell.Test.Error"),
                          [&]() -> int { throw Error(QStringLiteral("Refused"), QStringLiteral("no, thanks")); });
    }
private:
    // References to the fixture's counters; the fixture outlives every object, because cleanup
    // deletes the server before it returns.
    std::atomic<int>& alive_;
    std::atomic<int>& watchedEnds_;
    int count_ = 0;
    int step_ = 1;
};

} // namespace

class TestComponentServer : public QObject {
    Q_OBJECT

private slots:
    // The server runs on a thread of its own, as it would in its own process,
    // so the test's blocking calls can be served. Qt warns of misuse (an
    // object made on a thread that does not own its parent): a warning fails
    // the test.
    void init()
    {
        // The pattern matches any text, so every warning Qt prints during a test fails that test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        alive_ = 0;
        watchedEnds_ = 0;
        bus_ = std::make_unique<testing::TestBus>();
        // Each test gets a new private bus, so object numbering starts again at 1.
        VERIFY_STARTED(*bus_);
        // The thread must be running its event loop before the blocking invoke, or the invoke
        // would wait forever for a thread that never picks it up.
        serverThread_.start();
        // The server is built on its own thread so the objects it parents live there; the raw
        // pointer is owned by the fixture and is deleted in cleanup.
        QMetaObject::invokeMethod(&serverContext_, [this] { server_ = startServer(QStringLiteral("server")).release(); },
                                  Qt::BlockingQueuedConnection);
    }

    void cleanup()
    {
        QMetaObject::invokeMethod(&serverContext_, [this] {
            delete std::exchange(server_, nullptr); // none when the bus did not come up
            // The named connection is closed on the same thread that deleted the server, after the
            // server is gone.
            QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        }, Qt::BlockingQueuedConnection);
        // The thread stops only after the server is deleted, and the bus goes last, once nothing
        // is left connected to it.
        serverThread_.quit();
        serverThread_.wait();
        bus_.reset();
    }

    void objectsAreCreatedCalledAndReleased()
    {
        {
            com::RemoteObject first(bus_->connection(), kService, QStringLiteral("Counter"), kInterface);
            // The class name "Test.Counter" also creates a Counter. Paths number the objects with
            // ten digits, in order of creation across all classes.
            com::RemoteObject second(bus_->connection(), kService, QStringLiteral("Test.Counter"), kInterface);
            QCOMPARE(first.path(), QStringLiteral("/Counter/0000000001"));
            QCOMPARE(second.path(), QStringLiteral("/Counter/0000000002"));
            QCOMPARE(com::answer<int>(first.call(QStringLiteral("Next"))), 1);
            QCOMPARE(com::answer<int>(first.call(QStringLiteral("Next"))), 2);
            QCOMPARE(com::answer<int>(second.call(QStringLiteral("Next"))), 1);
            // QTRY because the constructors run on the server's thread, asynchronously to this
            // one.
            QTRY_COMPARE(alive_.load(), 2);
        }
        // Leaving the scope destroys both proxies, which releases their objects on the server.
        QTRY_COMPARE(alive_.load(), 0);
    }

    void errorsAreNamed()
    {
        try {
            com::RemoteObject unknown(bus_->connection(), kService, QStringLiteral("Nothing"), kInterface);
            QFAIL("created an unknown class");
        } catch (const com::BusError& e) {
            // An unknown class makes the RemoteObject constructor throw, so no proxy exists.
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
        // Next takes no arguments, so the call is rejected and RemoteObject throws.
        QVERIFY_THROWS_EXCEPTION(com::BusError, counter.call(QStringLiteral("Next"), {QStringLiteral("wrong argument")}));
    }

    void onlyTheOwnerReleases()
    {
        com::RemoteObject counter(bus_->connection(), kService, QStringLiteral("Counter"), kInterface);
        // A second, separately named connection is a different client from the one that created
        // the object.
        QDBusConnection other = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("other"));
        QDBusMessage release = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                              QStringLiteral("com.brackwell.ComponentServer"),
                                                              QStringLiteral("ReleaseObject"));
        // The path must travel as a D-Bus object path, not as a string.
        release << QVariant::fromValue(QDBusObjectPath(counter.path()));
        const QDBusMessage reply = other.call(release);
        QCOMPARE(reply.errorName(), QStringLiteral("com.brackwell.ComponentServer.Error.AccessDenied"));
        // The refused release leaves the object alive.
        QCOMPARE(alive_.load(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    // An object answers only the client that created it: any other is
    // refused every member and every property, and the object is as it was.
    // What the object is, its introspection tells anyone.
    void anotherClientReachesNothingOfAnObject_data()
    {
        // Every row except introspection expects AccessDenied, whether a method, a property read
        // or write, or a call naming no interface is used.
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("a member") << kInterface << "Next" << QVariantList{} << "com.brackwell.ComponentServer.Error.AccessDenied";
        QTest::newRow("a member that fails") << kInterface << "Fail" << QVariantList{}
                                             << "com.brackwell.ComponentServer.Error.AccessDenied";
        QTest::newRow("a member of no interface named") << QString() << "Next" << QVariantList{}
                                                        << "com.brackwell.ComponentServer.Error.AccessDenied";
        QTest::newRow("a property read") << properties << "Get" << QVariantList{kInterface, QStringLiteral("Step")}
                                         << "com.brackwell.ComponentServer.Error.AccessDenied";
        QTest::newRow("a property written")
            << properties << "Set" << QVariantList{kInterface, QStringLiteral("Step"), QVariant::fromValue(QDBusVariant(5))}
            << "com.brackwell.ComponentServer.Error.AccessDenied";
        QTest::newRow("every property") << properties << "GetAll" << QVariantList{kInterface}
                                        << "com.brackwell.ComponentServer.Error.AccessDenied";
        // The bus lets a caller leave the interface of a property unnamed.
        QTest::newRow("a property read, no interface named")
            << properties << "Get" << QVariantList{QString(), QStringLiteral("Step")}
            << "com.brackwell.ComponentServer.Error.AccessDenied";
        QTest::newRow("a property written, no interface named")
            << properties << "Set" << QVariantList{QString(), QStringLiteral("Step"), QVariant::fromValue(QDBusVariant(5))}
            << "com.brackwell.ComponentServer.Error.AccessDenied";
        QTest::newRow("every property, no interface named") << properties << "GetAll" << QVariantList{QString()}
                                                            << "com.brackwell.ComponentServer.Error.AccessDenied";
        // An empty error name means the call succeeds, and its reply is checked below for the
        // interface name.
        QTest::newRow("introspection") << QStringLiteral("org.freedesktop.DBus.Introspectable") << "Introspect"
                                       << QVariantList{} << "";
    }

    void anotherClientReachesNothingOfAnObject()
    {
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, error);
        com::RemoteObject counter(bus_->connection(), kService, QStringLiteral("Counter"), kInterface);
        // The owner calls first so its later call can show that the count moved by exactly one
        // across the other client's attempt.
        QCOMPARE(com::answer<int>(counter.call(QStringLiteral("Next"))), 1);
        QDBusConnection other = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("other"));
        // The guard closes the "other" connection even when a failed comparison returns early.
        const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("other")); });

        QDBusMessage call = QDBusMessage::createMethodCall(kService, counter.path(), interface, member);
        call.setArguments(arguments);
        const QDBusMessage reply = other.call(call);
        QCOMPARE(reply.errorName(), error);
        if (error.isEmpty())
            QVERIFY(reply.arguments().value(0).toString().contains(kInterface));

        // Count 2 and Step still 1 show that the refused call, including the Set rows that try 5,
        // changed nothing.
        QCOMPARE(com::answer<int>(counter.call(QStringLiteral("Next"))), 2);
        QDBusMessage step = QDBusMessage::createMethodCall(kService, counter.path(),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        step << kInterface << QStringLiteral("Step");
        QCOMPARE(bus_->connection().call(step).arguments().value(0).value<QDBusVariant>().variant(), QVariant(1));
    }

    // The client the object belongs to reads and writes the properties its
    // class declares, and no others; the interface may be left unnamed.
    void theOwnerReadsAndWritesTheProperties_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::newRow("its interface named") << kInterface;
        QTest::newRow("no interface named") << QString();
    }

    void theOwnerReadsAndWritesTheProperties()
    {
        QFETCH(QString, interface);
        // The proxy is bound to the Properties interface, so call() sends Get, Set and GetAll.
        com::RemoteObject counter(bus_->connection(), kService, QStringLiteral("Counter"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"));
        counter.call(QStringLiteral("Set"), {interface, QStringLiteral("Step"), QVariant::fromValue(QDBusVariant(5))});
        QCOMPARE(com::answer<QDBusVariant>(counter.call(QStringLiteral("Get"), {interface, QStringLiteral("Step")})).variant(),
                 QVariant(5));
        // GetAll lists only Step: the inherited objectName property is not exported.
        QCOMPARE(com::answer<QVariantMap>(counter.call(QStringLiteral("GetAll"), {interface})),
                 (QVariantMap{{QStringLiteral("Step"), 5}}));
        const QDBusMessage next = bus_->connection().call(
            QDBusMessage::createMethodCall(kService, counter.path(), kInterface, QStringLiteral("Next")));
        // With Step at 5 and the count at 0, the first Next gives 5.
        QCOMPARE(next.arguments().value(0).toInt(), 5);

        // Returns the name of the bus error a call throws, or an empty string if it succeeds.
        const auto errorOf = [&](const QString& member, const QVariantList& arguments) {
            try {
                counter.call(member, arguments);
            } catch (const com::BusError& e) {
                return e.name();
            }
            return QString();
        };
        QCOMPARE(errorOf(QStringLiteral("Get"), {kInterface, QStringLiteral("objectName")}),
                 QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
        // A string list cannot become the int Step, so the bus reports InvalidArgs.
        QCOMPARE(errorOf(QStringLiteral("Set"), {kInterface, QStringLiteral("Step"),
                                                 QVariant::fromValue(QDBusVariant(QStringList{QStringLiteral("x")}))}),
                 QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QCOMPARE(errorOf(QStringLiteral("GetAll"), {QStringLiteral("com.brackwell.Test.Other")}),
                 QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"));
    }

    // Another process creates two objects and ends without releasing them.
    void aDepartedClientsObjectsAreReleased()
    {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        client.setProcessEnvironment(environment);
        // The shell loop stops with exit code 1 at the first failed dbus-send, so a zero exit
        // means both creations succeeded.
        client.start(QStringLiteral("sh"), {QStringLiteral("-c"),
            QStringLiteral("for i in 1 2; do dbus-send --session --print-reply --dest=%1 / "
                           "com.brackwell.ComponentServer.CreateObject string:Counter || exit 1; done").arg(kService)});
        // Waits at most ten seconds.
        QVERIFY(client.waitForFinished(10000));
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        // The second creation printed path 2, so both objects existed before the process ended.
        QVERIFY(client.readAllStandardOutput().contains("/Counter/0000000002"));
        // Both objects go once the process's bus connection closes, although it never released
        // them.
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
            // A named connection stays open while any QDBusConnection still refers to it, so this
            // handle is dropped before disconnectFromBus closes it.
            client = QDBusConnection(QString()); // the last hold on the connection
            QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        } else {
            // stop runs on the server's thread, where the server lives.
            QMetaObject::invokeMethod(&serverContext_, [this] { server_->stop(); }, Qt::BlockingQueuedConnection);
        }
        QTRY_COMPARE(alive_.load(), 0);
        // Zero means no ended object still had a listener on its end when it was destroyed.
        QCOMPARE(watchedEnds_.load(), 0);
    }

    // Calls waiting together from one client, releases taken from the middle
    // of the creations: every call is answered for its own object, a released
    // object is gone from the bus when its release is answered, and the bus
    // lists exactly the living objects.
    void callsInFlightAreEachServed()
    {
        QDBusConnection client = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("client"));
        const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("client")); });
        constexpr int kCount = 100; // the bus allows a connection 128 calls waiting
        QList<QDBusPendingCall> creations;
        for (int i = 0; i < kCount; ++i)
            creations.append(client.asyncCall(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Counter"))));
        QStringList paths;
        for (QDBusPendingCall& creation : creations) {
            creation.waitForFinished();
            QVERIFY2(creation.reply().type() == QDBusMessage::ReplyMessage, qPrintable(creation.reply().errorName() + creation.reply().errorMessage()));
            paths.append(creation.reply().arguments().value(0).value<QDBusObjectPath>().path());
        }
        for (int i = 0; i < kCount; ++i)
            QCOMPARE(paths.at(i), QStringLiteral("/Counter/%1").arg(i + 1, 10, 10, QLatin1Char('0')));

        // Every third object goes while the next objects are being created.
        QList<QDBusPendingCall> calls;
        QStringList released;
        // i runs 0, 3, …, 99: 34 releases interleaved with 34 creations, so 68 calls wait
        // together.
        for (int i = 0; i < kCount; i += 3) {
            calls.append(client.asyncCall(componentCall(QStringLiteral("ReleaseObject"),
                                                        QVariant::fromValue(QDBusObjectPath(paths.at(i))))));
            calls.append(client.asyncCall(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Counter"))));
            released.append(paths.at(i));
        }
        for (QDBusPendingCall& call : calls) {
            call.waitForFinished();
            QCOMPARE(call.reply().type(), QDBusMessage::ReplyMessage);
            // Release replies carry no arguments; each creation reply adds a path, numbered 101 to
            // 134.
            if (!call.reply().arguments().isEmpty())
                paths.append(call.reply().arguments().value(0).value<QDBusObjectPath>().path());
        }
        QStringList living;
        for (const QString& path : std::as_const(paths))
            if (!released.contains(path))
                living.append(path);
        // 100 − 34 + 34 = 100 objects alive.
        QCOMPARE(alive_.load(), int(living.size()));

        for (const QString& path : std::as_const(released)) {
            const QDBusMessage reply = client.call(
                QDBusMessage::createMethodCall(kService, path, kInterface, QStringLiteral("Next")));
            QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
        }
        for (const QString& path : std::as_const(living)) {
            const QDBusMessage reply = client.call(
                QDBusMessage::createMethodCall(kService, path, kInterface, QStringLiteral("Next")));
            // None of the living objects has been called yet, so each first Next gives 1.
            QCOMPARE(reply.arguments().value(0).toInt(), 1);
        }
        const QDBusMessage introspection = client.call(QDBusMessage::createMethodCall(
            kService, QStringLiteral("/Counter"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
            QStringLiteral("Introspect")));
        QStringList listed;
        static const QRegularExpression node(QStringLiteral("<node name=\"([^\"]+)\"/>"));
        // Each child node of /Counter in the introspection XML becomes a full path.
        for (const QRegularExpressionMatch& match : node.globalMatch(introspection.arguments().value(0).toString()))
            listed.append(QStringLiteral("/Counter/") + match.captured(1));
        // The zero padding makes text order match number order; the comparison expects
        // introspection to list the children sorted.
        living.sort();
        QCOMPARE(listed, living);
    }

    // A client that leaves while its creations and releases still wait.
    void aClientLeavingWithCallsInFlightLeavesNothing()
    {
        {
            QDBusConnection client = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("client"));
            const QDBusObjectPath first = client.call(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Counter")))
                                              .arguments().value(0).value<QDBusObjectPath>();
            // Neither the release nor the creations are waited for; the handle leaves scope before
            // disconnectFromBus closes the connection.
            client.asyncCall(componentCall(QStringLiteral("ReleaseObject"), QVariant::fromValue(first)));
            for (int i = 0; i < 100; ++i)
                client.asyncCall(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Counter")));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        // Objects created after the client left must go as well.
        QTRY_COMPARE(alive_.load(), 0);
        QCOMPARE(watchedEnds_.load(), 0);
        // The server still serves others.
        com::RemoteObject counter(bus_->connection(), kService, QStringLiteral("Counter"), kInterface);
        QCOMPARE(com::answer<int>(counter.call(QStringLiteral("Next"))), 1);
    }

    // Clients that create objects and leave the bus at once, before the
    // server has begun to watch them (its thread busy meanwhile): their
    // objects are released all the same.
    void clientsGoneBeforeTheyAreWatchedLeaveNothing()
    {
        constexpr int kClients = 4;
        constexpr int kObjectsEach = 50; // the bus allows a connection 128 calls waiting
        const auto created = std::make_shared<std::atomic<int>>(0);
        // Counted directly on the server's thread; the shared pointer keeps the counter alive for
        // a slot that may still fire after this function returns.
        connect(server_, &com::ComponentServer::objectCreated, server_, [created] { ++*created; }, Qt::DirectConnection);
        {
            const auto busy = std::make_shared<QSemaphore>();
            // Queues a task that holds the server's thread until the guard below releases the
            // semaphore, so no client is watched before it leaves.
            QMetaObject::invokeMethod(&serverContext_, [busy] { busy->acquire(); });
            const auto finished = qScopeGuard([busy] { busy->release(); });
            for (int c = 0; c < kClients; ++c) {
                const QString name = QStringLiteral("leaving %1").arg(c);
                // Each client's connection closes at the end of its own iteration, while the
                // server's thread is still held.
                const auto leave = qScopeGuard([name] { QDBusConnection::disconnectFromBus(name); });
                const QDBusConnection client = QDBusConnection::connectToBus(bus_->address(), name);
                for (int i = 0; i < kObjectsEach; ++i)
                    client.asyncCall(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Counter")));
                // Answered once the bus has passed the calls before it on.
                QVERIFY(client.interface()->isServiceRegistered(kService));
            }
        }
        // 4 × 50 = 200 creations must be served even though every client had already left.
        QTRY_COMPARE(created->load(), kClients * kObjectsEach);
        QTRY_COMPARE(alive_.load(), 0);
        QCOMPARE(watchedEnds_.load(), 0);
    }

    // The server ends while creations wait: each is answered, none is left.
    void theServerEndingAnswersCallsWaiting()
    {
        QDBusConnection client = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("client"));
        const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("client")); });
        QList<QDBusPendingCall> creations;
        for (int i = 0; i < 100; ++i)
            creations.append(client.asyncCall(componentCall(QStringLiteral("CreateObject"), QStringLiteral("Counter"))));
        // Waits until some creations are served, so the server is deleted partway through them.
        QTRY_VERIFY(alive_.load() > 0);
        QMetaObject::invokeMethod(&serverContext_, [this] {
            delete std::exchange(server_, nullptr);
        }, Qt::BlockingQueuedConnection);
        for (QDBusPendingCall& creation : creations) {
            creation.waitForFinished();
            // NoReply would mean a creation was never answered; any other reply, error or not,
            // counts as answered.
            QVERIFY2(creation.reply().errorName() != u"org.freedesktop.DBus.Error.NoReply",
                     qPrintable(creation.reply().errorMessage()));
        }
        // No QTRY: the blocking deletion on the server's thread has already ended every object.
        QCOMPARE(alive_.load(), 0);
    }

    // A server that ends with an answer of its own gives it to every call
    // that reaches it from then on, at "/" and at every path, introspection
    // included: at the step where its objects leave (its name already given
    // up), and once it has stopped, though its thread is busy finishing its
    // work. A proxy takes that answer as having reached nothing, so its call
    // goes to the server that serves the name now.
    void anEndingServerAnswersEveryCallWithItsEndingAnswer_data()
    {
        QTest::addColumn<bool>("whileObjectsLeave");
        QTest::newRow("while its objects leave") << true;
        QTest::newRow("once it has stopped") << false;
    }

    void anEndingServerAnswersEveryCallWithItsEndingAnswer()
    {
        QFETCH(bool, whileObjectsLeave);
        com::RemoteObject counter(bus_->connection(), kService, QStringLiteral("Counter"), kInterface);
        QCOMPARE(com::answer<int>(counter.call(QStringLiteral("Next"))), 1);
        // The unique name of the server's connection: calls addressed to it reach this server even
        // after it gives up the service name.
        const QString owner = counter.owner();
        const com::EndingAnswer ending{QStringLiteral("com.brackwell.Test.Error.Ending"), QStringLiteral("ending")};

        const auto call = [&](const QString& path, const QString& interface, const QString& member,
                              const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(owner, path, interface, member);
            message.setArguments(arguments);
            // Blocks for at most five seconds, so an unanswered call fails the test instead of
            // hanging it.
            return bus_->connection().call(message, QDBus::Block, 5000);
        };
        const QString introspectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
        const auto callEverywhere = [&] {
            // Six calls: the object's member, its property and its introspection, CreateObject and
            // introspection at "/", and a path that holds no object.
            return QList<QDBusMessage>{
                call(counter.path(), kInterface, QStringLiteral("Next"), {}),
                call(counter.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {kInterface, QStringLiteral("Step")}),
                call(counter.path(), introspectable, QStringLiteral("Introspect"), {}),
                call(QStringLiteral("/"), QStringLiteral("com.brackwell.ComponentServer"), QStringLiteral("CreateObject"),
                     {QStringLiteral("Counter")}),
                call(QStringLiteral("/"), introspectable, QStringLiteral("Introspect"), {}),
                call(QStringLiteral("/Counter/0000000099"), kInterface, QStringLiteral("Next"), {})};
        };
        QList<QDBusMessage> replies;
        if (whileObjectsLeave) {
            // Called from the server's thread as the object leaves, the
            // server waits for the answers there. Connected on that thread
            // only while it stops: an object that leaves later calls nothing
            // of this function's, which may have returned by then.
            QMetaObject::invokeMethod(&serverContext_, [&] {
                // Only the first release makes the calls; replies is written on the server's
                // thread while the test's thread waits in the blocking invoke.
                const QMetaObject::Connection leaving = connect(server_, &com::ComponentServer::objectReleased, server_, [&] {
                    if (replies.isEmpty())
                        replies = callEverywhere();
                }, Qt::DirectConnection);
                server_->stop(ending);
                // Disconnected before the lambda returns, so no later release can touch replies or
                // callEverywhere after this function ends.
                disconnect(leaving);
            }, Qt::BlockingQueuedConnection);
        } else {
            QMetaObject::invokeMethod(&serverContext_, [&] { server_->stop(ending); }, Qt::BlockingQueuedConnection);
            // The server's thread finishes its work meanwhile; it goes on
            // whatever the answers.
            const auto busy = std::make_shared<QSemaphore>();
            // The semaphore holds the server's thread, so the ending answers below must come
            // without that thread running anything.
            QMetaObject::invokeMethod(&serverContext_, [busy] { busy->acquire(); });
            const auto finished = qScopeGuard([busy] { busy->release(); });
            replies = callEverywhere();
        }
        // One reply for each of the six calls, each carrying the ending answer's name and message.
        QCOMPARE(replies.size(), 6);
        for (const QDBusMessage& reply : std::as_const(replies)) {
            QCOMPARE(reply.errorName(), ending.errorName);
            QCOMPARE(reply.errorMessage(), ending.message);
        }

        std::unique_ptr<com::ComponentServer> next;
        QString notStarted; // thrown on the server's thread, it would end the test program
        QMetaObject::invokeMethod(&serverContext_, [&] {
            try {
                // A new server claims the same service name on a connection of its own.
                next = startServer(QStringLiteral("next server"));
            } catch (const Error& e) {
                notStarted = e.message();
            }
        }, Qt::BlockingQueuedConnection);
        // Deletes the next server and closes its connection on the server's thread, whichever way
        // the test ends.
        const auto endNext = qScopeGuard([&] {
            QMetaObject::invokeMethod(&serverContext_, [&] {
                next.reset();
                QDBusConnection::disconnectFromBus(QStringLiteral("next server"));
            }, Qt::BlockingQueuedConnection);
        });
        QVERIFY2(next, qPrintable(notStarted));
        try {
            // The proxy treats the ending answer as having reached nothing, creates a new object
            // in the next server, and that object's first Next gives 1.
            QCOMPARE(com::answer<int>(counter.call(QStringLiteral("Next"))), 1); // a new object, in the next server
        } catch (const com::BusError& e) {
            QFAIL(qPrintable(e.name()));
        }
        // The proxy now talks to a different connection.
        QVERIFY(counter.owner() != owner);
    }

private:
    // A server of Counter objects on a connection of its own, serving the
    // test's name; made on the server's thread, where it runs.
    std::unique_ptr<com::ComponentServer> startServer(const QString& connectionName)
    {
        // Opened by name, so whoever ends the server must also call disconnectFromBus with the
        // same name on the same thread.
        const QDBusConnection connection = QDBusConnection::connectToBus(bus_->address(), connectionName);
        auto server = std::make_unique<com::ComponentServer>(connection, kService);
        // Each Counter gets the fixture's counters so the tests can watch its lifetime.
        server->registerClass(QStringLiteral("Counter"), kInterface, [this](const com::ObjectContext& context) {
            return std::make_unique<Counter>(context, alive_, watchedEnds_);
        });
        // The class is registered before start, so a creation arriving right after start can find
        // it.
        server->start();
        return server;
    }

    static QDBusMessage componentCall(const QString& member, const QVariant& argument)
    {
        // A call on the server's own interface at "/", with a single argument: a class name or an
        // object path.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                           QStringLiteral("com.brackwell.ComponentServer"), member);
        call << argument;
        return call;
    }

    struct ServerThread : QThread {
        // Moves the context onto the new thread, so lambdas invoked on serverContext_ run there;
        // serverContext_ must be declared earlier so that it exists at this point.
        ServerThread(QObject* context) { context->moveToThread(this); }
    };
    // Declared first, so it is destroyed last, after the thread and the context.
    std::unique_ptr<testing::TestBus> bus_;
    QObject serverContext_;
    ServerThread serverThread_{&serverContext_};
    // Set in init and cleared by cleanup or by tests that delete the server; null once deleted or
    // when the bus did not come up.
    com::ComponentServer* server_ = nullptr;
    // Atomics because the server's thread writes them while the test's thread reads them.
    std::atomic<int> alive_{0};
    std::atomic<int> watchedEnds_{0};
};

// Runs with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestComponentServer)
#include "tst_componentserver.moc"
