#pragma once
// A log store in a folder of its own whose event database changes under it:
// hand-overs whose events are numbered, what the file at the path holds, and
// what the store says as it follows the file.
#include "BWDB/LogStore.h"
#include "common/EventPack.h"
#include "platform/db/Connection.h"
#include "tests/BWDB/Records.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <optional>

#include <cstdio>

namespace tracelet::testing {

// Lists past the first hand-over or two wait in the spool alone.
inline constexpr qsizetype kHeld = 48 * 1024;
inline constexpr int kEvents = 30; // of a hand-over, about 20 KiB

inline bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A log store whose hand-overs number their events "h<i>-<j>", started
// again as a process would be. Once it has served one row of a test for
// kRowBound its end is requested, which ends any wait of its: a row whose
// store would wait for ever fails within the bound instead of hanging.
class Store {
public:
    static constexpr std::chrono::seconds kRowBound{60};

    Store()
        : watchdog_([this](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              if (!std::condition_variable_any().wait_for(lock, stop, kRowBound, [] { return false; }) && store_)
                  store_->requestEnd();
          })
    {
        start();
    }
    ~Store()
    {
        watchdog_.request_stop();
        watchdog_.join();
    }

    void start()
    {
        std::unique_ptr<bwdb::LogStore> next;
        {
            const std::lock_guard lock(mutex_);
            next = std::exchange(store_, nullptr);
        }
        next.reset();
        next = std::make_unique<bwdb::LogStore>(bwdb::EventDatabase(path), kHeld);
        {
            const std::lock_guard lock(mutex_);
            store_ = std::move(next);
        }
        store_->start();
    }
    bwdb::LogStore& operator*() { return *store_; }
    bwdb::LogStore* operator->() { return store_.get(); }

    // Hand-over `i`, keyed "k<i>": whether it was taken (its key was new).
    bool handOver(int i)
    {
        return store_->queue(handOverRecords(i), QStringLiteral("k%1").arg(i));
    }
    // The same, answered later as a client's call is: `answer` gets the
    // error it was refused with, or none.
    void handOverLater(int i, std::optional<std::optional<Error>>& answer)
    {
        store_->handOver(bwdb::HandOver(QStringLiteral("k%1").arg(i), eventpack::list(handOverRecords(i))),
                         [&answer](const std::optional<Error>& error) { answer = error; });
    }
    static EventRecordList handOverRecords(int i)
    {
        EventRecordList records;
        for (int j = 0; j < kEvents; ++j)
            records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                      {{QStringLiteral("n"), QStringLiteral("h%1-%2").arg(i).arg(j)},
                                       {QStringLiteral("pad"), QString(600, u'x')}}));
        return records;
    }
    // The events of hand-overs `handOvers`, as committed once each.
    static QStringList events(const QList<int>& handOvers)
    {
        QStringList events;
        for (const int i : handOvers)
            for (int j = 0; j < kEvents; ++j)
                events.append(QStringLiteral("h%1-%2").arg(i).arg(j));
        events.sort();
        return events;
    }

    void commitAll()
    {
        for (int pass = 0; !store_->queued().empty() && pass < 20; ++pass)
            store_->engine().commitPass();
    }
    // The events committed into the file at the path, sorted.
    QStringList committed() const
    {
        QStringList events;
        const db::Connection file(path, db::Connection::Mode::ReadOnly);
        for (const QVariantList& row : file.select(QStringLiteral(
                 "SELECT VariableValue FROM EventVariables WHERE VariableName = 'n'")).rows())
            events.append(row.value(0).toString());
        events.sort();
        return events;
    }
    qint64 spooled() const
    {
        return db::Connection(path, db::Connection::Mode::ReadOnly)
            .scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toLongLong();
    }
    QStringList filesLike(const QString& pattern) const
    {
        return QDir(dir.path()).entryList({pattern}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));

private:
    std::mutex mutex_; // over store_, for the watchdog
    std::unique_ptr<bwdb::LogStore> store_;
    std::jthread watchdog_;
};

// The file in use went, or a copy was written over it, while `waiting`
// events waited in it.
inline void expectLetGo(int waiting)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "^(the event database '.*' was removed or replaced while %1 events waited in it: they stay in it(, kept as "
        "'.*',)? until the file now there takes them up|the spool of the event database '.*' does not hold what this "
        "log store spooled \\(a copy written over the file\\) while %1 events waited in it: the copy is taken up, "
        "and what this log store holds of them spooled into it again)$").arg(waiting)));
}

// `events` that waited in a file the store let go are spooled into the file
// now there, `lost` of them not.
inline void expectTakenUp(int events, int lost = 0)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "^%1 events that waited in the event database as it was \\('.*'\\) are spooled into the event database "
        "'.*'%2$").arg(events)
        .arg(lost == 0 ? QString() : QStringLiteral("; %1 waiting events could not be read back from it").arg(lost))));
}

// `events` that waited in a waiting file an earlier version left are spooled in.
inline void expectSpooledIn(int events)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "^%1 events that waited in '.*\\.waiting-[-0-9]+' are spooled into the event database '.*'$").arg(events)));
}

} // namespace tracelet::testing
