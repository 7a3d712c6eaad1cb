// Events waiting in the spool when one of its rows is damaged or was
// written by an earlier version: every event whose bytes remain is committed
// once, and the log says how many could not be.
#include "common/EventPack.h"
#include "platform/db/DateText.h"
#include "tests/BWDB/QueueFixture.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/Errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace tracelet;
using testing::makeRecord;
using testing::QueueFixture;

namespace {

// Lists past the first hand-over wait in the spool alone.
constexpr qsizetype kHeld = 64 * 1024;
constexpr int kEventsPerHandOver = 40; // about 45 KiB

using SpoolDamage = std::function<void(const db::Connection& spool, qint64 row)>;

class Spooled {
public:
    explicit Spooled(QueueFixture& f) : f_(f) {}

    // A hand-over of the next kEventsPerHandOver numbers.
    void handOver()
    {
        EventRecordList records;
        for (int i = 0; i < kEventsPerHandOver; ++i) {
            const QString n = QString::number(numbers_.size());
            records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                      {{QStringLiteral("n"), n}, {QStringLiteral("pad"), QString(500, u'x')}}));
            numbers_.append(n);
        }
        QVERIFY(f_.queue->appendPacked(bwdb::HandOver(QString(), eventpack::list(records))));
    }
    const QStringList& numbers() const { return numbers_; }

private:
    QueueFixture& f_;
    QStringList numbers_;
};

void commitAll(QueueFixture& f)
{
    for (int pass = 0; !f.queue->empty() && pass < 100; ++pass)
        f.commit();
}

// What this process has read from files so far, in bytes (cached or not).
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

qint64 spoolRows(const QueueFixture& f)
{
    return f.database.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toLongLong();
}

} // namespace

Q_DECLARE_METATYPE(SpoolDamage)

class TestSpool : public QObject {
    Q_OBJECT

private slots:
    void aStartReadsWhatEachRowHoldsNotItsList_data()
    {
        QTest::addColumn<bool>("counted"); // spooled with its count, as now
        QTest::newRow("rows spooled with their count") << true;
        QTest::newRow("rows an earlier version spooled, at the second start") << false;
    }

    // A start takes up a large spool reading each row's count, not its list
    // (an earlier version's rows are counted once, at the first start); the
    // lists are read when their pass comes, and every event is committed.
    void aStartReadsWhatEachRowHoldsNotItsList()
    {
        QFETCH(bool, counted);
        testing::failOnError([&] { startReadingCounts(counted); });
    }

    void rowsWithoutAUsableCountAreCountedByTheirLists_data()
    {
        QTest::addColumn<QString>("schema"); // run on the spool table before the rows go in
        QTest::addColumn<QVariant>("count"); // each row's count
        QTest::newRow("the previous version's table, without the count") << QStringLiteral(
            "DROP INDEX CommitQueueTokens; ALTER TABLE CommitQueue DROP COLUMN Token; "
            "ALTER TABLE CommitQueue DROP COLUMN Events") << QVariant();
        QTest::newRow("an earlier version's rows, the count left empty") << QString() << QVariant();
        QTest::newRow("a count another program made negative") << QString() << QVariant(-5);
    }

