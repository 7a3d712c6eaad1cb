// The Options dialog's Notification page and its two rule dialogs against
// the real log store; one run through the real notifier to the SMTP sink.
#include "TLViewer/dialogs/FrmAddEvent.h"
#include "TLViewer/dialogs/FrmModifyEvent.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "platform/registry/SettingsStore.h"
#include "tests/TLViewer/dialogs/DialogLog.h"
#include "tests/fixtures/SmtpSink.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::boxes;
using testing::rowsOf;

namespace {

// Two applications with two event names each; contacts Carol and Dan.
void fillStore(testing::DialogLog& log)
{
    // Commits three records: App with Saved and Opened, and Billing with Paid, so App's event list
    // holds two names and Billing's holds one.
    QVERIFY(log.commit({testing::makeRecord(u"App"_qs, u"Saved"_qs), testing::makeRecord(u"App"_qs, u"Opened"_qs),
                        testing::makeRecord(u"Billing"_qs, u"Paid"_qs)}));
    // The contacts are added after the records, in the order Carol then Dan.
    log.addContact(u"Carol"_qs, u"carol@example.org"_qs);
    log.addContact(u"Dan"_qs, u"dan@example.org"_qs);
}

void choose(QComboBox* list, const QString& text)
{
    // If the text is missing, findText returns -1 and setCurrentIndex(-1) clears the choice, so
    // the check below fails and names the missing text in its message.
    list->setCurrentIndex(list->findText(text, Qt::MatchExactly));
    QVERIFY2(list->currentIndex() >= 0, qPrintable(text));
}

// Scripts the Add Notification dialog: the choices given (empty: none), then OK.
void scriptAdd(testing::DialogLog& log, const QString& application, const QString& eventName, const QString& person)
{
    // The handler runs when the dialog is shown modally, so this call must come before the command
    // that opens the form.
    log.script.answerForm([=](QDialog& form) {
        auto& add = static_cast<FrmAddEvent&>(form);
        if (!application.isEmpty())
            choose(add.CmbApplication, application);
        if (!eventName.isEmpty()) {
            // The event list is filled only by this drop-down call, and only for the application
            // already chosen, so it has to follow the application choice.
            add.CmbEvent_DropDown();
            choose(add.CmbEvent, eventName);
        }
        if (!person.isEmpty())
            choose(add.cmbPerson, person);
        // OK is clicked even with empty choices, so the dialog's own checks decide whether a rule
        // is stored.
        add.cmdOkay->click();
    });
}

void select(frmConfig& options, const QList<int>& rows)
{
    // The old selection is cleared first, so exactly the listed rows end up selected.
    options.lvwNotifications->clearSelection();
    for (int r : rows)
        options.lvwNotifications->topLevelItem(r)->setSelected(true);
}

} // namespace

