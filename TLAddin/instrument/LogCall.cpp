/*
 * Turns an event record into its logging line and reads such a line back into a record. create()
 * writes the arguments in the order parse() expects. build() runs create() and parses the result
 * against the record, refusing any line that would not read back. read() cuts a line apart with
 * parameter() and overwrites the record field by field. Each method runs its work as numbered
 * steps of procedure() under module "frmEventMaint", and iconNumber() and step 5 of read() map
 * pictures to numbers and back over the same image list.
 */
#include "TLAddin/instrument/LogCall.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/LogLine.h"

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");
// The system options a damaged line falls back on: the current user alone.
constexpr qint32 kDefaultSysOpts = 16;

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString trimmed(const QString& text) { return text.trimmed(); }

// Why a built line would not read back as the record, or empty.
QString readBackProblem(const QString& text, clsEvent& Event, qint32 icon, const ide::CodePage& codePage)
{
    // Checked before parsing because parse() takes one line, and a break inside a value would
    // split the written call over several module lines.
    if (text.contains(u'\r') || text.contains(u'\n'))
        return QStringLiteral("a value holds a line break");
    const logline::ParsedLine line = logline::parse(text, codePage);
    if (line.kind != logline::LineKind::Call)
        return line.problem.isEmpty() ? QStringLiteral("it is no logging call") : line.problem;
    if (!line.strict())
        return QStringLiteral("its numbers are out of range");
    QStringList names;
    for (const auto& variable : *Event.colVariables())
        names << variable->Variable();
    // Every field is compared as text: the status against the parsed apostrophe, the two numbers
    // through their decimal form, and the variables as the list of names in order.
    const bool same = line.enabled == vbstr::same(Event.Status(), QStringLiteral("Enabled"))
        && line.sysOpts == QString::number(Event.SysOpts()) && line.application == Event.Application()
        && line.project == Event.ProjectName() && line.category == Event.Category()
        && line.eventName == Event.EventName() && line.methodName == Event.MethodName()
        && line.comment == Event.Comment() && line.severity == Event.Severity()
        && line.icon == QString::number(icon) && line.flag == Event.Flag() && line.variables == names;
    return same ? QString() : QStringLiteral("a value does not read back as written");
}

} // namespace

// Any picture that is no category picture counts as "Other".
qint32 LogCall::iconNumber(const QString& iconKey) const
{
    // The number counts from the "Other" picture, starting at 1. With "Other" at index 5 and the
    // key at index 7, the icon is 3. A key before "Other" or past kLastIcon falls back to
    // kFirstIcon.
    const qint32 icon = images_.Index(iconKey) - images_.Index(pictures::ImageList::kOther) + 1;
    return icon < logline::kFirstIcon || icon > logline::kLastIcon ? logline::kFirstIcon : icon;
}

QString LogCall::create(clsEvent& Event) const
{
    QString text;
    procedure(kModule, QStringLiteral("CreateLogCall"), [&](guard::Procedure& p) {
        qint32 icon = 0;
        p(1, [&] {
            // The blank keeps the comment argument non-empty. It is stored in the record too, so
            // build()'s read-back comparison sees the same value.
            if (Event.Comment().isEmpty())
                Event.setComment(QStringLiteral(" "));
        });
        p(2, [&] { icon = iconNumber(Event.IconKey()); });
        // The line starts out disabled, behind an apostrophe; step 7 removes that apostrophe for
        // an enabled record.
        p(3, [&] { text = u'\'' + logline::kMarker + u' ' + QString::number(Event.SysOpts()); });
        p(4, [&] {
            // The seven texts go in the order parse() maps arguments 2 to 8, each quoted with its
            // inner quotes doubled.
            for (const QString& value : {Event.Application(), Event.ProjectName(), Event.Category(), Event.EventName(),
                                         Event.MethodName(), Event.Comment(), Event.Severity()})
                text += QStringLiteral(", ") + logline::quoted(value);
        });
        p(5, [&] { text += QStringLiteral(", ") + QString::number(icon); });
        p(6, [&] { text += QStringLiteral(", ") + logline::quoted(Event.Flag()); });
        p(7, [&] {
            if (vbstr::same(Event.Status(), QStringLiteral("Enabled")))
                text.remove(0, 1);
        });
        // Each variable becomes a pair, its name quoted and then the name bare, as in "x", x, so
        // the call also passes the variable itself.
        p(8, [&] {
            for (const auto& variable : *Event.colVariables())
                text += QStringLiteral(", ") + logline::quoted(variable->Variable()) + QStringLiteral(", ")
                    + variable->Variable();
        });
    });
    return text;
}

QString LogCall::build(clsEvent& Event) const
{
    QString text;
    procedure(kModule, QStringLiteral("BuildLogLine"), [&](guard::Procedure& p) {
        QString built;
        p(1, [&] { built = create(Event); });
        p(2, [&] {
            // Any problem throws InvalidCall naming the event, and text then stays empty. Only a
            // line that parses as a call, reads strictly and matches every field is returned.
            const QString problem = readBackProblem(built, Event, iconNumber(Event.IconKey()), codePage_);
            if (!problem.isEmpty())
                throw guard::RuntimeFailure(guard::InvalidCall,
                                            QStringLiteral("The logging line of event '%1' cannot be written: %2")
                                                .arg(Event.EventName(), problem));
            text = built;
        });
    });
    return text;
}

