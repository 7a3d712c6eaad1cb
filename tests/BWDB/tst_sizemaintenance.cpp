/*
 * Tests the size upkeep of the event store: the maintenance settings that bwdb::Logs writes,
 * whether a commit pass compacts the file against the DBSize limit, how compaction winds event
 * numbers back, the BackUpDB and BackUpDBAs copies, the trimming of hand-over keys and tokens, and
 * that a failed compaction loses nothing. Each test builds a StoreFixture, sets the limit through
 * Logs, commits records and reads the outcome. It reads the second argument of
 * CommitEngine::passCommitted as whether that pass compacted, and also checks the backup file and
 * counts queried from the database.
 */
#include "platform/base/Error.h"
#include "BWDB/Logs.h"
#include "BWDB/SizeMaintenance.h"
#include "platform/db/Connection.h"
#include "platform/db/DateText.h"
#include "tests/BWDB/Records.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

using namespace tracelet;
using testing::makeRecord;
using testing::StoreFixture;

class TestSizeMaintenance : public QObject {
    Q_OBJECT

private slots:
    // SetMaintenence must write its values into every row of Maintenence, not just the first, so a
    // second row is inserted before the call and both rows are checked.
    void settingsAreStoredInEveryRow()
    {
        StoreFixture f;
        f.open()->execute(QStringLiteral("INSERT INTO Maintenence VALUES (1, 2, 0, 0)"));
        bwdb::Logs logs(f.store);
        logs.SetMaintenence(true, 50, false, 7);
        // Integer settings come back as qlonglong and the two validity flags as bools, so each row
        // must equal {50, 7, true, false}.
        const db::Recordset rs = logs.getmaintenence();
        QCOMPARE(rs.fieldCount(), 4);
        QCOMPARE(rs.fields()[0].name, QStringLiteral("DBSize"));
        QCOMPARE(rs.fields()[1].name, QStringLiteral("DeletionPeriod"));
        QCOMPARE(rs.fields()[2].name, QStringLiteral("Sizevalidity"));
        QCOMPARE(rs.fields()[3].name, QStringLiteral("DPeriodvalidity"));
        QCOMPARE(rs.recordCount(), 2);
        for (const QVariantList& row : rs.rows())
            QCOMPARE(row, (QVariantList{qlonglong(50), qlonglong(7), true, false}));
    }

    void noCompactionWithinTheLimitOrWithoutIt_data()
    {
        QTest::addColumn<bool>("sizeValidity");
        QTest::addColumn<int>("dbSize");
        // With the limit off, a DBSize of 0 would put any file over it, but the pass must still
        // not compact.
        QTest::newRow("limit off, file over it") << false << 0;
        // A fresh store's file is below 1 MB, so a pass with the limit on leaves it alone.
        QTest::newRow("limit on, file under it") << true << 1;
    }

    void noCompactionWithinTheLimitOrWithoutIt()
    {
        QFETCH(bool, sizeValidity);
        QFETCH(int, dbSize);
        StoreFixture f;
        bwdb::Logs(f.store).SetMaintenence(sizeValidity, dbSize, false, 0);
        QSignalSpy passes(&f.store.engine(), &bwdb::CommitEngine::passCommitted);
        f.commit({makeRecord(), makeRecord()});
        QCOMPARE(passes.count(), 1);
        // The second signal argument is false, so the pass did not compact.
        QCOMPARE(passes.at(0).at(1).toBool(), false);
        QVERIFY(!QFile::exists(f.store.database().backupPath()));
        // maximumval holds the next event number to assign: after events 1 and 2 it is 3, which
        // shows no winding back took place.
        QCOMPARE(f.count(QStringLiteral("SELECT maximumval FROM MaxValue")), 3);
    }

