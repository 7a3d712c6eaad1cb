/*
 * Drives the add-in's error guard through scripted dialogs. Each test queues form or message
 * answers on the test's dialog script, runs guarded procedures whose statements throw runtime
 * errors, then checks which statements ran, the dialogs shown, the error log on disk and any mail
 * sent. The work helper builds a three-statement procedure whose second statement fails a chosen
 * number of times, so Retry, Ignore and Abort can be told apart by the statements recorded. Log
 * and report checks compare against workReport for the first six report lines and take the date
 * line from what was actually written. Answers are queued before the guarded code runs and are
 * consumed in the order the dialogs appear.
 */
#include "AddinTestEnv.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/ErrorReport.h"
#include "TLAddin/host/modVBGuard.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/ide/RuntimeError.h"
#include "platform/registry/SettingsStore.h"
#include "tests/fixtures/SmtpSink.h"

#include <QDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace tracelet;
using namespace Qt::StringLiterals;
using dialogs::ScriptedDialogService;

namespace {

// Separator of 78 dashes that closes each record in the error log; tests compare it with a
// trailing carriage return because the log is split on newlines only.
const QByteArray kDashes = QByteArray(78, '-');

// Looks a button up by object name among the form's children; it returns null if no child has that
// name, so callers that click it depend on the report using the names the tests expect.
QAbstractButton* button(QDialog& form, const QString& name) { return form.findChild<QAbstractButton*>(name); }

// A loopback port nothing listens on: one the system hands out, given back.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 asks the system for any free loopback port; if listening fails the caller gets 0,
    // which the mail test rejects before using it.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    // Closing the server frees the port, so a later connection to it is refused with nothing
    // listening.
    server.close();
    return port;
}

// Types a description, then presses an answer.
ScriptedDialogService::FormAction describeAndPress(const QString& description, const QString& name)
{
    // Captures both strings by value because the action runs later, when the scripted report form
    // is shown, after this function has returned.
    return [=](QDialog& form) {
        form.findChild<QPlainTextEdit*>(u"Text2"_s)->setPlainText(description);
        button(form, name)->click();
    };
}

// A procedure whose second statement fails with 9 the first `failures` times.
QStringList work(int failures = 1)
{
    QStringList ran;
    // Counts runs of statement 2 across retries, so with failures = 2 it throws twice and succeeds
    // on the third run.
    int runs = 0;
    // The guard runs the numbered statements in turn, and the number given becomes the report's
    // line number, so a failure in statement 2 is reported as Line Number 2.
    addin::procedure(u"modTest"_s, u"Work"_s, [&](guard::Procedure& p) {
        p(1, [&] { ran << u"1"_s; });
        p(2, [&] {
            ran << u"2"_s;
            // The comparison happens before the increment: with failures = 1 the first run sees 0
            // < 1 and throws, and a retry sees 1 < 1 and goes on.
            if (runs++ < failures)
                throw ide::RuntimeError(ide::SubscriptOutOfRange, u"Item 7"_s);
        });
        p(3, [&] { ran << u"3"_s; });
    });
    // Reached only when the guard does not rethrow; after an Abort answer a RuntimeFailure leaves
    // this function instead.
    return ran;
}

// Splitting on newline only leaves each line's carriage return in place and yields a trailing
// empty element after the final CRLF.
QByteArrayList lines(const QByteArray& text) { return text.split('\n'); }

// The report's lines 1 to 6 of `work`'s failure.
QByteArrayList workReport(int line = 2)
{
    // Each expected line ends in a carriage return to match what lines() returns from the CRLF
    // log.
    return {"Error Number  : 9\r", "Description   : Subscript out of range\r", "Build Number  : 17\r",
            "Module Name   : modTest\r", "Procedure Name: Work\r",
            "Line Number   : " + QByteArray::number(line) + "\r"};
}

} // namespace

