// The Options dialog's Database Management page against the real log store.
#include "TLViewer/dialogs/frmConfig.h"
#include "tests/TLViewer/dialogs/DialogLog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QToolButton>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::boxes;

namespace {

// Holds the four stored maintenance values: whether the size limit applies and its value, and
// whether the age limit applies and its number of days. The defaulted == lets QCOMPARE check all
// four at once.
struct Maintenance {
    bool sizeApplies;
    qint32 size;
    bool ageApplies;
    qint32 days;
    bool operator==(const Maintenance&) const = default;
};

// Reads only row 0 of the maintenance recordset, so it assumes the store keeps a single
// maintenance row.
Maintenance stored(testing::DialogLog& log)
{
    const db::Recordset rs = log.store().getmaintenence();
    return {rs.value(0, u"SizeValidity").toBool(), rs.value(0, u"DBSize").toInt(), rs.value(0, u"DPeriodValidity").toBool(),
            rs.value(0, u"DeletionPeriod").toInt()};
}

// Events of App (two) and Billing (one), a contact and a rule.
void fillStore(testing::DialogLog& log)
{
    // Commits all three events in one call. Later checks on EventID 1 and 2 rely on the events
    // getting IDs in this order, with only the first carrying a variable.
    QVERIFY(log.commit({testing::makeRecord(u"App"_qs, u"Saved"_qs, {{u"strFile"_qs, u"a.txt"_qs}}),
                        testing::makeRecord(u"App"_qs, u"Opened"_qs), testing::makeRecord(u"Billing"_qs, u"Paid"_qs)}));
    log.addContact(u"Carol"_qs, u"carol@example.org"_qs);
    log.addRule(u"App"_qs, u"Saved"_qs, u"Carol"_qs);
}

// Sorted so that comparisons do not depend on the order in which the store returns application
// names.
QStringList applications(testing::DialogLog& log)
{
    QStringList names = viewer::fieldTexts(log.store().GetApplicationName(), u"ApplicationName"_qs);
    names.sort();
    return names;
}

// Counts every row of Events, whatever its application.
qint64 events(testing::DialogLog& log) { return log.count(u"SELECT COUNT(*) FROM Events"_qs); }

} // namespace