QString LogCall::parameter(QString& Text, qint32 Mode)
{
    QString token;
    procedure(kModule, QStringLiteral("GetParameter"), [&](guard::Procedure& p) {
        // Trimming first puts a leading apostrophe at index 0 for the mode 3 check.
        p(1, [&] { Text = trimmed(Text); });
        if (Mode == 3) {
            p(2, [&] {
                if (Text.startsWith(u'\'')) {
                    token = QStringLiteral("Disabled");
                    Text = trimmed(Text.mid(1));
                } else {
                    token = QStringLiteral("Enabled");
                }
            });
            return;
        }
        if (Mode == 0) {
            p(3, [&] {
                // The word ends at the first space. When there is none, or an apostrophe comes
                // before it, the cut moves to the first space or tab after the first character, or
                // to the end of the text. The text after the cut character is kept, trimmed.
                qsizetype at = Text.indexOf(u' ');
                const qsizetype apostrophe = Text.indexOf(u'\'');
                if (at < 0 || (apostrophe >= 0 && apostrophe < at)) {
                    at = -1;
                    for (qsizetype i = 1; i < Text.size() && at < 0; ++i) {
                        if (isBlank(Text[i]))
                            at = i;
                    }
                    if (at < 0)
                        at = Text.size();
                }
                token = trimmed(Text.left(at));
                Text = trimmed(Text.mid(at + 1));
            });
        } else {
            bool quoted = false;
            p(4, [&] {
                const logline::Argument argument = logline::cutArgument(Text);
                token = argument.value;
                quoted = argument.quoted;
            });
            // A quoted argument is its text already, doubled quotes undone.
            if (quoted)
                return;
        }
        // A bare token keeps no quotes at its ends.
        p(5, [&] {
            // Only one quote comes off each end: the bare token "ab" loses both quotes, while ab"
            // loses just its last.
            if (token.startsWith(u'"'))
                token.remove(0, 1);
            if (token.endsWith(u'"'))
                token.chop(1);
        });
    });
    return token;
}

LogCall::Reading LogCall::read(const QString& Line, clsEvent& Event) const
{
    Reading reading;
    procedure(kModule, QStringLiteral("GetLogCallParameters"), [&](guard::Procedure& p) {
        // Each parameter() call consumes from this copy, so the cuts below must stay in the order
        // of the line's arguments.
        QString text = Line;
        // A quoted argument is cut whole by parameter(); here the quotes of
        // the seven texts come off, their doubling already undone.
        const auto next = [&] { return parameter(text, 1); };
        // Mode 3 takes off a leading apostrophe and gives "Disabled", otherwise "Enabled".
        p(1, [&] { Event.setStatus(parameter(text, 3)); });
        // The marker word is cut off and dropped.
        p(2, [&] { parameter(text, 0); });
        p(3, [&] {
            qint32 value = 0;
            // A number that does not read gets the default and a notice for the caller. The cut
            // still happened, so the later fields still line up.
            if (logline::readNumber(next(), value)) {
                Event.setSysOpts(value);
            } else {
                reading.notices.append({QStringLiteral("System Options corrupt. Using default"), {}, dialogs::OkOnly});
                Event.setSysOpts(kDefaultSysOpts);
            }
        });
        p(4, [&] {
            Event.setApplication(next());
            Event.setProjectName(next());
            Event.setCategory(next());
            Event.setEventName(next());
            Event.setMethodName(next());
            Event.setComment(next());
            Event.setSeverity(next());
        });
        p(5, [&] {
            qint32 number = 0;
            if (!logline::readNumber(next(), number) || number < logline::kFirstIcon || number > logline::kLastIcon) {
                reading.notices.append(
                    {QStringLiteral("Icon ID of event ") + Event.EventName() + QStringLiteral(" is corrupt.  Using default"),
                     {}, dialogs::OkOnly});
                number = logline::kFirstIcon;
            }
            // This is the inverse of iconNumber(). With "Other" at index 5, number 3 gives Icon 8
            // and the key at index 7, which iconNumber() turns back into 3.
            Event.setIcon(number + images_.Index(pictures::ImageList::kOther));
            Event.setIconKey(images_.Key(Event.Icon() - 1));
        });
        p(6, [&] { Event.setFlag(next()); });
        p(7, [&] { Event.setComponentName(QString()); });
        p(8, [&] {
            const auto variables = Event.colVariables();
            // Count is taken once and item 1 is removed that many times, which empties the
            // collection.
            for (qint32 n = variables->Count(); n > 0; --n)
                variables->Remove(1);
        });
        // Names and their variables up to the end of the line or its comment.
        p(9, [&] {
            // A comment after the call ends the list, because cutArgument() leaves its apostrophe
            // at the front of the text.
            const auto atEnd = [&] { return text.isEmpty() || text.startsWith(u'\''); };
            while (!atEnd()) {
                const QString name = next();
                // A name with nothing after it is dropped rather than added without its variable.
                if (atEnd())
                    break;
                Event.colVariables()->Add(name, QString(), name, QString(), QString());
                // The bare variable repeats the name, so it is cut and discarded.
                next();
            }
        });
        // Strictness comes from parsing the original Line, not from what the cuts above accepted.
        // A record filled from a loose line is therefore still flagged.
        p(10, [&] { reading.strict = logline::parse(Line, codePage_).strict(); });
    });
    return reading;
}

} // namespace tracelet::addin
