/*
 * Tests paging through an SNPP gateway fixture that runs in the same process. Each test starts the
 * gateway, sends a page through the page helper with fixed settings, and then checks three things:
 * the returned code, the fixed-width status text, and what the gateway recorded (pages, commands,
 * SEND count). The cases cover a delivered page, flattening and cutting a message to the character
 * limit, a rejected pager ID, ports with no transport, a refused or unreachable gateway, and a
 * silent gateway. The silent case calls snpp::send directly with its own time limits.
 */
#include "platform/pager/PowerPage.h"
#include "platform/pager/Snpp.h"
#include "tests/fixtures/SnppGateway.h"

#include <QTcpServer>
#include <QTest>

using namespace tracelet;
using testing::SnppGateway;

namespace {

// Holds the code and the status text that one PowerPage call returns. The status starts as
// kStatusSize spaces, and the tests expect it to keep exactly that size, so they read its text
// through trimmed(). The result starts at -1 so that an untouched call never compares equal to
// success (0).
struct Call {
    qint16 result = -1;
    QString status = QString(pager::kStatusSize, u' ');
};

// Only the port, pager ID, message and character limit vary between tests; every other argument is
// fixed. The limit defaults to "80".
Call page(const QString& port, const QString& pagerId, const QString& message, const QString& maxChars = QStringLiteral("80"))
{
    Call call;
    // PowerPage writes its outcome text into call.status, which the tests read back after the call
    // returns.
    call.result = pager::PowerPage(port, QStringLiteral("2400"), QStringLiteral("AUTO"), QString(),
                                   QStringLiteral("5551234"), pagerId, maxChars, message, QString(), call.status,
                                   QStringLiteral("Tracelet2000"), QStringLiteral("notice"),
                                   QStringLiteral("Paging:") + pagerId, QStringLiteral("N"));
    return call;
}

} // namespace

class TestPowerPage : public QObject {
    Q_OBJECT

private slots:
    void aPageGoesThroughTheGateway()
    {
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        // The message is shorter than the default limit of 80, so it should arrive unchanged.
        const Call call = page(gateway.url(), QStringLiteral("4711"), QStringLiteral("TRACELET Saved (3) : A file was saved"));
        QCOMPARE(call.result, qint16(0));
        QCOMPARE(call.status.size(), pager::kStatusSize);
        QCOMPARE(call.status.trimmed(), QStringLiteral("250 Message Sent Successfully"));
        QCOMPARE(gateway.pages().size(), 1);
        QCOMPARE(gateway.pages().first().pagerId, QStringLiteral("4711"));
        QCOMPARE(gateway.pages().first().message, QStringLiteral("TRACELET Saved (3) : A file was saved"));
        QCOMPARE(gateway.commands().last(), QStringLiteral("QUIT"));
    }

    void theMessageIsOneLineWithinTheLimit()
    {
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        QCOMPARE(page(gateway.url(), QStringLiteral("4711"), QStringLiteral("one\r\nSEND\r\ntwo three"), QStringLiteral("12")).result,
                 qint16(0));
        // Worked example with limit 12: each CR and LF becomes a space, so "one\r\nSEND\r\ntwo
        // three" becomes "one  SEND  two three", which is cut to its first 12 characters, "one
        // SEND  t". The SEND inside the text must not start a second page, so only one SEND
        // command reaches the gateway.
        QCOMPARE(gateway.pages().first().message, QStringLiteral("one  SEND  t"));
        QCOMPARE(gateway.sendCommands(), 1);

        // A pager ID containing a space is rejected before anything is sent, so the gateway's SEND
        // count stays at 1.
        const Call badId = page(gateway.url(), QStringLiteral("47 11"), QStringLiteral("x"));
        QCOMPARE(badId.result, qint16(pager::InvalidArgument));
        QVERIFY(badId.status.startsWith(QStringLiteral("Invalid pager ID")));
        QCOMPARE(gateway.sendCommands(), 1);
    }

    void portsWithoutTransportFailClearly_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("status");
        QTest::newRow("TAPI") << QStringLiteral("TAPI")
                              << QStringLiteral("No telephony interface (TAPI) on this system: set PagePort to snpp://host:port");
        QTest::newRow("serial") << QStringLiteral("COM1")
                                << QStringLiteral("No transport for port 'COM1': set PagePort to snpp://host:port");
        QTest::newRow("no host") << QStringLiteral("snpp://") << QStringLiteral("No transport for port 'snpp://': set PagePort to snpp://host:port");
    }

    void portsWithoutTransportFailClearly()
    {
        QFETCH(QString, port);
        QFETCH(QString, status);
        const Call call = page(port, QStringLiteral("4711"), QStringLiteral("x"));
        QCOMPARE(call.result, qint16(pager::NoTransport));
        QCOMPARE(call.status.trimmed(), status);
        // The status keeps its fixed width on errors too.
        QCOMPARE(call.status.size(), pager::kStatusSize);
    }

    void aRefusedOrUnreachableGatewayIsNotDelivered()
    {
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        // The gateway answers the next page with 554. The second page then goes through, which
        // shows that a refusal affects only that one page.
        gateway.refuseNext(1);
        Call call = page(gateway.url(), QStringLiteral("4711"), QStringLiteral("x"));
        QCOMPARE(call.result, qint16(pager::NotDelivered));
        QCOMPARE(call.status.trimmed(), QStringLiteral("554 Message failed: paging terminal busy"));
        QVERIFY(gateway.pages().isEmpty());
        QCOMPARE(page(gateway.url(), QStringLiteral("4711"), QStringLiteral("x")).result, qint16(0));

        // Binds a free local port, notes its number and closes it, so nothing is listening there
        // and the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString port = QStringLiteral("snpp://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        call = page(port, QStringLiteral("4711"), QStringLiteral("x"));
        QCOMPARE(call.result, qint16(pager::NotDelivered));
        QVERIFY2(call.status.startsWith(QStringLiteral("cannot reach SNPP gateway 127.0.0.1:")), qPrintable(call.status));
    }

    // A gateway that never answers ends the page at the time limit; how long
    // that takes is bench_timelimits'.
    void aSilentGatewayEndsAtTheTimeLimit()
    {
        SnppGateway gateway;
        VERIFY_STARTED(gateway);
        // Silent means the gateway accepts the connection but never replies.
        gateway.setSilent(true);
        // Calls the SNPP sender directly so the test can pass its own time limits, {1000, 600}.
        const pager::snpp::Outcome outcome =
            pager::snpp::send(QStringLiteral("127.0.0.1"), gateway.port(), QStringLiteral("4711"), QStringLiteral("x"), {1000, 600});
        QVERIFY(!outcome.delivered);
        QCOMPARE(outcome.status, QStringLiteral("SNPP gateway did not answer in time"));
    }
};

QTEST_GUILESS_MAIN(TestPowerPage)
#include "tst_powerpage.moc"
