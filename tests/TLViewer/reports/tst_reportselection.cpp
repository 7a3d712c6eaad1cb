// Choosing a report: the Selection pop-up, its marks, the stored "Template",
// and the report commands without a chosen report or in stored mode.
#include "TLViewer/reports/ReportChoice.h"
#include "TLViewer/reports/ReportCommands.h"
#include "TLViewer/reports/ReportSelection.h"
#include "TLViewer/reports/ReportWindow.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/registry/SettingsStore.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tracelet;
using namespace tracelet::viewer;

namespace {

// Writes the stored word under BWEventViewer, Reports, Template. The tests then expect the pop-up
// and chosenReport to read it back.
void storeTemplate(const QString& text) { settings::save(u"BWEventViewer"_qs, u"Reports"_qs, u"Template"_qs, text); }

// The names of the marked items, in menu order.
QStringList marked(const ReportSelection& selection)
{
    // Walking kReportKinds gives the menu order that the expected lists use.
    QStringList names;
    for (ReportKind kind : kReportKinds) {
        if (selection.item(kind)->isChecked())
            names << selection.item(kind)->objectName();
    }
    return names;
}

// Opens the pop-up as the Select Report button does, and closes it again.
void popUp(ReportSelection& selection)
{
    // Opening the pop-up is what adds the stored choice's mark. Hiding it at once leaves no menu
    // up for the steps that follow.
    selection.popup(QPoint(10, 10));
    selection.hide();
}

} // namespace

class TestReportSelection : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> config_;
    // Rebuilt in init for each test, so scripted answers and shown dialogs never carry over from
    // one test to the next.
    std::optional<dialogs::ScriptedDialogService> script_;
    QWidget window_;
    // A bus nobody is on: the commands must not need it in these tests.
    QDBusConnection nowhere_{QString()};

