// A report made from the log store's rows: its groups, counts and pages, and
// what its pages hold once written as PDF.
#include "TLViewer/reports/Report.h"
#include "TLViewer/reports/ReportWindow.h"
#include "platform/base/Error.h"
#include "tests/TLViewer/reports/GraphRows.h"
#include "tests/TLViewer/reports/ReportPdf.h"
#include "tests/fixtures/PdfText.h"
#include "tests/fixtures/Errors.h"

#include <QPageSize>
#include <QTemporaryDir>
#include <QTest>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::GraphRow;
using testing::hasLine;

namespace {

// Letter paper in portrait with no margins. Every report built in this file shares it, so the page
// counts below hold only for this layout.
const QPageLayout kLetter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF());

// The rows differ only in their user, and the other GraphRow fields keep their defaults. A
// QVariant() entry stays null, so the report sees a NULL user.
QList<GraphRow> usersRows(const QVariantList& users)
{
    QList<GraphRow> rows;
    for (const QVariant& user : users)
        rows.append({.user = user});
    return rows;
}

// The fixed printing date of 2024-07-04 makes the header's date known in advance, so the PDF tests
// can look for "7/4/2024" instead of today's date.
Report userReport(const QList<GraphRow>& rows)
{
    return Report(reportDefinition(ReportKind::User), testing::graphRows(rows), kLetter, QDate(2024, 7, 4));
}

// "name:count" for each group, in order.
QStringList groupsOf(const Report& report)
{
    QStringList groups;
    for (const ReportData::Group& g : report.data().groups())
        groups << QStringLiteral("%1:%2").arg(g.name).arg(g.count);
    return groups;
}