class TestMaintenance : public QObject {
    Q_OBJECT

private slots:
    // Stores an applying size limit of 120 and a non-applying age of 30 days, then checks that
    // each limit field is enabled only while its box is ticked.
    void openingShowsTheStoredLimits()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        log.store().SetMaintenence(true, 120, false, 30);
        frmConfig options;
        QVERIFY(options.chkMaxLogSize->isChecked());
        QCOMPARE(options.txtLogSize->text(), u"120"_qs);
        QVERIFY(options.txtLogSize->isEnabled() && options.UpDLogSize->isEnabled());
        QVERIFY(!options.chkDeleteDaysOld->isChecked());
        QCOMPARE(options.txtDaysOld->text(), u"30"_qs);
        QVERIFY(!options.txtDaysOld->isEnabled() && !options.UpDDaysOld->isEnabled());
        for (QCheckBox* box : {options.ChkRemove, options.ChkEventsFrom, options.ChkEntireDB, options.ChkEventBefore})
            QVERIFY(!box->isChecked());
        // The three clear-step controls stay disabled while their boxes are unticked. Ticking
        // ChkRemove enables CmbApps1.
        QVERIFY(!options.CmbApps1->isEnabled() && !options.CmbApps2->isEnabled() && !options.DTPicker3->isEnabled());
        QCOMPARE(options.DTPicker3->date(), QDate::currentDate());
        // The date picker opens on today's date and cannot go earlier than 1 January 1990.
        QCOMPARE(options.DTPicker3->minimumDate(), QDate(1990, 1, 1));
        options.chkDeleteDaysOld->setChecked(true);
        QVERIFY(options.txtDaysOld->isEnabled() && options.UpDDaysOld->isEnabled());
        options.ChkRemove->setChecked(true);
        QVERIFY(options.CmbApps1->isEnabled());
    }

    // Up adds one. Down subtracts one but never goes below 0: "-5" steps up to -4, while down
    // clamps to 0. Text that is not a number, or empty text, counts as 0.
    void theArrowsStepWholeNumbersNeverBelowZero_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("down");
        QTest::newRow("0") << u"0"_qs << u"1"_qs << u"0"_qs;
        QTest::newRow("abc") << u"abc"_qs << u"1"_qs << u"0"_qs;
        QTest::newRow("empty") << QString() << u"1"_qs << u"0"_qs;
        QTest::newRow("-5") << u"-5"_qs << u"-4"_qs << u"0"_qs;
        // Fractions round half to even before the step. 2.5 rounds to 2, giving 3 up and 1 down.
        // 3.5 rounds to 4, giving 5 up and 3 down.
        QTest::newRow("2.5 to even") << u"2.5"_qs << u"3"_qs << u"1"_qs;
        QTest::newRow("3.5 to even") << u"3.5"_qs << u"5"_qs << u"3"_qs;
        // "1e3" reads as 1000. The next row shows that the arrows step past the 32-bit range
        // without clamping.
        QTest::newRow("1e3") << u"1e3"_qs << u"1001"_qs << u"999"_qs;
        QTest::newRow("beyond 32 bits") << u"99999999999"_qs << u"100000000000"_qs << u"99999999998"_qs;
    }

    void theArrowsStepWholeNumbersNeverBelowZero()
    {
        QFETCH(QString, text);
        QFETCH(QString, up);
        QFETCH(QString, down);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmConfig options;
        // Both boxes are ticked first, because the fields and arrows are disabled while their
        // boxes are unticked.
        options.chkMaxLogSize->setChecked(true);
        options.chkDeleteDaysOld->setChecked(true);
        options.txtLogSize->setText(text);
        options.UpDLogSize->up->click();
        QCOMPARE(options.txtLogSize->text(), up);
        options.txtDaysOld->setText(text);
        options.UpDDaysOld->down->click();
        QCOMPARE(options.txtDaysOld->text(), down);
    }

    // A field that is no whole number from 0 to 2147483647 stops the Apply before any deletion.
    void applyRefusesLimitsThatAreNotWholeNumbers_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("days");
        // Each bad value is tried in the size field, with 7 valid days, and in the days field,
        // with a valid size of 50. "2147483648" is one past the largest accepted value. Several of
        // these values are ones the arrows step without complaint.
        for (const QString& bad : {u""_qs, u"abc"_qs, u"1e3"_qs, u"-5"_qs, u"99999999999"_qs, u"2147483648"_qs, u"2.5"_qs}) {
            QTest::newRow(qPrintable(u"size '"_qs + bad + u"'"_qs)) << bad << u"7"_qs;
            QTest::newRow(qPrintable(u"days '"_qs + bad + u"'"_qs)) << u"50"_qs << bad;
        }
    }

    void applyRefusesLimitsThatAreNotWholeNumbers()
    {
        QFETCH(QString, size);
        QFETCH(QString, days);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        const Maintenance before = stored(log);
        frmConfig options;
        options.txtLogSize->setText(size);
        options.txtDaysOld->setText(days);
        // Ticking the entire-database and events-from steps means any check that ran after
        // deleting would already have lost events, which the event count at the end catches.
        options.ChkEntireDB->setChecked(true);
        options.ChkEventsFrom->setChecked(true);
        options.CmbApps2->setCurrentIndex(0);
        // One OK answer is queued for the single refusal box, whose icon code is 48.
        log.script.answerMessage(dialogs::Ok);
        options.ARApply->click();
        QCOMPARE(boxes(log.script.takeShown()),
                 QStringList{u"Incorrect Information|Log size and days must be whole numbers from 0 to 2147483647.|48"_qs});
        // Nothing is saved either: the stored limits match those read before Apply.
        QCOMPARE(stored(log), before);
        QCOMPARE(events(log), 3);
    }

    void applySavesTheLimitsAsShown()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmConfig options;
        // The dialog is shown so that isVisible afterwards proves Apply did not hide it.
        options.show();
        options.chkMaxLogSize->setChecked(true);
        // Surrounding blanks are accepted, and the largest 32-bit value is stored exactly. Days of
        // 0 are accepted, and age validity stays false because that box was never ticked.
        options.txtLogSize->setText(u" 2147483647 "_qs);
        options.txtDaysOld->setText(u"0"_qs);
        options.ARApply->click();
        QVERIFY(log.script.shown().isEmpty());
        QCOMPARE(stored(log), (Maintenance{true, 2147483647, false, 0}));
        QVERIFY(options.chkMaxLogSize->isChecked());
        QVERIFY(options.isVisible()); // Apply never closes the dialog
    }

    void eventsBeforeADayLeaveExactlyTheLaterEvents()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        const db::Connection db = log.database();
        // The two timestamps straddle midnight before the picked day: EventID 1 is one second
        // earlier, and EventID 2 falls exactly on midnight.
        db.execute(u"UPDATE Events SET TimeStamps = '1998-12-23T23:59:59.000' WHERE EventID = 1"_qs);
        db.execute(u"UPDATE Events SET TimeStamps = '1998-12-24T00:00:00.000' WHERE EventID = 2"_qs);
        frmConfig options;
        options.ChkEventBefore->setChecked(true);
        options.DTPicker3->setDate(QDate(1998, 12, 24));
        options.ARApply->click();
        QVERIFY(log.script.shown().isEmpty());
        // Only EventID 1 goes, so the cutoff excludes the start of the picked day itself. EventID
        // 3 keeps its commit time.
        QCOMPARE(log.count(u"SELECT COUNT(*) FROM Events WHERE EventID = 1"_qs), 0);
        QCOMPARE(events(log), 2);
        QCOMPARE(log.count(u"SELECT COUNT(*) FROM EventVariables WHERE EventID = 1"_qs), 0);
        // The step removes events and their variables but leaves both application names.
        QCOMPARE(applications(log), (QStringList{u"App"_qs, u"Billing"_qs}));
    }

    void theClearStepsRemoveWhatTheirBoxesSay_data()
    {
        QTest::addColumn<bool>("removeApp");
        QTest::addColumn<bool>("eventsFrom");
        QTest::addColumn<bool>("entire");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("applicationsLeft");
        QTest::addColumn<int>("eventsLeft");
        QTest::addColumn<int>("contactsLeft");
        // Each box is written as title|text|icon. Answers are used in order by the warning boxes
        // the step opens.
        const QString removeApp = u"Warning!|App Will be Removed from DataBase|49"_qs;
        const QString entire = u"Warning!| All Data in DataBase Will be Removed. Continue ?|49"_qs;
        QTest::newRow("nothing ticked") << false << false << false << QList<int>{} << QStringList{}
                                        << QStringList{u"App"_qs, u"Billing"_qs} << 3 << 1;
        // On OK, App and its two events are removed, leaving Billing's one event. When cancelled,
        // everything stays.
        QTest::newRow("remove application") << true << false << false << QList<int>{dialogs::Ok}
                                            << QStringList{removeApp} << QStringList{u"Billing"_qs} << 1 << 1;
        QTest::newRow("remove application cancelled") << true << false << false << QList<int>{dialogs::Cancel}
                                                      << QStringList{removeApp}
                                                      << QStringList{u"App"_qs, u"Billing"_qs} << 3 << 1;
        // Removing App's events asks nothing and leaves one event, but both application names
        // stay.
        QTest::newRow("events from") << false << true << false << QList<int>{} << QStringList{}
                                     << QStringList{u"App"_qs, u"Billing"_qs} << 1 << 1;
        // The removal warning is cancelled, yet the entire-database warning still follows and, on
        // OK, clears applications, events and contacts.
        QTest::newRow("cancel, then entire database") << true << false << true
                                                      << QList<int>{dialogs::Cancel, dialogs::Ok}
                                                      << QStringList{removeApp, entire} << QStringList{} << 0 << 0;
    }

    void theClearStepsRemoveWhatTheirBoxesSay()
    {
        QFETCH(bool, removeApp);
        QFETCH(bool, eventsFrom);
        QFETCH(bool, entire);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, applicationsLeft);
        QFETCH(int, eventsLeft);
        QFETCH(int, contactsLeft);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        frmConfig options;
        options.ChkRemove->setChecked(removeApp);
        options.CmbApps1->setCurrentIndex(options.CmbApps1->findText(u"App"_qs));
        options.ChkEventsFrom->setChecked(eventsFrom);
        options.CmbApps2->setCurrentIndex(options.CmbApps2->findText(u"App"_qs));
        options.ChkEntireDB->setChecked(entire);
        // Every row ticks the age limit with 14 days. The check below shows that the limits are
        // saved even when a warning is cancelled, and that size stays unticked at 50.
        options.chkDeleteDaysOld->setChecked(true);
        options.txtDaysOld->setText(u"14"_qs);
        for (int answer : answers)
            log.script.answerMessage(answer);
        options.ARApply->click();
        QCOMPARE(boxes(log.script.takeShown()), questions);
        QCOMPARE(applications(log), applicationsLeft);
        QCOMPARE(events(log), eventsLeft);
        QCOMPARE(log.contacts().size(), contactsLeft);
        QCOMPARE(log.count(u"SELECT COUNT(*) FROM Notifications"_qs), 1); // rules always stay
        QCOMPARE(stored(log), (Maintenance{false, 50, true, 14}));
        // After Apply, CmbApps1 is refilled with the applications left, and neither list has a
        // current item, while the boxes stay ticked.
        QCOMPARE(options.CmbApps1->count(), applicationsLeft.size());
        QCOMPARE(options.CmbApps1->currentIndex(), -1);
        QCOMPARE(options.CmbApps2->currentIndex(), -1);
        QVERIFY(options.ChkRemove->isChecked() == removeApp && options.ChkEntireDB->isChecked() == entire);

        // Applied again, a ticked list without a choice skips its step.
        if (entire)
            log.script.answerMessage(dialogs::Cancel);
        options.ARApply->click();
        QCOMPARE(boxes(log.script.takeShown()), entire ? QStringList{questions.last()} : QStringList{});
        QCOMPARE(events(log), eventsLeft);
    }

    // ARcmdDelAllEvts empties Events and EventVariables without any message, but keeps
    // applications, contacts and rules.
    void deleteAllEventsAsksNothingAndKeepsTheDefinitions()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        frmConfig options;
        options.ARcmdDelAllEvts->click();
        QVERIFY(log.script.shown().isEmpty());
        QCOMPARE(events(log), 0);
        QCOMPARE(log.count(u"SELECT COUNT(*) FROM EventVariables"_qs), 0);
        QCOMPARE(applications(log), (QStringList{u"App"_qs, u"Billing"_qs}));
        QCOMPARE(log.contacts().size(), 1);
        QCOMPARE(log.rules().size(), 1);
    }

    // With nothing stored, opening shows no message and every list is empty. Modify and delete
    // stay disabled because nothing can be selected, while both add buttons stay enabled.
    void anEmptyLogStoreLeavesEveryListEmpty()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmConfig options;
        QVERIFY(log.script.shown().isEmpty());
        QCOMPARE(options.lvContacts->topLevelItemCount(), 0);
        QCOMPARE(options.lvwNotifications->topLevelItemCount(), 0);
        QCOMPARE(options.CmbApps1->count(), 0);
        QVERIFY(!options.ARModify->isEnabled() && !options.ARDelete->isEnabled());
        QVERIFY(!options.CmdModResToEvt->isEnabled() && !options.cmdDeleteNotification->isEnabled());
        QVERIFY(options.cmdAddContact->isEnabled() && options.CmdAddEvtTy->isEnabled());
    }
};

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
