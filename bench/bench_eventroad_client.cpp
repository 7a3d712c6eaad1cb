// One instrumented program of the event-road benchmark: creates its LogData
// object, waits for "go" on standard input, makes its logging calls one after
// another and writes one line per call to the file given:
// "<seq> <call start, µs since the epoch> <call time, ns>".
// Prints "half" when half its calls are made. Run by bench_eventroad.
#include "BWDataLog/client/LogDataProxy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace tracelet;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: bench_eventroad_client <client number> <calls> <output file>\n");
        return 2;
    }
    const int client = args.at(1).toInt();
    const int calls = args.at(2).toInt();
    QFile out(args.at(3));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(3)));
        return 2;
    }

    try {
        bwdatalog::LogDataProxy logData;
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);

        struct Call {
            qint64 startUs;
            qint64 ns;
        };
        std::vector<Call> made;
        made.reserve(std::size_t(calls));
        const QString mask = QStringLiteral("8191");
        const QString app_ = QStringLiteral("Bench App");
        const QString project = QStringLiteral("Bench Project");
        QElapsedTimer clock;
        for (int seq = 0; seq < calls; ++seq) {
            const QVariantList variables = {QStringLiteral("client"), client, QStringLiteral("seq"), seq,
                                            QStringLiteral("strFile"), QStringLiteral("/home/user/report.txt"),
                                            QStringLiteral("dblRatio"), 0.25, QStringLiteral("bPosted"), true};
            const qint64 startUs = QDateTime::currentMSecsSinceEpoch() * 1000;
            clock.start();
            logData.LogEvent(mask, app_, project, QStringLiteral("Benchmark"), QStringLiteral("Event %1").arg(seq % 50),
                             QStringLiteral("Main"), QStringLiteral("A benchmark event"), QStringLiteral("Low"),
                             QStringLiteral("1"), QStringLiteral("NoFlag"), variables);
            made.push_back({startUs, clock.nsecsElapsed()});
            if (seq + 1 == calls / 2) {
                std::printf("half\n");
                std::fflush(stdout);
            }
        }
        QByteArray text;
        text.reserve(calls * 32);
        for (std::size_t seq = 0; seq < made.size(); ++seq)
            text += QByteArray::number(qulonglong(seq)) + ' ' + QByteArray::number(made[seq].startUs) + ' '
                + QByteArray::number(made[seq].ns) + '\n';
        out.write(text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client %d: %s\n", client, e.what());
        return 1;
    }
    return 0;
}
