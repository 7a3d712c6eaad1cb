#include "platform/db/BackgroundFileWriter.h"
#include "tests/fixtures/Errors.h"

#include <QTest>

#include <filesystem>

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

// How many answer memory files this process holds open.
int answerFilesOpen()
{
    int open = 0;
    std::error_code error; // a descriptor closed while it is looked at is skipped
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
        if (std::filesystem::read_symlink(fd.path(), error).string().starts_with("/memfd:tracelet-answer"))
            ++open;
    return open;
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

    // An answer cut short drops its writer with a page still being written:
    // the writer waits for it, so once the writer is gone nothing holds the
    // page any more, and its memory file is closed.
    void aWriterDroppedWithAPageInFlightWaitsForIt()
    {
        const int filesBefore = answerFilesOpen();
        for (int round = 0; round < 20; ++round) {
            db::Recordset sent = page(round, 20000);
            const db::Column texts = sent.column(1); // shares the page's text
            {
                db::BackgroundFileWriter writer(kFields);
                writer.append(std::move(sent));
                QVERIFY(!texts.text().isDetached());
                QCOMPARE(answerFilesOpen(), filesBefore + 1);
            }
            QVERIFY(texts.text().isDetached());
            QCOMPARE(answerFilesOpen(), filesBefore);
        }
    }
};

QTEST_GUILESS_MAIN(TestBackgroundFileWriter)
#include "tst_backgroundfilewriter.moc"
