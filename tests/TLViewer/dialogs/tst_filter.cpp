// The Filter dialog against the real log store and the viewer settings.
#include "TLViewer/dialogs/frmFilter.h"
#include "platform/registry/SettingsStore.h"
#include "tests/TLViewer/dialogs/DialogLog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QToolButton>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::boxes;

namespace {

// Settings application name the Filter dialog reads and writes; the tests expect nothing to be
// stored under it when each test begins.
const QString kApp = u"BWEventViewer"_qs;

void save(const QString& section, const QString& key, const QString& value) { settings::save(kApp, section, key, value); }
// "<absent>" marks a key that was never written, so it can be told apart from a key stored with an
// empty value.
QString stored(const QString& section, const QString& key) { return settings::get(kApp, section, key, u"<absent>"_qs); }

// Pairs come in the order settings::all yields them; the apply test compares that order against
// the order in which the dialog writes its keys.
QStringList keysOf(const QString& section)
{
    QStringList keys;
    for (const auto& [key, value] : settings::all(kApp, section))
        keys << key + u'=' + value;
    return keys;
}

QStringList items(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Events of two machines, two users, two applications and categories.
void fillStore(testing::DialogLog& log)
{
    // The two records differ in application, event name, machine, user and category, so each list
    // in the dialog gets two entries.
    EventRecord a = testing::makeRecord(u"App"_qs, u"Saved"_qs);
    EventRecord b = testing::makeRecord(u"Billing"_qs, u"Paid"_qs);
    b.ComputerName = u"PC2"_qs;
    b.User = u"bob"_qs;
    b.Category = u"Money"_qs;
    QVERIFY(log.commit({a, b}));
}

// Counts calls of the reload callback handed to the dialog; the callback captures this, so a
// Reloads must outlive the dialog built with it.
struct Reloads {
    int count = 0;
    std::function<void()> callback() { return [this] { ++count; }; }
};

} // namespace

class TestFilter : public QObject {
    Q_OBJECT

private slots:
    void withoutSettingsNothingIsTicked()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        Reloads reloads;
        frmFilter filter(reloads.callback());
        QVERIFY(log.script.shown().isEmpty());
        for (QCheckBox* box : {filter.ChkSeverity, filter.ChkEventNames, filter.ChkEventGroups, filter.ChkAppName,
                               filter.ChkClientMch, filter.ChkUser, filter.ChkDate, filter.ChkFlagged})
            QVERIFY(!box->isChecked());
        for (QWidget* control : std::initializer_list<QWidget*>{filter.ImgCmbSeverity, filter.CmbEventNames,
                                                                filter.CmbEventGroups, filter.CmbApplication,
                                                                filter.CmbMachine, filter.CmbUser, filter.DTPicker1})
            QVERIFY(!control->isEnabled());
        // With no saved choice, the severity list still shows its last entry, High.
        QCOMPARE(filter.ImgCmbSeverity->currentText(), u"High"_qs);
        QCOMPARE(items(filter.ImgCmbSeverity), (QStringList{u"Low"_qs, u"Moderate"_qs, u"High"_qs}));
        QCOMPARE(filter.DTPicker1->date(), QDate::currentDate());
        QVERIFY(filter.TxtMaxEvents->text().isEmpty());
        QCOMPARE(filter.CmbUser->count(), 0); // an empty log store
        for (QCheckBox* box : filter.chkTopics)
            QVERIFY(!box->isChecked());
        // Index 9 is left out, which leaves twelve topic boxes, as many as the Column keys that
        // Apply writes.
        QCOMPARE(filter.chkTopics.keys(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
        QCOMPARE(filter.chkTopics[3]->text(), u"Comments"_qs);
    }

    void theListsComeFromTheLogStoreAndTheSavedChoiceIsRestored()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        // Each filter takes two keys: the switch word under Filter and the chosen value under
        // FilterValues.
        save(u"Filter"_qs, u"Severity"_qs, u"filter"_qs);
        save(u"FilterValues"_qs, u"Severity"_qs, u"Moderate"_qs);
        save(u"Filter"_qs, u"Machine"_qs, u"filter"_qs);
        save(u"FilterValues"_qs, u"Machine"_qs, u"PC2"_qs);
        save(u"Filter"_qs, u"User"_qs, u"filter"_qs);
        save(u"FilterValues"_qs, u"User"_qs, u"BOB"_qs); // letter case differs: no choice
        save(u"Filter"_qs, u"Application"_qs, u"filter"_qs);
        save(u"FilterValues"_qs, u"Application"_qs, u"Gone"_qs); // no longer in the log store
        save(u"Filter"_qs, u"Category"_qs, u"Filter"_qs); // not the switch word
        save(u"Filter"_qs, u"Flagged"_qs, u"filter"_qs);
        save(u"Filter"_qs, u"MaxEvents"_qs, u"abc"_qs);
        // Only the lowercase word counts: the checks below expect topic 3 to be ticked and topic
        // 12 to be left clear.
        save(u"Column"_qs, u"Description"_qs, u"show"_qs);
        save(u"Column"_qs, u"User"_qs, u"Show"_qs);
        frmFilter filter({});
        QVERIFY(log.script.shown().isEmpty());
        QCOMPARE(items(filter.CmbMachine).size(), 2);
        QVERIFY(items(filter.CmbApplication).contains(u"Billing"_qs));
        QCOMPARE(items(filter.CmbEventGroups).size(), 2);
        QCOMPARE(items(filter.CmbEventNames).size(), 2);
        QCOMPARE(items(filter.CmbUser).size(), 2);

        QVERIFY(filter.ChkSeverity->isChecked() && filter.ImgCmbSeverity->isEnabled());
        QCOMPARE(filter.ImgCmbSeverity->currentText(), u"Moderate"_qs);
        QVERIFY(filter.ChkClientMch->isChecked());
        QCOMPARE(filter.CmbMachine->Text(), u"PC2"_qs);
        QVERIFY(filter.ChkUser->isChecked() && filter.CmbUser->isEnabled());
        // A saved value the list lacks leaves no item chosen, while the box stays ticked and the
        // list stays enabled.
        QCOMPARE(filter.CmbUser->currentIndex(), -1);
        QVERIFY(filter.ChkAppName->isChecked());
        QCOMPARE(filter.CmbApplication->currentIndex(), -1);
        QVERIFY(!filter.ChkEventGroups->isChecked() && !filter.CmbEventGroups->isEnabled());
        QVERIFY(filter.ChkFlagged->isChecked());
        QCOMPARE(filter.TxtMaxEvents->text(), u"abc"_qs);
        QVERIFY(filter.chkTopics[3]->isChecked());
        QVERIFY(!filter.chkTopics[12]->isChecked());
    }

