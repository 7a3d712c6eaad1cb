#include "GridFixture.h"

#include "common/RuntimeGuard.h"
#include "tests/fixtures/RuntimeErrors.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/grid/GridCsvExport.h"
#include "platform/grid/NumberFormat.h"
#include "platform/print/PreviewDialog.h"
#include "tests/fixtures/PdfText.h"

#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tracelet;
using namespace tracelet::grid;
using namespace Qt::StringLiterals;

namespace {

QString golden(const QString& name)
{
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
    f.array.setValue(0, GridFixture::Name, CellValue(u"Saved, \"quoted\""_s));
    f.array.setValue(0, GridFixture::Description, CellValue(u"=SUM(A1:A2)"_s));
    f.array.setValue(1, GridFixture::Name, CellValue(u"tab\there"_s));
    f.array.setValue(1, GridFixture::Description, CellValue(u"two\r\nlines"_s));
    f.array.setValue(1, GridFixture::Severity, CellValue::null());
    f.array.setValue(2, GridFixture::Name, CellValue(u"e\u0301te\u0301"_s));
    f.array.setValue(2, GridFixture::Description, CellValue(u"\u05e9\u05dc\u05d5\u05dd \"\u05e2\u05d5\u05dc\u05dd\""_s));
    f.array.setValue(2, GridFixture::Flag, CellValue());
    f.array.setValue(2, GridFixture::Time, CellValue::null());
    f.array.setValue(3, GridFixture::Description, CellValue(QString(u"a\0b"_s)));
}

// The line of `page` holding `text`, or an empty text.
QString lineWith(const QString& page, const QString& text)
{
    for (const QString& line : page.split(u'\n')) {
        if (line.contains(text))
            return line;
    }
    return {};
}

// Sets the PDF folder hook for one test.
struct PrintFolder {
    QTemporaryDir dir;
    PrintFolder() { qputenv("TRACELET_PRINT_TO_PDF", dir.path().toUtf8()); }
    ~PrintFolder() { qunsetenv("TRACELET_PRINT_TO_PDF"); }
    QStringList pages(int job = 1) const
    {
        return testing::pdfPages(dir.filePath(u"print-%1.pdf"_s.arg(job, 4, 10, QChar(u'0'))));
    }
};

} // namespace

class TestGridText : public QObject {
    Q_OBJECT

private slots:
    void init() { qunsetenv("TRACELET_PRINT_TO_PDF"); }

    void rowTextMatchesItsGoldenFile()
    {
        GridFixture f;
        makeAwkward(f);
        QString expected = golden(u"rowtext.txt"_s);
        QVERIFY(!expected.isEmpty());
        for (int row : {0, 1, 3})
            expected.replace(u"{TIME%1}"_s.arg(row), generalDate(GridFixture::timeOf(row)));
        QCOMPARE(f.grid.rowText({2, 0, 1, 3}), expected);
        QCOMPARE(f.grid.rowText({}), QString());
    }

    void csvMatchesItsGoldenFile()
    {
        GridFixture f;
        makeAwkward(f);
        f.grid.column(u"Name"_s).setDisplayPosition(f.grid.column(u"Time"_s).displayPosition());
        QTemporaryDir dir;
        const QString path = dir.filePath(u"events.csv"_s);
        GridCsvExport(f.grid).write(path, {0, 1, 2, 3});
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QFile expected(QStringLiteral(GOLDEN_DIR "/export.csv"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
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
        f.grid.printSettings().pageHeader = u"Left side\\tMiddle part\\tRight side"_s;
        f.grid.printSettings().pageFooter = u"Page \\p of \\P\\t\\p\\tend"_s;
        f.grid.printSettings().repeatColumnHeaders = repeat;
        f.grid.printRows(Rows::All);
        const QStringList pages = folder.pages();
        QVERIFY(pages.size() >= 2);
        for (int page = 0; page < pages.size(); ++page) {
            const QString header = lineWith(pages[page], u"Left side"_s);
            QVERIFY(header.indexOf(u"Left side"_s) < header.indexOf(u"Middle part"_s));
            QVERIFY(header.indexOf(u"Middle part"_s) < header.indexOf(u"Right side"_s));
            const QString footer = lineWith(pages[page], u"Page %1 of %2"_s.arg(page + 1).arg(pages.size()));
            QVERIFY2(!footer.isEmpty(), qPrintable(pages[page]));
            QVERIFY(footer.trimmed().endsWith(u"end"_s));
            QCOMPARE(!lineWith(pages[page], u"Description"_s).isEmpty(), repeat || page == 0);
        }
        QVERIFY(pages.join(u' ').contains(u"Saved 149"_s));
        QVERIFY(!pages.join(u' ').contains(u"Variable Number"_s)); // hidden columns stay off the page
    }

    void selectedRowsPrintInGridOrder()
    {
        PrintFolder folder;
        GridFixture f;
        QVERIFY(f.show());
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
        script.answerForm([&](QDialog& form) {
            title = form.windowTitle();
            form.reject();
        });
        f.grid.previewRows(Rows::All);
        QVERIFY(script.unexpected().isEmpty());
        QVERIFY2(title.startsWith(u"Page 1 of "_s), qPrintable(title));
    }

    void withoutAPrinterPrintingIsError6269()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a print queue");
        GridFixture f;
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.printRows(Rows::All); }), 6269);
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.previewRows(Rows::All); }), 6269);
    }

    void aPdfChosenInPageSetupTakesThePrint()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"events.pdf"_s);
        dialogs::ScriptedDialogService script;
        script.answerPrintToFile(file);
        GridFixture f;
        QVERIFY(f.grid.pageSetup());
        f.grid.printRows(Rows::All);
        QVERIFY(testing::pdfPages(file).join(u' ').contains(u"Saved 19"_s));
    }
};

QTEST_MAIN(TestGridText)
#include "tst_gridtext.moc"
