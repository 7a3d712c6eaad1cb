/*
 * Finds, deletes and inserts an event's logging line in a code module. locate scans the module for
 * a line that parses strictly as the event's logging call. removeEventLine deletes the line at the
 * given number only when it is that call, and returns its text and place. insertEventLine puts new
 * text into the procedure body with the indentation of the line above, and writes the removed line
 * back when it fails. The guarded statements run under the caller's procedure numbers.
 */
#include "TLAddin/instrument/EventLines.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/instrument/LogLine.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "platform/ide/Vbe.h"

namespace tracelet::addin::eventlines {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

} // namespace

ide::VBComponent& componentOf(const QString& project, const QString& component)
{
    return vbe().VBProjects().Item(project).VBComponents().Item(component);
}

ide::CodePage codePageOf(const QString& project, const QString& component)
{
    // find answers null instead of failing, so a project or component that is not open falls back
    // to the environment's code page.
    if (ide::VBProject* open = vbe().VBProjects().find(project)) {
        if (ide::VBComponent* found = open->VBComponents().find(component))
            return found->CodeModule().codePage();
    }
    return vbe().codePage();
}

bool isEventLine(const ide::CodeModule& module, const QString& line, const QString& application,
                 const QString& eventName)
{
    // The line is parsed in the module's own code page, and the names match without regard to
    // case.
    const logline::ParsedLine parsed = logline::parse(line, module.codePage());
    return parsed.strict() && vbstr::same(parsed.application, application) && vbstr::same(parsed.eventName, eventName);
}

qint32 locate(const QString& ProjectName, const QString& ComponentName, const QString& MethodName,
              const QString& EventName, const QString& Application)
{
    qint32 found = -1;
    procedure(kModule, QStringLiteral("GetTrueEventLine"), [&](guard::Procedure& p) {
        ide::CodeModule* module = nullptr;
        p(1, [&] {
            module = &componentOf(ProjectName, ComponentName).CodeModule();
            // No name: the line stands outside every procedure.
            if (!MethodName.isEmpty())
                module->Members().Item(MethodName);
        });
        p(2, [&] {
            // Only a line holding the name as its quoted argument can be the
            // event's: the others are passed over without reading them.
            const QString written = logline::quoted(EventName);
            for (int line = 1; proctext::nextMarkerAsWritten(*module, line); ++line) {
                const QString text = module->Lines(line, 1);
                // The quoted name is a cheap case-insensitive filter, and only lines holding it
                // are parsed fully.
                if (text.contains(written, Qt::CaseInsensitive) && isEventLine(*module, text, Application, EventName)) {
                    found = line;
                    // The first match in module order wins.
                    return;
                }
            }
        });
    });
    return found;
}

Notice notLocated(const QString& EventName)
{
    return {QStringLiteral("Event '") + EventName + QStringLiteral("' could not be located"),
            QStringLiteral("Event Error"), dialogs::OkOnly};
}

Notice invalidInsertPoint()
{
    return {QStringLiteral("Invalid Insert Point.  Log call NOT inserted"), QStringLiteral("Add Event"),
            dialogs::OkOnly | dialogs::Exclamation};
}

RemovedLine remove(ide::VBComponent& component, qint32 line)
{
    ide::CodeModule& module = component.CodeModule();
    // The text is read before the delete so the caller can write it back.
    const QString text = module.Lines(line, 1);
    module.DeleteLines(line, 1);
    return {&component, line, text};
}

std::optional<RemovedLine> removeEventLine(guard::Procedure& p, ide::CodeModule& module, qint32 line,
                                           const QString& methodName, const QString& application,
                                           const QString& eventName, QList<Notice>& notices)
{
    std::optional<RemovedLine> removed;
    p(5, [&] {
        int kind = 0;
        const QString holder = module.ProcOfLine(line, kind);
        // A line outside every procedure has none to look up.
        if (!holder.isEmpty())
            module.Members().Item(module.nameKey(holder) == module.nameKey(methodName) ? methodName : holder);
    });
    // Only the event's own line is deleted, also after a failing read.
    bool eventLine = false;
    p(6, [&] { eventLine = isEventLine(module, module.Lines(line, 1), application, eventName); });
    if (eventLine) {
        p(7, [&] { removed = remove(module.Parent(), line); });
    } else {
        p(8, [&] {
            notices.append({QStringLiteral("Event ") + eventName + QStringLiteral(" not in code."),
                            QStringLiteral("Event Call Missing"), dialogs::OkOnly | dialogs::Exclamation});
        });
    }
    return removed;
}

bool insertEventLine(guard::Procedure& p, qint32 line, QString text, bool built, const QString& projectName,
                     const QString& componentName, const QString& methodName, ide::VBComponent* component,
                     const RemovedLine* replacing, QList<Notice>& notices)
{
    // A line of 0 or less is refused at once, such as InsertAtEnd's 0 for a procedure without an
    // End line.
    if (p.test(2, [&] { return line <= 0; })) {
        p(3, [&] { notices.append(invalidInsertPoint()); });
        return false;
    }
    ide::CodeModule* module = nullptr;
    p(4, [&] {
        module = component ? &component->CodeModule() : &componentOf(projectName, componentName).CodeModule();
        module->Members().Item(methodName);
    });
    // The line goes into the procedure's body (a procedure on one line has
    // none), or back where the line it replaces stood.
    const bool samePlace = replacing && module && replacing->component == &module->Parent() && replacing->line == line;
    if (module && !samePlace && p.test(10, [&] { return !proctext::isPlaceIn(*module, methodName, line); })) {
        p(11, [&] { notices.append(invalidInsertPoint()); });
        // A null module skips the insertion and, when a line was replaced, leads to writing that
        // line back.
        module = nullptr;
    }
    bool inserted = false;
    if (module && !text.isEmpty()) {
        // The old comment is read in the code page of the component it came from.
        if (built && replacing)
            text += logline::parse(replacing->text, replacing->component->CodeModule().codePage()).trailingComment;
        int blanks = 0;
        p(5, [&] { blanks = logline::indentation(line > 1 ? module->Lines(line - 1, 1) : QString()); });
        p(6, [&] {
            module->InsertLines(line, QString(blanks, u' ') + text);
            // This is set only after InsertLines returns, so a failing insert still triggers the
            // write-back.
            inserted = true;
        });
    }
    // A failure never loses the line that stood here.
    if (!inserted && replacing)
        p(7, [&] { replacing->component->CodeModule().InsertLines(replacing->line, replacing->text); });
    return inserted;
}

} // namespace tracelet::addin::eventlines
