// The Options dialog's frame and Contacts page against the real log store.
#include "TLViewer/dialogs/frmConfig.h"
#include "tests/TLViewer/dialogs/DialogLog.h"

#include <QLineEdit>

#include <csignal>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::boxes;
using testing::rowsOf;

namespace {

// Returns the first item whose column-0 text matches name exactly, or nullptr if none does.
QTreeWidgetItem* row(frmConfig& options, const QString& name)
{
    const QList<QTreeWidgetItem*> found = options.lvContacts->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Acts like a user click: the item is made current and the click handler is called directly,
// without going through a mouse event.
void click(frmConfig& options, const QString& name)
{
    QTreeWidgetItem* item = row(options, name);
    QVERIFY(item);
    options.lvContacts->setCurrentItem(item);
    options.lvContacts_ItemClick(item);
}

// The page in front at the dialog's middle.
QWidget* topPage(frmConfig& options)
{
    // Takes the widget under the dialog's centre and climbs its parents up to the dialog's direct
    // child, which is whichever page lies on top there. Returns nullptr if nothing is at the
    // centre.
    QWidget* widget = options.childAt(options.width() / 2, options.height() / 2);
    while (widget && widget->parentWidget() != &options)
        widget = widget->parentWidget();
    return widget;
}

// Follows the user's path of Add, typing, then Update. Each caller checks afterwards whether the
// contact was stored or refused.
void addThroughPage(frmConfig& options, const QString& name, const QString& email)
{
    options.cmdAddContact_Click();
    options.txtName->setText(name);
    options.txtEmail->setText(email);
    options.ARUpdate_Click();
}

} // namespace

class TestOptionsContacts : public QObject {
    Q_OBJECT

private slots:
    void withoutMailTheDialogSaysSoAndOffersNoChanges()
    {
        // Passing false gives a log without mail. Opening then shows one notice with icon code 64
        // and disables adding, modifying, deleting and adding rules.
        testing::DialogLog log(false);
        VERIFY_STARTED(log);
        log.addContact(u"Carol"_qs, u"carol@example.org"_qs);
        log.script.answerMessage(dialogs::Ok);
        frmConfig options;
        QCOMPARE(boxes(log.script.takeShown()),
                 QStringList{u"Insufficient Functionality|Email and Pager functionality not available.\n"
                             "Notification entry disabled.|64"_qs});
        QVERIFY(!options.cmdAddContact->isEnabled());
        QVERIFY(!options.ARModify->isEnabled());
        QVERIFY(!options.ARDelete->isEnabled());
        QVERIFY(!options.CmdAddEvtTy->isEnabled());
        // A click still fills the fields, but Modify stays disabled, and the Contacts page remains
        // current.
        click(options, u"Carol"_qs);
        QCOMPARE(options.txtName->text(), u"Carol"_qs);
        QVERIFY(!options.ARModify->isEnabled());
        QCOMPARE(options.intCurrentPage, int(frmConfig::Contacts));
    }

    void theTabStripChoosesThePageByItsLimits_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("page");
        // The page depends on x alone, with inclusive limits: up to 148 gives page 0, 149 to 297
        // gives page 1, and from 298 on gives page 2. This holds for y from 0 up to 19.9.
        QTest::newRow("148") << 148.0 << 10.0 << 0;
        QTest::newRow("149") << 149.0 << 10.0 << 1;
        QTest::newRow("297") << 297.0 << 19.9 << 1;
        QTest::newRow("298") << 298.0 << 0.0 << 2;
        // At y 20 the press is ignored, so the page picked by the earlier press at x 200 remains.
        QTest::newRow("y 20 changes nothing") << 400.0 << 20.0 << 1;
    }