    // The limit is DBSize megabytes of 1,048,576 bytes: a file of exactly that
    // size stays, one byte more is compacted.
    void theLimitIsExactlyDbSizeMegabytes()
    {
        StoreFixture f;
        bwdb::Logs(f.store).SetMaintenence(true, 1, false, 0);
        f.commit({makeRecord()});
        const QString file = f.store.database().filePath();
        {
            const auto c = f.open();
            c->execute(QStringLiteral("PRAGMA synchronous = OFF")); // a row at a time, quickly
            c->execute(QStringLiteral("CREATE TABLE Filler (b BLOB)"));
            // The exact compare that follows needs growth to stop on 1048576 itself and not
            // overshoot it.
            while (QFileInfo(file).size() < 1048576) // grows a page at a time
                c->execute(QStringLiteral("INSERT INTO Filler VALUES (zeroblob(100))"));
        }
        QCOMPARE(QFileInfo(file).size(), 1048576);
        const bwdb::SizeMaintenance maintenance(f.store.database());
        // maintain returns false when the file is exactly at the limit, and no backup copy
        // appears.
        QVERIFY(!maintenance.maintain(*f.open()));
        QVERIFY(!QFile::exists(f.store.database().backupPath()));

        QFile grown(file);
        QVERIFY(grown.open(QIODevice::Append));
        // Appending one raw byte puts the file exactly one byte over the limit, 1048577.
        QCOMPARE(grown.write("\0", 1), 1);
        grown.close();
        QCOMPARE(QFileInfo(file).size(), 1048577);
        // This time maintain compacts, writes the backup and returns true.
        QVERIFY(maintenance.maintain(*f.open()));
        QVERIFY(QFile::exists(f.store.database().backupPath()));
        // After compaction the live file is the size of the compacted copy, and the one event is
        // still there.
        QCOMPARE(QFileInfo(file).size(), QFileInfo(f.store.database().backupPath()).size()); // the compacted copy
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 1);
    }

    // With a limit of 0 MB every pass compacts and winds the number back to
    // the oldest event: new events replace the oldest, the count stays.
    void overTheLimitNewEventsReplaceTheOldest()
    {
        StoreFixture f;
        bwdb::Logs(f.store).SetMaintenence(true, 0, false, 0);
        QSignalSpy passes(&f.store.engine(), &bwdb::CommitEngine::passCommitted);
        f.commit({makeRecord(QStringLiteral("App"), QStringLiteral("E1"), {{QStringLiteral("v"), QStringLiteral("1")}}),
                  makeRecord(QStringLiteral("App"), QStringLiteral("E2")), makeRecord(QStringLiteral("App"), QStringLiteral("E3"))});
        // With a limit of 0, any file is over it, so the very first pass compacts.
        QCOMPARE(passes.at(0).at(1).toBool(), true);
        QVERIFY(QFile::exists(f.store.database().backupPath()));
        // After compaction the next number is 1, so E4 overwrites E1's slot, E5 overwrites E2's,
        // and E3 keeps number 3.
        QCOMPARE(f.count(QStringLiteral("SELECT maximumval FROM MaxValue")), 1);

        for (const char* name : {"E4", "E5"}) {
            QTest::qWait(5); // distinct time stamps
            f.commit({makeRecord(QStringLiteral("App"), QString::fromLatin1(name))});
        }
        const db::Recordset rs = f.open()->select(QStringLiteral(
            "SELECT EventID, EventTypesString FROM Events JOIN EventTypes USING (EventTypesID) ORDER BY EventID"));
        QCOMPARE(rs.rows(), (QList<QVariantList>{{qlonglong(1), QStringLiteral("E4")}, {qlonglong(2), QStringLiteral("E5")},
                                                 {qlonglong(3), QStringLiteral("E3")}}));
        // E1 was the only event with a variable, so replacing it leaves EventVariables empty.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM EventVariables")), 0);
        // After E4 and E5 take numbers 1 and 2, the next number is 3.
        QCOMPARE(f.count(QStringLiteral("SELECT maximumval FROM MaxValue")), 3);
    }

    void backUpDbLeavesBothFilesCompacted()
    {
        StoreFixture f;
        EventRecordList many;
        for (int i = 0; i < 300; ++i)
            many.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"), {{QStringLiteral("blob"), QString(500, u'x')}}));
        f.commit(many);
        // Deleting the 300 padded variables leaves free pages behind, so a compaction that works
        // must shrink the file.
        f.open()->execute(QStringLiteral("DELETE FROM EventVariables"));
        const qint64 before = QFileInfo(f.store.database().filePath()).size();

        bwdb::Logs(f.store).BackUpDB();
        const qint64 after = QFileInfo(f.store.database().filePath()).size();
        QVERIFY2(after < before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        // BackUpDB compacts both files: the backup ends up the same size as the shrunken live
        // file, and both still hold all 300 events.
        QCOMPARE(QFileInfo(f.store.database().backupPath()).size(), after);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 300);
        const db::Connection backup(f.store.database().backupPath(), db::Connection::Mode::ReadOnly);
        QCOMPARE(backup.scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 300);
    }

    void backUpDbAsWritesACopyOrRefusesClearly()
    {
        StoreFixture f;
        f.commit({makeRecord()});
        bwdb::Logs logs(f.store);
        const QString target = f.dir.filePath(QStringLiteral("copy.db"));
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old contents");
        existing.close();

        // An existing target file is overwritten with a full copy of the database, and the source
        // is left unchanged.
        logs.BackUpDBAs(target);
        QCOMPARE(db::Connection(target, db::Connection::Mode::ReadOnly).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 1);

        QVERIFY(QFile::link(f.store.database().filePath(), f.dir.filePath(QStringLiteral("link.db"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), f.dir.filePath(QStringLiteral("device.db"))));
        const QString fifo = f.dir.filePath(QStringLiteral("fifo.db"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString database = f.store.database().filePath();
        // Each name must be refused with InvalidArgument. The list holds the live file, a symlink
        // to it, a path reaching it through sub/.., a missing folder, a relative path, an empty
        // string, a fifo, a link to a device, a directory, and the journal and WAL names beside
        // the database.
        const QStringList refused = {database, f.dir.filePath(QStringLiteral("link.db")),
                                     f.dir.filePath(QStringLiteral("sub/../BWTracelet2000.db")),
                                     f.dir.filePath(QStringLiteral("missing/copy.db")), QStringLiteral("relative.db"), QString(),
                                     fifo, f.dir.filePath(QStringLiteral("device.db")), f.dir.path(),
                                     database + QStringLiteral("-journal"), database + QStringLiteral("-wal")};
        // sub is created only now, so that the sub/.. path runs through a folder that exists.
        QDir(f.dir.path()).mkdir(QStringLiteral("sub"));
        for (const QString& name : refused) {
            try {
                logs.BackUpDBAs(name);
                QFAIL(qPrintable(QStringLiteral("accepted '%1'").arg(name)));
            } catch (const Error& e) {
                QCOMPARE(e.kind(), QStringLiteral("InvalidArgument"));
            }
        }
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 1);
        // The refused targets are left as they were: the device link stays a link, the fifo is not
        // replaced by a file, and no journal or WAL file is created.
        QVERIFY(QFileInfo(f.dir.filePath(QStringLiteral("device.db"))).isSymLink());
        QVERIFY(!QFileInfo(fifo).isFile());
        QVERIFY(!QFile::exists(database + QStringLiteral("-journal")) && !QFile::exists(database + QStringLiteral("-wal")));
    }

    // Keys and committed tokens of a busy day's hand-overs, which the store
    // keeps for itself, never keep the file over its size limit: they are cut
    // to an eighth of it, the newest kept, the file is compacted under the
    // limit once, and the passes after compact it no more.
    void whatTheStoreKeepsForItselfNeverKeepsTheFileOverTheLimit()
    {
        StoreFixture f;
        bwdb::Logs(f.store).SetMaintenence(true, 1, false, 0);
        // Each of these iterations inserts two rows, one in HandOvers and one in
        // CommittedHandOvers.
        constexpr int kHandOvers = 40000; // some 12 MB
        const QDateTime now = QDateTime::currentDateTime();
        {
            const auto c = f.open();
            db::Transaction transaction(*c);
            for (int i = 0; i < kHandOvers; ++i) {
                // Rows are two seconds apart, so 40,000 of them span about 80,000 s, some 22
                // hours. None is older than a day, so only the size cut can remove them.
                const QString at = db::toIsoText(now.addSecs(-2 * i)); // newest first, within a day
                c->execute(QStringLiteral("INSERT INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"),
                           {QUuid::createUuid().toString(), at});
                c->execute(QStringLiteral("INSERT INTO CommittedHandOvers (Token, Committed) VALUES (?, ?)"),
                           {QUuid::createUuid().toString(), at});
            }
            // This key is one second in the future, making it the newest, and it must survive the
            // cut.
            c->execute(QStringLiteral("INSERT INTO HandOvers (HandOverKey, Received) VALUES ('newest', ?)"),
                       {db::toIsoText(now.addSecs(1))});
            transaction.commit();
        }
        // Starting above 8 MB makes sure a limit of 1 MB forces the cut.
        QVERIFY(QFileInfo(f.store.database().filePath()).size() > 8 * 1048576);
        QSignalSpy passes(&f.store.engine(), &bwdb::CommitEngine::passCommitted);
        for (int pass = 0; pass < 4; ++pass)
            f.commit({makeRecord()});
        QCOMPARE(passes.count(), 4);
        QList<bool> compacted;
        for (const QList<QVariant>& pass : passes)
            compacted.append(pass.at(1).toBool());
        // Only the first pass compacts; once the tables are cut, later passes find the file under
        // the limit.
        QCOMPARE(compacted, (QList<bool>{true, false, false, false}));
        QVERIFY(QFileInfo(f.store.database().filePath()).size() <= 1048576);
        for (const char* table : {"HandOvers", "CommittedHandOvers"}) {
            const qint64 kept = f.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
            // The upper bound is 1048576 / 8 / 300 = 436 rows, an eighth of the limit at about 300
            // bytes a row. Keeping more than 100 shows the tables were cut, not emptied.
            QVERIFY2(kept > 100 && kept <= 1048576 / 8 / 300, qPrintable(QString::number(kept)));
        }
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM HandOvers WHERE HandOverKey = 'newest'")), 1);
    }

    // A compaction that cannot finish leaves the live database as it was.
    void aFailedCompactionLosesNothing()
    {
        StoreFixture f;
        f.commit({makeRecord(), makeRecord()});
        // With a folder in place of the backup path, the copy cannot be written, so BackUpDB
        // throws.
        QVERIFY(QDir().mkpath(f.store.database().backupPath())); // a folder where the copy should go
        QVERIFY_THROWS_EXCEPTION(Error, bwdb::Logs(f.store).BackUpDB());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 2);

        bwdb::Logs(f.store).SetMaintenence(true, 0, false, 0);
        f.commit({makeRecord()}); // the maintenance fails after the pass; the events stay committed
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 3);
        // The commit timer is still running, so passes keep being scheduled after the maintenance
        // failure.
        QVERIFY(f.store.engine().commitTimerActive());
        for (const QString& folder : {f.dir.path(), f.store.database().backupDir()}) {
            // No hidden temporary files may be left behind, either beside the database or in the
            // backup folder.
            const QStringList temporary = QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
            QVERIFY2(temporary.isEmpty(), qPrintable(temporary.join(u',')));
        }
    }
};

QTEST_GUILESS_MAIN(TestSizeMaintenance)
#include "tst_sizemaintenance.moc"
