#include "BWDB/ResultPages.h"
#include "BWDB/UnreadAnswers.h"
#include "platform/db/Connection.h"
#include "platform/db/RecordsetFile.h"
#include "tests/fixtures/Errors.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tracelet;
using bwdb::ResultPages;

namespace {

// `rows` rows of an event number and a text of `textLength` characters.
db::Recordset numbered(int rows, int textLength = 100)
{
    db::Recordset rs({{u"EventID"_qs, db::FieldType::Integer}, {u"Text"_qs, db::FieldType::Text}});
    for (int r = 0; r < rows; ++r)
        rs.appendRow({r, QString(textLength, u'x')});
    return rs;
}

// The file of a table T (n INTEGER, s TEXT) of 2,000 rows, in `dir`.
QString filledTable(const QTemporaryDir& dir)
{
    db::Connection writer(dir.filePath(u"events.db"_qs));
    writer.execute(u"CREATE TABLE T (n INTEGER, s TEXT)"_qs);
    db::Transaction filling(writer);
    for (int n = 0; n < 2000; ++n)
        writer.execute(u"INSERT INTO T VALUES (?, ?)"_qs, {n, QString(100, QChar(u'a' + n % 26))});
    filling.commit();
    return writer.filePath();
}

// Every page of `result` in order, as the proxy would collect them.
QList<db::Recordset> allPages(ResultPages& pages, const db::Recordset& result)
{
    const ResultPages::Page first = pages.first(result);
    QList<db::Recordset> collected = {first.rows};
    for (qint32 p = 1; p < first.pageCount; ++p)
        collected.append(pages.next(first.resultId));
    return collected;
}

} // namespace