// The text of every page of `report` written as PDF.
QStringList pdfOf(Report& report, const QTemporaryDir& dir)
{
    // The file always has this name, so writing again with the same dir overwrites it.
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    writeReportPdf(report, path);
    // The page count pdfinfo reads must equal the report's own count. On a mismatch the empty list
    // makes any later size check fail, instead of comparing text from the wrong pages.
    if (testing::pdfPageCount(path) != report.pageCount())
        return {};
    return testing::pdfPages(path);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the users in the order the log store hands them over, and the groups expected
    // as "name:count".
    void groupsFollowTheirNamesWithOthersLast_data()
    {
        QTest::addColumn<QVariantList>("users");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("no rows") << QVariantList{} << QStringList{};
        QTest::newRow("one event") << QVariantList{u"alice"_qs} << QStringList{u"alice:1"_qs};
        // The two "bob" rows make one group of 2, which stands between Alice and carol.
        QTest::newRow("order without regard to case")
            << QVariantList{u"bob"_qs, u"Alice"_qs, u"carol"_qs, u"bob"_qs}
            << QStringList{u"Alice:1"_qs, u"bob:2"_qs, u"carol:1"_qs};
        // "Bob", "bob" and "BOB" fold into one group of 3 that keeps the spelling of the first row
        // met. "al" sorts before it.
        QTest::newRow("one group for values apart only in case, named as first met")
            << QVariantList{u"Bob"_qs, u"bob"_qs, u"al"_qs, u"BOB"_qs} << QStringList{u"al:1"_qs, u"Bob:3"_qs};
        // Two nulls and one empty string share one Others group of 3. It comes after "zed", where
        // sorting by name would not put it.
        QTest::newRow("NULL and empty values are Others, last")
            << QVariantList{QVariant(), u"zed"_qs, u""_qs, u"Amy"_qs, QVariant()}
            << QStringList{u"Amy:1"_qs, u"zed:1"_qs, u"Others:3"_qs};
        // Greek capitals and small letters fold together too: "Σωκράτης" and "σωκράτης" make one
        // group of 2. The expected order puts ada first, then the Greek name, then the Cyrillic
        // one.
        QTest::newRow("non-Latin names")
            << QVariantList{u"Пушкин"_qs, u"Σωκράτης"_qs, u"ada"_qs, u"σωκράτης"_qs}
            << QStringList{u"ada:1"_qs, u"Σωκράτης:2"_qs, u"Пушкин:1"_qs};
    }

    void groupsFollowTheirNamesWithOthersLast()
    {
        QFETCH(QVariantList, users);
        QFETCH(QStringList, groups);
        const Report report = userReport(usersRows(users));
        QCOMPARE(groupsOf(report), groups);
        // The total counts every row, Others included, so it equals the number of users given.
        QCOMPARE(report.data().total(), users.size());
        // Within its group every row keeps the order the log store gave.
        for (const ReportData::Group& g : report.data().groups()) {
            // Neighbouring rows of a group are compared in pairs. A group of 0 or 1 rows skips the
            // loop.
            for (qsizetype k = 1; k < g.count; ++k)
                QVERIFY(report.data().row(g, k - 1) < report.data().row(g, k));
        }
    }

    // The same three rows serve every kind, and only the topic column changes the groups. For
    // example, machine gives PC1:1 and PC2:2 because both alice rows are on PC2.
    void eachReportGroupsByItsTopic_data()
    {
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("user") << ReportKind::User << QStringList{u"alice:2"_qs, u"bob:1"_qs};
        QTest::newRow("machine") << ReportKind::Machine << QStringList{u"PC1:1"_qs, u"PC2:2"_qs};
        QTest::newRow("application") << ReportKind::Application << QStringList{u"Billing:2"_qs, u"Stock:1"_qs};
        QTest::newRow("event") << ReportKind::Event << QStringList{u"Opened:1"_qs, u"Saved:2"_qs};
        QTest::newRow("severity") << ReportKind::Severity << QStringList{u"High:1"_qs, u"Low:2"_qs};
    }

    void eachReportGroupsByItsTopic()
    {
        QFETCH(ReportKind, kind);
        QFETCH(QStringList, groups);
        const QList<GraphRow> rows{
            {.user = u"alice"_qs, .machine = u"PC2"_qs, .application = u"Billing"_qs, .event = u"Saved"_qs, .severity = u"Low"_qs},
            {.user = u"bob"_qs, .machine = u"PC1"_qs, .application = u"Stock"_qs, .event = u"Opened"_qs, .severity = u"High"_qs},
            {.user = u"alice"_qs, .machine = u"PC2"_qs, .application = u"Billing"_qs, .event = u"Saved"_qs, .severity = u"Low"_qs}};
        QCOMPARE(groupsOf(Report(reportDefinition(kind), testing::graphRows(rows), kLetter)), groups);
    }

    void rowsWithoutAReportFieldAreRefused()
    {
        // The recordset holds only time stamps and user names, without the other fields the report
        // lays out.
        db::Recordset rows({{u"TimeStamps"_qs, db::FieldType::DateTime}, {u"UserName"_qs, db::FieldType::Text}});
        // errorOf runs the construction and returns the error it raised, whose kind must be
        // "ReportData".
        QCOMPARE(testing::errorOf([&] { Report(reportDefinition(ReportKind::User), rows, kLetter); }).kind(),
                 u"ReportData"_qs);
    }

    void datesShowMonthFirstOnATwelveHourClock_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("shown");
        // Month and day have no leading zero, and hours run from 1 to 12. So 13:05:09 shows as
        // 1:05:09 PM, 00:00 as 12:00:00 AM and 12:30:01 as 12:30:01 PM, while minutes and seconds
        // keep two digits.
        QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(13, 5, 9)) << u"3/5/2024 1:05:09 PM"_qs;
        QTest::newRow("midnight") << QDateTime(QDate(2024, 12, 25), QTime(0, 0)) << u"12/25/2024 12:00:00 AM"_qs;
        QTest::newRow("noon") << QDateTime(QDate(1999, 2, 5), QTime(12, 30, 1)) << u"2/5/1999 12:30:01 PM"_qs;
    }

    void datesShowMonthFirstOnATwelveHourClock()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, shown);
        QCOMPARE(reportDateTime(when), shown);
    }

    // Every band lands on exactly one page, in order. On letter paper the
    // 11,766-twip layout is scaled to 11,520 twips, so a page's body is 13,699
    // twips: the first page holds the report header, a group header and 39
    // details, the others 60 details each.
    void pagesHoldEveryBandOnceInOrder_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("groups");
        // A pages value of 0 means the row does not check the page count.
        QTest::addColumn<int>("pages");
        QTest::newRow("empty log") << 0 << 0 << 1;
        QTest::newRow("one event") << 1 << 1 << 1;
        // The first page takes 39 details, leaving 961. Sixteen full pages hold 960, and the last
        // detail with the footers needs one page more: 1 + 16 + 1 = 18.
        QTest::newRow("1000 events of one user") << 1000 << 1 << 18;
        // 2,000 groups of one row each. Here only the band order is checked.
        QTest::newRow("2000 groups") << 2000 << 2000 << 0;
    }

    void pagesHoldEveryBandOnceInOrder()
    {
        QFETCH(int, rows);
        QFETCH(int, groups);
        QFETCH(int, pages);
        QVariantList users;
        // The modulo runs only when rows > 0, and every such row has groups > 0, so it never
        // divides by zero. Names are padded to four digits so that name order, user0000 up to
        // user1999, matches the group index g used below.
        for (int r = 0; r < rows; ++r)
            users << QStringLiteral("user%1").arg(r % groups, 4, 10, QLatin1Char('0'));
        const Report report = userReport(usersRows(users));
        if (pages > 0)
            QCOMPARE(report.pageCount(), pages);

        // The bands expected: the report header, then for each group its header, its details by
        // index and its footer, then the report footer.
        std::vector<Band> expected{{Band::ReportHeader}};
        for (int g = 0; g < groups; ++g) {
            expected.push_back({Band::GroupHeader, g});
            for (qsizetype k = 0; k < report.data().groups()[g].count; ++k)
                expected.push_back({Band::Detail, g, k});
            expected.push_back({Band::GroupFooter, g});
        }
        expected.push_back({Band::ReportFooter});
        std::vector<Band> laidOut;
        // The pages are joined in order. Because an empty page fails, the equality below shows
        // that each band sits on exactly one page, in order.
        for (int page = 0; page < report.pageCount(); ++page) {
            const std::vector<Band> bands = report.pages().bands(page);
            QVERIFY(!bands.empty());
            laidOut.insert(laidOut.end(), bands.begin(), bands.end());
        }
        QVERIFY(laidOut == expected);
    }

    void emptyLogPrintsItsFrameOnOnePage()
    {
        QTemporaryDir dir;
        // Zero rows still give one page, which holds the frame.
        Report report = userReport({});
        const QStringList pages = pdfOf(report, dir);
        QCOMPARE(pages.size(), 1);
        const QString& text = pages.first();
        QVERIFY(hasLine(text, {u"User Analysis"_qs}));
        // This is the fixed printing date given by userReport.
        QVERIFY(hasLine(text, {u"7/4/2024"_qs}));
        QVERIFY(hasLine(text, {u"User"_qs, u"Severity"_qs, u"Date"_qs, u"Application"_qs, u"Event"_qs, u"Machine"_qs}));
        QVERIFY(hasLine(text, {u"Grand Total:"_qs, u"0"_qs}));
        // A line holding only "1" is the page number of the single page.
        QVERIFY(hasLine(text, {u"1"_qs}));
    }

    // The report header (chart and picture) opens the report above the
    // first page's header, so the column headings stand right over the
    // first rows; the chart's legend is set large enough to read.
    void theReportHeaderStandsAboveTheFirstPageHeader()
    {
        QTemporaryDir dir;
        Report report = userReport(usersRows({u"alice"_qs, u"bob"_qs, u"alice"_qs}));
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        writeReportPdf(report, path);
        // Only the first page's text is searched, split into lines.
        const QStringList lines = testing::pdfPages(path).value(0).split(u'\n');
        const auto lineOf = [&](const QString& pattern) {
            return int(lines.indexOf(QRegularExpression(pattern)));
        };
        // alice has 2 of the 3 events, and 2/3 shows as 66.7%.
        const int legend = lineOf(QStringLiteral(".*alice\\s+2 \\(66\\.7%\\).*"));
        const int title = lineOf(QStringLiteral("\\s*User Analysis\\s*"));
        const int headings = lineOf(QStringLiteral("\\s*User\\s+Severity\\s+Date\\s+Application\\s+Event\\s+Machine\\s*"));
        const int firstGroup = lineOf(QStringLiteral("\\s*alice\\s*"));
        QVERIFY2(legend >= 0 && title >= 0 && headings >= 0 && firstGroup >= 0, qPrintable(lines.join(u'\n')));
        QVERIFY(legend < title);
        QVERIFY(title < headings);
        // Every line between the headings and the first group's name must be blank, so no other
        // band stands between them.
        for (int line = headings + 1; line < firstGroup; ++line)
            QVERIFY2(lines[line].trimmed().isEmpty(), qPrintable(lines[line]));

        const QMultiMap<QString, double> heights = testing::pdfWordHeights(path);
        const double legendText = heights.value(u"(66.7%)"_qs);
        const double tenPoints = heights.value(u"7/4/2024"_qs); // the printing date
        // The legend's height must reach 0.79 of the date's height. For example, a date 10 units
        // high allows a legend of no less than 7.9.
        QVERIFY2(legendText >= 0.79 * tenPoints, qPrintable(u"%1 beside %2"_qs.arg(legendText).arg(tenPoints)));
    }

    // A value longer than its column is cut at the column's edge, so the
    // next column's text stays apart; names in Greek and Cyrillic are drawn
    // and can be read back as text.
    void longAndNonLatinValuesStayInTheirColumns()
    {
        // "Abcdefghij" repeated six times is 60 characters.
        const QString longName = QStringLiteral("Abcdefghij").repeated(6);
        QList<GraphRow> rows{{.user = longName, .machine = longName, .severity = u"High"_qs},
                             {.user = u"Пушкин"_qs, .event = u"Σφάλμα"_qs},
                             {.user = u"Σωκράτης"_qs}};
        QTemporaryDir dir;
        Report report = userReport(rows);
        const QString text = pdfOf(report, dir).join(u'\f');
        // The full name appears nowhere, so both the user value and the machine value were cut.
        QVERIFY(!text.contains(longName));
        // The detail line starts with the cut user, followed by the severity and 3/5/2024, the
        // date the test expects the rows' default time to show.
        const QRegularExpression cut(QStringLiteral("^(Abcdefghij\\w*)\\s+High\\s+3/5/2024"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch detail = cut.match(text);
        QVERIFY2(detail.hasMatch(), qPrintable(text));
        // More than ten characters must remain, so the value is cut short but not dropped.
        QVERIFY(detail.captured(1).size() > 10);
        // Machine is the last column: its cut value ends the line after the event "Saved".
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Saved\\s+Abcdefghij\\w*\\s*$"), QRegularExpression::MultilineOption)));
        for (const QString& name : {u"Пушкин"_qs, u"Σωκράτης"_qs, u"Σφάλμα"_qs})
            QVERIFY2(text.contains(name), qPrintable(name));
        // This is Пушкин's group footer, with a count of 1.
        QVERIFY(hasLine(text, {u"Пушкин"_qs, u"1"_qs}));
    }

    // A date is never cut: the longest ones keep their "AM" or "PM" in every
    // report, apart from the next column's text.
    void wholeDatesInEveryReport_data()
    {
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("shown");
        // A two-digit month, day and hour give the longest text each half of the day can show.
        const QDateTime afternoon(QDate(2024, 12, 28), QTime(12, 59, 59));
        const QDateTime morning(QDate(2024, 10, 30), QTime(10, 48, 58));
        for (ReportKind kind : kReportKinds) {
            const QString name = reportDefinition(kind).name;
            QTest::addRow("%s pm", qPrintable(name)) << kind << afternoon << u"12/28/2024 12:59:59 PM"_qs;
            QTest::addRow("%s am", qPrintable(name)) << kind << morning << u"10/30/2024 10:48:58 AM"_qs;
        }
    }

    void wholeDatesInEveryReport()
    {
        QFETCH(ReportKind, kind);
        QFETCH(QDateTime, when);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        Report report(reportDefinition(kind), testing::graphRows({{.when = when}}), kLetter, QDate(2024, 7, 4));
        const QString text = pdfOf(report, dir).join(u'\f');
        // The date must start a line or follow a blank, and must be followed by blanks and more
        // text. This proves AM or PM is neither cut nor run into the next column.
        const QRegularExpression whole(QStringLiteral("(^|\\s)") + QRegularExpression::escape(shown) +
                                       QStringLiteral("\\s+\\S"), QRegularExpression::MultilineOption);
        QVERIFY2(whole.match(text).hasMatch(), qPrintable(text));
    }

    // 2,000 groups: each closed by its name and count, the legend naming the
    // 15 largest and how many more there are.
    void manyGroups()
    {
        QVariantList users;
        // Over 2,100 rows, r % 2000 gives user0000 to user0099 two rows each and the rest one,
        // 2,000 groups in all.
        for (int r = 0; r < 2100; ++r)
            users << QStringLiteral("user%1").arg(r % 2000, 4, 10, QLatin1Char('0'));
        QTemporaryDir dir;
        Report report = userReport(usersRows(users));
        const QStringList pages = pdfOf(report, dir);
        QCOMPARE(pages.size(), report.pageCount());
        const QString text = pages.join(u'\f');
        // 2,000 groups less the 15 the legend names leaves 1985.
        QVERIFY(text.contains(u"1985 more"_qs));
        // A footer line holds only a group's name and its count.
        const QRegularExpression footer(QStringLiteral("^(user\\d{4})\\s+(\\d+)\\s*$"), QRegularExpression::MultilineOption);
        QMap<QString, int> counts;
        for (const QRegularExpressionMatch& m : footer.globalMatch(text))
            counts[m.captured(1)] = m.captured(2).toInt();
        // The map is keyed by name, so this means 2,000 distinct footers.
        QCOMPARE(counts.size(), 2000);
        // user0099 is the last name with two rows, and user0100 the first with one.
        QCOMPARE(counts.value(u"user0099"_qs), 2);
        QCOMPARE(counts.value(u"user0100"_qs), 1);
        QVERIFY(hasLine(pages.last(), {u"Grand Total:"_qs, u"2100"_qs}));
        // The last page's number equals the page count.
        QVERIFY(hasLine(pages.last(), {QString::number(report.pageCount())}));
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
