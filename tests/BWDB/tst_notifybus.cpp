/*
 * Tests, over a test message bus, that the BWDB log store mails or pages contacts about logged
 * events. Each test starts a TestBus with scaled-down timers and logs events through a LogsProxy.
 * It then adds a contact and a notification rule and constructs another LogsProxy to start a
 * notification pass. It polls the Notified column through states() until that column holds the
 * expected values. SmtpSink servers and a silent TCP server receive the mail, and subjects()
 * gathers what arrived. One test kills the service while a mail is under way and checks that the
 * next log store sends each mail at most once.
 */
#include "BWDB/client/LogsProxy.h"
#include "platform/db/Connection.h"
#include "platform/registry/SettingsStore.h"
#include "tests/BWDB/BusMail.h"
#include "tests/BWDB/NotifyFixture.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/SmtpSink.h"
#include "tests/fixtures/TestBus.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <optional>

using namespace tracelet;
using testing::enableMail;
using testing::makeRecord;

namespace {

// Reads the log store's database file in the bus data directory and returns each event's Notified
// value in EventID order. Index i is therefore the i-th logged event, and the list size counts the
// events stored so far.
QStringList states(const testing::TestBus& bus)
{
    const db::Connection c(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
    const db::Recordset events = c.select(QStringLiteral("SELECT Notified FROM Events ORDER BY EventID"));
    QStringList list;
    for (const QVariantList& row : events.rows())
        list.append(row.at(0).toString());
    return list;
}

// The subjects of every mail the servers received, sorted.
QStringList subjects(const QList<const testing::SmtpSink*>& servers)
{
    QStringList list;
    for (const testing::SmtpSink* server : servers) {
        for (const testing::ReceivedMail& mail : server->messages())
            list.append(mail.subject);
    }
    // Sorting makes the comparison independent of which server received which mail and of arrival
    // order.
    list.sort();
    return list;
}

// Bus name of the log store, used to find its process id and to wait until it leaves the bus.
const QString kService = QStringLiteral("com.brackwell.BWDB");

} // namespace

class TestNotifyBus : public QObject {
    Q_OBJECT

private slots:
    // What the viewer and a logging program do, end to end: the log store mails the contact.
    void aContactSubscribedByMailReceivesTheEvents()
    {
        // A timerScale of 0.01 shortens the service's timers so that notification passes and
        // retries finish within the test timeouts.
        testing::TestBus bus({.timerScale = 0.01});
        VERIFY_STARTED(bus);
        testing::SmtpSink sink;
        VERIFY_STARTED(sink);
        enableMail(bus, sink.server());

        bwdb::LogsProxy marshal(bus.connection());
        const QList<std::pair<QString, QString>> variables = {{QStringLiteral("Operating System"), QStringLiteral("Linux")},
                                                              {QStringLiteral("strFile"), QStringLiteral("C:\\a.txt")}};
        marshal.LogEvents({makeRecord(QStringLiteral("App"), QStringLiteral("Saved"), variables),
                           makeRecord(QStringLiteral("App"), QStringLiteral("Saved")),
                           makeRecord(QStringLiteral("App"), QStringLiteral("Opened"))});
        // All three events must be stored before the rule exists, so the later pass has to pick up
        // events logged earlier.
        QTRY_COMPARE(states(bus).size(), 3);

        bwdb::LogsProxy viewer(bus.connection());
        // repeat starts true so that a call which leaves it untouched fails the following check,
        // since a new rule must report false.
        bool success = false, repeat = true;
        viewer.AddEmailContact(QStringLiteral("Carol"), QStringLiteral("carol@example.org"), QStringLiteral("4711"),
                               QStringLiteral("5551234"), success);
        QVERIFY(success);
        viewer.AddToNotifications(QStringLiteral("App"), QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"), repeat);
        QVERIFY(!repeat);
        QCOMPARE(viewer.GetNotifications().recordCount(), 1);
        // Eve was never added as a contact, so a rule naming her is rejected with InvalidArgument.
        QCOMPARE(testing::busErrorOf([&] {
                     viewer.AddToNotifications(QStringLiteral("App"), QStringLiteral("Saved"), QStringLiteral("Eve"),
                                               QStringLiteral("Email"), repeat);
                 }),
                 QStringLiteral("com.brackwell.BWDB.Error.InvalidArgument"));
        QCOMPARE(testing::busErrorOf([&] { viewer.NotifyOfEvent(); }), QStringLiteral("com.brackwell.BWDB.Error.DataSourceNotFound"));

        bwdb::LogsProxy dialog(bus.connection()); // a new object starts a notification pass
        // Both Saved events match Carol's rule and become Notified, while Opened has no rule and
        // stays "No".
        QTRY_COMPARE_WITH_TIMEOUT(states(bus), (QStringList{QStringLiteral("Notified"), QStringLiteral("Notified"),
                                                            QStringLiteral("No")}), 20000);
        // Both Saved events go out in a single mail, which is why the body below is built for a
        // count of 2.
        QCOMPARE(sink.messages().size(), 1);
        const testing::ReceivedMail mail = sink.messages().first();
        QCOMPARE(mail.recipients, QStringList{QStringLiteral("carol@example.org")});
        QCOMPARE(mail.mailFrom, QStringLiteral("tracelet@example.org"));
        QCOMPARE(mail.subject, QStringLiteral("Tracelet2000 Event Notification for event:Saved"));
        const QStringList lines = mail.bodyLines();
        // Only the first of the 14 lines is checked for being non-empty. The other 13 must equal
        // notificationBody for two events and the variables of the first record.
        QCOMPARE(lines.size(), 14);
        QVERIFY(!lines.first().isEmpty());
        QCOMPARE(lines.mid(1), testing::notificationBody(2, {QStringLiteral("Operating System = Linux"),
                                                              QStringLiteral("strFile = C:\\a.txt")}));
    }

    // A client that starts the log store while the last one ends with a mail
    // under way is served, whatever the mail server does: the ending one stops
    // the mail in good time. Each mail goes out once: one that may have
    // arrived unanswered is not sent again and its event says it failed; one
    // that cannot have arrived is sent by the new log store.
    void aClientIsServedWhileTheLastLogStoreEndsWithAMailUnderWay_data()
    {
        QTest::addColumn<int>("answerAfter"); // seconds after the mail was taken; -1: not even a greeting
        QTest::addColumn<QString>("saved");
        // Set for the rows where the old store gave up on a mail the server may already have
        // taken, so the mail is not sent again.
        const QString unconfirmed = QStringLiteral("Email Error: Network Failure");
        QTest::newRow("answered after 1 s") << 1 << QStringLiteral("Notified");
        QTest::newRow("answered after 20 s") << 20 << unconfirmed;
        QTest::newRow("answered after 45 s") << 45 << unconfirmed;
        QTest::newRow("never answered") << 3600 << unconfirmed;
        QTest::newRow("no greeting") << -1 << QStringLiteral("Notified");
    }

    void aClientIsServedWhileTheLastLogStoreEndsWithAMailUnderWay()
    {
        QFETCH(int, answerAfter);
        QFETCH(QString, saved);
        testing::TestBus bus({.timerScale = 0.01});
        VERIFY_STARTED(bus);
        // std::max turns -1 into 0. In the no-greeting row this sink is never used.
        testing::SmtpSink late({.answerDelaySeconds = std::max(answerAfter, 0)});
        VERIFY_STARTED(late);
        testing::SmtpSink sink;
        VERIFY_STARTED(sink);
        QTcpServer silent; // takes connections, never greets
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // A negative answerAfter sends mail to the silent server, so no message can be handed
        // over.
        enableMail(bus, answerAfter < 0 ? QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()) : late.server());
        auto subscribe = [](bwdb::LogsProxy& logs, const QString& eventName) {
            bool repeat = true;
            logs.AddToNotifications(QStringLiteral("App"), eventName, QStringLiteral("Carol"), QStringLiteral("Email"), repeat);
            QVERIFY(!repeat);
        };
        {
            bwdb::LogsProxy logs(bus.connection());
            logs.LogEvents({makeRecord(QStringLiteral("App"), QStringLiteral("Saved")),
                            makeRecord(QStringLiteral("App"), QStringLiteral("Opened"))}); // no rule yet: it waits
            QTRY_COMPARE(states(bus).size(), 2);
            bool success = false;
            logs.AddEmailContact(QStringLiteral("Carol"), QStringLiteral("carol@example.org"), QString(), QString(), success);
            QVERIFY(success);
            subscribe(logs, QStringLiteral("Saved"));
            bwdb::LogsProxy dialog(bus.connection()); // a new object starts a notification pass
        }
        // Waits until the old store's mail is under way: either a connection is waiting on the
        // silent server, or the late sink has taken the message and not yet answered.
        if (answerAfter < 0)
            QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 20000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(late.messages().size(), 1, 20000);

        // kill returns 0 once SIGTERM has been delivered to the log store's process.
        QCOMPARE(::kill(pid_t(bus.pidOf(kService)), SIGTERM), 0);
        QVERIFY(bus.waitUntilGone(kService)); // the name is given up first; the process still ends
        // Mail is redirected before the new log store starts, so whatever it sends reaches the
        // answering sink.
        enableMail(bus, sink.server());
        std::optional<bwdb::LogsProxy> client;
        // Construction runs inside busErrorOf so that any bus error raised while the old store is
        // still ending is captured. An empty string means the client was served.
        QCOMPARE(testing::busErrorOf([&] { client.emplace(bus.connection()); }), QString());
        subscribe(*client, QStringLiteral("Opened")); // the new log store's mail
        bwdb::LogsProxy dialog(bus.connection());
        // Saved's state depends on the row, and Opened must be mailed by the new log store.
        QTRY_COMPARE_WITH_TIMEOUT(states(bus), (QStringList{saved, QStringLiteral("Notified")}), 20000);
        const QString subject = QStringLiteral("Tracelet2000 Event Notification for event:");
        // Exactly one subject per event across both servers shows that Saved was never sent twice.
        QCOMPARE(subjects({&late, &sink}), (QStringList{subject + QStringLiteral("Opened"), subject + QStringLiteral("Saved")}));
    }