class TestResultPages : public QObject {
    Q_OBJECT

private slots:
    void pagesCoverTheRowsInOrder_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<qint64>("pageBytes");
        QTest::addColumn<int>("pageCount");
        QTest::newRow("fits in one page") << 10 << 100 << qint64(1 << 20) << 1;
        QTest::newRow("no rows") << 0 << 100 << qint64(1 << 20) << 1;
        QTest::newRow("several pages") << 1000 << 100 << qint64(20000) << 6; // 182 rows of 109 bytes each
        QTest::newRow("a row larger than a page goes alone") << 3 << 5000 << qint64(1000) << 3;
    }

    void pagesCoverTheRowsInOrder()
    {
        QFETCH(int, rows);
        QFETCH(int, textLength);
        QFETCH(qint64, pageBytes);
        QFETCH(int, pageCount);
        const db::Recordset result = numbered(rows, textLength);
        ResultPages pages(pageBytes);
        const QList<db::Recordset> collected = allPages(pages, result);
        QCOMPARE(collected.size(), pageCount);
        db::Recordset joined(result.fields());
        for (const db::Recordset& page : collected) {
            QCOMPARE(page.fields(), result.fields());
            QVERIFY(page.recordCount() > 0 || rows == 0);
            QVERIFY(page.recordCount() == 1 || ResultPages::wireBytes(page, 0, page.recordCount()) <= pageBytes);
            for (const QVariantList& row : page.rows())
                joined.appendRow(row);
        }
        QCOMPARE(joined, result);
        QCOMPARE(pages.keptResults(), 0); // dropped after its last page
    }

    // Text crosses the bus as UTF-8: 'é' weighs two bytes, like "xx".
    void textWeighsItsUtf8Bytes()
    {
        db::Recordset accented({{u"Text"_qs, db::FieldType::Text}});
        db::Recordset plain = accented;
        for (int r = 0; r < 100; ++r) {
            accented.appendRow({QString(100, QChar(0xe9))});
            plain.appendRow({QString(200, u'x')});
        }
        QCOMPARE(ResultPages::wireBytes(accented, 0, 100), ResultPages::wireBytes(plain, 0, 100));
    }

    // The pages still to send come at once in a memory file, whether the
    // answer was read while counting, page by page, or held whole; after
    // some went over the bus, the file holds the rest.
    void theRestComesInOneFile_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("pagesSentFirst");
        const QString typed = u"SELECT n, s FROM T ORDER BY n"_qs;
        QTest::newRow("read while counting") << typed << true << 0;
        QTest::newRow("after pages went over the bus") << typed << true << 2;
        QTest::newRow("a column typed late") << u"SELECT n, s, CASE WHEN n >= 1500 THEN n * 2 END AS late FROM T ORDER BY n"_qs
                                             << true << 0;
        QTest::newRow("held whole") << typed << false << 1;
    }

    void theRestComesInOneFile()
    {
        QFETCH(QString, sql);
        QFETCH(bool, held);
        QFETCH(int, pagesSentFirst);
        QTemporaryDir dir;
        db::Connection writer(dir.filePath(u"events.db"_qs));
        writer.execute(u"CREATE TABLE T (n INTEGER, s TEXT)"_qs);
        {
            db::Transaction filling(writer);
            for (int n = 0; n < 2000; ++n)
                writer.execute(u"INSERT INTO T VALUES (?, ?)"_qs, {n, n % 7 ? QVariant(QString(n % 150, QChar(0xe9))) : QVariant()});
            filling.commit();
        }
        db::Connection reader(writer.filePath());
        const db::Recordset whole = reader.select(sql);
        ResultPages pages(20000);
        const ResultPages::Page first = held ? pages.first(reader, {sql, {}}) : pages.first(whole);
        QVERIFY(first.pageCount > pagesSentFirst + 1);
        writer.execute(u"UPDATE T SET s = 'changed'"_qs); // after the query: not in its answer
        db::Recordset received = first.rows;
        for (int p = 0; p < pagesSentFirst; ++p)
            received.appendRows(pages.next(first.resultId));
        const UniqueFd rest = pages.restInFile(first.resultId);
        QCOMPARE(db::RecordsetFileReader(rest.get()).appendedTo(received), whole);
        QCOMPARE(pages.keptResults(), 0);
        QCOMPARE(testing::errorOf([&] { pages.restInFile(first.resultId); }).kind(), u"UnknownResult"_qs);
    }

    void unknownOrDroppedResultsAreRefused()
    {
        ResultPages pages(20000);
        QList<quint32> ids;
        for (int i = 0; i < ResultPages::kKeptResults + 1; ++i)
            ids.append(pages.first(numbered(1000)).resultId);
        QCOMPARE(pages.keptResults(), ResultPages::kKeptResults);
        for (const quint32 id : {ids.first(), quint32(0), quint32(4711)}) {
            QCOMPARE(testing::errorOf([&] { pages.next(id); }).kind(), u"UnknownResult"_qs);
        }
        QCOMPARE(pages.next(ids.last()).fieldCount(), 2); // the newest is still there
    }

    // The unread answers of every object together hold no more than the
    // bound they share: a newer answer of any object makes the oldest go,
    // and asking for its rows says so by name, while the others are still
    // served whole. The answer just kept stays even when it alone is over
    // the bound. An object that goes takes its share with it.
    void unreadAnswersAreBoundedAcrossObjects_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("held whole") << false;
        QTest::newRow("read page by page, with a memory file") << true;
    }

    void unreadAnswersAreBoundedAcrossObjects()
    {
        QFETCH(bool, held);
        QTemporaryDir dir;
        const db::Connection reader(filledTable(dir));
        const db::Query query{u"SELECT n, s FROM T ORDER BY n"_qs, {}};
        const db::Recordset expected = held ? reader.select(query.sql) : numbered(1000);
        const auto ask = [&](ResultPages& pages) { return held ? pages.first(reader, query) : pages.first(expected); };
        const auto rest = [&](ResultPages& pages, const ResultPages::Page& first) {
            db::Recordset rows = first.rows;
            for (qint32 p = 1; p < first.pageCount; ++p)
                rows.appendRows(pages.next(first.resultId));
            return rows;
        };
        qint64 oneAnswer = 0;
        {
            bwdb::UnreadAnswers measuring;
            ResultPages pages(20000, measuring);
            QVERIFY(ask(pages).pageCount > 1);
            oneAnswer = measuring.heldBytes();
        }
        // Counted at its rows' size on the bus, and its memory file's beside.
        const qint64 rowBytes = ResultPages::wireBytes(expected, 0, expected.recordCount());
        QVERIFY(oneAnswer >= (held ? rowBytes * 3 / 2 : rowBytes));

        bwdb::UnreadAnswers unread(3 * oneAnswer + oneAnswer / 2); // room for three
        ResultPages a(20000, unread);
        ResultPages b(20000, unread);
        const ResultPages::Page a1 = ask(a);
        const ResultPages::Page b1 = ask(b);
        const ResultPages::Page a2 = ask(a);
        QCOMPARE(unread.count(), 3);
        const ResultPages::Page b2 = ask(b);
        QCOMPARE(unread.count(), 3);
        QVERIFY(unread.heldBytes() <= unread.boundBytes());
        for (const auto& take : {std::function([&] { a.next(a1.resultId); }), std::function([&] { a.restInFile(a1.resultId); })}) {
            const Error e = testing::errorOf(take);
            QCOMPARE(e.kind(), u"ResultDropped"_qs);
            QVERIFY2(e.message().contains(u"dropped unread"_qs), qPrintable(e.message()));
        }
        QCOMPARE(testing::errorOf([&] { a.next(4711); }).kind(), u"UnknownResult"_qs);
        QCOMPARE(rest(b, b1), expected);
        QCOMPARE(rest(a, a2), expected);
        QCOMPARE(unread.count(), 1);

        {
            ResultPages leaving(20000, unread);
            ask(leaving);
            ask(leaving);
            QCOMPARE(unread.count(), 3);
        }
        QCOMPARE(unread.count(), 1);
        QCOMPARE(unread.heldBytes(), oneAnswer);
        QCOMPARE(rest(b, b2), expected);
        QCOMPARE(unread.heldBytes(), 0);

        bwdb::UnreadAnswers tiny(1);
        ResultPages alone(20000, tiny);
        const ResultPages::Page older = ask(alone);
        const ResultPages::Page newer = ask(alone);
        QCOMPARE(testing::errorOf([&] { alone.next(older.resultId); }).kind(), u"ResultDropped"_qs);
        QCOMPARE(rest(alone, newer), expected);
    }

    // A query's answer larger than a page is read page by page on a
    // connection of its own. It stays as it was when the query ran; a writer
    // of this process does not wait for it (its rest is read into memory
    // first), nor does anyone once no page was asked for in a while. Pages
    // keep the types a whole answer has, also of a column typed by its first
    // value found late.
    void answersReadPageByPageStayAsTheyWereAndLetWritersThrough()
    {
        QTemporaryDir dir;
        db::Connection writer(filledTable(dir));
        db::Connection reader(writer.filePath());
        ResultPages pages(20000);

        const db::Query small{u"SELECT n, s FROM T WHERE n < 10"_qs, {}};
        const ResultPages::Page one = pages.first(reader, small);
        QCOMPARE(one.pageCount, 1);
        QCOMPARE(one.rows, reader.select(small.sql));
        QCOMPARE(pages.heldReads(), 0);

        const db::Query all{u"SELECT n, s, CASE WHEN n >= 1500 THEN n * 2 END AS late FROM T ORDER BY n"_qs, {}};
        for (const bool byWriter : {true, false}) {
            const db::Recordset whole = reader.select(all.sql);
            const ResultPages::Page first = pages.first(reader, all);
            QCOMPARE(first.totalRows, 2000);
            QVERIFY(first.pageCount > 5);
            QCOMPARE(pages.heldReads(), 1);
            if (byWriter) {
                // The held read gives way to the writer (one that held on
                // would fail the write once its wait ran out); how long the
                // writer waits is bench_timelimits'.
                writer.execute(u"UPDATE T SET s = upper(s)"_qs);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(pages.heldReads(), 0, ResultPages::kIdleMs * 3);
            }
            QCOMPARE(pages.heldReads(), 0);
            db::Recordset joined = first.rows;
            for (qint32 p = 1; p < first.pageCount; ++p) {
                const db::Recordset page = pages.next(first.resultId);
                QVERIFY(ResultPages::wireBytes(page, 0, page.recordCount()) <= 20000);
                joined.appendRows(page);
            }
            QCOMPARE(joined, whole);
            QCOMPARE(pages.keptResults(), 0);
        }
    }

    void wholeAnswersOverTheLimitAreRefused()
    {
        const db::Recordset small = numbered(10);
        QCOMPARE(ResultPages::checkedWhole(small), small);
        const db::Recordset large = numbered(30, 1 << 20); // 30 MiB of text
        const Error e = testing::errorOf([&] { ResultPages::checkedWhole(large); });
        QCOMPARE(e.kind(), u"ResultTooLarge"_qs);
        QVERIFY2(e.message().contains(u"30 rows"_qs), qPrintable(e.message()));
    }
};

QTEST_GUILESS_MAIN(TestResultPages)
#include "tst_resultpages.moc"