    // A start takes rows up by the count their lists claim when they have
    // no usable count, and commits each event once; a row whose list claims
    // none is kept aside, as it was found, and the log says so.
    void rowsWithoutAUsableCountAreCountedByTheirLists()
    {
        QFETCH(QString, schema);
        QFETCH(QVariant, count);
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
            bwdb::EventDatabase(path).ensureCreated();
            QStringList numbers;
            {
                const db::Connection spool(path);
                for (const QString& statement : schema.split(u';', Qt::SkipEmptyParts))
                    spool.execute(statement);
                for (int row = 0; row < 3; ++row) {
                    EventRecordList records;
                    for (int i = 0; i < 5; ++i) {
                        numbers.append(QString::number(numbers.size()));
                        records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"), {{QStringLiteral("n"), numbers.last()}}));
                    }
                    spool.execute(QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"), {eventpack::list(records)});
                }
                spool.execute(QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"), {QByteArray("nothing")});
                if (schema.isEmpty())
                    spool.execute(QStringLiteral("UPDATE CommitQueue SET Events = ?"), {count});
            }
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^the spooled hand-over 4 holds no events: it is kept in SetAsideHandOvers$")));
            for (int start = 0; start < 2; ++start) {
                bwdb::LogStore store{bwdb::EventDatabase(path)};
                store.start();
                QCOMPARE(store.queued().size(), start == 0 ? numbers.size() : 0);
                store.engine().commitPass();
            }
            const db::Connection file(path);
            QStringList committed;
            for (const QVariantList& row : file.select(QStringLiteral(
                     "SELECT VariableValue FROM EventVariables WHERE VariableName = 'n' ORDER BY EventID")).rows())
                committed.append(row.value(0).toString());
            QCOMPARE(committed, numbers);
            QCOMPARE(file.scalar(QStringLiteral("SELECT Record FROM SetAsideHandOvers")).toByteArray(),
                     QByteArray("nothing"));
            QCOMPARE(file.scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toInt(), 0);
        });
    }

