#pragma once
// What the benchmarks that run the log store against other programs' doings
// share: hand-overs by clients of their own, the events committed, the
// spool's end and what the log store's output says was lost.
#include "bench/HandOvers.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace tracelet::bench {

inline const QString kService = QStringLiteral("com.brackwell.BWDB");
constexpr int kPerClient = 60000;

inline QString databaseOf(const testing::TestBus& bus)
{
    return bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
}

// Events by number ("n"): how often each was found (committed, spooled,
// acknowledged).
using Tally = std::vector<quint16>;

inline void note(Tally& tally, qint64 number, int times = 1)
{
    if (number < 0)
        return;
    if (number >= qint64(tally.size()))
        tally.resize(size_t(number) + 1);
    tally[size_t(number)] = quint16(tally[size_t(number)] + times);
}

inline int timesIn(const Tally& tally, qint64 number)
{
    return number >= 0 && number < qint64(tally.size()) ? tally[size_t(number)] : 0;
}

// Events numbered [first, first + count): hand-overs of up to 60,000 by
// clients of their own, keyed "<prefix><first number>", at once; waits until
// all are answered and returns the refusals. The events of those taken are
// noted in `acknowledged`, when given.
inline int handOver(const testing::TestBus& bus, int first, int count, const QString& prefix = QStringLiteral("client-"),
                    int perClient = kPerClient, Tally* acknowledged = nullptr)
{
    std::vector<std::unique_ptr<StoreClient>> clients;
    QList<QDBusPendingCall> calls;
    QStringList names;
    for (int from = first; from < first + count; from += perClient) {
        names.append(prefix + QString::number(from));
        clients.push_back(std::make_unique<StoreClient>(bus.address(), names.last()));
        calls.append(clients.back()->handOver(names.last(), eventList(from, std::min(perClient, first + count - from))));
    }
    int refused = 0;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        QDBusPendingCall& call = calls[i];
        call.waitForFinished();
        refused += call.isError() ? 1 : 0;
        const int from = first + int(i) * perClient;
        for (int n = from; acknowledged && !call.isError() && n < std::min(from + perClient, first + count); ++n)
            note(*acknowledged, n);
    }
    clients.clear();
    for (const QString& name : names)
        QDBusConnection::disconnectFromBus(name);
    return refused;
}

struct Committed {
    qint64 rows = 0;
    qint64 distinct = 0;
};

inline Committed committed(const QString& file)
{
    try {
        const db::Connection database(file, db::Connection::Mode::ReadOnly);
        return {database.scalar(QStringLiteral("SELECT COUNT(*) FROM EventVariables WHERE VariableName = 'n'")).toLongLong(),
                database.scalar(QStringLiteral(
                    "SELECT COUNT(DISTINCT VariableValue) FROM EventVariables WHERE VariableName = 'n'")).toLongLong()};
    } catch (const Error&) {
        return {};
    }
}

// Adds the events committed into `file`, each as often as it was; false
// when it cannot be read.
inline bool tallyCommitted(const QString& file, Tally& tally)
{
    try {
        const db::Connection database(file, db::Connection::Mode::ReadOnly);
        db::Statement rows(database, QStringLiteral("SELECT VariableValue FROM EventVariables WHERE VariableName = 'n'"));
        for (bool row = rows.run(); row; row = rows.next())
            note(tally, rows.value(0).toLongLong());
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Adds the events waiting in the spool of `file` (an event database or a
// waiting file), as far as its lists read.
inline bool tallySpooled(const QString& file, Tally& tally)
{
    try {
        const db::Connection database(file, db::Connection::Mode::ReadOnly);
        db::Statement rows(database, QStringLiteral("SELECT Record FROM CommitQueue"));
        for (bool row = rows.run(); row; row = rows.next())
            for (const EventRecord& event : eventpack::readable(rows.value(0).toByteArray()))
                note(tally, event.Values.value(event.Names.indexOf(QStringLiteral("n"))).toLongLong());
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Whether the spool of `file` is empty (false when it cannot be read).
inline bool spoolEmpty(const QString& file)
{
    try {
        return db::Connection(file, db::Connection::Mode::ReadOnly)
                   .scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toLongLong() == 0;
    } catch (const Error&) {
        return false;
    }
}

// Waits until the spool of `file` is empty, for up to `seconds`.
inline void awaitEmptySpool(const QString& file, int seconds)
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < seconds * 1000 && !spoolEmpty(file))
        QThread::msleep(250);
}

// The lines of the store's output, a message that runs over several lines
// (a check's findings) joined into one.
inline QStringList messagesOf(const QString& output)
{
    QStringList messages;
    for (const QString& line : output.split(u'\n')) {
        const bool begins = line.startsWith(QLatin1String("tracelet.")) || line.startsWith(QLatin1String("qt."))
                            || line.startsWith(QLatin1String("BWDB"))
                            || line.startsWith(QLatin1String("Event database")) || messages.isEmpty();
        if (begins)
            messages.append(line);
        else if (!line.isEmpty())
            messages.last() += QStringLiteral(" / ") + line;
    }
    return messages;
}

// The events the log store's output says could not be read back: rows cut
// short or missing, rows of a file let go or set aside that did not read
// (each row's line, unless the line that ends the file's take-up counts
// them together), and rows neither in a copy written over the file nor held
// by the store.
inline qint64 eventsSaidLost(const QString& output)
{
    const QRegularExpression said(QStringLiteral("(\\d+) of them could not be read back|the (\\d+) events after it are lost|"
                                                 "its (\\d+) waiting events are lost|; (\\d+) could not be read and are lost|"
                                                 "its (\\d+) events waited in '[^\\n]*', which was removed: they are lost|"
                                                 "; (\\d+) waiting events could not be read back|"
                                                 "(\\d+) waiting events were neither in the copy"));
    const QRegularExpression row(QStringLiteral("the spooled hand-over \\d+ of (?:the event database as it was \\()?'([^']*)'"
                                                "\\)? cannot be read: its (\\d+) events are lost"));
    const QStringList lines = messagesOf(output);
    QStringList takeUps; // the lines that count a file's unreadable rows together
    qint64 lost = 0;
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("waiting events could not be read back")))
            takeUps.append(line);
        for (auto match = said.globalMatch(line); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            for (int i = 1; i <= m.lastCapturedIndex(); ++i)
                lost += m.captured(i).toLongLong();
        }
    }
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = row.match(line);
        const bool counted = std::any_of(takeUps.begin(), takeUps.end(),
                                         [&](const QString& takeUp) { return takeUp.contains(m.captured(1)); });
        if (m.hasMatch() && !counted)
            lost += m.captured(2).toLongLong();
    }
    return lost;
}

} // namespace tracelet::bench
