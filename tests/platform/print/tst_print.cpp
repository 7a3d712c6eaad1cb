/*
 * Tests printing through WindowPrinter. When the TRACELET_PRINT_TO_PDF variable names a folder,
 * each job is written there as a numbered PDF. With no print queue, chosen file or hook, print and
 * preview throw NoPrinter. Page setup, answered by a scripted dialog service, can choose a PDF
 * file, but the hook folder takes precedence over that choice. The preview dialog titles each page
 * and can print. The pdfPages fixture reads the resulting files back to count their pages and find
 * their text.
 */
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/print/PdfHook.h"
#include "platform/print/PreviewDialog.h"
#include "platform/print/PrintJob.h"
#include "platform/print/WindowPrinter.h"
#include "tests/fixtures/PdfText.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tracelet;
using namespace Qt::StringLiterals;

namespace {

// A document of `pages` pages, each saying which it is.
print::PagePainter numberedPages(int pages)
{
    // One painter covers the whole job. newPage is called before every page except the first, so
    // the file ends up with exactly `pages` pages.
    return [pages](QPrinter& printer) {
        QPainter painter(&printer);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                printer.newPage();
            painter.drawText(QPointF(100, 300), u"Sheet %1 of the ledger"_s.arg(page));
        }
    };
}

// Sets or clears the PDF folder hook for one test.
class Hook {
public:
    // Setting the variable in the constructor and clearing it in the destructor confines the hook
    // to the scope of one test.
    explicit Hook(const QString& folder) { qputenv("TRACELET_PRINT_TO_PDF", folder.toUtf8()); }
    ~Hook() { qunsetenv("TRACELET_PRINT_TO_PDF"); }
};

} // namespace

class TestPrint : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so a hook left set from outside cannot redirect jobs.
    void init() { qunsetenv("TRACELET_PRINT_TO_PDF"); }

    void everyJobLandsInTheHookFolderNumbered()
    {
        QTemporaryDir dir;
        // The "jobs" folder does not exist yet; the jobs are still expected to appear in it,
        // numbered from 0001.
        const Hook hook(dir.filePath(u"jobs"_s));
        print::WindowPrinter printer;
        QVERIFY(printer.isAvailable());
        const QString first = print::print(printer, u"Events"_s, numberedPages(2));
        const QString second = print::print(printer, u"Events"_s, numberedPages(1));
        QCOMPARE(QFileInfo(first).fileName(), u"print-0001.pdf"_s);
        QCOMPARE(QFileInfo(second).fileName(), u"print-0002.pdf"_s);
        const QStringList pages = testing::pdfPages(first);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages[1].contains(u"Sheet 2 of the ledger"_s));
        QCOMPARE(testing::pdfPages(second).size(), 1);
    }

    void numbersFollowTheHighestFileThere()
    {
        QTemporaryDir dir;
        // These are empty files. print-0041 is the highest matching number; notes.pdf does not
        // follow the pattern and must not affect numbering.
        QFile(dir.filePath(u"print-0041.pdf"_s)).open(QIODevice::WriteOnly);
        QFile(dir.filePath(u"notes.pdf"_s)).open(QIODevice::WriteOnly);
        QCOMPARE(QFileInfo(print::reserveHookFile(dir.path())).fileName(), u"print-0042.pdf"_s);
        // Reserving twice in a row gives two different numbers, 0042 and then 0043.
        QCOMPARE(QFileInfo(print::reserveHookFile(dir.path())).fileName(), u"print-0043.pdf"_s);
    }

    void withoutQueueFileOrHookThereIsNoPrinter()
    {
        // The test is only meaningful on a machine with no print queue.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a print queue");
        print::WindowPrinter printer;
        QVERIFY(!printer.isAvailable());
        QVERIFY_THROWS_EXCEPTION(print::NoPrinter, print::print(printer, u"Events"_s, numberedPages(1)));
        QVERIFY_THROWS_EXCEPTION(print::NoPrinter, print::preview(printer, u"Events"_s, u"Preview"_s, numberedPages(1)));
    }

    void pageSetupChoosesAPdfFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"grid.pdf"_s);
        dialogs::ScriptedDialogService script;
        // The first page setup is cancelled and returns false; the second answers with the file.
        script.answerPrint(false);
        script.answerPrintToFile(file);
        print::WindowPrinter printer;
        QVERIFY(!printer.pageSetup());
        QVERIFY(printer.pageSetup());
        QCOMPARE(script.shown().size(), 2);
        // script.shown() records both dialogs that appeared; the second one was opened in page
        // setup mode.
        QCOMPARE(script.shown()[1].fileMode, int(dialogs::PrintRequest::PageSetup));
        QVERIFY(printer.isAvailable());
        QCOMPARE(printer.destination(), file);
        QCOMPARE(print::print(printer, u"Events"_s, numberedPages(3)), file);
        QCOMPARE(testing::pdfPages(file).size(), 3);
    }

    void theHookWinsOverThePageSetupChoice()
    {
        QTemporaryDir dir;
        dialogs::ScriptedDialogService script;
        script.answerPrintToFile(dir.filePath(u"chosen.pdf"_s));
        print::WindowPrinter printer;
        QVERIFY(printer.pageSetup());
        // Orientation is changed after the file choice, and the hook is set later still, yet the
        // job goes to the hook folder and chosen.pdf is never written.
        printer.printer().setPageOrientation(QPageLayout::Landscape);
        const Hook hook(dir.filePath(u"hook"_s));
        const QString written = print::print(printer, u"Events"_s, numberedPages(1));
        QCOMPARE(QFileInfo(written).dir().dirName(), u"hook"_s);
        QVERIFY(!QFile::exists(dir.filePath(u"chosen.pdf"_s)));
    }

    void thePreviewShowsItsPagesAndPrints()
    {
        QTemporaryDir dir;
        const Hook hook(dir.path());
        dialogs::ScriptedDialogService script;
        QString firstTitle;
        QString lastTitle;
        script.answerForm([&](QDialog& form) {
            auto& preview = dynamic_cast<print::PreviewDialog&>(form);
            firstTitle = preview.windowTitle();
            preview.setCurrentPage(preview.pageCount());
            lastTitle = preview.windowTitle();
            preview.printAndClose();
        });
        print::WindowPrinter printer;
        // In the title template, \p stands for the current page and \P for the page count. With 3
        // pages the title reads "Page 1 of 3", and after moving to the last page it reads "Page 3
        // of 3". printAndClose sends the job to the hook as print-0001.pdf.
        print::preview(printer, u"Events"_s, u"Page \\p of \\P"_s, numberedPages(3));
        QVERIFY(script.unexpected().isEmpty());
        QCOMPARE(firstTitle, u"Page 1 of 3"_s);
        QCOMPARE(lastTitle, u"Page 3 of 3"_s);
        QVERIFY(testing::pdfPages(dir.filePath(u"print-0001.pdf"_s)).join(u' ').contains(u"Sheet 3 of the ledger"_s));
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