    void theTabStripChoosesThePageByItsLimits()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, page);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmConfig options;
        options.show();
        // This first press selects page 1, which lets the y 20 row show that the page did not
        // change.
        options.Page_MouseDown(200, 5);
        options.Page_MouseDown(x, y);
        QCOMPARE(options.intCurrentPage, page);
        QVERIFY(options.pages[size_t(page)]->isVisible());
        // Beyond being visible, the page must be the one actually on top at the dialog's centre.
        QCOMPARE(topPage(options), options.pages[size_t(page)]);
    }

    void theCloseButtonOfEveryPageClosesTheDialog()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmConfig options;
        // show() before each button puts the dialog back, so each of the three close buttons is
        // tested on a visible dialog.
        for (FlatPictureButton* close : {options.CmdCancel1, options.ARCmdCancel3, options.ARCmdCancel2}) {
            options.show();
            QVERIFY(options.isVisible());
            close->click();
            QVERIFY(!options.isVisible());
        }
        QVERIFY(log.script.shown().isEmpty());
    }

    void anAddedContactIsStoredAsTypedWithItsAddressTrimmed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("stored");
        // The name is stored exactly as typed, while the address is only trimmed. The address
        // check accepts "@" alone, and also quotes, commas, apostrophes and non-Latin text.
        QTest::newRow("blanks around") << u"Carol"_qs << u" a@b "_qs << u"a@b"_qs;
        QTest::newRow("at sign alone") << u"Dan"_qs << u"@"_qs << u"@"_qs;
        QTest::newRow("apostrophe") << u"O'Brien"_qs << u"o'brien@example.org"_qs << u"o'brien@example.org"_qs;
        QTest::newRow("quotes, comma") << u"\"Ann\", Smith"_qs << u"a\"s,@x"_qs << u"a\"s,@x"_qs;
        QTest::newRow("line break in the name") << u"Ann\nLee"_qs << u"ann@x"_qs << u"ann@x"_qs;
        QTest::newRow("non-Latin") << u"Ærøskøbing Σοφία 山田"_qs << u"山田@例え.jp"_qs << u"山田@例え.jp"_qs;
        // 10,000-character name and address check that nothing is cut short on the way to the
        // store or the list.
        QTest::newRow("10,000 characters") << QString(10000, u'n') << QString(9998, u'e') + u"@x"_qs
                                           << QString(9998, u'e') + u"@x"_qs;
    }

    void anAddedContactIsStoredAsTypedWithItsAddressTrimmed()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, stored);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmConfig options;
        addThroughPage(options, name, email);
        // On failure, QVERIFY2 prints any unexpected message boxes.
        QVERIFY2(log.script.shown().isEmpty(), qPrintable(boxes(log.script.shown()).join(u'\n')));
        QCOMPARE(log.contacts(), QStringList{name + u'|' + stored});
        QCOMPARE(rowsOf(options.lvContacts), QStringList{name + u'|' + stored});
        // After a successful add, the mode returns to "None", the fields clear, the name field is
        // disabled, Modify is shown and enabled, and Update is hidden.
        QCOMPARE(options.strAddMode, u"None"_qs);
        QVERIFY(options.txtName->text().isEmpty() && options.txtEmail->text().isEmpty());
        QVERIFY(!options.txtName->isEnabled());
        QVERIFY(!options.ARModify->isHidden() && options.ARModify->isEnabled());
        QVERIFY(!!options.ARUpdate->isHidden());
    }

    void anIncompleteOrInvalidContactIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        const QString missing = u"Incomplete Information|Contact name or address is missing|0"_qs;
        const QString invalid = u"Incorrect Information|Invalid Email address|0"_qs;
        // Missing parts give "Incomplete Information" with icon code 0. A blank-only address
        // counts as missing because it is trimmed first.
        QTest::newRow("no name") << QString() << u"a@b"_qs << missing;
        QTest::newRow("no address") << u"Carol"_qs << QString() << missing;
        QTest::newRow("blanks only") << u"Carol"_qs << u"   "_qs << missing;
        // A blank inside the address, a missing at sign, or a line break gives "Invalid Email
        // address" instead.
        QTest::newRow("blank inside") << u"Carol"_qs << u"a b@c"_qs << invalid;
        QTest::newRow("no at sign") << u"Carol"_qs << u"carol.example.org"_qs << invalid;
        QTest::newRow("line break") << u"Carol"_qs << u"a@b\nBcc: x@y"_qs << invalid;
    }

    void anIncompleteOrInvalidContactIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, message);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmConfig options;
        log.script.answerMessage(dialogs::Ok);
        addThroughPage(options, name, email);
        QCOMPARE(boxes(log.script.takeShown()), QStringList{message});
        // After a refusal nothing is stored or listed, the fields clear, Add is enabled again and
        // Update is hidden.
        QVERIFY(log.contacts().isEmpty());
        QCOMPARE(options.lvContacts->topLevelItemCount(), 0);
        QVERIFY(options.txtName->text().isEmpty() && options.txtEmail->text().isEmpty());
        QVERIFY(options.cmdAddContact->isEnabled());
        QVERIFY(!!options.ARUpdate->isHidden());
    }

    // The log store would overwrite the contact of that name and report success.
    void aNameStoredAlreadyIsRefusedWhateverItsLetterCase()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        log.addContact(u"Carol"_qs, u"carol@example.org"_qs);
        frmConfig options;
        click(options, u"Carol"_qs); // the fields show a stored contact while adding starts
        log.script.answerMessage(dialogs::Ok);
        // The name differs from the stored one only in letter case. It must be refused with a
        // single duplicate-name box, leaving the stored address unchanged.
        addThroughPage(options, u"CAROL"_qs, u"other@example.org"_qs);
        QCOMPARE(boxes(log.script.takeShown()),
                 QStringList{u"Duplicate Name|Name already exists. Please select a different name|0"_qs});
        QCOMPARE(log.contacts(), QStringList{u"Carol|carol@example.org"_qs});
        QCOMPARE(rowsOf(options.lvContacts), QStringList{u"Carol|carol@example.org"_qs});
    }

    // Contacts stored before the dialog opens are listed from Z to A. A contact added through the
    // page goes on top, not into its sorted place.
    void contactsAreListedFromZToAWithNewOnesOnTop()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        for (const QString& name : {u"Bob"_qs, u"Alice"_qs, u"Zed"_qs})
            log.addContact(name, name.toLower() + u"@x"_qs);
        frmConfig options;
        addThroughPage(options, u"Carl"_qs, u"carl@x"_qs);
        QCOMPARE(rowsOf(options.lvContacts),
                 (QStringList{u"Carl|carl@x"_qs, u"Zed|zed@x"_qs, u"Bob|bob@x"_qs, u"Alice|alice@x"_qs}));
    }

    // Update changes the contact Modify took, however the list is clicked meanwhile.
    void modifyChangesTheContactItTookEvenAfterAClickOnAnother()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        log.addContact(u"Alice"_qs, u"alice@x"_qs);
        log.addContact(u"Bob"_qs, u"bob@x"_qs);
        frmConfig options;
        options.show();
        options.ARModify_Click(); // nothing clicked yet: does nothing
        QVERIFY(options.strModifyMode.isEmpty());
        click(options, u"Bob"_qs);
        options.ARModify_Click();
        // While modifying, Update replaces Modify, and Delete and Add are disabled.
        QCOMPARE(options.strModifyMode, u"Modify"_qs);
        QVERIFY(!options.ARUpdate->isHidden() && !!options.ARModify->isHidden());
        QVERIFY(!options.ARDelete->isEnabled() && !options.cmdAddContact->isEnabled());
        // A real mouse click on another row, followed by the handler call, must move neither the
        // fields nor the current item away from the contact being modified.
        QTest::mouseClick(options.lvContacts->viewport(), Qt::LeftButton, {},
                          options.lvContacts->visualItemRect(row(options, u"Alice"_qs)).center());
        options.lvContacts_ItemClick(row(options, u"Alice"_qs));
        QCOMPARE(options.txtName->text(), u"Bob"_qs);
        QCOMPARE(options.lvContacts->currentItem()->text(0), u"Bob"_qs);
        options.txtName->setText(u"Robert"_qs);
        options.txtEmail->setText(u"robert@x"_qs);
        options.ARUpdate_Click();
        QVERIFY(log.script.shown().isEmpty());
        // The list shown afterwards matches the store's contents in the same order.
        QCOMPARE(log.contacts(), (QStringList{u"Robert|robert@x"_qs, u"Alice|alice@x"_qs}));
        QCOMPARE(rowsOf(options.lvContacts), log.contacts());
        QVERIFY(options.strModifyMode.isEmpty());
        QVERIFY(!options.ARModify->isHidden() && options.ARModify->isEnabled());
    }

    void aRefusedModificationPutsTheFieldsBack()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        log.addContact(u"Bob"_qs, u"bob@x"_qs);
        frmConfig options;
        click(options, u"Bob"_qs);
        options.ARModify_Click();
        bool success = false;
        // The contact is deleted through the store after Modify took it. Update must then report
        // that the name is missing.
        log.store().DeleteContact(u"Bob"_qs, success); // gone meanwhile
        QVERIFY(success);
        options.txtName->setText(u"Robert"_qs);
        log.script.answerMessage(dialogs::Ok);
        options.ARUpdate_Click();
        QCOMPARE(boxes(log.script.takeShown()),
                 QStringList{u"Update Error|Name not in Contacts List.  Cannot update.|48"_qs});
        // After the refusal, the fields show the contact as it was taken, the list is reloaded
        // (now empty) and Modify is disabled.
        QCOMPARE(options.txtName->text(), u"Bob"_qs);
        QCOMPARE(options.txtEmail->text(), u"bob@x"_qs);
        QVERIFY(log.contacts().isEmpty());
        QCOMPARE(options.lvContacts->topLevelItemCount(), 0);
        QVERIFY(!options.ARModify->isEnabled());
    }

    void deleteAsksOnceAndASecondTimeWhenRulesNameTheContact_data()
    {
        QTest::addColumn<bool>("rules");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<int>("rulesLeft");
        // The first box, icon code 65, confirms the deletion. A second box, icon code 52, asks
        // about rules only when a rule names the contact.
        QTest::newRow("no rules, OK") << false << QList<int>{dialogs::Ok} << QStringList{} << 0;
        QTest::newRow("no rules, Cancel") << false << QList<int>{dialogs::Cancel} << QStringList{u"Carol|c@x"_qs} << 0;
        QTest::newRow("rules, Yes") << true << QList<int>{dialogs::Ok, dialogs::Yes} << QStringList{} << 0;
        // Answering No to the rules question leaves both the contact and its rule, so the whole
        // deletion is dropped.
        QTest::newRow("rules, No") << true << QList<int>{dialogs::Ok, dialogs::No} << QStringList{u"Carol|c@x"_qs} << 1;
    }

    void deleteAsksOnceAndASecondTimeWhenRulesNameTheContact()
    {
        QFETCH(bool, rules);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, contacts);
        QFETCH(int, rulesLeft);
        testing::DialogLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({testing::makeRecord()}));
        log.addContact(u"Carol"_qs, u"c@x"_qs);
        if (rules)
            log.addRule(u"App"_qs, u"Saved"_qs, u"Carol"_qs);
        frmConfig options;
        click(options, u"Carol"_qs);
        for (int answer : answers)
            log.script.answerMessage(answer);
        // held() must be true before the deletion and false after it, whichever answers are given.
        QVERIFY(viewer::objLogs().held());
        options.ARDelete_Click();
        QStringList expected{u"Tracelet 2000|You are About to Delete Contact Information for Carol|65"_qs};
        if (rules)
            expected << u"Remove Notifications?|Notifications exist for selected contact. Remove them?|52"_qs;
        QCOMPARE(boxes(log.script.takeShown()), expected);
        QCOMPARE(log.contacts(), contacts);
        QCOMPARE(log.rules().size(), rulesLeft);
        QCOMPARE(rowsOf(options.lvContacts), contacts);
        // The notifications list follows the rules left in the store.
        QCOMPARE(options.lvwNotifications->topLevelItemCount(), rulesLeft);
        QVERIFY(options.txtName->text().isEmpty());
        QVERIFY(!viewer::objLogs().held());
    }

    // Paging is never offered; forced on, the pager fields take part.
    void withPagingTheFieldsShowAndAreChecked()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        // The flag is on only while the dialog is built and shown. The later checks run with it
        // off and still expect the pager columns and pager checks.
        viewer::mailSettings().bPagerEnabled = true;
        log.addContact(u"Carol"_qs, u"c@x"_qs);
        frmConfig options;
        options.show();
        viewer::mailSettings().bPagerEnabled = false;
        QCOMPARE(options.lvContacts->headerItem()->text(2), u"Pager"_qs);
        QVERIFY(options.txtPagerID->isVisible() && options.txtAccessNumber->isVisible());
        QCOMPARE(options.txtName->width(), 195);

        // The first add leaves the pager fields empty, so it must be refused with the
        // pager-missing box.
        log.script.answerMessage(dialogs::Ok);
        addThroughPage(options, u"Dan"_qs, u"d@x"_qs);
        QCOMPARE(boxes(log.script.takeShown()),
                 QStringList{u"Incomplete Information!|Contact pager information missing|0"_qs});

        options.cmdAddContact_Click();
        options.txtName->setText(u"Dan"_qs);
        options.txtEmail->setText(u"d@x"_qs);
        options.txtPagerID->setText(u"4711"_qs);
        options.txtAccessNumber->setText(u"5551234"_qs);
        options.ARUpdate_Click();
        QVERIFY(log.script.shown().isEmpty());
        const db::Recordset stored = log.store().GetContact();
        QCOMPARE(stored.value(0, u"ContactName").toString(), u"Dan"_qs);
        QCOMPARE(stored.value(0, u"ContactPager").toString(), u"4711"_qs);
        // The new row shows three columns (name, address and pager), and sits on top.
        QCOMPARE(rowsOf(options.lvContacts).first(), u"Dan|d@x|4711"_qs);

        // Checked on losing focus: empty text, letters, a dash and parentheses each give one Entry
        // Error box with icon code 48.
        const QStringList refused{u""_qs, u"12a"_qs, u"555-1234"_qs, u"(5)"_qs, u"1(2)3"_qs};
        for (const QString& text : refused) {
            options.txtPagerID->setText(text);
            log.script.answerMessage(dialogs::Ok);
            options.txtPagerID_LostFocus();
            QCOMPARE(boxes(log.script.takeShown()),
                     QStringList{u"Entry Error|Invalid characters in PagerID field.  Field is Numeric only.|48"_qs});
        }
        // Accepted without any box: plain digits, " 12.5 " with blanks and a decimal point, and
        // "1e3".
        for (const QString& text : {u"4711"_qs, u" 12.5 "_qs, u"1e3"_qs}) {
            options.txtPagerID->setText(text);
            options.txtPagerID_LostFocus();
            QVERIFY2(log.script.shown().isEmpty(), qPrintable(text));
        }
    }

    // A log store that went away is told about; the dialog stays usable and
    // the next call reaches the log store again.
    void aLogStoreKilledMeanwhileIsToldAndTheDialogGoesOn()
    {
        testing::DialogLog log;
        VERIFY_STARTED(log);
        frmConfig options;
        // The store's bus service is killed with SIGKILL, so the next request has to fail while
        // the dialog is open.
        QVERIFY(log.bus.stopService(u"com.brackwell.BWDB"_qs, SIGKILL));
        log.script.answerMessage(dialogs::Ok);
        addThroughPage(options, u"Carol"_qs, u"c@x"_qs);
        const QList<testing::Shown> shown = log.script.takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, u"Tracelet 2000"_qs);
        // Only the start of the message is compared, so the rest of the text may vary.
        QVERIFY(shown.first().text.startsWith(u"The log store could not carry out the request."_qs));
        // Nothing is listed after the failed add.
        QCOMPARE(options.lvContacts->topLevelItemCount(), 0);
        // The same add repeated succeeds without any box and is stored, so the dialog can still
        // reach the log store.
        addThroughPage(options, u"Carol"_qs, u"c@x"_qs);
        QVERIFY(log.script.shown().isEmpty());
        QCOMPARE(log.contacts(), QStringList{u"Carol|c@x"_qs});
    }
};

QTEST_MAIN(TestOptionsContacts)
#include "tst_optionscontacts.moc"
