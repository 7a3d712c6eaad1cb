// The log store's notifier while a mail transfer hangs: how long its thread
// goes without turning its event loop. Prints `name: value unit (target: ...)`
// lines; not part of the test run.
#include "BWDB/Notifier.h"
#include "tests/BWDB/NotifyFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

using namespace tracelet;

int main(int argc, char** argv)
{
    qputenv("TRACELET_TIMER_SCALE", "0.01"); // a send pass every 600 ms
    QCoreApplication app(argc, argv);
    testing::NotifyFixture f;
    QTcpServer hung; // takes connections, never answers
    hung.listen(QHostAddress::LocalHost, 0);
    f.useMailServer(QStringLiteral("127.0.0.1:%1").arg(hung.serverPort()));
    f.commit({testing::makeRecord(QStringLiteral("App"), QStringLiteral("Saved"))});
    f.notifyCarolBy(QStringLiteral("Email"));
    QElapsedTimer clock;
    clock.start();
    while (f.notifier().transfersInFlight() == 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start(10);
    clock.restart();
    while (clock.elapsed() < 1500) { // send passes come and go while the transfer hangs
        f.notifier().sendPass();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::printf("notifier_longest_loop_gap_hung_mail: %lld ms (target: < 1000 ms; a blocked thread waits for the "
                "transfer's time limit, a minute)\n", static_cast<long long>(longestGap));
    std::printf("notifier_transfers_in_flight_hung_mail: %d (target: 1)\n", f.notifier().transfersInFlight());
    return 0;
}