    // Another program spools a hand-over of its own into the spool, between
    // the rows the store spooled: a pass deletes only the rows it committed,
    // and the next hand-over has that row taken up and committed before it.
    void aRowAnotherProgramSpooledIsTakenUpNotDeleted()
    {
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
            bwdb::EventDatabase(path).ensureCreated();
            const auto records = [](const QString& n) {
                return eventpack::list({makeRecord(QStringLiteral("App"), QStringLiteral("E"), {{QStringLiteral("n"), n}})});
            };
            const db::Connection program(path);
            for (const QByteArray& list : {records(QStringLiteral("1")), QByteArray("nothing"), records(QStringLiteral("3"))})
                program.execute(QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"), {list});
            QTest::ignoreMessage(QtWarningMsg, "the spooled hand-over 2 holds no events: it is kept in SetAsideHandOvers");
            bwdb::LogStore store{bwdb::EventDatabase(path)};
            store.start();
            // The passes and the hand-over run in turn, each waited for within
            // a bound: a store that waits for the file without end (held by
            // itself, say) fails this row, and its end gives that wait up.
            const auto ending = qScopeGuard([&] { store.end(); });
            QCOMPARE(store.queued().size(), 2);
            program.execute(QStringLiteral("INSERT INTO CommitQueue (Seq, Events, Record) VALUES (2, 1, ?)"),
                            {records(QStringLiteral("2"))});

            store.engine().startPass();
            QTRY_VERIFY_WITH_TIMEOUT(!store.engine().passRunning(), 20000);
            QCOMPARE(program.scalar(QStringLiteral("SELECT Seq FROM CommitQueue")).toInt(), 2);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^the spool of the event database '.*' does not hold what this log store spooled .* while 0 "
                "events waited in it")));
            std::optional<std::optional<Error>> answer;
            store.handOver(bwdb::HandOver(QString(), records(QStringLiteral("4"))),
                           [&](const std::optional<Error>& error) { answer = error; });
            QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
            QCOMPARE(answer->value_or(Error(QString(), QString())).message(), QString());
            store.engine().startPass();
            QTRY_VERIFY_WITH_TIMEOUT(!store.engine().passRunning(), 20000);
            QCOMPARE(program.select(QStringLiteral("SELECT VariableValue FROM EventVariables WHERE VariableName = 'n' "
                                                   "ORDER BY EventID")).rows(),
                     (QList<QVariantList>{{QStringLiteral("1")}, {QStringLiteral("3")}, {QStringLiteral("2")},
                                          {QStringLiteral("4")}}));
            QCOMPARE(program.scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toInt(), 0);
        });
    }

    // Every spooled row deleted by another program while it waited: the
    // passes say each is missing, and the queue empties.
    void aQueueOfMissingRowsEmpties()
    {
        testing::failOnError([&] {
            QueueFixture f(kHeld);
            f.open();
            Spooled spooled(f);
            for (int h = 0; h < 3; ++h)
                spooled.handOver();
            f.open(); // none of them held
            f.database.open()->execute(QStringLiteral("DELETE FROM CommitQueue"));
            for (int row = 1; row <= 3; ++row)
                QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral(
                    "the spooled hand-over %1 is missing from the spool: its %2 waiting events are lost")
                    .arg(row).arg(kEventsPerHandOver)));
            QCOMPARE(f.commit(), 0);
            QVERIFY(f.queue->empty());
            QCOMPARE(f.queue->heldBytes(), 0);
        });
    }

    void aDamagedSpoolRowIsSetAsideAndTheRestGoOn_data()
    {
        QTest::addColumn<SpoolDamage>("damage");
        QTest::addColumn<bool>("found"); // its row is there to set aside
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("refusedOnce"); // an event before the damage stops the first pass
        const SpoolDamage cut = [](const db::Connection& spool, qint64 row) {
            spool.execute(QStringLiteral("UPDATE CommitQueue SET Record = substr(Record, 1, length(Record) / 2) "
                                         "WHERE Seq = ?"), {row});
        };
        const SpoolDamage deleted = [](const db::Connection& spool, qint64 row) {
            spool.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq = ?"), {row});
        };
        QTest::newRow("cut to half") << cut << true << false << false;
        QTest::newRow("cut to half, an event before the cut refused once") << cut << true << false << true;
        QTest::newRow("cut to half, found by the next start") << cut << true << true << false;
        QTest::newRow("deleted") << deleted << false << false << false;
    }

    // Another program cuts a spooled hand-over short or deletes it while it
    // waits: the pass that reaches it commits what reads of it, sets the row
    // as it was found aside in SetAsideHandOvers with a log line saying how
    // many events are lost, and the passes go on with the rest, hand-overs
    // made after the damage among them.
    void aDamagedSpoolRowIsSetAsideAndTheRestGoOn()
    {
        QFETCH(SpoolDamage, damage);
        QFETCH(bool, found);
        QFETCH(bool, restart);
        QFETCH(bool, refusedOnce);
        testing::failOnError([&] { damagedRow(damage, found, restart, refusedOnce); });
    }

    // The keys of hand-overs received and the tokens of spool rows
    // committed are kept a day: those of 25 hours ago go with the next keyed
    // hand-over and the next pass, those of 23 hours ago stay.
    void keysAndCommittedTokensAreKeptADay()
    {
        testing::StoreFixture f;
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& [age, name] : {std::pair{25, "old"}, std::pair{23, "young"}}) {
            const QString at = db::toIsoText(now.addSecs(-age * 3600));
            f.open()->execute(QStringLiteral("INSERT INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"),
                              {QLatin1String(name), at});
            f.open()->execute(QStringLiteral("INSERT INTO CommittedHandOvers (Token, Committed) VALUES (?, ?)"),
                              {QLatin1String(name), at});
        }
        QVERIFY(f.store.queue({makeRecord()}, QStringLiteral("new")));
        f.store.engine().commitPass();
        const auto names = [&](const QString& sql) {
            QStringList found;
            for (const QVariantList& row : f.open()->select(sql).rows())
                found.append(row.value(0).toString());
            found.sort();
            return found;
        };
        QCOMPARE(names(QStringLiteral("SELECT HandOverKey FROM HandOvers")),
                 (QStringList{QStringLiteral("new"), QStringLiteral("young")}));
        QCOMPARE(names(QStringLiteral("SELECT Token FROM CommittedHandOvers WHERE Token IN ('old', 'young')")),
                 QStringList{QStringLiteral("young")});
    }

