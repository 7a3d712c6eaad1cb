// The main window's dialog commands: how each dialog is shown and what the
// window does around it.
#include "TLViewer/dialogs/frmAbout.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "TLViewer/dialogs/frmFilter.h"
#include "TLViewer/dialogs/frmGridOptions.h"
#include "TLViewer/frmEventViewer.h"
#include "platform/grid/GridView.h"
#include "tests/TLViewer/ViewerLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::ViewerLog;
using Command = frmEventViewer::Command;

namespace {

// Returns the first visible top-level widget of the given type, or null if there is none;
// qobject_cast needs the type's meta-object to match.
template <typename Dialog>
Dialog* shownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Counts the visible top-level widgets of the type, which shows whether a command opened a second
// copy.
template <typename Dialog>
qsizetype shownCount()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return std::count_if(widgets.begin(), widgets.end(),
                         [](QWidget* w) { return qobject_cast<Dialog*>(w) && w->isVisible(); });
}

// Whether the Time column is visible shows whether the window has re-read the column settings.
bool timeShown(frmEventViewer& window) { return window.grid().column(u"Time"_qs).isVisible(); }

} // namespace

class TestViewerDialogs : public QObject {
    Q_OBJECT

private slots:
    // The button opens the Filter beside the window and re-reads the columns at once.
    void theFilterButtonOpensTheDialogBesideTheWindow()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(3)));
        QPointer<frmFilter> filter;
        {
            frmEventViewer window(log.bus.connection());
            window.show();
            QVERIFY(timeShown(window));
            // The stored setting hides the Date column, and the test expects the grid's Time
            // column to disappear once settings are re-read.
            ViewerLog::setting(section::Column, column::Date, kDontShow);
            window.run(Command::FilterButton);
            filter = shownDialog<frmFilter>();
            QVERIFY(filter);
            // The Filter opened by the button has no parent widget, so it is a separate top-level
            // window.
            QVERIFY(!filter->parentWidget());
            QVERIFY(!timeShown(window)); // at once, while the dialog is open
            // A second press reuses the open dialog instead of opening another.
            window.run(Command::FilterButton);
            QCOMPARE(shownCount<frmFilter>(), 1);
            filter->TxtMaxEvents->setText(u"1"_qs);
            filter->cmdApply->click();
            // A maximum of 1 event limits the grid to one of the three rows.
            QCOMPARE(window.grid().rowCount(), 1);
            QVERIFY(log.script.shown().isEmpty());
        }
        // The QPointer becomes null once the dialog is destroyed; QTRY waits because the deletion
        // may be deferred.
        QTRY_VERIFY(!filter); // closed with the main window
    }

    // The menu shows it modally and re-reads the columns once it has closed.
    void theFilterMenuShowsTheDialogModally()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        frmEventViewer window(log.bus.connection());
        // It starts as true, so the check below holds only if the handler ran and still saw the
        // Time column while the dialog was open.
        bool shownDuring = true;
        log.script.answerForm([&](QDialog& form) {
            auto& filter = static_cast<frmFilter&>(form);
            // The modal Filter is parented to the window, unlike the one opened by the button.
            QCOMPARE(form.parentWidget(), &window);
            filter.chkTopics[0]->setChecked(false);
            filter.cmdApply->click();
            // This is read after Apply but before Close; the Time column is expected to still be
            // shown until the dialog closes.
            shownDuring = timeShown(window);
            filter.cmdClose->click();
        });
        window.run(Command::FilterEvents);
        QCOMPARE(log.script.shown().first().text, u"frmFilter"_qs);
        QVERIFY(shownDuring);
        QVERIFY(!timeShown(window));
    }

    void optionsAndAboutAreModal()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        frmEventViewer window(log.bus.connection());
        // The queued answers are used in order: this Ok goes to the box shown before the Options
        // form.
        log.script.answerMessage(dialogs::Ok); // no mail: "Insufficient Functionality"
        log.script.answerForm([](QDialog& form) { static_cast<frmConfig&>(form).CmdCancel1->click(); });
        window.run(Command::Options);
        log.script.answerForm([](QDialog& form) { static_cast<frmAbout&>(form).Ar_Ok->click(); });
        window.run(Command::About);
        const auto shown = log.script.shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].title, u"Insufficient Functionality"_qs);
        QCOMPARE(shown[1].text, u"frmConfig"_qs);
        QCOMPARE(shown[2].text, u"frmAbout"_qs);
        // Neither form was recorded with an owner.
        QVERIFY(!shown[1].owner && !shown[2].owner);
        QVERIFY(log.script.unexpected().isEmpty());
    }

    void configureViewChangesTheWindowsGrid()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QPointer<frmGridOptions> options;
        {
            frmEventViewer window(log.bus.connection());
            window.run(Command::ConfigureView);
            options = shownDialog<frmGridOptions>();
            QVERIFY(options);
            QVERIFY(!options->parentWidget());
            // A different font is set first, so the change made by the Default button can be seen.
            window.grid().setFont(QFont(u"Arial"_qs, 14));
            options->ARDefault->click();
            // The defaults are Courier at 10 points.
            QCOMPARE(window.grid().font().family(), u"Courier"_qs);
            QCOMPARE(window.grid().font().pointSizeF(), 10.0);
            window.run(Command::ConfigureView);
            QCOMPARE(shownCount<frmGridOptions>(), 1);
        }
        // The Grid Options dialog is destroyed along with the window that opened it.
        QTRY_VERIFY(!options);
    }
};

QTEST_MAIN(TestViewerDialogs)
#include "tst_viewerdialogs.moc"
