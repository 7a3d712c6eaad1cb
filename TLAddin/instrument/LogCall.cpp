// The logging line: writer, token cutter and parser.

#include "TLAddin/editor/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/LogLine.h"
#include "platform/dialogs/DialogService.h"

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");
// The system options a damaged line falls back on: the current user alone.
constexpr qint32 kDefaultSysOpts = 16;

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString trimmed(const QString& text) { return text.trimmed(); }

// Why a built line would not read back as the record, or empty.
QString readBackProblem(const QString& text, clsEvent& Event, qint32 icon)
{
    if (text.contains(u'\r') || text.contains(u'\n'))
        return QStringLiteral("a value holds a line break");
    const logline::ParsedLine line = logline::parse(text);
    if (line.kind != logline::LineKind::Call)
        return line.problem.isEmpty() ? QStringLiteral("it is no logging call") : line.problem;
    if (!line.strict())
        return QStringLiteral("its numbers are out of range");
    QStringList names;
    for (const auto& variable : *Event.colVariables())
        names << variable->Variable();
    const bool same = line.enabled == vbstr::same(Event.Status(), QStringLiteral("Enabled"))
        && line.sysOpts == QString::number(Event.SysOpts()) && line.application == Event.Application()
        && line.project == Event.ProjectName() && line.category == Event.Category()
        && line.eventName == Event.EventName() && line.methodName == Event.MethodName()
        && line.comment == Event.Comment() && line.severity == Event.Severity()
        && line.icon == QString::number(icon) && line.flag == Event.Flag() && line.variables == names;
    return same ? QString() : QStringLiteral("a value does not read back as written");
}

// The number a logging line gives the event's picture: its place among the
// category pictures, which start at "Other"; any other picture counts as "Other".
qint32 iconNumber(const ImageList& images, const QString& iconKey)
{
    const qint32 icon = images.Index(iconKey) - images.Index(ImageList::kOther) + 1;
    return icon < logline::kFirstIcon || icon > logline::kLastIcon ? logline::kFirstIcon : icon;
}

} // namespace

QString frmEventMaint::CreateLogCall(clsEvent& Event)
{
    QString text;
    procedure(kModule, QStringLiteral("CreateLogCall"), [&](guard::Procedure& p) {
        qint32 icon = 0;
        p(1, [&] {
            if (Event.Comment().isEmpty())
                Event.setComment(QStringLiteral(" "));
        });
        p(2, [&] { icon = iconNumber(imlTreeview, Event.IconKey()); });
        p(3, [&] { text = u'\'' + logline::kMarker + u' ' + QString::number(Event.SysOpts()); });
        p(4, [&] {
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
        p(8, [&] {
            for (const auto& variable : *Event.colVariables())
                text += QStringLiteral(", ") + logline::quoted(variable->Variable()) + QStringLiteral(", ")
                    + variable->Variable();
        });
    });
    return text;
}

QString frmEventMaint::CreateLogCall()
{
    QString text;
    procedure(kModule, QStringLiteral("CreateLogCall"), [&](guard::Procedure& p) {
        std::shared_ptr<clsEvent> event;
        p(1, [&] { event = CreateEventFromTabView(); });
        if (event)
            p(2, [&] { text = CreateLogCall(*event); });
    });
    return text;
}

QString frmEventMaint::BuildLogLine(clsEvent& Event)
{
    QString text;
    procedure(kModule, QStringLiteral("BuildLogLine"), [&](guard::Procedure& p) {
        QString built;
        p(1, [&] { built = CreateLogCall(Event); });
        p(2, [&] {
            const QString problem = readBackProblem(built, Event, iconNumber(imlTreeview, Event.IconKey()));
            if (!problem.isEmpty())
                throw guard::RuntimeFailure(guard::InvalidCall,
                                            QStringLiteral("The logging line of event '%1' cannot be written: %2")
                                                .arg(Event.EventName(), problem));
            text = built;
        });
    });
    return text;
}

QString frmEventMaint::GetParameter(QString& Text, qint32 Mode)
{
    QString token;
    procedure(kModule, QStringLiteral("GetParameter"), [&](guard::Procedure& p) {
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
            if (token.startsWith(u'"'))
                token.remove(0, 1);
            if (token.endsWith(u'"'))
                token.chop(1);
        });
    });
    return token;
}

bool frmEventMaint::GetLogCallParameters(const QString& Line, clsEvent& Event)
{
    bool strict = false;
    procedure(kModule, QStringLiteral("GetLogCallParameters"), [&](guard::Procedure& p) {
        QString text = Line;
        // A quoted argument is cut whole by GetParameter; here the quotes of
        // the seven texts come off, their doubling already undone.
        const auto next = [&] { return GetParameter(text, 1); };
        p(1, [&] { Event.setStatus(GetParameter(text, 3)); });
        p(2, [&] { GetParameter(text, 0); });
        p(3, [&] {
            qint32 value = 0;
            if (logline::readNumber(next(), value)) {
                Event.setSysOpts(value);
            } else {
                MsgBox(QStringLiteral("System Options corrupt. Using default"), dialogs::OkOnly);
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
                MsgBox(QStringLiteral("Icon ID of event ") + Event.EventName() + QStringLiteral(" is corrupt.  Using default"),
                       dialogs::OkOnly);
                number = logline::kFirstIcon;
            }
            Event.setIcon(number + imlTreeview.Index(ImageList::kOther));
            Event.setIconKey(imlTreeview.Key(Event.Icon() - 1));
        });
        p(6, [&] { Event.setFlag(next()); });
        p(7, [&] { Event.setComponentName(QString()); });
        p(8, [&] {
            const auto variables = Event.colVariables();
            for (qint32 n = variables->Count(); n > 0; --n)
                variables->Remove(1);
        });
        // Names and their variables up to the end of the line or its comment.
        p(9, [&] {
            const auto atEnd = [&] { return text.isEmpty() || text.startsWith(u'\''); };
            while (!atEnd()) {
                const QString name = next();
                if (atEnd())
                    break;
                Event.colVariables()->Add(name, QString(), name, QString(), QString());
                next();
            }
        });
        p(10, [&] { strict = logline::parse(Line).strict(); });
    });
    return strict;
}

} // namespace tracelet::addin