private:
    void damagedRow(const SpoolDamage& damage, bool found, bool restart, bool refusedOnce)
    {
        QueueFixture f(kHeld);
        f.open();
        Spooled spooled(f);
        for (int h = 0; h < 4; ++h)
            spooled.handOver();
        const auto spool = f.database.open();
        const qint64 row = spool->scalar(QStringLiteral("SELECT Seq FROM CommitQueue ORDER BY Seq LIMIT 1 OFFSET 2"))
                               .toLongLong();
        damage(*spool, row);
        const QByteArray left = spool->scalar(QStringLiteral("SELECT Record FROM CommitQueue WHERE Seq = ?"), {row})
                                    .toByteArray();
        const qsizetype readable = eventpack::wholeRecords(left, kEventsPerHandOver);
        QVERIFY(readable < kEventsPerHandOver / 2 + 1);
        const qsizetype lost = kEventsPerHandOver - readable;
        if (restart)
            f.open();
        spooled.handOver(); // after the damage

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
            found ? QStringLiteral("^the spooled hand-over %1 reads only as far as its event %2 of %3: the %4 events "
                                   "after it are lost, and the row as it was found is kept in SetAsideHandOvers$")
                        .arg(row).arg(readable).arg(kEventsPerHandOver).arg(lost)
                  : QStringLiteral("^the spooled hand-over %1 is missing from the spool: its %2 waiting events are "
                                   "lost$").arg(row).arg(kEventsPerHandOver)));
        QStringList expected = spooled.numbers();
        expected.remove(2 * kEventsPerHandOver + readable, lost);
        if (refusedOnce) {
            spool->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON EventVariables "
                                          "WHEN NEW.VariableValue = '%1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(2 * kEventsPerHandOver + 1));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stays queued")));
            QCOMPARE(f.commit(), 2 * kEventsPerHandOver + 1);
            spool->execute(QStringLiteral("DROP TRIGGER refuse"));
        }
        commitAll(f);
        QVERIFY(f.queue->empty());
        QCOMPARE(f.committedNumbers(), expected);
        QCOMPARE(spoolRows(f), 0);
        const db::Recordset aside = spool->select(QStringLiteral("SELECT HandOver, Lost FROM SetAsideHandOvers"));
        QCOMPARE(aside.recordCount(), found ? 1 : 0);
        if (found) {
            QCOMPARE(aside.row(0), (QVariantList{row, lost}));
            QCOMPARE(spool->scalar(QStringLiteral("SELECT Record FROM SetAsideHandOvers")).toByteArray(), left);
        }
    }

    void startReadingCounts(bool counted)
    {
        QueueFixture f(kHeld);
        constexpr int kRows = 32;
        constexpr int kPerRow = 1000; // about 1 MiB a row
        QStringList numbers;
        {
            const auto spool = f.database.open();
            db::Transaction transaction(*spool);
            for (int row = 0; row < kRows; ++row) {
                EventRecordList records;
                for (int i = 0; i < kPerRow; ++i) {
                    numbers.append(QString::number(numbers.size()));
                    records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                              {{QStringLiteral("n"), numbers.last()}, {QStringLiteral("pad"), QString(500, u'x')}}));
                }
                spool->execute(QStringLiteral("INSERT INTO CommitQueue (Events, Record) VALUES (?, ?)"),
                               {counted ? QVariant(kPerRow) : QVariant(), eventpack::list(records)});
            }
            transaction.commit();
        }
        const qint64 spoolBytes = QFileInfo(f.database.filePath()).size();
        if (!counted)
            f.open(); // counts them
        const qint64 before = bytesRead();
        f.open();
        const qint64 read = bytesRead() - before;
        QVERIFY2(read < spoolBytes / 20, qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(spoolBytes)));
        QCOMPARE(f.queue->size(), kRows * kPerRow);
        commitAll(f);
        QCOMPARE(f.committedNumbers(), numbers);
    }
};

QTEST_GUILESS_MAIN(TestSpool)
#include "tst_spool.moc"