class TestVBGuard : public AddinTestCase {
    Q_OBJECT

private slots:
    void theDialogShowsTheReport()
    {
        QStringList text;
        test_->script.answerForm([&](QDialog& form) {
            QCOMPARE(form.windowTitle(), u"UNEXPECTED PROGRAM ERROR"_s);
            QCOMPARE(form.size(), QSize(395, 297));
            QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
            QCOMPARE(form.findChild<QGroupBox*>(u"Frame1"_s)->title(), u"Error Details"_s);
            QCOMPARE(form.findChild<QGroupBox*>(u"Frame2"_s)->title(), u"How did you obtain this error?"_s);
            QCOMPARE(button(form, kAbortButton)->text(), u"&Abort"_s);
            QCOMPARE(button(form, kIgnoreButton)->text(), u"&Ignore"_s);
            QCOMPARE(button(form, kRetryButton)->text(), u"&Retry"_s);
            QCOMPARE(button(form, u"Command1"_s)->text(), u"&Send Bug Report"_s);
            auto* details = form.findChild<QPlainTextEdit*>(u"Text1"_s);
            QVERIFY(details->isReadOnly());
            // Captured here and checked after the dialog closes; the plain-newline split drops no
            // carriage returns, so the comparison adds one to each line.
            text = details->toPlainText().split(u'\n');
            auto* description = form.findChild<QPlainTextEdit*>(u"Text2"_s);
            QVERIFY(!description->isReadOnly());
            QVERIFY(description->toPlainText().isEmpty());
            // Ignore closes the report and lets statement 3 run.
            button(form, kIgnoreButton)->click();
        });
        // The report's time is bracketed by two clock readings, so its date line must equal the
        // formatted text of one of them even if a boundary passes in between.
        const QDateTime before = QDateTime::currentDateTime();
        QCOMPARE(work(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        const QDateTime after = QDateTime::currentDateTime();

        // Seven lines: the six workReport lines plus the date and time.
        QCOMPARE(text.size(), 7);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(text[i].toUtf8() + "\r", workReport()[i]);
        QVERIFY(text[6].startsWith(u"Date and time : "_s));
        // mid(16) skips the 16-character label "Date and time : ".
        QVERIFY(text[6].mid(16) == addin::errorreport::dateTimeText(before)
                || text[6].mid(16) == addin::errorreport::dateTimeText(after));
        // Only the report form was shown; Ignore brought no message box with it.
        QCOMPARE(test_->script.shown().size(), 1);
        QCOMPARE(test_->script.shown().first().kind, ScriptedDialogService::Kind::Form);
    }

    void eachAnswerAppendsOneRecord_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArrayList>("middle");
        QTest::addColumn<QByteArray>("pressed");
        // An empty or blank-only description adds no lines between the date and the Pressed line.
        QTest::newRow("no description, ignore") << QString() << kIgnoreButton << QByteArrayList{} << QByteArray("Pressed Ignore...");
        QTest::newRow("blanks only, abort") << u"   \t  "_s << kAbortButton << QByteArrayList{} << QByteArray("Pressed Abort...");
        QTest::newRow("one line, retry") << u"Clicked Save"_s << kRetryButton
                                         << QByteArrayList{"Clicked Save\r", "\r"} << QByteArray("Pressed Retry...");
        // A typed description is copied line by line with its leading and trailing spaces and
        // empty inner lines, then followed by one blank line.
        QTest::newRow("several lines as typed") << u"  Opened a project\nthen\n\n  closed it "_s << kIgnoreButton
                                                << QByteArrayList{"  Opened a project\r", "then\r", "\r", "  closed it \r", "\r"}
                                                << QByteArray("Pressed Ignore...");
    }

    void eachAnswerAppendsOneRecord()
    {
        QFETCH(QString, description);
        QFETCH(QString, answer);
        QFETCH(QByteArrayList, middle);
        QFETCH(QByteArray, pressed);
        // Seeds the log with an earlier record to show the new record is appended rather than
        // replacing the file.
        QDir().mkpath(test_->env.dataDir());
        QFile earlier(test_->env.logPath());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier record\r\n");
        earlier.close();

        test_->script.answerForm(describeAndPress(description, answer));
        // Retry reruns statement 2, and with work(2) it fails again, so a second report appears;
        // Ignore answers that one.
        if (answer == kRetryButton)
            test_->script.answerForm(pressInReport(kIgnoreButton));
        try {
            work(answer == kRetryButton ? 2 : 1);
        } catch (const guard::RuntimeFailure&) {
            // Only an Abort answer lets the failure out of work.
            QCOMPARE(answer, kAbortButton);
        }

        QByteArrayList expected{"an earlier record\r"};
        expected += workReport();
        // Index 0 is the earlier record and indexes 1 to 6 are the report lines, so index 7 is the
        // date line.
        const QByteArrayList logged = lines(test_->env.log());
        QVERIFY(logged.size() > 8);
        QVERIFY(logged[7].startsWith("Date and time : "));
        // The date is read back from the log itself and is followed by a blank line.
        expected << logged[7] << "\r";
        expected += middle;
        expected << pressed + "\r" << kDashes + "\r";
        if (answer == kRetryButton) {
            expected += workReport();
            // The second record's date sits exactly at the position expected has reached; for "one
            // line, retry" that is 1 + 6 + 2 + 2 + 2 + 6 = 19.
            expected << logged[expected.size()] << "\r" << "Pressed Ignore...\r" << kDashes + "\r";
        }
        // The final empty element comes from the CRLF that ends the last record.
        expected << "";
        QCOMPARE(logged, expected);
    }

    void abortThreeLevelsDeepShowsThreeReports()
    {
        // One Abort for each level: each guard shows its own report as the failure passes up
        // through it.
        for (int i = 0; i < 3; ++i)
            test_->script.answerForm(pressInReport(kAbortButton));
        auto inner = [] {
            addin::procedure(u"clsEvent"_s, u"IconKey[Property Let]"_s,
                             [](guard::Procedure& p) { p(1, [] { throw guard::RuntimeFailure(guard::Overflow); }); });
        };
        auto middle = [&] { addin::procedure(u"frmEventMaint"_s, u"RefreshTree"_s, [&](guard::Procedure& p) { p(4, inner); }); };
        std::optional<qint32> raised;
        try {
            addin::procedure(u"docAddIn"_s, u"tlbMaintain_Click"_s, [&](guard::Procedure& p) { p(2, middle); });
        } catch (const guard::RuntimeFailure& failure) {
            raised = failure.number();
        }
        QCOMPARE(raised, 6);

        const QByteArrayList logged = lines(test_->env.log());
        QByteArrayList modules;
        QByteArrayList procedures;
        QByteArrayList numbers;
        // Collects three labelled fields from every record in log order; mid(16) skips the label
        // and chopped(1) drops the carriage return.
        for (const QByteArray& line : logged) {
            if (line.startsWith("Module Name   : "))
                modules << line.mid(16).chopped(1);
            if (line.startsWith("Procedure Name: "))
                procedures << line.mid(16).chopped(1);
            if (line.startsWith("Error Number  : "))
                numbers << line.mid(16).chopped(1);
        }
        // Records appear innermost first, because each guard reports before the failure reaches
        // its caller.
        QCOMPARE(modules, (QByteArrayList{"clsEvent", "frmEventMaint", "docAddIn"}));
        QCOMPARE(procedures, (QByteArrayList{"IconKey[Property Let]", "RefreshTree", "tlbMaintain_Click"}));
        QCOMPARE(numbers, (QByteArrayList{"6", "6", "6"}));
        QCOMPARE(logged.count("Pressed Abort...\r"), 3);
        QCOMPARE(test_->script.shown().size(), 3);
        // The log it started is its owner's alone.
        QCOMPARE(QFile::permissions(test_->env.logPath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void retryRunsOnlyTheFailingStatementAgain()
    {
        // Two Retries: statement 2 fails on its first two runs and passes on the third, while
        // statements 1 and 3 run once each.
        test_->script.answerForm(pressInReport(kRetryButton));
        test_->script.answerForm(pressInReport(kRetryButton));
        QCOMPARE(work(2), (QStringList{u"1"_s, u"2"_s, u"2"_s, u"2"_s, u"3"_s}));
        QCOMPARE(test_->script.shown().size(), 2);
    }

    void ignoreGoesOnWithTheNextStatement()
    {
        test_->script.answerForm(pressInReport(kIgnoreButton));
        // One Ignore is enough even though statement 2 would fail five times, because Ignore moves
        // on to statement 3 instead of rerunning statement 2.
        QCOMPARE(work(5), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    }

    // Escape and the window system's close leave the report open with the
    // description typed so far: only an answer closes it, and it is logged.
    void onlyAnAnswerClosesTheReport()
    {
        test_->script.answerForm([](QDialog& form) {
            auto* description = form.findChild<QPlainTextEdit*>(u"Text2"_s);
            QCOMPARE(description->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            description->setPlainText(u"Typed, then Escape"_s);
            // Escape, reject and close are all tried before the visibility check, so any one of
            // them closing the form fails the test.
            QTest::keyClick(description, Qt::Key_Escape);
            form.reject();
            form.close();
            QVERIFY(form.isVisible());
            QCOMPARE(description->toPlainText(), u"Typed, then Escape"_s);
            button(form, kIgnoreButton)->click();
        });
        QCOMPARE(work(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        // The typed text is logged, then a blank line, then the answer.
        QVERIFY(test_->env.log().contains("Typed, then Escape\r\n\r\nPressed Ignore...\r\n"));
        // A single separator shows that only one record was written despite the attempts to close.
        QCOMPARE(lines(test_->env.log()).count(kDashes + "\r"), 1);
    }

    void aLogThatCannotBeWrittenStillAnswers()
    {
        QVERIFY(QDir().mkpath(test_->env.logPath())); // a folder where the file should be
        test_->script.answerForm(pressInReport(kIgnoreButton));
        // The failed write must produce this warning instead of a dialog; QTest also fails the
        // test if the expected message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot write the error log"_s));
        // The answer still takes effect: statement 3 runs.
        QCOMPARE(work(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    }

    void aReportWhileOneIsOpenWaitsForIt()
    {
        QStringList events;
        // A second guarded procedure that fails at statement 1 with an automation error; it is
        // started while the first report is open.
        auto timerWork = [&] {
            addin::procedure(u"docAddIn"_s, u"tmrCheckDB_Timer"_s, [&](guard::Procedure& p) {
                p(1, [] { throw guard::RuntimeFailure(guard::AutomationError, u"log store gone"_s); });
                p(2, [&] { events << u"poll goes on"_s; });
            });
        };
        test_->script.answerForm([&](QDialog& form) {
            events << u"first shown"_s;
            // A poll fails while this report is open; it must wait for this one.
            QTimer::singleShot(0, &form, timerWork);
            QTimer::singleShot(0, &form, [&form, &events] {
                QTRY_COMPARE(addin::modVBGuard::waiting(), 1);
                events << u"first answered"_s;
                button(form, kAbortButton)->click();
            });
        });
        test_->script.answerForm([&](QDialog& form) {
            // section(4) takes the fifth report line, the procedure name, which shows this report
            // belongs to the timer's failure.
            events << u"second shown: "_s + form.findChild<QPlainTextEdit*>(u"Text1"_s)->toPlainText().section(u'\n', 4, 4);
            button(form, kIgnoreButton)->click();
        });
        QStringList ran;
        try {
            ran = work();
        } catch (const guard::RuntimeFailure& failure) {
            events << u"first raised "_s + QString::number(failure.number());
        }
        // The order shows that the second report opens only after the first is answered, the timer
        // procedure goes on at statement 2 after Ignore, and the first failure's Abort surfaces
        // last as error 9.
        QCOMPARE(events, (QStringList{u"first shown"_s, u"first answered"_s,
                                      u"second shown: Procedure Name: tmrCheckDB_Timer"_s, u"poll goes on"_s,
                                      u"first raised 9"_s}));
        QCOMPARE(addin::modVBGuard::waiting(), 0);
        const QByteArrayList logged = lines(test_->env.log());
        // The Abort record is logged before the Ignore record.
        QCOMPARE(logged.indexOf("Pressed Abort...\r") < logged.indexOf("Pressed Ignore...\r"), true);
    }

    void theSendButtonNeedsMailAndAMailbox_data()
    {
        QTest::addColumn<QByteArray>("winIni");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("toolTip");
        // The tooltip explaining a missing mailbox appears only when no mailbox is saved; a button
        // disabled only by the mail settings has an empty tooltip.
        const QString missing = u"Programmer E-Mail address not available."_s;
        QTest::newRow("mail and mailbox") << QByteArray("[MAIL]\r\nMAPI=1\r\n") << u"support@example.org"_s << true << QString();
        QTest::newRow("no mailbox (the default)") << QByteArray("[MAIL]\r\nMAPI=1\r\n") << QString() << false << missing;
        QTest::newRow("mail off") << QByteArray("[MAIL]\r\nMAPI=0\r\n") << u"support@example.org"_s << false << QString();
        QTest::newRow("no MAPI key") << QByteArray("[MAIL]\r\n") << u"support@example.org"_s << false << QString();
        QTest::newRow("no win.ini, no mailbox") << QByteArray() << QString() << false << missing;
    }

    void theSendButtonNeedsMailAndAMailbox()
    {
        QFETCH(QByteArray, winIni);
        QFETCH(QString, mailbox);
        QFETCH(bool, enabled);
        QFETCH(QString, toolTip);
        // An empty winIni value means no win.ini is written at all.
        if (!winIni.isEmpty())
            test_->env.writeWinIni(winIni);
        if (!mailbox.isEmpty())
            settings::save(u"Tracelet"_s, u"Settings"_s, u"SupportMailbox"_s, mailbox);
        test_->script.answerForm([&](QDialog& form) {
            QCOMPARE(button(form, u"Command1"_s)->isEnabled(), enabled);
            QCOMPARE(button(form, u"Command1"_s)->toolTip(), toolTip);
            button(form, kIgnoreButton)->click();
        });
        work();
    }

    void theBugReportIsMailedToSupport()
    {
        testing::SmtpSink sink;
        // The local sink receives the sent mail; the test stops if the sink did not start.
        VERIFY_STARTED(sink);
        mailTo(sink.server());
        test_->script.answerForm([](QDialog& form) {
            form.findChild<QPlainTextEdit*>(u"Text2"_s)->setPlainText(u"Opened the editor\nand pressed F5"_s);
            button(form, u"Command1"_s)->click();
            // Sending leaves the report open, so Ignore still has to be pressed afterwards.
            button(form, kIgnoreButton)->click();
        });
        // OK answers the confirmation box shown after a successful send.
        test_->script.answerMessage(dialogs::Ok);
        work();

        QCOMPARE(test_->script.shown().size(), 2);
        const ScriptedDialogService::Shown& box = test_->script.shown()[1];
        QCOMPARE(box.text, u"Bug Report E-MAILED to Tech Support !!!!"_s);
        QCOMPARE(box.title, u"Tracelet"_s);
        QCOMPARE(box.style, int(dialogs::Information));
        // Delivery is asynchronous, so the check waits until the sink holds the message.
        QTRY_COMPARE(sink.messages().size(), 1);
        const testing::ReceivedMail mail = sink.messages().first();
        QCOMPARE(mail.subject, u"TRACELET2000 BUG REPORT"_s);
        QCOMPARE(mail.recipients, QStringList{u"support@example.org"_s});
        const QStringList body = mail.bodyLines();
        // Twelve body lines: the seven report lines, then a blank line, the heading, another blank
        // line and the two typed lines.
        QCOMPARE(body.size(), 12);
        QCOMPARE(body[0], u"Error Number  : 9"_s);
        QCOMPARE(body[4], u"Procedure Name: Work"_s);
        QCOMPARE(body.mid(7), (QStringList{QString(), u"HOW I OBTAINED THE ERROR:"_s, QString(),
                                            u"Opened the editor"_s, u"and pressed F5"_s}));
        const QByteArrayList logged = lines(test_->env.log());
        // Sending adds no log record; the Ignore line is third from the end, before the dashes and
        // the final empty element.
        QCOMPARE(logged.count(kDashes + "\r"), 1);
        QCOMPARE(logged[logged.size() - 3], "Pressed Ignore...\r");
    }

    void aFailedSendShowsItsErrorAndAbortStillRaisesTheReportedOne()
    {
        mailTo(u"mail.example.org/evil"_s); // a server setting the mail layer refuses
        test_->script.answerForm([](QDialog& form) {
            button(form, u"Command1"_s)->click();
            // A failed send leaves the report open, so Abort can still be pressed.
            QVERIFY(form.isVisible());
            button(form, kAbortButton)->click();
        });
        // OK closes the box that shows the send error.
        test_->script.answerMessage(dialogs::Ok);
        std::optional<guard::ErrorInfo> raised;
        try {
            work();
        } catch (const guard::RuntimeFailure& failure) {
            raised = failure.info();
        }
        QVERIFY(raised);
        // The rethrown error is the one reported, 9, not the mail error.
        QCOMPARE(raised->number, 9);
        QCOMPARE(raised->description, u"Subscript out of range"_s);
        const ScriptedDialogService::Shown& box = test_->script.shown()[1];
        QVERIFY2(box.text.startsWith(u"Error 440: mail setting \"Server\""_s), qPrintable(box.text));
        QCOMPARE(box.title, u"Tracelet"_s);
        QCOMPARE(box.style, int(dialogs::OkOnly));
    }

    void aMailTheServerDoesNotTakeShowsNothing()
    {
        // A loopback port with nothing listening, so delivery fails when it connects.
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        mailTo(u"127.0.0.1:%1"_s.arg(port));
        test_->script.answerForm([](QDialog& form) {
            button(form, u"Command1"_s)->click();
            button(form, kIgnoreButton)->click();
        });
        work();
        // Only the report form was shown: neither a success box nor an error box follows the
        // refused connection.
        QCOMPARE(test_->script.shown().size(), 1);
    }

private:
    // Writes every setting a send needs: mail enabled in win.ini, a support mailbox, and the mail
    // layer's server, security and sender; the tests vary only the server.
    void mailTo(const QString& server)
    {
        test_->env.writeWinIni("[MAIL]\r\nMAPI=1\r\n");
        settings::save(u"Tracelet"_s, u"Settings"_s, u"SupportMailbox"_s, u"support@example.org"_s);
        settings::save(u"Brackwell"_s, u"Mail"_s, u"Server"_s, server);
        settings::save(u"Brackwell"_s, u"Mail"_s, u"Security"_s, u"None"_s);
        settings::save(u"Brackwell"_s, u"Mail"_s, u"Sender"_s, u"developer@example.org"_s);
    }

};

QTEST_MAIN(TestVBGuard)
#include "tst_vbguard.moc"
