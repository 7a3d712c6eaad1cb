// An event's logging line in a code module: found, deleted and inserted,
// with the matching change to the tree.

#include "TLAddin/editor/NodeKey.h"
#include "TLAddin/editor/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/LogLine.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

ide::VBComponent& componentOf(const QString& project, const QString& component)
{
    return vbe().VBProjects().Item(project).VBComponents().Item(component);
}

// Whether the line is the readable logging call of that application's event.
bool isEventLine(const QString& line, const QString& application, const QString& eventName)
{
    const logline::ParsedLine parsed = logline::parse(line);
    return parsed.strict() && vbstr::same(parsed.application, application) && vbstr::same(parsed.eventName, eventName);
}

void invalidInsertPoint()
{
    MsgBox(QStringLiteral("Invalid Insert Point.  Log call NOT inserted"), dialogs::OkOnly | dialogs::Exclamation,
           QStringLiteral("Add Event"));
}

} // namespace

void frmEventMaint::GetTrueEventLine(const QString& ProjectName, const QString& ComponentName,
                                     const QString& MethodName, qint32& Line, const QString& EventName,
                                     const QString& Application)
{
    procedure(kModule, QStringLiteral("GetTrueEventLine"), [&](guard::Procedure& p) {
        ide::CodeModule* module = nullptr;
        p(1, [&] {
            module = &componentOf(ProjectName, ComponentName).CodeModule();
            module->Members().Item(MethodName);
        });
        qint32 found = -1;
        p(2, [&] {
            // Only a line holding the name as its quoted argument can be the
            // event's: the others are passed over without reading them.
            const QString written = logline::quoted(EventName);
            for (int line = 1; proctext::nextMarkerAsWritten(*module, line); ++line) {
                const QString text = module->Lines(line, 1);
                if (text.contains(written, Qt::CaseInsensitive) && isEventLine(text, Application, EventName)) {
                    found = line;
                    return;
                }
            }
        });
        if (found < 0) {
            p(3, [&] {
                MsgBox(QStringLiteral("Event '") + EventName + QStringLiteral("' could not be located"), dialogs::OkOnly,
                       QStringLiteral("Event Error"));
            });
        }
        p(4, [&] { Line = found; });
    });
}

std::optional<frmEventMaint::RemovedLine> frmEventMaint::RemoveEventFromCode(clsEvent& Event,
                                                                           ide::VBComponent* component)
{
    std::optional<RemovedLine> removed;
    procedure(kModule, QStringLiteral("RemoveEventFromCode"), [&](guard::Procedure& p) {
        QString eventName;
        QString application;
        bool nodeMissing = false;
        p(1, [&] { removed.reset(); });
        // The names come from the tree when it has the node, else from the record.
        p.ignoring(2, [&] {
            QTreeWidgetItem* node = tvwAllEvents->find(strCurrentEventKey);
            nodeMissing = node == nullptr;
            if (nodeMissing)
                return;
            eventName = EventTree::Text(node);
            if (node->parent() && node->parent()->parent())
                application = EventTree::Text(node->parent()->parent());
        });
        ide::CodeModule* module = nullptr;
        p(3, [&] {
            if (nodeMissing) {
                eventName = Event.EventName();
                application = Event.Application();
            }
            if (component) {
                module = &component->CodeModule();
                return;
            }
            const QString project = nodeMissing ? vbe().ActiveVBProject().Name() : Event.ProjectName();
            module = &componentOf(project, Event.ComponentName()).CodeModule();
        });
        if (p.test(4, [&] { return lngInsertPoint < 1 || !module; }))
            return;
        p(5, [&] {
            int kind = 0;
            const QString holder = module->ProcOfLine(lngInsertPoint, kind);
            module->Members().Item(vbstr::same(holder, Event.MethodName()) ? Event.MethodName() : holder);
        });
        // Only the event's own line is deleted, also after a failing read.
        bool eventLine = false;
        p(6, [&] { eventLine = isEventLine(module->Lines(lngInsertPoint, 1), application, eventName); });
        if (eventLine) {
            p(7, [&] { removed = deleteLogLine(module->Parent(), lngInsertPoint); });
        } else {
            p(8, [&] {
                MsgBox(QStringLiteral("Event ") + Event.EventName() + QStringLiteral(" not in code."),
                       dialogs::OkOnly | dialogs::Exclamation, QStringLiteral("Event Call Missing"));
            });
        }
        const QString key = nodekey::event(application, eventName);
        if (p.test(9, [&] { return CheckNodeExist(key); })) {
            p(10, [&] {
                QTreeWidgetItem* node = tvwAllEvents->Item(key);
                QTreeWidgetItem* category = node->parent();
                tvwAllEvents->Remove(node);
                if (category && EventTree::Children(category) == 0)
                    tvwAllEvents->Remove(category);
                QTreeWidgetItem* app = tvwAllEvents->find(nodekey::application(application));
                if (app && EventTree::Children(app) == 0)
                    tvwAllEvents->Remove(app);
            });
        } else {
            p(11, [&] {
                MsgBox(QStringLiteral("Event '") + eventName + QStringLiteral("' not found in treeview."),
                       dialogs::OkCancel | dialogs::Exclamation, QStringLiteral("Remove Event Error"));
            });
        }
    });
    return removed;
}

frmEventMaint::RemovedLine frmEventMaint::deleteLogLine(ide::VBComponent& component, qint32 line)
{
    ide::CodeModule& module = component.CodeModule();
    const QString text = module.Lines(line, 1);
    module.DeleteLines(line, 1);
    return {&component, line, text};
}

bool frmEventMaint::AddEventToTree(clsEvent& Event, const QString& lineText, ide::VBComponent* component,
                                   const RemovedLine* replacing)
{
    bool added = false;
    procedure(kModule, QStringLiteral("AddEventToTree"), [&](guard::Procedure& p) {
        const bool building = lineText.isEmpty();
        QString text = lineText;
        if (building)
            p(1, [&] { text = BuildLogLine(Event); });
        if (p.test(2, [&] { return lngInsertPoint <= 0; })) {
            p(3, [&] { invalidInsertPoint(); });
            return;
        }
        ide::CodeModule* module = nullptr;
        p(4, [&] {
            module = component ? &component->CodeModule()
                               : &componentOf(Event.ProjectName(), Event.ComponentName()).CodeModule();
            module->Members().Item(Event.MethodName());
        });
        // A procedure on one line has no line of its own for the call.
        if (module && p.test(10, [&] { return proctext::isOneLine(*module, Event.MethodName()); })) {
            p(11, [&] { invalidInsertPoint(); });
            module = nullptr;
        }
        bool inserted = false;
        if (module && !text.isEmpty()) {
            if (building && replacing)
                text += logline::parse(replacing->text).trailingComment;
            int blanks = 0;
            p(5, [&] {
                blanks = logline::indentation(lngInsertPoint > 1 ? module->Lines(lngInsertPoint - 1, 1) : QString());
            });
            p(6, [&] {
                module->InsertLines(lngInsertPoint, QString(blanks, u' ') + text);
                inserted = true;
            });
        }
        // A failure never loses the line that stood here.
        if (!inserted) {
            if (replacing)
                p(7, [&] { replacing->component->CodeModule().InsertLines(replacing->line, replacing->text); });
            return;
        }
        p(8, [&] { WriteTree(Event); });
        p(9, [&] { added = true; });
    });
    return added;
}

} // namespace tracelet::addin