private slots:
    void init()
    {
        // A fresh config folder for each test. Pointing XDG_CONFIG_HOME at it makes each test
        // start with no stored Template.
        config_.emplace();
        qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
        script_.emplace();
    }

    void cleanup()
    {
        // No test here expects a dialog, so any box shown makes cleanup fail. The members are then
        // reset in the reverse order of init.
        QVERIFY(script_->shown().isEmpty());
        script_.reset();
        config_.reset();
    }

    void itemsStandInTheirOrderUnmarked()
    {
        const ReportSelection selection;
        QCOMPARE(selection.title(), u"Selection"_qs);
        QStringList names;
        QStringList captions;
        for (QAction* item : selection.actions()) {
            names << item->objectName();
            captions << item->text();
        }
        // Object names and captions differ only for the Event item, whose object name is "Eventm".
        QCOMPARE(names, (QStringList{u"User"_qs, u"Machine"_qs, u"Application"_qs, u"Eventm"_qs, u"Severity"_qs}));
        QCOMPARE(captions, (QStringList{u"User"_qs, u"Machine"_qs, u"Application"_qs, u"Event"_qs, u"Severity"_qs}));
        QVERIFY(marked(selection).isEmpty());
    }

    void firstUseChoosesNothingUntilAnItemIsChosen()
    {
        ReportCommands commands(&window_, nowhere_);
        popUp(*commands.selection);
        QVERIFY(marked(*commands.selection).isEmpty());
        // With nothing stored and nothing marked, none of these four commands loads a report
        // window.
        for (QAction* command : {commands.reportPreviewButton, commands.reportItem, commands.printReportButton,
                                 commands.printReportItem})
            command->trigger();
        for (ReportKind kind : kReportKinds)
            QVERIFY(!ReportWindow::loaded(kind));

        // Choosing an item at once stores its word, marks it and makes it the chosen report.
        commands.selection->item(ReportKind::Machine)->trigger();
        QCOMPARE(storedReportChoice(), u"Machine"_qs);
        QCOMPARE(marked(*commands.selection), QStringList{u"Machine"_qs});
        QCOMPARE(chosenReport(), ReportKind::Machine);
    }

    void eachItemStoresItsWord_data()
    {
        QTest::addColumn<ReportKind>("kind");
        QTest::addColumn<QString>("word");
        QTest::newRow("User") << ReportKind::User << u"User"_qs;
        QTest::newRow("Machine") << ReportKind::Machine << u"Machine"_qs;
        QTest::newRow("Application") << ReportKind::Application << u"Application"_qs;
        // The item whose object name is "Eventm" stores the word "Event".
        QTest::newRow("Eventm") << ReportKind::Event << u"Event"_qs;
        QTest::newRow("Severity") << ReportKind::Severity << u"Severity"_qs;
    }

    void eachItemStoresItsWord()
    {
        QFETCH(ReportKind, kind);
        QFETCH(QString, word);
        ReportSelection selection;
        // "User" is stored first, so the pop-up marks User. After the trigger, only the chosen
        // item keeps a mark.
        storeTemplate(u"User"_qs);
        popUp(selection);
        selection.item(kind)->trigger();
        QCOMPARE(storedReportChoice(), word);
        QCOMPARE(marked(selection), QStringList{selection.item(kind)->objectName()});
        QCOMPARE(chosenReport(), kind);
    }

    // Choosing the marked item stores nothing (a word stored meanwhile
    // stays) and leaves it the only mark.
    void choosingTheMarkedItemStoresNothing()
    {
        ReportSelection selection;
        storeTemplate(u"User"_qs);
        popUp(selection);
        QCOMPARE(marked(selection), QStringList{u"User"_qs});
        // This is stored behind the selection's back while User is still marked.
        storeTemplate(u"Severity"_qs);
        selection.item(ReportKind::User)->trigger();
        QCOMPARE(storedReportChoice(), u"Severity"_qs);
        QCOMPARE(marked(selection), QStringList{u"User"_qs});
    }

    // Opening the pop-up adds the stored choice's mark and takes none away.
    void openingMarksTheStoredChoice()
    {
        ReportSelection selection;
        // Triggering Machine marks it and stores "Machine". The later store of "Event" replaces
        // the word but not the mark.
        selection.item(ReportKind::Machine)->trigger();
        storeTemplate(u"Event"_qs);
        popUp(selection);
        QCOMPARE(marked(selection), (QStringList{u"Machine"_qs, u"Eventm"_qs}));
    }

    void otherTextsChooseNothing_data()
    {
        QTest::addColumn<QString>("stored");
        // Only the exact word matches: a lower-case word, an empty text, another word and a
        // trailing blank all choose nothing.
        QTest::newRow("lower case") << u"machine"_qs;
        QTest::newRow("empty") << QString();
        QTest::newRow("another word") << u"Report"_qs;
        QTest::newRow("a blank more") << u"User "_qs;
    }

    void otherTextsChooseNothing()
    {
        QFETCH(QString, stored);
        storeTemplate(stored);
        ReportCommands commands(&window_, nowhere_);
        popUp(*commands.selection);
        QVERIFY(marked(*commands.selection).isEmpty());
        QCOMPARE(chosenReport(), std::nullopt);
        // Called directly with no chosen report, neither loads a window, and cleanup checks that
        // neither showed a dialog.
        previewReport(nowhere_);
        printReport(nowhere_);
        for (ReportKind kind : kReportKinds)
            QVERIFY(!ReportWindow::loaded(kind));
    }

    void storedModeDisablesEveryReportCommand()
    {
        ReportCommands commands(&window_, nowhere_);
        const QList<QAction*> all{commands.printReportButton, commands.selectReportButton, commands.reportPreviewButton,
                                  commands.printReportItem, commands.reportItem};
        // The Select Report button opens the Selection pop-up as its menu.
        QCOMPARE(commands.selectReportButton->menu(), commands.selection);
        QCOMPARE(commands.printReportButton->toolTip(), u"Print Report"_qs);
        QCOMPARE(commands.selectReportButton->toolTip(), u"Select Report"_qs);
        QCOMPARE(commands.reportPreviewButton->toolTip(), u"Report Preview"_qs);
        QCOMPARE(commands.printReportItem->text(), u"&Print Report"_qs);
        QCOMPARE(commands.reportItem->text(), u"&Report"_qs);
        // Stored mode disables all five actions, and leaving it enables each one again.
        commands.setStoredMode(true);
        for (QAction* action : all)
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        commands.setStoredMode(false);
        for (QAction* action : all)
            QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    }
};

QTEST_MAIN(TestReportSelection)
#include "tst_reportselection.moc"
