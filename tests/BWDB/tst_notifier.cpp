/*
 * Tests bwdb::Notifier end to end through NotifyFixture, with a local SMTP sink and SNPP gateway
 * from the test fixtures as the servers. Each test commits event records, subscribes a contact,
 * and waits on three things: the event states from f.states(), the messages the servers received,
 * and the attemptFinished signal. That signal's second argument is an attempt count and its third
 * the final status, empty while the notification stays pending. initMain scales the timers so that
 * a build pass comes every 150 ms, a send pass every 600 ms and a commit pass every 15 ms. The
 * tests cover message text, the six-attempt limit, folding of later events, outcomes of events
 * that several notifications cover, restarts through f.start(), the end's wait for transfers,
 * password handling, status lines and the mail error texts.
 */
#include "BWDB/EmailNotification.h"
#include "BWDB/PagerNotification.h"
#include "platform/mail/MailAccount.h"
#include "platform/pager/PowerPage.h"
#include "tests/BWDB/NotifyFixture.h"
#include "tests/fixtures/SmtpSink.h"
#include "tests/fixtures/SnppGateway.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace tracelet;
using testing::makeRecord;
using testing::NotifyFixture;
using testing::SmtpSink;
using testing::SnppGateway;

namespace {

const QString kApp = QStringLiteral("App");
const QString kSaved = QStringLiteral("Saved");
// Six send passes at 600 ms take 3.6 s, well inside the 20 s limit used by the QTRY waits.
constexpr int kLong = 20000; // six send passes and more, with room to spare

// Builds the expected state list: one entry per committed event.
QStringList repeated(const QString& text, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(text);
    return list;
}

// The status of every finished attempt, in order (empty while pending).
QStringList attemptStatuses(const QSignalSpy& spy)
{
    QStringList statuses;
    // Argument 2 of attemptFinished is the status; argument 1, checked elsewhere, is the attempt
    // count.
    for (const QList<QVariant>& signal : spy)
        statuses.append(signal.at(2).toString());
    return statuses;
}

} // namespace

class TestNotifier : public QObject {
    Q_OBJECT

public:
    // Build pass 150 ms, send pass 600 ms, commit pass 15 ms.
    static void initMain() { qputenv("TRACELET_TIMER_SCALE", "0.01"); }

private slots:
    void aSubscribedContactIsMailedTheEventsOfItsType()
    {
        NotifyFixture f;
        SmtpSink sink;
        VERIFY_STARTED(sink);
        f.useMailServer(sink.server());
        // Only the first record carries variables; the body checked below lists these two lines.
        f.commit({makeRecord(kApp, kSaved, {{QStringLiteral("Operating System"), QStringLiteral("Linux")},
                                            {QStringLiteral("Counter"), QStringLiteral("42")}}),
                  makeRecord(kApp, kSaved), makeRecord(kApp, kSaved)});
        f.notifyCarolBy(QStringLiteral("Email"));

        // Three events of one subject fold into one notification, so all three end Notified while
        // the sink gets a single mail.
        QTRY_COMPARE_WITH_TIMEOUT(f.states(), repeated(QStringLiteral("Notified"), 3), kLong);
        QCOMPARE(sink.messages().size(), 1);
        const testing::ReceivedMail mail = sink.messages().first();
        QCOMPARE(mail.recipients, QStringList{QStringLiteral("carol@example.org")});
        QCOMPARE(mail.subject, QStringLiteral("Tracelet2000 Event Notification for event:Saved"));
        QStringList lines = mail.bodyLines();
        QVERIFY(!lines.isEmpty() && !lines.takeFirst().isEmpty()); // the date and time
        QCOMPARE(lines, testing::notificationBody(3, {QStringLiteral("Operating System = Linux"), QStringLiteral("Counter = 42")}));
        // Once the mail is out, nothing stays pending, the send timer stops and auto-unload is
        // armed.
        QTRY_COMPARE(f.notifier().pending().Count(), 0);
        QTRY_VERIFY(!f.notifier().sendTimerActive());
        QVERIFY(f.notifier().autoUnloadActive());
    }