class TestOptionsRules : public QObject {
    Q_OBJECT

private slots:
    void addNotificationStoresARuleByMail()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        frmConfig options;
        // With no rules in the store, both the modify and delete buttons start disabled.
        QVERIFY(!options.CmdModResToEvt->isEnabled() && !options.cmdDeleteNotification->isEnabled());
        QStringList applications, persons, methods;
        // The handler copies the three lists before choosing anything, so they show the dialog
        // exactly as it opened.
        log.script.answerForm([&](QDialog& form) {
            auto& add = static_cast<FrmAddEvent&>(form);
            QCOMPARE(add.windowTitle(), u"Add Notification"_qs);
            for (int i = 0; i < add.CmbApplication->count(); ++i)
                applications << add.CmbApplication->itemText(i);
            for (int i = 0; i < add.cmbPerson->count(); ++i)
                persons << add.cmbPerson->itemText(i);
            for (int i = 0; i < add.cmbMethod->count(); ++i)
                methods << add.cmbMethod->itemText(i);
            // No application is preselected, Email is the default method, and the event list stays
            // empty until the drop-down is used.
            QCOMPARE(add.CmbApplication->currentIndex(), -1);
            QCOMPARE(add.cmbMethod->currentText(), u"Email"_qs);
            QCOMPARE(add.CmbEvent->count(), 0);
            choose(add.CmbApplication, u"App"_qs);
            add.CmbEvent_DropDown();
            QCOMPARE(add.CmbEvent->count(), 2);
            choose(add.CmbEvent, u"Saved"_qs);
            choose(add.cmbPerson, u"Carol"_qs);
            add.cmdOkay->click();
        });
        options.CmdAddEvtTy_Click();
        QCOMPARE(boxes(log.script.takeShown()), QStringList{u"form FrmAddEvent"_qs});
        QCOMPARE(applications, (QStringList{u"App"_qs, u"Billing"_qs}));
        // The expected order is Dan then Carol, which is not the order addContact was called in,
        // so the order comes from the store or the dialog.
        QCOMPARE(persons, (QStringList{u"Dan"_qs, u"Carol"_qs}));
        QCOMPARE(methods, QStringList{u"Email"_qs});
        // A stored rule reads as Application|Event|Person|Method.
        QCOMPARE(log.rules(), QStringList{u"App|Saved|Carol|Email"_qs});
        QCOMPARE(rowsOf(options.lvwNotifications), QStringList{u"App|Saved|Carol|Email"_qs});
        // Once a rule exists, modify and delete become enabled.
        QVERIFY(options.CmdModResToEvt->isEnabled() && options.cmdDeleteNotification->isEnabled());
    }

    // Each row leaves out a different choice, or repeats an existing rule, and lists the message
    // boxes expected after the form.
    void addNotificationRefusesWhatItCannotStore_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("eventName");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QStringList>("shown");
        // The expected text keeps the dialog's embedded line break exactly.
        const QString incomplete =
            u"Incomplete Information!|Please enter information in the \nApplication, Event, Method and Person Fields|64"_qs;
        QTest::newRow("no person") << u"App"_qs << u"Opened"_qs << QString() << QStringList{incomplete};
        // Because the event name is empty, scriptAdd also skips the drop-down, so the event list
        // is never filled.
        QTest::newRow("no event") << u"App"_qs << QString() << u"Dan"_qs << QStringList{incomplete};
        QTest::newRow("rule exists") << u"App"_qs << u"Saved"_qs << u"Carol"_qs
                                     << QStringList{u"Redefinition!|Notification Procedure Already Defined|64"_qs};
    }

    void addNotificationRefusesWhatItCannotStore()
    {
        QFETCH(QString, application);
        QFETCH(QString, eventName);
        QFETCH(QString, person);
        QFETCH(QStringList, shown);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        // This rule exists beforehand, so the "rule exists" row is a duplicate, and every row can
        // check that the store still holds only this rule.
        log.addRule(u"App"_qs, u"Saved"_qs, u"Carol"_qs);
        frmConfig options;
        scriptAdd(log, application, eventName, person);
        // One Ok is queued for each expected box, before the click, because every box is modal and
        // needs its answer ready.
        for (int i = 0; i < shown.size(); ++i)
            log.script.answerMessage(dialogs::Ok);
        options.CmdAddEvtTy_Click();
        // The form is recorded first, followed by the refusal boxes in the order they appeared.
        QCOMPARE(boxes(log.script.takeShown()), QStringList{u"form FrmAddEvent"_qs} + shown);
        QCOMPARE(log.rules(), QStringList{u"App|Saved|Carol|Email"_qs});
        // The list on the page must match the store, so a refused entry leaves no extra row.
        QCOMPARE(rowsOf(options.lvwNotifications), log.rules());
    }

    void namesWithQuotesCommasAndOtherScriptsMakeRulesAsTyped()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        // The names mix apostrophes, double quotes, commas and CJK characters, all of which must
        // survive storage unchanged.
        const QString application = u"O'Brien \"Co\", Ltd"_qs;
        const QString eventName = u"Saved, 'quoted' \u4fdd\u5b58"_qs;
        QVERIFY(log.commit({testing::makeRecord(application, eventName)}));
        log.addContact(u"D'Arcy, \"Ann\""_qs, u"darcy@example.org"_qs);
        frmConfig options;
        scriptAdd(log, application, eventName, u"D'Arcy, \"Ann\""_qs);
        options.CmdAddEvtTy_Click();
        QCOMPARE(boxes(log.script.takeShown()), QStringList{u"form FrmAddEvent"_qs});
        // The expected rule is a plain join with '|', with no escaping, so the stored text equals
        // the typed text.
        const QString rule = QStringList{application, eventName, u"D'Arcy, \"Ann\""_qs, u"Email"_qs}.join(u'|');
        QCOMPARE(log.rules(), QStringList{rule});
        QCOMPARE(rowsOf(options.lvwNotifications), QStringList{rule});
        // Deleting by selection shows that the stored rule can be matched again despite its
        // unusual characters.
        select(options, {0});
        options.cmdDeleteNotification_Click();
        QVERIFY(log.rules().isEmpty());
    }

    void theEventListWaitsForAnApplication()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        frmConfig options;
        // The dialog is built directly and filled by set_variables rather than shown, so no form
        // answer is queued.
        FrmAddEvent add(&options);
        add.set_variables(options);
        // With no application chosen, the drop-down raises a box, and that box needs this answer.
        log.script.answerMessage(dialogs::Ok);
        add.CmbEvent_DropDown();
        QCOMPARE(boxes(log.script.takeShown()), QStringList{u"Choose Application|Please Choose Application First|64"_qs});
        choose(add.CmbApplication, u"Billing"_qs);
        add.CmbEvent_DropDown();
        // Billing has one event; switching to App gives 2 rather than 3, so the list is refilled,
        // not appended to, and no event is preselected.
        QCOMPARE(add.CmbEvent->count(), 1);
        choose(add.CmbApplication, u"App"_qs);
        add.CmbEvent_DropDown();
        QCOMPARE(add.CmbEvent->count(), 2);
        QCOMPARE(add.CmbEvent->currentIndex(), -1);
    }

    void deleteRemovesExactlyTheSelectedRules()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        log.addRule(u"App"_qs, u"Saved"_qs, u"Carol"_qs);
        log.addRule(u"App"_qs, u"Opened"_qs, u"Carol"_qs);
        log.addRule(u"Billing"_qs, u"Paid"_qs, u"Dan"_qs);
        frmConfig options;
        // The rows are captured so the later checks rely on their positions and not on any assumed
        // order.
        const QStringList before = rowsOf(options.lvwNotifications);
        QCOMPARE(before.size(), 3);
        // With nothing selected, delete removes nothing and no box is expected.
        options.cmdDeleteNotification_Click(); // nothing selected
        QCOMPARE(log.rules().size(), 3);
        select(options, {0, 2});
        options.Page_MouseDown(200, 10); // a press in the strip deselects
        QCOMPARE(options.lvwNotifications->selectedItems().size(), 0);
        // The selection is set again after the deselecting press, so the delete below acts on rows
        // 0 and 2.
        select(options, {0, 2});
        options.cmdDeleteNotification_Click();
        // Only the middle row of the original three remains.
        QCOMPARE(rowsOf(options.lvwNotifications), QStringList{before[1]});
        QCOMPARE(log.rules(), QStringList{before[1]});
        // Deleting also clears the selection.
        QCOMPARE(options.lvwNotifications->selectedItems().size(), 0);
        select(options, {0});
        options.cmdDeleteNotification_Click();
        QVERIFY(log.rules().isEmpty());
        // With no rules left, modify is disabled while delete stays enabled.
        QVERIFY(!options.CmdModResToEvt->isEnabled());
        QVERIFY(options.cmdDeleteNotification->isEnabled());
    }

    void modifyGivesEverySelectedRuleTheChosenPerson()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        fillStore(log);
        log.addContact(u"Eve"_qs, u"eve@example.org"_qs);
        log.addRule(u"App"_qs, u"Saved"_qs, u"Carol"_qs);
        log.addRule(u"App"_qs, u"Opened"_qs, u"Carol"_qs);
        log.addRule(u"Billing"_qs, u"Paid"_qs, u"Dan"_qs);
        log.addRule(u"Billing"_qs, u"Paid"_qs, u"Eve"_qs);
        frmConfig options;
        const QStringList rows = rowsOf(options.lvwNotifications);
        // Positions are looked up by text, since the list order is not set by the order the rules
        // were added.
        const int saved = int(rows.indexOf(u"App|Saved|Carol|Email"_qs));
        const int opened = int(rows.indexOf(u"App|Opened|Carol|Email"_qs));
        const int paidByDan = int(rows.indexOf(u"Billing|Paid|Dan|Email"_qs));
        // The current item is the Saved rule, so the modify dialog shows its application, event
        // and person.
        options.lvwNotifications->setCurrentItem(options.lvwNotifications->topLevelItem(saved));
        select(options, {saved, opened, paidByDan});
        QString app, event, person, method;
        log.script.answerForm([&](QDialog& form) {
            auto& modify = static_cast<FrmModifyEvent&>(form);
            app = modify.lblApp->text();
            event = modify.lblEvent->text();
            person = modify.CmbPerson->currentText();
            method = modify.CmbMethod->currentText();
            choose(modify.CmbPerson, u"Eve"_qs);
            modify.cmdOkay->click();
        });
        // A single Ok is queued because the refused rule raises only one box.
        log.script.answerMessage(dialogs::Ok);
        // A double-click on the list opens the modify dialog for the selected rules.
        options.lvwNotifications_DblClick();
        QCOMPARE(app, u"Application:   App"_qs);
        QCOMPARE(event, u"Event Name:   Saved"_qs);
        QCOMPARE(person, u"Carol"_qs);
        QCOMPARE(method, u"Email"_qs);
        // Eve has a rule for Billing's Paid already: that one is refused and said once.
        QCOMPARE(boxes(log.script.takeShown()), (QStringList{u"form FrmModifyEvent"_qs,
                                                             u"Redefinition!|Notification Procedure Already Defined|64"_qs}));
        QCOMPARE(log.rules(), (QStringList{u"App|Opened|Eve|Email"_qs, u"App|Saved|Eve|Email"_qs,
                                           u"Billing|Paid|Dan|Email"_qs, u"Billing|Paid|Eve|Email"_qs}));
        // The list still shows four rows, because the refused rule is neither changed nor removed.
        QCOMPARE(rowsOf(options.lvwNotifications).size(), 4);
    }

    // A contact and a rule entered in the dialog make the real notifier mail a logged event.
    void aRuleEnteredHereMakesTheLogStoreMailTheEvent()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        testing::SmtpSink sink;
        VERIFY_STARTED(sink);
        const QString app = u"Brackwell"_qs, section = u"Mail"_qs;
        // The mail settings are stored under the Brackwell application's Mail section, and the
        // server points at the sink.
        settings::save(app, section, u"Server"_qs, sink.server());
        settings::save(app, section, u"Security"_qs, u"None"_qs);
        settings::save(app, section, u"Sender"_qs, u"tracelet@example.org"_qs);
        // This first record exists before any rule, so it only gives the dialog an application and
        // event to choose from.
        QVERIFY(log.commit({testing::makeRecord(u"App"_qs, u"Saved"_qs)}));
        {
            frmConfig options;
            // The contact is entered through the page itself: start a new contact, fill both
            // fields, then save it with ARUpdate.
            options.cmdAddContact_Click();
            options.txtName->setText(u"Carol"_qs);
            options.txtEmail->setText(u"carol@example.org"_qs);
            options.ARUpdate_Click();
            scriptAdd(log, u"App"_qs, u"Saved"_qs, u"Carol"_qs);
            options.CmdAddEvtTy_Click();
            // Closing the block destroys the Options page before the second record is logged.
            QCOMPARE(boxes(log.script.takeShown()), QStringList{u"form FrmAddEvent"_qs});
        }
        // This record is logged after the rule exists, so it is the one that should be mailed.
        QVERIFY(log.commit({testing::makeRecord(u"App"_qs, u"Saved"_qs)}));
        bwdb::LogsProxy another(log.bus.connection()); // a new client starts a notification pass
        // The check polls the event loop for up to 30 seconds while the notifier sends the mail.
        QTRY_VERIFY_WITH_TIMEOUT(!sink.messages().isEmpty(), 30000);
        QCOMPARE(sink.messages().first().recipients, QStringList{u"carol@example.org"_qs});
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs every private slot as a
// test.
QTEST_MAIN(TestOptionsRules)
#include "tst_optionsrules.moc"
