// The logging line: writer, token cutter, parser and the strict reading.

#include "tests/TLAddin/editor/FormHarness.h"

#include "TLAddin/editor/NoticeBoxes.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/LogCall.h"
#include "TLAddin/instrument/LogLine.h"
#include "platform/base/RuntimeGuard.h"

#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using logline::LineKind;

namespace {

// The example event: enabled, unflagged, operating system and current user.
void fillExample(clsEvent& event)
{
    // SysOpts 17 becomes the line's first argument, as kExample shows.
    event.setSysOpts(17);
    event.setApplication(u"Payroll"_s);
    event.setProjectName(u"PayCalc"_s);
    event.setCategory(u"Database"_s);
    event.setEventName(u"SaveFailed"_s);
    event.setMethodName(u"SaveRecord"_s);
    event.setComment(u"Save of a pay record failed"_s);
    event.setSeverity(u"High"_s);
    // Icon key "a" is written as number 2.
    event.setIconKey(u"a"_s);
    event.setFlag(u"NoFlag"_s);
    event.setStatus(u"Enabled"_s);
    // Each variable is written as its quoted name followed by the bare name, in the order added.
    event.colVariables()->Add(u"strEmployee"_s, {}, u"strEmployee"_s, {}, {});
    event.colVariables()->Add(u"lngAmount"_s, {}, u"lngAmount"_s, {}, {});
}

// The exact line create writes for fillExample: options, application, project, category, event
// name, procedure, description, severity, icon number and flag, then a quoted name and bare
// variable for each variable.
const QString kExample =
    u"objBrackwell.LogEvent 17, \"Payroll\", \"PayCalc\", \"Database\", \"SaveFailed\", \"SaveRecord\", "
    u"\"Save of a pay record failed\", \"High\", 2, \"NoFlag\", \"strEmployee\", strEmployee, \"lngAmount\", lngAmount"_s;

// A fresh LogCall built over the treeview image list each time it is called.
LogCall logCall() { return LogCall(pictures::ImageList::treeview()); }

// Reads the line as the editor does, showing what did not read.
bool readLine(const QString& line, clsEvent& event)
{
    // read fills the record and returns its notices and whether the line read strictly; show puts
    // the notices up, and only the strict flag is returned.
    const LogCall::Reading reading = logCall().read(line, event);
    show(reading.notices);
    return reading.strict;
}

QStringList names(clsEvent& event)
{
    QStringList found;
    for (const auto& variable : *event.colVariables())
        found << variable->Variable();
    return found;
}

} // namespace

class TestLogLine : public FormTestCase {
    Q_OBJECT

private slots:
    // Writer

    void theExampleIsWrittenActiveAndDisabled()
    {
        clsEvent event;
        fillExample(event);
        QCOMPARE(logCall().create(event), kExample);
        event.setStatus(u"Disabled"_s);
        // A disabled event is written as the same line behind an apostrophe, that is, as a comment
        // line.
        QCOMPARE(logCall().create(event), u'\'' + kExample);
    }

