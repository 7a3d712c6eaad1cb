/*
 * Tests the text a GridView produces: row text and CSV files are checked byte for byte against
 * golden files after makeAwkward fills in hard values, and printed or previewed pages are checked
 * as text. The printing tests set the TRACELET_PRINT_TO_PDF variable through PrintFolder, so each
 * print job becomes a PDF in a temporary folder. The PdfText helpers then read each page back as
 * lines or as positioned words. Dialogs are answered by ScriptedDialogService, so a preview or
 * page setup runs without a person. Failures are checked either as thrown Error exceptions or as
 * runtime error numbers taken by runtimeErrorOf.
 */
#include "GridFixture.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/grid/GridCsvExport.h"
#include "platform/grid/NumberFormat.h"
#include "platform/print/PreviewDialog.h"
#include "platform/print/WindowPrinter.h"
#include "tests/fixtures/PdfText.h"
#include "tests/fixtures/RuntimeErrors.h"

#include <QAction>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <sys/stat.h>

using namespace tracelet;
using namespace tracelet::grid;
using namespace Qt::StringLiterals;

namespace {

QString golden(const QString& name)
{
    // GOLDEN_DIR is a build-time macro naming the folder. A file that cannot be opened gives an
    // empty text, so callers must check isEmpty before they compare.
    QFile file(QStringLiteral(GOLDEN_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The fixture's rows 0 to 3 with awkward values: quotes, commas, a TAB, a
// line break, a formula, combining and right-to-left text, a NUL, null and
// unfilled cells.
void makeAwkward(GridFixture& f)
{
    // The value in row 0's Name holds both a comma and double quotes, so the golden output shows
    // how both are quoted. Row 0's Description starts with "=", so it reads as a formula.
    f.array.setValue(0, GridFixture::Name, CellValue(u"Saved, \"quoted\""_s));
    f.array.setValue(0, GridFixture::Description, CellValue(u"=SUM(A1:A2)"_s));
    f.array.setValue(1, GridFixture::Name, CellValue(u"tab\there"_s));
    f.array.setValue(1, GridFixture::Description, CellValue(u"two\r\nlines"_s));
    f.array.setValue(1, GridFixture::Severity, CellValue::null());
    f.array.setValue(2, GridFixture::Name, CellValue(u"e\u0301te\u0301"_s));
    f.array.setValue(2, GridFixture::Description, CellValue(u"\u05e9\u05dc\u05d5\u05dd \"\u05e2\u05d5\u05dc\u05dd\""_s));
    // Flag gets a default CellValue, meaning an unfilled cell, while Time gets CellValue::null(),
    // so the golden files cover both kinds of empty value.
    f.array.setValue(2, GridFixture::Flag, CellValue());
    f.array.setValue(2, GridFixture::Time, CellValue::null());
    // A _s literal takes its length from the literal itself, so the embedded NUL survives and the
    // value is three characters long.
    f.array.setValue(3, GridFixture::Description, CellValue(QString(u"a\0b"_s)));
}

// The line of `page` holding `text`, or an empty text.
QString lineWith(const QString& page, const QString& text)
{
    // The page is split on '\n' only, and the first line that matches wins. If nothing matches,
    // the result is empty, so at 160 both indexOf calls return -1 and the "<" check fails instead
    // of passing by accident.
    for (const QString& line : page.split(u'\n')) {
        if (line.contains(text))
            return line;
    }
    return {};
}

// Whether `words` stand one after the other on the page.
bool hasWords(const testing::PdfPage& page, const QStringList& words)
{
    // The start index i only runs while the whole word list still fits after it, so for 5 page
    // words and 4 searched words, i takes only 0 and 1. An empty word list matches at i = 0.
    for (qsizetype i = 0; i + words.size() <= page.words.size(); ++i) {
        bool all = true;
        for (qsizetype k = 0; all && k < words.size(); ++k)
            all = page.words[i + k].text == words[k];
        if (all)
            return true;
    }
    return false;
}

// Sets the PDF folder hook for one test.
struct PrintFolder {
    // The folder lives exactly as long as the PrintFolder object, so the PDFs can still be read
    // until the test slot returns.
    QTemporaryDir dir;
    PrintFolder() { qputenv("TRACELET_PRINT_TO_PDF", dir.path().toUtf8()); }
    ~PrintFolder() { qunsetenv("TRACELET_PRINT_TO_PDF"); }
    QStringList pages(int job = 1) const
    {
        // Job numbers are padded to four digits, so job 1 reads "print-0001.pdf".
        return testing::pdfPages(dir.filePath(u"print-%1.pdf"_s.arg(job, 4, 10, QChar(u'0'))));
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows that QFETCH
// reads in the slot of the same name.
class TestGridText : public QObject {
    Q_OBJECT

private slots:
    // This runs before every slot, so tests that build no PrintFolder, such as the no-printer and
    // page-setup tests, start without the PDF hook.
    void init() { qunsetenv("TRACELET_PRINT_TO_PDF"); }

    void rowTextMatchesItsGoldenFile()
    {
        GridFixture f;
        makeAwkward(f);
        QString expected = golden(u"rowtext.txt"_s);
        QVERIFY(!expected.isEmpty());
        // The golden file holds {TIME0}-style placeholders filled in with generalDate output. Row
        // 2 has none because makeAwkward set its time to null.
        for (int row : {0, 1, 3})
            expected.replace(u"{TIME%1}"_s.arg(row), generalDate(GridFixture::timeOf(row)));
        // The rows are passed out of grid order. An empty row list must give an empty text, not a
        // header line.
        QCOMPARE(f.grid.rowText({2, 0, 1, 3}), expected);
        QCOMPARE(f.grid.rowText({}), QString());
    }

    void csvMatchesItsGoldenFile()
    {
        GridFixture f;
        makeAwkward(f);
        // Moving Name to Time's display position means the golden CSV also fixes how display order
        // affects column order.
        f.grid.column(u"Name"_s).setDisplayPosition(f.grid.column(u"Time"_s).displayPosition());
        QTemporaryDir dir;
        const QString path = dir.filePath(u"events.csv"_s);
        GridCsvExport(f.grid).write(path, {0, 1, 2, 3});
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QFile expected(QStringLiteral(GOLDEN_DIR "/export.csv"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        // Raw bytes are compared, so encoding, quoting and line endings all count.
        QCOMPARE(written.readAll(), expected.readAll());
    }

    void anExportThatCannotBeWrittenFails()
    {
        GridFixture f;
        QVERIFY_THROWS_EXCEPTION(Error, GridCsvExport(f.grid).write(u"/nonexistent/folder/events.csv"_s, {0}));
    }

    void anExportOntoAPipeIsRefusedAndThePipeStays()
    {
        GridFixture f;
        QTemporaryDir dir;
        const QString pipe = dir.filePath(u"events.csv"_s);
        // mkfifo puts a named pipe at the export path. After the refused write, stat must still
        // report a FIFO there, so the export neither removed nor replaced it.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        QVERIFY_THROWS_EXCEPTION(Error, GridCsvExport(f.grid).write(pipe, {0}));
        struct stat st{};
        QVERIFY(::stat(QFile::encodeName(pipe).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }

    void printedPagesCarryHeaderFooterAndColumnHeaders_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("headers repeated") << true;
        QTest::newRow("headers on the first page") << false;
    }

    void printedPagesCarryHeaderFooterAndColumnHeaders()
    {
        QFETCH(bool, repeat);
        PrintFolder folder;
        GridFixture f(150);
        // In the C++ source these are a backslash followed by t, p or P, not control characters.
        // Per the checks below, \t splits left, middle and right parts, and \p and \P give the
        // page number and page count.
        f.grid.printSettings().pageHeader = u"Left side\\tMiddle part\\tRight side"_s;
        f.grid.printSettings().pageFooter = u"Page \\p of \\P\\t\\p\\tend"_s;
        f.grid.printSettings().repeatColumnHeaders = repeat;
        f.grid.printRows(Rows::All);
        const QStringList pages = folder.pages();
        // With 150 rows there must be at least two pages, so the "first page only" case truly
        // leaves out some headers.
        QVERIFY(pages.size() >= 2);
        for (int page = 0; page < pages.size(); ++page) {
            const QString header = lineWith(pages[page], u"Left side"_s);
            QVERIFY(header.indexOf(u"Left side"_s) < header.indexOf(u"Middle part"_s));
            QVERIFY(header.indexOf(u"Middle part"_s) < header.indexOf(u"Right side"_s));
            const QString footer = lineWith(pages[page], u"Page %1 of %2"_s.arg(page + 1).arg(pages.size()));
            QVERIFY2(!footer.isEmpty(), qPrintable(pages[page]));
            QVERIFY(footer.trimmed().endsWith(u"end"_s));
            // The "Description" caption marks the column header line. It is required on every page
            // when headers repeat, and otherwise on page 0 only.
            QCOMPARE(!lineWith(pages[page], u"Description"_s).isEmpty(), repeat || page == 0);
        }
        QVERIFY(pages.join(u' ').contains(u"Saved 149"_s));
        QVERIFY(!pages.join(u' ').contains(u"Variable Number"_s)); // hidden columns stay off the page
    }

    // Columns too wide for the page continue on further pages, all rows with
    // the first columns, then with the next; text stays 7 points or more.
    void wideGridsContinueOnFurtherPages_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::newRow("portrait") << false;
        QTest::newRow("landscape") << true;
    }

    void wideGridsContinueOnFurtherPages()
    {
        QFETCH(bool, landscape);
        PrintFolder folder;
        GridFixture f(150);
        // Two columns 700 wide at 8 points cannot share one page width, so the columns are split
        // into bands.
        f.grid.setFont(QFont(u"Liberation Sans"_s, 8));
        f.grid.column(u"Name"_s).setWidth(700);
        f.grid.column(u"Description"_s).setWidth(700);
        f.grid.printSettings().pageHeader = u"Events\\t\\tRight"_s;
        f.grid.printSettings().pageFooter = u"\\tPage \\p of \\P"_s;
        f.grid.printer().printer().setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        f.grid.printRows(Rows::All);
        // pdfWords gives each page's size and each word's box, which the size and height checks
        // use.
        const QList<testing::PdfPage> pages = testing::pdfWords(folder.dir.filePath(u"print-0001.pdf"_s));
        QVERIFY(pages.size() >= 4);
        int withNames = 0;
        int withDescriptions = 0;
        for (int page = 0; page < pages.size(); ++page) {
            const testing::PdfPage& p = pages[page];
            // A page is wider than tall exactly when landscape was set on the printer.
            QCOMPARE(p.size.width() > p.size.height(), landscape);
            QVERIFY(p.contains(u"Events"_s) && p.contains(u"Right"_s));
            // The footer words must be consecutive, so "Page 2 of 6" can only match as one
            // sequence.
            QVERIFY(hasWords(p, {u"Page"_s, QString::number(page + 1), u"of"_s, QString::number(pages.size())}));
            const bool names = p.contains(u"Name"_s);
            const bool descriptions = p.contains(u"Description"_s);
            QVERIFY(!(names && descriptions)); // the two wide columns never share a page
            // Row values in Name begin with "Saved", so row data appears exactly on the pages that
            // carry the Name column.
            QCOMPARE(p.contains(u"Saved"_s), names);
            withNames += names ? 1 : 0;
            withDescriptions += descriptions ? 1 : 0;
            for (const testing::PdfPage::Word& word : p.words)
                QVERIFY2(word.box.height() >= 7.0, qPrintable(word.text + u" %1 pt"_s.arg(word.box.height())));
        }
        QVERIFY(withNames > 0);
        QCOMPARE(withNames, withDescriptions); // the same rows with each band of columns
        // Down, then over: every row with the first columns before the next.
        QVERIFY(pages.first().contains(u"Time"_s) && pages.last().contains(u"Description"_s));
    }

    void selectedRowsPrintInGridOrder()
    {
        PrintFolder folder;
        GridFixture f;
        QVERIFY(f.show());
        // Row 7 is picked first and row 3 second, yet the print must show row 3 before row 7, and
        // must leave out row 5, which was not picked.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.cellCentre(7, GridFixture::Name));
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, f.cellCentre(3, GridFixture::Name));
        f.grid.printRows(Rows::Selected);
        const QString text = folder.pages().join(u' ');
        QVERIFY(text.indexOf(u"Saved 3"_s) >= 0);
        QVERIFY(text.indexOf(u"Saved 3"_s) < text.indexOf(u"Saved 7"_s));
        QVERIFY(!text.contains(u"Saved 5"_s));
    }

    void thePreviewShowsThePageCaption()
    {
        PrintFolder folder;
        GridFixture f(150);
        dialogs::ScriptedDialogService script;
        QString title;
        QList<QImage> pictures;
        // The callback gets the preview form, records its title and the icons of each toolbar
        // action that is not a separator, then rejects the form so previewRows can return.
        script.answerForm([&](QDialog& form) {
            title = form.windowTitle();
            for (QAction* tool : form.findChild<QToolBar*>()->actions()) {
                if (!tool->isSeparator())
                    pictures << tool->icon().pixmap(16, 16).toImage();
            }
            form.reject();
        });
        f.grid.previewRows(Rows::All);
        QVERIFY(script.unexpected().isEmpty());
        QVERIFY2(title.startsWith(u"Page 1 of "_s), qPrintable(title));
        // Each tool shows a picture of its own.
        QCOMPARE(pictures.size(), 9);
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            QVERIFY(!pictures[i].isNull());
            for (qsizetype j = i + 1; j < pictures.size(); ++j)
                QVERIFY(pictures[i] != pictures[j]);
        }
    }

    void withoutAPrinterPrintingIsError6269()
    {
        // The expected error only arises with no print queue, so the test is skipped elsewhere.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a print queue");
        GridFixture f;
        // runtimeErrorOf runs the callable and returns the runtime error number it raised.
        // Printing and previewing must both give 6269.
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.printRows(Rows::All); }), 6269);
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.previewRows(Rows::All); }), 6269);
    }

    void aPdfChosenInPageSetupTakesThePrint()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"events.pdf"_s);
        dialogs::ScriptedDialogService script;
        // No PDF hook is set here, so the PDF can only come from the file chosen in the scripted
        // page setup, which printRows must then use.
        script.answerPrintToFile(file);
        GridFixture f;
        QVERIFY(f.grid.pageSetup());
        f.grid.printRows(Rows::All);
        QVERIFY(testing::pdfPages(file).join(u' ').contains(u"Saved 19"_s));
    }
};

QTEST_MAIN(TestGridText)
#include "tst_gridtext.moc"