    void listCompareFindsTheFirstExactText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        // With "b" at both 1 and 2 the first match wins; matching is case-sensitive and an
        // apostrophe is matched literally.
        QTest::newRow("first of two") << u"b"_qs << 1;
        QTest::newRow("letter case differs") << u"B"_qs << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("apostrophe") << u"o'k"_qs << 3;
    }

    void listCompareFindsTheFirstExactText()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QComboBox list;
        list.addItems({u"a"_qs, u"b"_qs, u"b"_qs, u"o'k"_qs});
        QCOMPARE(frmFilter::ListCompare(&list, text), index);
    }

    void aSavedTimeIsShownAndAnUnreadableOneShowsToday_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QDate>("shown");
        // Saved dates take the form #month/day/year#, so #2/5/1999# is the fifth of February;
        // month 13 cannot be read and falls back to today.
        QTest::newRow("#2/5/1999#") << u"#2/5/1999#"_qs << QDate(1999, 2, 5);
        QTest::newRow("#12/24/1998#") << u"#12/24/1998#"_qs << QDate(1998, 12, 24);
        QTest::newRow("#13/45/1999#") << u"#13/45/1999#"_qs << QDate::currentDate();
        QTest::newRow("abc") << u"abc"_qs << QDate::currentDate();
        QTest::newRow("empty") << QString() << QDate::currentDate();
    }

    void aSavedTimeIsShownAndAnUnreadableOneShowsToday()
    {
        QFETCH(QString, saved);
        QFETCH(QDate, shown);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        // The Time switch is saved as well; the check below expects it to tick the box and enable
        // the picker.
        save(u"Filter"_qs, u"Time"_qs, u"filter"_qs);
        save(u"FilterValues"_qs, u"Time"_qs, saved);
        frmFilter filter({});
        QVERIFY(filter.ChkDate->isChecked() && filter.DTPicker1->isEnabled());
        QCOMPARE(filter.DTPicker1->date(), shown);
    }

    void applyWritesEveryKeyInOrderAndReloads()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        Reloads reloads;
        frmFilter filter(reloads.callback());
        // Topics 0 and 11 are the only boxes ticked, and the expected Column keys below show only
        // Date and Variables.
        filter.chkTopics[0]->setChecked(true);
        filter.chkTopics[11]->setChecked(true);
        filter.ChkSeverity->setChecked(true);
        // Index 0 is Low, the first of Low, Moderate and High.
        filter.ImgCmbSeverity->setCurrentIndex(0);
        filter.ChkDate->setChecked(true);
        // Written back as #2/5/1999#, the same form the load test reads.
        filter.DTPicker1->setDate(QDate(1999, 2, 5));
        filter.ChkClientMch->setChecked(true);
        filter.CmbMachine->setCurrentIndex(filter.CmbMachine->findText(u"PC2"_qs));
        // The limit is stored under Filter as MaxEvents, not under FilterValues.
        filter.TxtMaxEvents->setText(u"250"_qs);
        filter.cmdApply->click();
        QVERIFY(log.script.shown().isEmpty());
        QCOMPARE(reloads.count, 1);
        QCOMPARE(keysOf(u"Column"_qs),
                 (QStringList{u"Flag=dontshow"_qs, u"Severity=dontshow"_qs, u"Date=show"_qs, u"Application=dontshow"_qs,
                              u"Project=dontshow"_qs, u"Event=dontshow"_qs, u"Category=dontshow"_qs,
                              u"Function=dontshow"_qs, u"Variables=show"_qs, u"Description=dontshow"_qs,
                              u"Machine=dontshow"_qs, u"User=dontshow"_qs}));
        QCOMPARE(keysOf(u"Filter"_qs),
                 (QStringList{u"Flagged=dontfilter"_qs, u"Severity=filter"_qs, u"Event=dontfilter"_qs,
                              u"Category=dontfilter"_qs, u"Application=dontfilter"_qs, u"Machine=filter"_qs,
                              u"Time=filter"_qs, u"User=dontfilter"_qs, u"MaxEvents=250"_qs}));
        // Values are written only for the three filters that are ticked.
        QCOMPARE(keysOf(u"FilterValues"_qs),
                 (QStringList{u"Severity=Low"_qs, u"Machine=PC2"_qs, u"Time=#2/5/1999#"_qs}));
    }

    // Each ticked list without a choice is told, its value key is left as it
    // was, the other keys are written and the grid is not reloaded.
    void aTickedListWithoutAChoiceIsToldAndKeepsItsValue()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        // A value saved beforehand shows that a ticked Event list without a choice leaves it
        // unchanged.
        save(u"FilterValues"_qs, u"Event"_qs, u"Saved"_qs);
        Reloads reloads;
        frmFilter filter(reloads.callback());
        // Severity is ticked but left at its default, so High is stored without any message.
        filter.ChkSeverity->setChecked(true);
        filter.ChkEventNames->setChecked(true);
        filter.ChkUser->setChecked(true);
        filter.ChkAppName->setChecked(true);
        // Application gets a choice, so only Event and User of the ticked lists lack one and raise
        // messages.
        filter.CmbApplication->setCurrentIndex(0);
        // One OK answer for each of the two expected messages, queued before Apply.
        log.script.answerMessage(dialogs::Ok);
        log.script.answerMessage(dialogs::Ok);
        filter.cmdApply_Click();
        // The boxes come in the order of the checks, Event before User, each with style 64.
        QCOMPARE(boxes(log.script.takeShown()),
                 (QStringList{u"InComplete Information!|Please Enter Event|64"_qs,
                              u"Incomplete Information!|Please Enter User|64"_qs}));
        QCOMPARE(reloads.count, 0);
        // The switch is still written as filter even though its value key is not updated.
        QCOMPARE(stored(u"Filter"_qs, u"Event"_qs), u"filter"_qs);
        QCOMPARE(stored(u"FilterValues"_qs, u"Event"_qs), u"Saved"_qs);
        QCOMPARE(stored(u"FilterValues"_qs, u"User"_qs), u"<absent>"_qs);
        QCOMPARE(stored(u"FilterValues"_qs, u"Severity"_qs), u"High"_qs);
        QCOMPARE(stored(u"FilterValues"_qs, u"Application"_qs), filter.CmbApplication->itemText(0));
        // All twelve column keys are written despite the messages.
        QCOMPARE(keysOf(u"Column"_qs).size(), 12);
    }

    void nothingTickedSwitchesEveryFilterOff()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        // A saved Event switch ticks that box on load, so unticking it here shows that Apply
        // writes dontfilter for it.
        save(u"Filter"_qs, u"Event"_qs, u"filter"_qs);
        Reloads reloads;
        frmFilter filter(reloads.callback());
        filter.ChkEventNames->setChecked(false);
        filter.cmdApply_Click();
        QCOMPARE(reloads.count, 1);
        for (const QString& key : {u"Flagged"_qs, u"Severity"_qs, u"Event"_qs, u"Category"_qs, u"Application"_qs,
                                   u"Machine"_qs, u"Time"_qs, u"User"_qs})
            QCOMPARE(stored(u"Filter"_qs, key), u"dontfilter"_qs);
        // An empty limit field is stored as an empty value rather than being left absent.
        QCOMPARE(stored(u"Filter"_qs, u"MaxEvents"_qs), QString());
    }

    void closeSavesNothing()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        Reloads reloads;
        frmFilter filter(reloads.callback());
        filter.show();
        filter.ChkFlagged->setChecked(true);
        filter.chkTopics[0]->setChecked(true);
        filter.cmdClose->click();
        QVERIFY(!filter.isVisible());
        // Neither section gains a key, so Close writes nothing even after boxes were ticked.
        QVERIFY(settings::all(kApp, u"Filter"_qs).isEmpty());
        QVERIFY(settings::all(kApp, u"Column"_qs).isEmpty());
        QCOMPARE(reloads.count, 0);
    }

    void theEventLimitArrowsStepWholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("down");
        // Text that is empty or not a number counts as 0, and down never goes below 0.
        QTest::newRow("empty") << QString() << u"1"_qs << u"0"_qs;
        QTest::newRow("0") << u"0"_qs << u"1"_qs << u"0"_qs;
        QTest::newRow("abc") << u"abc"_qs << u"1"_qs << u"0"_qs;
        // 2.5 is taken as 2, so up gives 3 and down gives 1.
        QTest::newRow("2.5") << u"2.5"_qs << u"3"_qs << u"1"_qs;
        // At the largest int value, up stays where it is while down still subtracts one.
        QTest::newRow("largest") << u"2147483647"_qs << u"2147483647"_qs << u"2147483646"_qs;
    }

    void theEventLimitArrowsStepWholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, up);
        QFETCH(QString, down);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmFilter filter({});
        filter.TxtMaxEvents->setText(text);
        filter.UpDTxtMaxEvents->up->click();
        QCOMPARE(filter.TxtMaxEvents->text(), up);
        // The text is reset so that each arrow starts from the same value.
        filter.TxtMaxEvents->setText(text);
        filter.UpDTxtMaxEvents->down->click();
        QCOMPARE(filter.TxtMaxEvents->text(), down);
        QCOMPARE(stored(u"Filter"_qs, u"MaxEvents"_qs), u"<absent>"_qs); // nothing saved until Apply
    }

    void anUnreachableLogStoreIsToldAndLeavesTheListsEmpty()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        // Points objLogs at a connection name that was never opened, so the dialog's queries fail;
        // DialogLog's destructor puts the session bus back.
        viewer::objLogs().setConnection(QDBusConnection(u"no such bus"_qs));
        // The failure is reported in one message box, whose answer is queued before the dialog is
        // built.
        log.script.answerMessage(dialogs::Ok);
        Reloads reloads;
        frmFilter filter(reloads.callback());
        const QList<testing::Shown> shown = log.script.takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, u"Tracelet 2000"_qs);
        for (QComboBox* list : {filter.CmbMachine, filter.CmbApplication, filter.CmbEventGroups, filter.CmbEventNames,
                                filter.CmbUser})
            QCOMPARE(list->count(), 0);
        // Apply still works without the log store: it writes the Date column as shown for topic 0
        // and reloads once.
        filter.chkTopics[0]->setChecked(true);
        filter.cmdApply_Click();
        QCOMPARE(reloads.count, 1);
        QCOMPARE(stored(u"Column"_qs, u"Date"_qs), u"show"_qs);
    }
};

QTEST_MAIN(TestFilter)
#include "tst_filter.moc"