    void statusPicksTheForm_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        QTest::newRow("Enabled") << u"Enabled"_s << true;
        // Enabled is matched in any case; every other status, even an empty one, writes the
        // disabled form.
        QTest::newRow("lower case") << u"enabled"_s << true;
        QTest::newRow("Disabled") << u"Disabled"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("other word") << u"Paused"_s << false;
    }

    void statusPicksTheForm()
    {
        QFETCH(QString, status);
        QFETCH(bool, active);
        clsEvent event;
        fillExample(event);
        event.setStatus(status);
        QCOMPARE(!logCall().create(event).startsWith(u'\''), active);
    }

    void anEmptyDescriptionBecomesABlankInTheRecordToo()
    {
        clsEvent event;
        fillExample(event);
        event.setComment({});
        // An empty description is written as a single blank in quotes, and create also stores that
        // blank in the record.
        QVERIFY(logCall().create(event).contains(u"\"SaveRecord\", \" \", \"High\""_s));
        QCOMPARE(event.Comment(), u" "_s);
    }

    void anEventWithoutVariablesEndsWithTheFlag()
    {
        clsEvent event;
        fillExample(event);
        event.setColVariables(std::make_shared<colVariables>());
        // With an empty variable list, the line ends at the icon number and the flag.
        QVERIFY(logCall().create(event).endsWith(u"2, \"NoFlag\""_s));
    }

    void iconNumbers_data()
    {
        QTest::addColumn<QString>("iconKey");
        QTest::addColumn<QString>("number");
        // number is the key's number in the written line, as parse returns it, as text.
        QTest::newRow("Other") << u"Other"_s << u"1"_s;
        QTest::newRow("first category picture") << u"a"_s << u"2"_s;
        QTest::newRow("highest number a line takes") << u"gg"_s << u"34"_s;
        QTest::newRow("key in other case") << u"Z"_s << u"27"_s;
        // A picture before "Other" is no category picture: the first one stands in.
        QTest::newRow("no category picture") << u"Application"_s << u"1"_s;
    }

    void iconNumbers()
    {
        QFETCH(QString, iconKey);
        QFETCH(QString, number);
        clsEvent event;
        fillExample(event);
        event.setIconKey(iconKey);
        // The number is checked by parsing the written line rather than by searching its text.
        QCOMPARE(logline::parse(logCall().create(event)).icon, number);
    }

    void anUnknownPictureIsARunTimeError()
    {
        clsEvent event;
        fillExample(event);
        // A key with no picture raises a report; pressing Abort in it ends create with a
        // guard::RuntimeFailure.
        event.setIconKey(u"Nothing"_s);
        QStringList reports;
        h_->test.script.answerForm(pressInReport(kAbortButton, &reports));
        QVERIFY_THROWS_EXCEPTION(guard::RuntimeFailure, logCall().create(event));
        QCOMPARE(reports.size(), 1);
        // The single report must carry the number 35601 and the procedure name CreateLogCall.
        QVERIFY2(reports[0].contains(u"35601"_s), qPrintable(reports[0]));
        QVERIFY(reports[0].contains(u"CreateLogCall"_s));
    }

    void aQuoteInAValueIsDoubledAndReadBack()
    {
        clsEvent event;
        fillExample(event);
        event.setComment(u"Customer said \"no\", then 'maybe'"_s);
        // build writes each double quote inside a value twice, while apostrophes stay as they are.
        const QString line = logCall().build(event);
        QVERIFY(line.contains(u"\"Customer said \"\"no\"\", then 'maybe'\""_s));
        clsEvent back;
        // Reading back undoes the doubling, and the fields after the description keep their
        // places.
        QVERIFY(readLine(line, back));
        QCOMPARE(back.Comment(), event.Comment());
        QCOMPARE(back.Severity(), u"High"_s);
        QCOMPARE(names(back), names(event));
    }

    void aLineBreakInAValueIsRefusedBeforeAnythingIsWritten()
    {
        clsEvent event;
        fillExample(event);
        event.setComment(u"two\r\nlines"_s);
        QStringList reports;
        h_->test.script.answerForm(pressInReport(kAbortButton, &reports));
        // A value holding a line break stops build with one report that names the line break.
        QVERIFY_THROWS_EXCEPTION(guard::RuntimeFailure, logCall().build(event));
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].contains(u"line break"_s), qPrintable(reports[0]));
    }

    // Reading back

    void aWrittenLineReadsBackToTheSameRecord_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("iconKey");
        QTest::addColumn<QStringList>("variables");
        QTest::newRow("example") << u"Enabled"_s << u"Save failed"_s << u"aa"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("disabled") << u"Disabled"_s << u"x"_s << u"Other"_s << QStringList{};
        QTest::newRow("comma and apostrophe") << u"Enabled"_s << u"one, two's"_s << u"gg"_s << QStringList{u"x"_s};
        QTest::newRow("quotes") << u"Enabled"_s << u"\"\""_s << u"bb"_s << QStringList{};
        QTest::newRow("empty comment") << u"Enabled"_s << QString() << u"Other"_s << QStringList{};
    }

    void aWrittenLineReadsBackToTheSameRecord()
    {
        QFETCH(QString, status);
        QFETCH(QString, comment);
        QFETCH(QString, iconKey);
        QFETCH(QStringList, variables);
        clsEvent event;
        fillExample(event);
        event.setStatus(status);
        event.setComment(comment);
        event.setIconKey(iconKey);
        // The record's variables are replaced with exactly the row's names.
        auto list = std::make_shared<colVariables>();
        for (const QString& name : variables)
            list->Add(name, {}, name, {}, {});
        event.setColVariables(list);
        const QString line = logCall().build(event);

        clsEvent back;
        // back starts with a Key and a stale variable: reading keeps the Key but replaces the
        // variable list.
        back.Key = u"kept"_s;
        back.colVariables()->Add(u"old"_s, {}, u"old"_s, {}, {});
        // Leading blanks before the line are accepted.
        QVERIFY(readLine(u"    "_s + line, back));
        // Any status other than Enabled was written disabled, so it reads back as Disabled.
        QCOMPARE(back.Status(), status == u"Enabled" ? u"Enabled"_s : u"Disabled"_s);
        QCOMPARE(back.SysOpts(), 17);
        QCOMPARE(back.Application(), u"Payroll"_s);
        QCOMPARE(back.ProjectName(), u"PayCalc"_s);
        QCOMPARE(back.Category(), u"Database"_s);
        QCOMPARE(back.EventName(), u"SaveFailed"_s);
        QCOMPARE(back.MethodName(), u"SaveRecord"_s);
        // An empty description comes back as the single blank the writer put in.
        QCOMPARE(back.Comment(), comment.isEmpty() ? u" "_s : comment);
        QCOMPARE(back.IconKey(), iconKey);
        // The stored Icon is the key's index in the form's treeview images plus one, not the
        // number found in the line.
        QCOMPARE(back.Icon(), h_->form->imlTreeview.Index(iconKey) + 1);
        QCOMPARE(back.Flag(), u"NoFlag"_s);
        QCOMPARE(names(back), variables);
        // The line carries no component, so ComponentName stays empty.
        QCOMPARE(back.ComponentName(), QString());
        QCOMPARE(back.Key, u"kept"_s);
    }

    void iconOneReadsAsOther()
    {
        clsEvent back;
        QVERIFY(readLine(
            u"objBrackwell.LogEvent 16, \"A\", \"P\", \"C\", \"E\", \"M\", \" \", \"Low\", 1, \"NoFlag\""_s, back));
        // Number 1 reads back as key Other, whose stored Icon is 18.
        QCOMPARE(back.IconKey(), u"Other"_s);
        QCOMPARE(back.Icon(), 18);
    }

    void damagedNumbersGiveTheirMessagesAndDefaults_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<qint32>("sysOpts");
        // Letters in the options give the default 16; an icon number that is empty, 0, 61 or
        // letters gives key Other.
        const QString sysMessage = u"Tracelet: System Options corrupt. Using default"_s;
        const QString iconMessage = u"Tracelet: Icon ID of event Ev is corrupt.  Using default"_s;
        QTest::newRow("letters") << u"1x7"_s << u"3"_s << QStringList{sysMessage} << 16;
        QTest::newRow("empty icon") << u"4"_s << QString() << QStringList{iconMessage} << 4;
        QTest::newRow("icon out of range") << u"4"_s << u"61"_s << QStringList{iconMessage} << 4;
        QTest::newRow("icon zero") << u"4"_s << u"0"_s << QStringList{iconMessage} << 4;
        QTest::newRow("both") << u"abc"_s << u"x"_s << QStringList{sysMessage, iconMessage} << 16;
    }

    void damagedNumbersGiveTheirMessagesAndDefaults()
    {
        QFETCH(QString, options);
        QFETCH(QString, icon);
        QFETCH(QStringList, messages);
        QFETCH(qint32, sysOpts);
        // One OK answer is queued for each expected message.
        h_->okToMessages(int(messages.size()));
        clsEvent back;
        const QString line = u"objBrackwell.LogEvent %1, \"A\", \"P\", \"C\", \"Ev\", \"M\", \" \", \"Low\", %2, \"NoFlag\""_s
                                 .arg(options, icon);
        // A corrupt number makes the reading not strict, though the other fields are still filled.
        QVERIFY(!readLine(line, back));
        QCOMPARE(h_->messages(), messages);
        QCOMPARE(back.SysOpts(), sysOpts);
        // Only rows whose last message concerns the icon fall back to key Other.
        if (messages.last().contains(u"Icon"_s))
            QCOMPARE(back.IconKey(), u"Other"_s);
        QCOMPARE(back.Flag(), u"NoFlag"_s);
    }

    void aLineThatEndsEarlyGivesEmptyFieldsAndBothDefaults()
    {
        h_->okToMessages(2);
        clsEvent back;
        back.colVariables()->Add(u"old"_s, {}, u"old"_s, {}, {});
        // Only the marker: both numbers are missing, so both default messages appear, the text
        // fields come back empty and the old variable is dropped.
        QVERIFY(!readLine(u"objBrackwell.LogEvent"_s, back));
        QCOMPARE(h_->messages().size(), 2);
        QCOMPARE(back.Application(), QString());
        QCOMPARE(back.Flag(), QString());
        QCOMPARE(back.colVariables()->Count(), 0);
    }

    void aTrailingCommentAddsNoVariable()
    {
        clsEvent back;
        // Text after the apostrophe is a comment, so its comma and 'y' start no second pair and
        // only x is added.
        QVERIFY(readLine(
            u"objBrackwell.LogEvent 16, \"A\", \"P\", \"C\", \"E\", \"M\", \" \", \"Low\", 1, \"NoFlag\", \"x\", x ' note, 'y'"_s,
            back));
        QCOMPARE(names(back), QStringList{u"x"_s});
        // A comment right after the flag leaves the flag whole and the record with no variables;
        // the line still reads strictly.
        QVERIFY(readLine(
            u"objBrackwell.LogEvent 16, \"A\", \"P\", \"C\", \"E\", \"M\", \" \", \"Low\", 1, \"NoFlag\" ' closing logged"_s, back));
        QCOMPARE(back.Flag(), u"NoFlag"_s);
        QCOMPARE(back.colVariables()->Count(), 0);
    }

    void aNameWithNothingAfterItAddsNoVariable()
    {
        clsEvent back;
        // The trailing "y" has no variable after it, so the reading is not strict, yet the
        // complete pair x is still added.
        QVERIFY(!readLine(
            u"objBrackwell.LogEvent 16, \"A\", \"P\", \"C\", \"E\", \"M\", \" \", \"Low\", 1, \"NoFlag\", \"x\", x, \"y\""_s, back));
        QCOMPARE(names(back), QStringList{u"x"_s});
    }

    // Token cutter

    void tokenCutter_data()
    {
        // mode chooses what is cut: 3 the status from a leading apostrophe, 0 the first word, 1
        // one comma-separated value.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("rest");
        // The status mode drops the leading blanks and any apostrophe, leaving the call text in
        // rest.
        QTest::newRow("status active") << u"  objBrackwell.LogEvent 1"_s << 3 << u"Enabled"_s << u"objBrackwell.LogEvent 1"_s;
        QTest::newRow("status disabled") << u"  ' objBrackwell.LogEvent 1"_s << 3 << u"Disabled"_s << u"objBrackwell.LogEvent 1"_s;
        QTest::newRow("first word") << u"objBrackwell.LogEvent 16, \"A\""_s << 0 << u"objBrackwell.LogEvent"_s << u"16, \"A\""_s;
        QTest::newRow("number") << u"16, \"A\""_s << 1 << u"16"_s << u"\"A\""_s;
        QTest::newRow("quoted") << u"\"A\", \"B\""_s << 1 << u"A"_s << u"\"B\""_s;
        QTest::newRow("comma inside quotes") << u"\"A, B\", \"C\""_s << 1 << u"A, B"_s << u"\"C\""_s;
        QTest::newRow("apostrophe inside quotes") << u"\"it's\", 1"_s << 1 << u"it's"_s << u"1"_s;
        // Doubled quotes inside a quoted value come back as one quote.
        QTest::newRow("doubled quotes") << u"\"say \"\"hi\"\"\", 1"_s << 1 << u"say \"hi\""_s << u"1"_s;
        QTest::newRow("last bare") << u"intCount"_s << 1 << u"intCount"_s << QString();
        // A bare value ends before a comment, which is left in rest with its commas.
        QTest::newRow("bare before a comment") << u"x ' a, b"_s << 1 << u"x"_s << u"' a, b"_s;
        QTest::newRow("quoted before a comment") << u"\"NoFlag\" ' closing"_s << 1 << u"NoFlag"_s << u"' closing"_s;
        // Empty text gives an empty token and leaves the text empty.
        QTest::newRow("empty") << QString() << 1 << QString() << QString();
    }

    void tokenCutter()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QString, token);
        QFETCH(QString, rest);
        // parameter returns the token and cuts it, with its comma and following blank, from text
        // in place.
        QCOMPARE(LogCall::parameter(text, mode), token);
        QCOMPARE(text, rest);
    }

    // Strict reading

    void lineKinds_data()
    {
        // kind tells apart no call, a damaged call and a call; strict asks more, so a call with a
        // corrupt number is a Call but not strict.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<QString>("trailing");
        QTest::addColumn<int>("codePage"); // of the line's module
        // A complete line with no variables, which the rows below change.
        const QString call = u"objBrackwell.LogEvent 16, \"A\", \"P\", \"C\", \"E\", \"M\", \" \", \"Low\", 1, \"NoFlag\""_s;
        const int notACall = int(LineKind::NotACall);
        const int damaged = int(LineKind::Damaged);
        const int ok = int(LineKind::Call);
        QTest::newRow("call") << call << ok << true << QString() << 1252;
        QTest::newRow("indented disabled") << u"    ' "_s + call << ok << true << QString() << 1252;
        // The marker is found whatever its case.
        QTest::newRow("marker in other case") << QString(call).toUpper() << ok << true << QString() << 1252;
        QTest::newRow("with variables") << call + u", \"x\", x, \"y\", y"_s << ok << true << QString() << 1252;
        // trailingComment keeps the comment together with the blank before it.
        QTest::newRow("trailing comment") << call + u" ' closing, logged"_s << ok << true << u" ' closing, logged"_s << 1252;
        // The marker counts only as the statement itself, not inside a comment, a string or a
        // call's argument.
        QTest::newRow("comment in prose") << u"' Remember: every objBrackwell.LogEvent line"_s << notACall << false << QString() << 1252;
        QTest::newRow("in a string") << u"Private Const X As String = \"Call objBrackwell.LogEvent once\""_s << notACall << false << QString() << 1252;
        QTest::newRow("argument of a call") << u"    MsgBox \"Use objBrackwell.LogEvent\""_s << notACall << false << QString() << 1252;
        // A name that merely starts with the marker is no call.
        QTest::newRow("longer name") << u"objBrackwell.LogEventEx 16"_s << notACall << false << QString() << 1252;
        // A line with the marker but no usable arguments is Damaged, not ignored.
        QTest::newRow("no arguments") << u"objBrackwell.LogEvent"_s << damaged << false << QString() << 1252;
        QTest::newRow("parentheses") << u"objBrackwell.LogEvent(16, \"A\")"_s << damaged << false << QString() << 1252;
        QTest::newRow("unclosed quote") << u"objBrackwell.LogEvent 16, \"A, \"P\""_s << damaged << false << QString() << 1252;
        QTest::newRow("too few") << u"objBrackwell.LogEvent 16, \"A\", \"P\""_s << damaged << false << QString() << 1252;
        QTest::newRow("unquoted text") << QString(call).replace(u"\"Low\""_s, u"Low"_s) << damaged << false << QString() << 1252;
        QTest::newRow("name without variable") << call + u", \"x\""_s << damaged << false << QString() << 1252;
        QTest::newRow("variable not its name") << call + u", \"x\", x + 1"_s << damaged << false << QString() << 1252;
        QTest::newRow("statement after") << call + u" : x = 1"_s << damaged << false << QString() << 1252;
        // Letters in the options still read as a Call, but not strictly.
        QTest::newRow("letters as options") << QString(call).replace(u"16,"_s, u"1x7,"_s) << ok << false << QString() << 1252;
        // Reading takes icon numbers up to 60, above the 34 the writer reaches; 61 is out of
        // range.
        QTest::newRow("icon 35") << QString(call).replace(u" 1,"_s, u" 35,"_s) << ok << true << QString() << 1252;
        QTest::newRow("icon 60") << QString(call).replace(u" 1,"_s, u" 60,"_s) << ok << true << QString() << 1252;
        QTest::newRow("icon 61") << QString(call).replace(u" 1,"_s, u" 61,"_s) << ok << false << QString() << 1252;
        // A character the code page writes in two bytes belongs to a name,
        // a symbol as much as a letter, and compares exactly.
        QTest::newRow("932, a symbol in a variable") << call + u", \"∫total\", ∫total, \"※sum\", ※sum"_s << ok << true
                                                     << QString() << 932;
        // Under code page 1252 the same symbol breaks the name, and the line is Damaged.
        QTest::newRow("1252, a symbol in a variable") << call + u", \"∫total\", ∫total"_s << damaged << false << QString()
                                                      << 1252;
        // Under 932 the capital counts as a different name, so the variable does not match its
        // quoted name.
        QTest::newRow("932, a Greek capital for its small letter") << call + u", \"γa\", Γa"_s << damaged << false
                                                                   << QString() << 932;
        // Under 1251 the capital is taken as the same name, and the line reads strictly.
        QTest::newRow("1251, a Cyrillic capital for its small letter") << call + u", \"да\", Да"_s << ok << true
                                                                       << QString() << 1251;
        // Under 932 a symbol right after the marker makes a longer name, so the line is no call.
        QTest::newRow("932, a longer name with a symbol") << u"objBrackwell.LogEvent※ 16"_s << notACall << false
                                                          << QString() << 932;
    }

    void lineKinds()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(bool, strict);
        QFETCH(QString, trailing);
        QFETCH(int, codePage);
        // The row's code page is passed to parse; elsewhere in this file parse is called without
        // one.
        const logline::ParsedLine parsed = logline::parse(line, ide::CodePage(codePage));
        QCOMPARE(int(parsed.kind), kind);
        QCOMPARE(parsed.strict(), strict);
        QCOMPARE(parsed.trailingComment, trailing);
    }

    void aCommaInAValueShiftsNothing()
    {
        // The comma inside the quoted description is no separator, so severity, icon and variables
        // keep their places.
        const logline::ParsedLine parsed = logline::parse(
            u"    objBrackwell.LogEvent 16, \"Ledger\", \"Ledger\", \"Posting\", \"PostFailed\", \"PostEntry\", "
            u"\"Posting failed, retrying\", \"High\", 2, \"NoFlag\", \"strAccount\", strAccount"_s);
        QVERIFY(parsed.strict());
        QCOMPARE(parsed.comment, u"Posting failed, retrying"_s);
        QCOMPARE(parsed.severity, u"High"_s);
        QCOMPARE(parsed.icon, u"2"_s);
        QCOMPARE(parsed.variables, QStringList{u"strAccount"_s});
        // The leading blanks are kept as the line's indentation.
        QCOMPARE(parsed.indentation, u"    "_s);
    }

    // Indentation of an inserted line

    void indentation_data()
    {
        QTest::addColumn<QString>("above");
        // blanks is the count logline::indentation gives for a line inserted below the line above.
        QTest::addColumn<int>("blanks");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("blanks only") << u"   "_s << 1;
        // A line of text in column 1 gives 1, the same as a line of blanks only.
        QTest::newRow("column 1") << u"Private Sub X()"_s << 1;
        QTest::newRow("four blanks") << u"    x = 1"_s << 4;
        QTest::newRow("apostrophe in column 1") << u"'note"_s << 1;
        // After an apostrophe the count runs to the comment text: 4 blanks plus the apostrophe
        // give 5, and two more blanks give 7.
        QTest::newRow("four blanks, apostrophe") << u"    'note"_s << 5;
        QTest::newRow("four blanks, apostrophe, two blanks") << u"    '  note"_s << 7;
        // An apostrophe with nothing after it counts only the 4 blanks before it.
        QTest::newRow("four blanks, apostrophe alone") << u"    '"_s << 4;
    }

    void indentation()
    {
        QFETCH(QString, above);
        QFETCH(int, blanks);
        QCOMPARE(logline::indentation(above), blanks);
    }

};

QTEST_MAIN(TestLogLine)
#include "tst_logline.moc"