    void anEventWithoutVariablesEndsWithAnEmptyLine()
    {
        NotifyFixture f;
        SmtpSink sink;
        VERIFY_STARTED(sink);
        f.useMailServer(sink.server());
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(QStringLiteral("Email"));
        QTRY_COMPARE_WITH_TIMEOUT(sink.messages().size(), 1, kLong);
        const QStringList lines = sink.messages().first().bodyLines();
        // With no variables, the body ends with the repetitions line and one empty line.
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("  Repetitions: 1"), QString()}));
        QVERIFY(!sink.messages().first().body.contains(QStringLiteral("Variables:")));
    }

    void withoutMailTheEventsSayEmailIsNotSupported()
    {
        NotifyFixture f;
        // A win.ini whose load entry is empty gives a system without mail support.
        f.writeWinIni("[windows]\r\nload=\r\n");
        QSignalSpy attempts(&f.notifier(), &bwdb::Notifier::attemptFinished);
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(QStringLiteral("Email"));
        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{QStringLiteral("Email Error: Email Not Supported")}, kLong);
        // Missing mail support is final at once: one attempt, not six.
        QCOMPARE(attempts.size(), 1);
        QCOMPARE(f.notifier().status(), QStringLiteral("False Emailing Carol"));
    }

    // Five failed attempts leave the notification pending; the sixth is final.
    void failuresAreTriedSixTimes_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("finalStatus");
        QTest::newRow("unknown recipient") << QStringLiteral("Email") << QStringLiteral("Email Error: Unknown Recipient");
        QTest::newRow("gateway refuses") << QStringLiteral("Pager")
                                         << QStringLiteral("Page error: 554 Message failed: paging terminal busy");
        QTest::newRow("no telephony") << QStringLiteral("Pager")
                                      << QStringLiteral("Page error: No telephony interface (TAPI) on this system: "
                                                        "set PagePort to snpp://host:port");
    }

    void failuresAreTriedSixTimes()
    {
        QFETCH(QString, method);
        QFETCH(QString, finalStatus);
        NotifyFixture f;
        // The sink refuses this address, so every mail attempt fails.
        SmtpSink sink({.reject = {QStringLiteral("nobody@example.org")}});
        VERIFY_STARTED(sink);
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        // The gateway refuses more pages than the test can send, so every page attempt fails.
        gateway.refuseNext(100);
        f.useMailServer(sink.server());
        // Only the gateway row points the pager at the gateway; the "no telephony" row keeps the
        // default port, which leads to the TAPI error in its final status.
        if (QString(QTest::currentDataTag()) == u"gateway refuses")
            f.usePagerPort(gateway.url());
        QSignalSpy attempts(&f.notifier(), &bwdb::Notifier::attemptFinished);
        // Both events fold into one notification, so both end with the final status.
        f.commit({makeRecord(kApp, kSaved), makeRecord(kApp, kSaved)});
        f.addContact(QStringLiteral("Nobody"), QStringLiteral("nobody@example.org"));
        f.subscribe(kApp, kSaved, QStringLiteral("Nobody"), method);
        f.newClient();

        QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 6, kLong);
        // Five attempts end with an empty status, meaning still pending, and the sixth with the
        // final one.
        QCOMPARE(attemptStatuses(attempts), QStringList(5, QString()) << finalStatus);
        QCOMPARE(attempts.last().at(1).toInt(), 6);
        QCOMPARE(f.states(), repeated(finalStatus, 2));
        QTRY_COMPARE(f.notifier().pending().Count(), 0);
        QTRY_VERIFY(!f.notifier().sendTimerActive());
        QVERIFY(sink.messages().isEmpty());
        QVERIFY(gateway.pages().isEmpty());
    }

    void aLaterAttemptCanSucceed_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("failures");
        QTest::newRow("page on the sixth attempt") << QStringLiteral("Pager") << 5;
        QTest::newRow("page on the first attempt") << QStringLiteral("Pager") << 0;
        QTest::newRow("mail after two network failures") << QStringLiteral("Email") << 2;
    }

    void aLaterAttemptCanSucceed()
    {
        QFETCH(QString, method);
        QFETCH(int, failures);
        NotifyFixture f;
        SmtpSink sink;
        VERIFY_STARTED(sink);
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        // The first `failures` pages are refused; with 0 the first page goes through.
        gateway.refuseNext(failures);
        f.usePagerPort(gateway.url());
        QTcpServer closed;
        // Taking a free port and closing it leaves an address that refuses connections.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        f.useMailServer(method == u"Email" ? QStringLiteral("127.0.0.1:%1").arg(closed.serverPort()) : sink.server());
        closed.close(); // nobody listens there: a network failure
        QSignalSpy attempts(&f.notifier(), &bwdb::Notifier::attemptFinished);
        // This is connected after the spy, so the spy already counts the attempt that just
        // finished; with 2 failures the server is switched after attempt 2 and attempt 3 succeeds.
        connect(&f.notifier(), &bwdb::Notifier::attemptFinished, this, [&] {
            if (attempts.size() == failures) // the server is back
                f.useMailServer(sink.server());
        });
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(method);

        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{QStringLiteral("Notified")}, kLong);
        QCOMPARE(attempts.size(), failures + 1);
        // A page counts failed attempts only; a mail counts every attempt.
        QCOMPARE(attempts.last().at(1).toInt(), method == u"Pager" ? failures : failures + 1);
        QCOMPARE(gateway.pages().size() + sink.messages().size(), 1);
        if (method == u"Pager")
            QCOMPARE(gateway.pages().first().message, QStringLiteral("TRACELET Saved (1) : A file was saved"));
    }

    // Separate notifications per contact and per application: nobody is skipped.
    void aSecondContactAndAnotherApplicationAreNotSkipped()
    {
        NotifyFixture f;
        SmtpSink sink;
        VERIFY_STARTED(sink);
        f.useMailServer(sink.server());
        const QString other = QStringLiteral("Other");
        // One Saved event per application and three subscriptions: three mails, but only two
        // events to mark Notified.
        f.commit({makeRecord(kApp, kSaved), makeRecord(other, kSaved)});
        f.addContact(QStringLiteral("Carol"), QStringLiteral("carol@example.org"));
        f.addContact(QStringLiteral("Dave"), QStringLiteral("dave@example.org"));
        f.subscribe(kApp, kSaved, QStringLiteral("Carol"), QStringLiteral("Email"));
        f.subscribe(kApp, kSaved, QStringLiteral("Dave"), QStringLiteral("Email"));
        f.subscribe(other, kSaved, QStringLiteral("Carol"), QStringLiteral("Email"));
        f.newClient();

        QTRY_COMPARE_WITH_TIMEOUT(sink.messages().size(), 3, kLong);
        QTRY_COMPARE(f.states(), repeated(QStringLiteral("Notified"), 2));
        QStringList received;
        for (const testing::ReceivedMail& mail : sink.messages())
            received.append(mail.recipients.join(u',') + u' ' + mail.bodyLines().value(1) + u' ' + mail.bodyLines().value(9));
        received.sort();
        QCOMPARE(received, (QStringList{
                               QStringLiteral("carol@example.org Application: App   Repetitions: 1"),
                               QStringLiteral("carol@example.org Application: Other   Repetitions: 1"),
                               QStringLiteral("dave@example.org Application: App   Repetitions: 1"),
                           }));
    }

    // An event two notifications cover stays "Queued" until both ended, and a
    // failure is not hidden by a success, whichever ends first.
    void anEventOfTwoContactsTakesTheOutcomeOfBoth_data()
    {
        QTest::addColumn<bool>("mail");          // MAPI=1: Nobody's mail goes to a server that refuses him
        QTest::addColumn<QString>("carolsMethod"); // delivered
        QTest::addColumn<QString>("outcome");
        // Carol's mail is delivered and Nobody's is refused by the sink.
        QTest::newRow("delivered, then refused") << true << QStringLiteral("Email")
                                                 << QStringLiteral("Email Error: Unknown Recipient");
        // Without mail support Nobody's mail fails at once, while Carol is paged.
        QTest::newRow("refused, then delivered") << false << QStringLiteral("Pager")
                                                 << QStringLiteral("Email Error: Email Not Supported");
    }

    void anEventOfTwoContactsTakesTheOutcomeOfBoth()
    {
        QFETCH(bool, mail);
        QFETCH(QString, carolsMethod);
        QFETCH(QString, outcome);
        NotifyFixture f;
        SmtpSink sink({.reject = {QStringLiteral("nobody@example.org")}});
        VERIFY_STARTED(sink);
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        f.usePagerPort(gateway.url());
        if (mail)
            f.useMailServer(sink.server());
        else
            f.writeWinIni("[windows]\r\nload=\r\n");
        f.commit({makeRecord(kApp, kSaved)});
        f.addContact(QStringLiteral("Carol"), QStringLiteral("carol@example.org"));
        f.addContact(QStringLiteral("Nobody"), QStringLiteral("nobody@example.org"));
        f.subscribe(kApp, kSaved, QStringLiteral("Carol"), carolsMethod);
        f.subscribe(kApp, kSaved, QStringLiteral("Nobody"), QStringLiteral("Email"));
        QStringList statesAtFirstOutcome;
        // Takes the states at the first attempt with a final status, before the other notification
        // has ended.
        connect(&f.notifier(), &bwdb::Notifier::attemptFinished, this, [&](const QString&, qint32, const QString& status) {
            if (!status.isEmpty() && statesAtFirstOutcome.isEmpty())
                statesAtFirstOutcome = f.states();
        });
        f.newClient();

        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{outcome}, kLong);
        // At that moment the shared event is still Queued, so it waits for both notifications.
        QCOMPARE(statesAtFirstOutcome, QStringList{QStringLiteral("Queued")});
        QCOMPARE(sink.messages().size() + gateway.pages().size(), 1); // Carol's
    }

    // One contact got the mail, the other's is still to go when the process
    // ends: the next process mails only the other one.
    void aRestartMailsOnlyTheContactStillWaiting()
    {
        NotifyFixture f;
        // This sink refuses Dave, so only Carol's mail goes out in the first process.
        SmtpSink first({.reject = {QStringLiteral("dave@example.org")}});
        VERIFY_STARTED(first);
        f.useMailServer(first.server());
        f.commit({makeRecord(kApp, kSaved)});
        f.addContact(QStringLiteral("Carol"), QStringLiteral("carol@example.org"));
        f.addContact(QStringLiteral("Dave"), QStringLiteral("dave@example.org"));
        f.subscribe(kApp, kSaved, QStringLiteral("Carol"), QStringLiteral("Email"));
        f.subscribe(kApp, kSaved, QStringLiteral("Dave"), QStringLiteral("Email"));
        QSignalSpy attempts(&f.notifier(), &bwdb::Notifier::attemptFinished);
        f.newClient();
        QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 2, kLong); // Carol's went out, Dave's is to be retried
        QCOMPARE(first.messages().size(), 1);
        // Dave's notification is the one left pending when the process ends.
        QTRY_COMPARE(f.notifier().pending().Count(), 1);

        SmtpSink second;
        VERIFY_STARTED(second);
        f.useMailServer(second.server());
        // f.start() ends this process and starts the next, which finds Dave's notification still
        // to go.
        f.start();
        f.newClient();
        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{QStringLiteral("Notified")}, kLong);
        QCOMPARE(second.messages().size(), 1);
        // Only Dave is mailed again; Carol is not mailed a second time.
        QCOMPARE(second.messages().first().recipients, QStringList{QStringLiteral("dave@example.org")});
        // No rows are left in NotificationOutcomes once the event has settled.
        QCOMPARE(f.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM NotificationOutcomes")).toInt(), 0);
    }

    void laterEventsFoldIntoAPendingNotification()
    {
        NotifyFixture f;
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        // The first page is refused, so the notification stays pending and open for folding.
        gateway.refuseNext(1);
        f.usePagerPort(gateway.url());
        QSignalSpy attempts(&f.notifier(), &bwdb::Notifier::attemptFinished);
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(QStringLiteral("Pager"));
        QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 1, kLong); // refused; pending for the next pass
        // These two events arrive while the first is pending and fold into it.
        f.commit({makeRecord(kApp, kSaved), makeRecord(kApp, kSaved)});

        QTRY_COMPARE_WITH_TIMEOUT(f.states(), repeated(QStringLiteral("Notified"), 3), kLong);
        QCOMPARE(gateway.pages().size(), 1);
        QCOMPARE(gateway.pages().first().pagerId, QStringLiteral("4711"));
        // The single page counts all three events.
        QCOMPARE(gateway.pages().first().message, QStringLiteral("TRACELET Saved (3) : A file was saved"));
    }

    void eventsLeftQueuedByAnEndedProcessAreNotifiedAfterTheNextStart()
    {
        NotifyFixture f;
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        f.useMailServer(QStringLiteral("127.0.0.1:%1").arg(closed.serverPort()));
        // The closed port makes the first attempt a network failure, which leaves the notification
        // pending.
        closed.close();
        QSignalSpy attempts(&f.notifier(), &bwdb::Notifier::attemptFinished);
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(QStringLiteral("Email"));
        QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 1, kLong);
        QCOMPARE(f.states(), QStringList{QStringLiteral("Queued")});

        SmtpSink sink;
        VERIFY_STARTED(sink);
        f.useMailServer(sink.server());
        // The next process sends the notification once the restart is done.
        f.start(); // the process ended with the notification pending
        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{QStringLiteral("Notified")}, kLong);
        QCOMPARE(sink.messages().size(), 1);
    }

    void aSentNotificationIsNotSentAgainWhenItsOutcomeCannotBeWritten()
    {
        NotifyFixture f;
        SmtpSink sink;
        VERIFY_STARTED(sink);
        f.useMailServer(sink.server());
        f.commit({makeRecord(kApp, kSaved)});
        f.addContact(QStringLiteral("Carol"), QStringLiteral("carol@example.org"));
        f.subscribe(kApp, kSaved, QStringLiteral("Carol"), QStringLiteral("Email"));
        // The trigger aborts only the write that marks an event Notified, so the mail goes out but
        // its outcome cannot be stored.
        f.open()->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF Notified ON Events "
                                         "WHEN NEW.Notified = 'Notified' BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
        QSignalSpy written(&f.notifier(), &bwdb::Notifier::outcomeWritten);
        f.newClient();

        QTRY_COMPARE_WITH_TIMEOUT(sink.messages().size(), 1, kLong);
        for (int pass = 0; pass < 3; ++pass) { // later send passes retry the write, never the mail
            // Runs a send pass and lets the store finish its commit, so each loop round tries the
            // outcome write again.
            f.notifier().sendPass();
            f.store->intake().finish();
        }
        QCOMPARE(written.size(), 0);
        QCOMPARE(f.notifier().pending().Count(), 1);
        QCOMPARE(f.states(), QStringList{QStringLiteral("Queued")});
        // The notification stays pending with its send timer running, so the write keeps being
        // retried.
        QVERIFY(f.notifier().sendTimerActive());

        f.open()->execute(QStringLiteral("DROP TRIGGER refuse"));
        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{QStringLiteral("Notified")}, kLong);
        // The outcome is written once the trigger is gone, and no second mail is sent.
        QCOMPARE(sink.messages().size(), 1);
        // The outcome is told once the store's turn that wrote it is back.
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, kLong);
    }

    // With no pager settings stored, the paging library is given the defaults.
    void pagerSettingsDefaultWhenNoneAreStored()
    {
        NotifyFixture f; // a configuration folder of its own, empty
        const bwdb::PagerSettings s = bwdb::PagerSettings::read();
        QCOMPARE((QStringList{s.PagePort, s.PageBaud, s.PageInitString, s.PageDialString, s.PageMaxChars, s.PageDebug,
                              s.PageSplash}),
                 (QStringList{QStringLiteral("TAPI"), QStringLiteral("2400"), QStringLiteral("AUTO"), QString(),
                              QStringLiteral("80"), QString(), QStringLiteral("N")}));
    }

    // An orderly stop while a mail travels: its outcome is written before the
    // process ends, and the next process does not send it again.
    void aMailUnderWayAtAStopIsNotSentAgain()
    {
        NotifyFixture f;
        SmtpSink sink;
        VERIFY_STARTED(sink);
        f.useMailServer(sink.server());
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(QStringLiteral("Email"));
        // Builds the notification so that the send pass below has something to send.
        f.build();
        f.notifier().sendPass(); // no event loop turns from here to the stop
        QCOMPARE(f.notifier().transfersInFlight(), 1);

        // The stop waits for the transfer under way and writes its outcome before it returns, so
        // Notified is seen without waiting.
        f.start();
        QCOMPARE(f.states(), QStringList{QStringLiteral("Notified")});
        f.build();
        f.notifier().sendPass();
        QCOMPARE(f.notifier().pending().Count(), 0);
        // The next process sends nothing new: the sink still holds one mail.
        QCOMPARE(sink.messages().size(), 1);
    }

    // A process that ends after the mail went out but before its outcome was
    // written (a crash; here the write is refused): the next start sends it
    // again and the event ends "Notified", never stuck "Queued".
    void aMailWhoseOutcomeWasNeverWrittenGoesAgainAfterARestart()
    {
        NotifyFixture f;
        SmtpSink sink;
        VERIFY_STARTED(sink);
        f.useMailServer(sink.server());
        f.commit({makeRecord(kApp, kSaved)});
        // The trigger refuses the write of Notified, so after the mail goes out the event stays
        // Queued.
        f.open()->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF Notified ON Events "
                                         "WHEN NEW.Notified = 'Notified' BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
        f.notifyCarolBy(QStringLiteral("Email"));
        QTRY_COMPARE_WITH_TIMEOUT(sink.messages().size(), 1, kLong);
        f.start();
        QCOMPARE(f.states(), QStringList{QStringLiteral("Queued")});

        f.open()->execute(QStringLiteral("DROP TRIGGER refuse"));
        f.newClient();
        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{QStringLiteral("Notified")}, kLong);
        // The restart sends the mail again, and this time the outcome is written.
        QCOMPARE(sink.messages().size(), 2);
        QCOMPARE(sink.messages().last().subject, sink.messages().first().subject);
    }

    // The end waits a while for a mail or page under way, then stops it, well
    // before the transfer's own time limit. One that went out whole but whose
    // answer never came may have arrived: it is not sent again, and its events
    // say it failed. One that cannot have arrived stays "Queued", and the next
    // process sends it once.
    void aTransferStillUnderWayAtTheEndIsStoppedAndNeverRepeated_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("delivered"); // the contact has it; the answer hangs
        QTest::addColumn<QString>("afterTheEnd");
        QTest::addColumn<int>("ownLimitMs"); // when the transfer would give up by itself
        QTest::newRow("mail answered late") << QStringLiteral("Email") << true << QStringLiteral("Email Error: Network Failure")
                                            << mail::Account::kTotalTimeoutMs;
        QTest::newRow("mail server silent") << QStringLiteral("Email") << false << QStringLiteral("Queued")
                                            << mail::Account::kConnectTimeoutMs; // no greeting: still connecting
        QTest::newRow("page answered late") << QStringLiteral("Pager") << true
                                            << QStringLiteral("Page error: SNPP exchange stopped") << pager::kTotalTimeoutMs;
        QTest::newRow("pager gateway silent") << QStringLiteral("Pager") << false << QStringLiteral("Queued")
                                              << pager::kTotalTimeoutMs;
    }

    void aTransferStillUnderWayAtTheEndIsStoppedAndNeverRepeated()
    {
        QFETCH(QString, method);
        QFETCH(bool, delivered);
        QFETCH(QString, afterTheEnd);
        QFETCH(int, ownLimitMs);
        NotifyFixture f;
        // This sink takes the mail but delays its answers by an hour.
        SmtpSink late({.answerDelaySeconds = 3600});
        VERIFY_STARTED(late);
        SmtpSink sink;
        VERIFY_STARTED(sink);
        QTcpServer silent; // takes connections, never greets
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        // When delivered, the gateway takes the page and never answers; otherwise it stays silent
        // from the start.
        gateway.setSendUnanswered(delivered);
        gateway.setSilent(!delivered);
        const bool mail = method == u"Email";
        f.useMailServer(delivered ? late.server() : QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        f.usePagerPort(gateway.url());
        // For mail, a delivery to either sink counts, so a resend would show as 2.
        auto deliveries = [&] { return mail ? late.messages().size() + sink.messages().size() : gateway.pages().size(); };
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(method);
        QTRY_COMPARE_WITH_TIMEOUT(f.notifier().transfersInFlight(), 1, kLong);
        // Waits until the contact has the message (delivered rows) before the end begins.
        QTRY_COMPARE_WITH_TIMEOUT(deliveries(), delivered ? 1 : 0, kLong);

        QElapsedTimer ending;
        ending.start();
        f.start(); // the end, and the next process
        // Stopped once the end's wait ran out, not left to run out its own
        // limit: the end took nearer the one than the other.
        QVERIFY2(ending.elapsed() < (bwdb::Notifier::kEndWaitMs + ownLimitMs) / 2,
                 qPrintable(QStringLiteral("the end took %1 ms; it waits %2 ms, the transfer's own limit is %3 ms")
                                .arg(ending.elapsed()).arg(bwdb::Notifier::kEndWaitMs).arg(ownLimitMs)));
        // A transfer that may have arrived is marked failed; one that cannot have arrived stays
        // Queued.
        QCOMPARE(f.states(), QStringList{afterTheEnd});
        // From here on every server answers at once, so a resend would succeed and be counted.
        f.useMailServer(sink.server()); // everyone answers at once from here on
        gateway.setSendUnanswered(false);
        gateway.setSilent(false);
        f.build();
        f.notifier().sendPass();
        // Failed events keep their status, so nothing is resent; Queued ones are sent once and end
        // Notified.
        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{delivered ? afterTheEnd : QStringLiteral("Notified")}, kLong);
        QTRY_COMPARE(f.notifier().pending().Count(), 0);
        // Exactly one delivery in all, counting both processes.
        QCOMPARE(deliveries(), 1);
    }

    // A hung mail server holds neither the server's thread nor a second transfer.
    void aHungMailServerBlocksNothing()
    {
        NotifyFixture f;
        QTcpServer hung; // takes connections, never answers
        QVERIFY(hung.listen(QHostAddress::LocalHost, 0));
        f.useMailServer(QStringLiteral("127.0.0.1:%1").arg(hung.serverPort()));
        QSignalSpy attempts(&f.notifier(), &bwdb::Notifier::attemptFinished);
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(QStringLiteral("Email"));
        QTRY_COMPARE_WITH_TIMEOUT(f.notifier().transfersInFlight(), 1, kLong);

        // Send passes come and go while the transfer hangs: each returns with
        // it still under way and the loop turns on (a blocked thread would
        // wait for the transfer's time limit, a minute). How long the loop
        // goes without turning meanwhile is bench_notifier's.
        for (int pass = 0; pass < 3; ++pass) {
            f.notifier().sendPass();
            QCOMPARE(f.notifier().transfersInFlight(), 1);
            bool turned = false;
            // The single shot runs only when the event loop turns, so seeing the flag set proves
            // the pass did not block.
            QTimer::singleShot(0, this, [&] { turned = true; });
            QTRY_VERIFY(turned);
        }
        QVERIFY(attempts.isEmpty());
        // The transfer's connection reaches the server when its thread gets to it.
        QTRY_VERIFY_WITH_TIMEOUT(hung.hasPendingConnections(), kLong);
        QTcpSocket* connection = hung.nextPendingConnection();
        QVERIFY(!hung.hasPendingConnections()); // one transfer only

        delete connection; // the server goes away: a network failure, tried again later
        hung.close();
        QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 1, kLong);
        // The dropped connection is a network failure: the status is empty, and the notification
        // will be tried again.
        QCOMPARE(attempts.first().at(2).toString(), QString());
        QCOMPARE(f.states(), QStringList{QStringLiteral("Queued")});
    }

    void aMailSignOnUsesThePasswordAndNeverShowsIt_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("status");
        QTest::newRow("right") << QStringLiteral("c0rrect-h0rse") << QStringLiteral("Notified");
        QTest::newRow("wrong") << QStringLiteral("wr0ng-b4ttery") << QStringLiteral("Signon error: 32003 MAPI Login Failure");
    }

    void aMailSignOnUsesThePasswordAndNeverShowsIt()
    {
        QFETCH(QString, password);
        QFETCH(QString, status);
        NotifyFixture f;
        // The sink accepts only this user and password.
        SmtpSink sink({.credentials = QStringLiteral("mailer:c0rrect-h0rse")});
        VERIFY_STARTED(sink);
        f.useMailServer(sink.server());
        settings::save(QStringLiteral("Brackwell"), QStringLiteral("Mail"), QStringLiteral("User"), QStringLiteral("mailer"));
        QFile file(mail::passwordFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(password.toUtf8() + '\n');
        file.close();
        // The password file is written with owner-only permissions before the transfer reads it.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

        // Static storage lets the capture-less lambda reach these, since qInstallMessageHandler
        // takes a plain function pointer.
        static QMutex mutex;
        static QStringList logged; // written by the transfer threads too
        // Cleared because the static list would otherwise keep lines from the previous data row.
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            QMutexLocker lock(&mutex);
            logged.append(text);
        });
        QSignalSpy attempts(&f.notifier(), &bwdb::Notifier::attemptFinished);
        f.commit({makeRecord(kApp, kSaved)});
        f.notifyCarolBy(QStringLiteral("Email"));
        QTRY_COMPARE_WITH_TIMEOUT(f.states(), QStringList{status}, kLong);
        // The previous handler is restored before the checks, so failing checks report through it.
        qInstallMessageHandler(previous);

        QCOMPARE(attempts.size(), 1);
        QMutexLocker lock(&mutex);
        // A failed sign-on must log at least one line; every logged line is then checked for the
        // password.
        QVERIFY(!logged.isEmpty() || status == u"Notified");
        for (const QString& line : std::as_const(logged))
            QVERIFY2(!line.contains(password), qPrintable(line));
        QCOMPARE(sink.messages().size(), status == u"Notified" ? 1 : 0);
    }

    void emptyBuildPassesShowInTheStatusLines()
    {
        NotifyFixture f;
        f.build();
        QCOMPARE(f.notifier().status(), QStringLiteral("No Notifications"));
        // The second number counts empty build passes: 0 after the first, 1 after the second.
        QCOMPARE(f.notifier().status2(), QStringLiteral("0 0"));
        f.build();
        QCOMPARE(f.notifier().status2(), QStringLiteral("0 1"));
        QVERIFY(f.notifier().autoUnloadActive());
        QVERIFY(!f.notifier().buildTimerActive());
        // With nothing to notify, the build timer stops and auto-unload is armed, after which the
        // status reads "unload".
        QTRY_COMPARE(f.notifier().status(), QStringLiteral("unload"));
    }

    // The commit pass wakes the notifier every 15 ms here: the build pass must still come.
    void wakingTheRunningBuildTimerDoesNotRestartIt()
    {
        NotifyFixture f;
        const qint32 before = f.notifier().emptyPolls();
        QTimer waker;
        connect(&waker, &QTimer::timeout, &f.notifier(), &bwdb::Notifier::wake);
        // Waking every 20 ms would keep resetting a 150 ms build timer if wake restarted it; at
        // least three empty polls show that the timer is left running.
        waker.start(20);
        QTRY_VERIFY2(f.notifier().emptyPolls() - before >= 3, qPrintable(QString::number(f.notifier().emptyPolls() - before)));
    }

    void aFailingBuildPassKeepsItsTimer()
    {
        NotifyFixture f;
        const auto file = f.store->database().open();
        // With the Events table renamed, the build pass fails on its query.
        file->execute(QStringLiteral("ALTER TABLE Events RENAME TO EventsAway")); // the build cannot read it
        f.notifier().wake();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^build pass: .*no such table")));
        f.build();
        // The failing pass leaves its timer active, so the next build still comes.
        QVERIFY(f.notifier().buildTimerActive());
        // Puts the table back under its name.
        file->execute(QStringLiteral("ALTER TABLE EventsAway RENAME TO Events"));
    }

    void theMailTextTableIsComplete_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("Notified");
        // MapiErrorText gives Notified for both 0 and 32000.
        QTest::newRow("32000") << 32000 << QStringLiteral("Notified");
        QTest::newRow("32006") << 32006 << QStringLiteral("Unknown Error");
        QTest::newRow("32014") << 32014 << QStringLiteral("Unknown Recipient");
        QTest::newRow("32015") << 32015 << QStringLiteral("Bad Reciept Type");
        QTest::newRow("32023") << 32023 << QStringLiteral("Network Failure");
        QTest::newRow("32052") << 32052 << QStringLiteral("Unknown Error");
        QTest::newRow("32054") << 32054 << QStringLiteral("No Originator in Compose Buffer");
    }

    void theMailTextTableIsComplete()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(bwdb::MapiErrorText(number), text);
    }
};

// QTEST_MAIN calls initMain before it creates the application, so the timer scale is set before
// anything reads it.
QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
