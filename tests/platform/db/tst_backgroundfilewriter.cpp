#include "platform/db/BackgroundFileWriter.h"
#include "tests/fixtures/Errors.h"

#include <QTest>

using namespace tracelet;

namespace {

const QList<db::Field> kFields = {{u"n"_qs, db::FieldType::Integer}, {u"s"_qs, db::FieldType::Text},
                                  {u"when"_qs, db::FieldType::DateTime}};

// Page `index` of `rows` rows, its numbers following the pages before it,
// with NULLs and texts of differing lengths.
db::Recordset page(int index, int rows)
{
    db::Recordset rs(kFields);
    for (int r = 0; r < rows; ++r) {
        const int n = index * 100000 + r;
        rs.appendRow({n, n % 5 ? QVariant(QString(n % 37, QChar(u'a' + index % 26))) : QVariant(),
                      n % 3 ? QVariant(u"2026-01-02T03:04:05.%1"_qs.arg(n % 1000, 3, 10, QChar(u'0'))) : QVariant()});
    }
    return rs;
}

} // namespace

class TestBackgroundFileWriter : public QObject {
    Q_OBJECT

private slots:
    void pagesArriveWholeAndInOrder_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("rowsPerPage");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 500;
        QTest::newRow("many small") << 300 << 7;
        QTest::newRow("a few large") << 4 << 50000;
    }

    void pagesArriveWholeAndInOrder()
    {
        QFETCH(int, pages);
        QFETCH(int, rowsPerPage);
        db::Recordset expected(kFields);
        db::BackgroundFileWriter writer(kFields);
        for (int p = 0; p < pages; ++p) {
            const db::Recordset next = page(p, rowsPerPage);
            expected.appendRows(next);
            writer.append(next);
        }
        const UniqueFd file = writer.release();
        db::RecordsetFileReader reader(file.get());
        QCOMPARE(reader.rowCount(), expected.recordCount());
        QCOMPARE(reader.appendedTo(db::Recordset(kFields)), expected);
    }

    // A page the file refuses is reported by whatever comes next, and nothing is sealed after it.
    void aFailedPageIsReported_data()
    {
        QTest::addColumn<bool>("byRelease");
        QTest::newRow("by the next page") << false;
        QTest::newRow("by release") << true;
    }

    void aFailedPageIsReported()
    {
        QFETCH(bool, byRelease);
        db::BackgroundFileWriter writer(kFields);
        writer.append(page(0, 10));
        writer.append(db::Recordset({{u"other"_qs, db::FieldType::Integer}}));
        const Error error = testing::errorOf([&] {
            if (byRelease)
                writer.release();
            else
                writer.append(page(1, 10));
        });
        QCOMPARE(error.kind(), u"InvalidArgument"_qs);
    }

    // An answer cut short drops its writer with a page still being written.
    void aWriterDroppedWithAPageInFlightWaitsForIt()
    {
        for (int round = 0; round < 20; ++round) {
            db::BackgroundFileWriter writer(kFields);
            writer.append(page(round, 20000));
        }
    }
};

QTEST_GUILESS_MAIN(TestBackgroundFileWriter)
#include "tst_backgroundfilewriter.moc"
