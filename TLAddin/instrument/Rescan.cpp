/*
 * Reads every logging line of the open projects and turns what it finds into an ordered list of
 * steps for the event tree (events to show, notices, the node acted on), plus a list of lines
 * written anew. run first collects every event name already in the code into taken_, then visits
 * each component file once. component moves cursor_ from marker to marker and hands each candidate
 * line to line, which shows it, renames it as a duplicate or rewrites it when stale. A rewrite
 * removes the line at cursor_ and inserts its replacement there, so component steps past the new
 * line rather than reading it again.
 */
#include "TLAddin/instrument/Rescan.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/instrument/LogCall.h"
#include "TLAddin/instrument/LogLine.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "platform/ide/Vbe.h"

#include <algorithm>

namespace tracelet::addin {

namespace {

// Module name passed with each nested procedure's name to procedure().
const QString kModule = QStringLiteral("frmEventMaint");

// Keys are compared case-folded, so "Click" and "CLICK" of one application collide in taken_ and
// showing_.
QString foldedKey(const QString& application, const QString& eventName)
{
    return nodekey::event(application, eventName).toCaseFolded();
}

// Each component file of the open projects once, with the first project
// that lists it: the projects of a group may share a file.
QList<std::pair<ide::VBProject*, ide::VBComponent*>> componentFiles()
{
    QList<std::pair<ide::VBProject*, ide::VBComponent*>> files;
    QSet<const ide::ComponentDocument*> seen;
    for (ide::VBProject& project : vbe().VBProjects()) {
        for (ide::VBComponent& component : project.VBComponents()) {
            // Files are told apart by their document, not by component, so a file two projects
            // list is read once.
            if (!seen.contains(&component.document())) {
                seen.insert(&component.document());
                files.append({&project, &component});
            }
        }
    }
    return files;
}

// Whether the project of that name lists the component's file.
bool listsFile(const ide::VBComponent& component, const QString& projectName)
{
    // The components that show this file, one per project listing it; true when any of them sits
    // in a project named projectName.
    const auto& showing = component.document().components();
    return std::any_of(showing.begin(), showing.end(), [&](const ide::VBComponent* c) {
        return vbstr::same(c->Collection().Parent().Name(), projectName);
    });
}

// Every event name the open projects' logging lines use, by application.
QSet<QString> namesInCode()
{
    QSet<QString> names;
    for (const auto& file : componentFiles()) {
        const ide::CodeModule& module = file.second->CodeModule();
        // nextMarker leaves line at the next marked line, and a false result ends the file; ++line
        // steps off the line just read.
        for (int line = 1; proctext::nextMarker(module, line); ++line) {
            const logline::ParsedLine parsed = logline::parse(module.Lines(line, 1), module.codePage());
            // Only lines parsed as Call reserve their names.
            if (parsed.kind == logline::LineKind::Call)
                names.insert(foldedKey(parsed.application, parsed.eventName));
        }
    }
    return names;
}

} // namespace

Rescan::Rescan(const pictures::ImageList& images, std::function<bool(const QString&)> shown)
    : images_(images), shown_(std::move(shown))
{
}

Rescan::Result Rescan::run(guard::Procedure& p)
{
    // Names are gathered before any line is rewritten, so a renamed duplicate cannot take a name
    // that a later line in the code already uses.
    p(6, [&] { taken_ = namesInCode(); });
    QList<std::pair<ide::VBProject*, ide::VBComponent*>> components;
    p(7, [&] { components = componentFiles(); });
    for (const auto& [project, file] : components)
        component(p, *project, *file);
    result_.lastLine = cursor_;
    // std::exchange hands back the collected result and leaves result_ empty.
    return std::exchange(result_, {});
}

// showing_ is searched with the folded key, while shown_ receives the key as given.
bool Rescan::isShown(const QString& key) const { return showing_.contains(key.toCaseFolded()) || shown_(key); }

void Rescan::showEvent()
{
    // Once recorded, a later line with the same application and event name counts as a duplicate.
    showing_.insert(foldedKey(record_->Application(), record_->EventName()));
    // The step holds a copy of the record, so refilling or renaming record_ afterwards does not
    // change what was shown.
    result_.steps.append({Step::Kind::Event, std::make_shared<clsEvent>(*record_), {}, {}});
}

void Rescan::tell(const QList<Notice>& notices)
{
    for (const Notice& notice : notices)
        result_.steps.append({Step::Kind::Notice, nullptr, notice, {}});
}

void Rescan::component(guard::Procedure& p, ide::VBProject& project, ide::VBComponent& component)
{
    ide::CodeModule& module = component.CodeModule();
    p(10, [&] { cursor_ = 1; });
    for (;;) {
        bool hit = false;
        p(11, [&] { hit = proctext::nextMarker(module, cursor_); });
        if (!hit)
            return;
        QString text;
        logline::ParsedLine parsed;
        p(12, [&] {
            text = module.Lines(cursor_, 1);
            parsed = logline::parse(text, module.codePage());
        });
        // The marker in a comment, a string or another statement is no logging line.
        if (parsed.kind != logline::LineKind::NotACall)
            line(p, project, component, text, parsed);
        // After a rewrite the replacement sits at cursor_, and this step keeps it from being read
        // again.
        p(13, [&] { ++cursor_; });
    }
}

void Rescan::line(guard::Procedure& p, ide::VBProject& project, ide::VBComponent& component, const QString& text,
                  const logline::ParsedLine& parsed)
{
    QString procName;
    p(20, [&] {
        // count_ counts every candidate line, damaged ones included, and is the first suffix
        // renameDuplicate tries.
        ++count_;
        int kind = 0;
        procName = component.CodeModule().ProcOfLine(cursor_, kind);
    });
    if (parsed.kind == logline::LineKind::Damaged) {
        p(21, [&] {
            const QString number = QString::number(cursor_);
            const QString where = procName.isEmpty()
                ? QStringLiteral("%1, line %2").arg(component.Name(), number)
                : QStringLiteral("%1, line %2 of %3").arg(procName, number, component.Name());
            tell({{QStringLiteral("Damaged event logging code found in %1: %2. It is left as it stands.")
                       .arg(where, parsed.problem),
                   QStringLiteral("Refresh Tree Error"), dialogs::OkOnly | dialogs::Exclamation}});
        });
        return;
    }
    // A record of its own for each line: the steps keep theirs.
    record_ = std::make_shared<clsEvent>();
    clsEvent& record = *record_;
    bool strict = false;
    p(22, [&] {
        const LogCall::Reading reading = LogCall(images_, component.CodeModule().codePage()).read(text, record);
        tell(reading.notices);
        strict = reading.strict;
        record.setComponentName(component.Name());
    });
    // The key uses the event name as written, before any rename.
    const QString key = nodekey::event(record.Application(), record.EventName());
    // A file that several projects list may name any of them.
    const ide::CodeModule& module = component.CodeModule();
    // Stale when no project of the recorded name lists this file, or when the recorded method and
    // the enclosing procedure differ under nameKey.
    const bool stale =
        !listsFile(component, record.ProjectName()) || module.nameKey(record.MethodName()) != module.nameKey(procName);
    // Only a line that reads strictly, inside a procedure, is rewritten.
    const bool rewritable = strict && !procName.isEmpty();
    // The duplicate test comes before staleness: a duplicate is renamed or merely reported, and is
    // never shown under its old name.
    if (p.test(23, [&] { return isShown(key); })) {
        p(24, [&] {
            tell({{QStringLiteral("Warning, event logging code has Duplicate event '") + record.EventName()
                       + QStringLiteral("' found in ") + procName,
                   QStringLiteral("Refresh Tree Error"), dialogs::OkOnly | dialogs::Exclamation}});
        });
        if (rewritable)
            renameDuplicate(p, project, component, procName, parsed.trailingComment);
        return;
    }
    if (!stale) {
        p(25, [&] { showEvent(); });
    } else if (rewritable) {
        QString written;
        p(26, [&] {
            // The Current step names the node that the removal notices below refer to.
            result_.steps.append({Step::Kind::Current, nullptr, {}, key});
            record.setProjectName(project.Name());
            record.setMethodName(procName);
            written = LogCall(images_, component.CodeModule().codePage()).build(record) + parsed.trailingComment;
        });
        std::optional<eventlines::RemovedLine> deleted;
        // An empty build removes nothing, so the line stays as it is and no event is shown for it.
        if (!written.isEmpty()) {
            // The removal of the stale line; its event has no node yet, which
            // the user is told as any removal tells it.
            p(27, [&] {
                procedure(kModule, QStringLiteral("RemoveEventFromCode"), [&](guard::Procedure& q) {
                    QList<Notice> notices;
                    deleted = eventlines::removeEventLine(q, component.CodeModule(), cursor_, record.MethodName(),
                                                          record.Application(), record.EventName(), notices);
                    // This notice follows removeEventLine's own notices whatever the removal
                    // reported.
                    notices.append({QStringLiteral("Event '") + record.EventName()
                                        + QStringLiteral("' not found in treeview."),
                                    QStringLiteral("Remove Event Error"), dialogs::OkCancel | dialogs::Exclamation});
                    tell(notices);
                });
            });
        }
        // Only a line that actually left the code is replaced; the removed line's text goes into
        // the repair.
        if (deleted)
            reinsert(p, 28, component, written, *deleted);
    } else {
        // A line that does not read strictly stays as it is; the tree shows
        // where it stands.
        p(29, [&] {
            record.setProjectName(project.Name());
            record.setMethodName(procName);
            showEvent();
        });
    }
}

void Rescan::renameDuplicate(guard::Procedure& p, ide::VBProject& project, ide::VBComponent& component,
                             const QString& procName, const QString& trailingComment)
{
    // The first event keeps its node; this one gets a name no other event has.
    clsEvent& record = *record_;
    p(30, [&] {
        QString name;
        // Suffixes start at count_ and climb until the name is neither in the code nor shown, e.g.
        // event "Save" with count_ 4 tries "Save4", then "Save5" when "Save4" is taken.
        for (qint32 n = count_;; ++n) {
            name = record.EventName() + QString::number(n);
            if (!taken_.contains(foldedKey(record.Application(), name))
                && !isShown(nodekey::event(record.Application(), name)))
                break;
        }
        // Reserving the name keeps a later duplicate from choosing the same one.
        taken_.insert(foldedKey(record.Application(), name));
        record.setEventName(name);
        record.setProjectName(project.Name());
        record.setMethodName(procName);
    });
    QString written;
    p(31, [&] { written = LogCall(images_, component.CodeModule().codePage()).build(record) + trailingComment; });
    std::optional<eventlines::RemovedLine> deleted;
    if (!written.isEmpty())
        p(32, [&] { deleted = eventlines::remove(component, cursor_); });
    if (deleted)
        reinsert(p, 33, component, written, *deleted);
}

void Rescan::reinsert(guard::Procedure& p, qint32 statement, ide::VBComponent& component, const QString& text,
                      const eventlines::RemovedLine& removed)
{
    p(statement, [&] {
        procedure(kModule, QStringLiteral("AddEventToTree"), [&](guard::Procedure& q) {
            QList<Notice> notices;
            const clsEvent& record = *record_;
            const bool inserted =
                eventlines::insertEventLine(q, cursor_, text, false, record.ProjectName(), record.ComponentName(),
                                            record.MethodName(), &component, &removed, notices);
            tell(notices);
            // A failed insertion shows no event and records no repair, though its notices are
            // still told.
            if (!inserted)
                return;
            // The new text is read back from the module at cursor_ after the insertion.
            result_.repairs.append({component.Name(), cursor_, removed.text, component.CodeModule().Lines(cursor_, 1)});
            q(8, [&] { showEvent(); });
        });
    });
}

} // namespace tracelet::addin