    // Without a paging transport the page is tried six times, then the events say why.
    void aPageWithoutTransportEndsInThePageError()
    {
        testing::TestBus bus({.timerScale = 0.01});
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        logs.LogEvents({makeRecord(QStringLiteral("App"), QStringLiteral("Crashed"))});
        QTRY_COMPARE(states(bus).size(), 1);
        bool success = false, repeat = true;
        // Dave has no mail address, only pager fields, so only the Pager rule applies to him.
        logs.AddEmailContact(QStringLiteral("Dave"), QString(), QStringLiteral("4711"), QStringLiteral("5551234"), success);
        logs.AddToNotifications(QStringLiteral("App"), QStringLiteral("Crashed"), QStringLiteral("Dave"), QStringLiteral("Pager"), repeat);
        QVERIFY(success && !repeat);
        // This Crashed event is logged after the rule, while the first one was logged before it;
        // both must end in the page error.
        logs.LogEvents({makeRecord(QStringLiteral("App"), QStringLiteral("Crashed"))});

        const QString error = QStringLiteral("Page error: No telephony interface (TAPI) on this system: "
                                             "set PagePort to snpp://host:port");
        // Both events carry the same page error once the retries are used up.
        QTRY_COMPARE_WITH_TIMEOUT(states(bus), (QStringList{error, error}), 20000);
    }
};

// Runs the test slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestNotifyBus)
#include "tst_notifybus.moc"
