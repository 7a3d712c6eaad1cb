// The rescan of the open projects that rebuilds the event tree from the
// logging lines and repairs stale names and duplicates; the preselection of
// the location lists; the progress window.

#include "TLAddin/editor/NodeKey.h"
#include "TLAddin/editor/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "TLAddin/instrument/LogLine.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QSet>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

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
        for (int line = 1; proctext::nextMarker(module, line); ++line) {
            const logline::ParsedLine parsed = logline::parse(module.Lines(line, 1));
            if (parsed.kind == logline::LineKind::Call)
                names.insert(foldedKey(parsed.application, parsed.eventName));
        }
    }
    return names;
}

} // namespace

// What one rescan carries from line to line.
struct frmEventMaint::RescanState {
    // Logging lines read so far, over all projects.
    qint32 count = 0;
    // Refilled from every line.
    clsEvent record;
    // The event names of the code and those the scan gave, folded keys.
    QSet<QString> taken;
    // The variables in scope of the procedures met so far.
    QHash<QString, std::shared_ptr<colVariables>> scopes;
};

bool frmEventMaint::RefreshTree()
{
    bool result = true;
    procedure(kModule, QStringLiteral("RefreshTree"), [&](guard::Procedure& p) {
        // The hourglass goes with the progress window, however the scan ends.
        WaitRefreshScope progress;
        RescanState scan;
        const QScopedValueRollback scopes(rescanScopes_, &scan.scopes);
        p(1, [&] { result = true; });
        p(2, [&] { ClearEventFrame(); });
        p(3, [&] { lngOtherImageIndex = imlTreeview.Index(ImageList::kOther); });
        if (!p.test(4, [] { return vbe().VBProjects().Count() >= 1; }))
            return;
        p(5, [] { frmWaitRefresh::instance().ProgressBar1->setValue(0); });
        p(6, [&] { scan.taken = namesInCode(); });
        QList<std::pair<ide::VBProject*, ide::VBComponent*>> components;
        p(7, [&] { components = componentFiles(); });
        for (const auto& [project, component] : components)
            rescanComponent(p, scan, *project, *component);
        p(8, [] { frmWaitRefresh::Unload(); });
    });
    return result;
}

void frmEventMaint::rescanComponent(guard::Procedure& p, RescanState& scan, ide::VBProject& project,
                                    ide::VBComponent& component)
{
    ide::CodeModule& module = component.CodeModule();
    p(10, [&] { lngInsertPoint = 1; });
    for (;;) {
        bool hit = false;
        p(11, [&] { hit = proctext::nextMarker(module, lngInsertPoint); });
        if (!hit)
            return;
        QString line;
        logline::ParsedLine parsed;
        p(12, [&] {
            line = module.Lines(lngInsertPoint, 1);
            parsed = logline::parse(line);
        });
        // The marker in a comment, a string or another statement is no logging line.
        if (parsed.kind != logline::LineKind::NotACall)
            rescanLine(p, scan, project, component, line, parsed);
        p(13, [&] { ++lngInsertPoint; });
    }
}

void frmEventMaint::rescanLine(guard::Procedure& p, RescanState& scan, ide::VBProject& project,
                               ide::VBComponent& component, const QString& line, const logline::ParsedLine& parsed)
{
    QString procName;
    p(20, [&] {
        ++scan.count;
        int kind = 0;
        procName = component.CodeModule().ProcOfLine(lngInsertPoint, kind);
    });
    if (parsed.kind == logline::LineKind::Damaged) {
        p(21, [&] {
            const QString number = QString::number(lngInsertPoint);
            const QString where = procName.isEmpty()
                ? QStringLiteral("%1, line %2").arg(component.Name(), number)
                : QStringLiteral("%1, line %2 of %3").arg(procName, number, component.Name());
            MsgBox(QStringLiteral("Damaged event logging code found in %1: %2. It is left as it stands.")
                       .arg(where, parsed.problem),
                   dialogs::OkOnly | dialogs::Exclamation, QStringLiteral("Refresh Tree Error"));
        });
        return;
    }
    clsEvent& record = scan.record;
    bool strict = false;
    p(22, [&] {
        strict = GetLogCallParameters(line, record);
        record.setComponentName(component.Name());
    });
    const QString key = nodekey::event(record.Application(), record.EventName());
    // A file that several projects list may name any of them.
    const bool stale = !listsFile(component, record.ProjectName()) || !vbstr::same(record.MethodName(), procName);
    // Only a line that reads strictly, inside a procedure, is rewritten.
    const bool rewritable = strict && !procName.isEmpty();
    if (p.test(23, [&] { return CheckNodeExist(key); })) {
        p(24, [&] {
            MsgBox(QStringLiteral("Warning, event logging code has Duplicate event '") + record.EventName()
                       + QStringLiteral("' found in ") + procName,
                   dialogs::OkOnly | dialogs::Exclamation, QStringLiteral("Refresh Tree Error"));
        });
        if (rewritable)
            renameDuplicate(p, scan, project, component, procName, parsed.trailingComment);
        return;
    }
    if (!stale) {
        p(25, [&] { WriteTree(record); });
    } else if (rewritable) {
        QString text;
        p(26, [&] {
            strCurrentEventKey = key;
            record.setProjectName(project.Name());
            record.setMethodName(procName);
            text = BuildLogLine(record) + parsed.trailingComment;
        });
        std::optional<RemovedLine> deleted;
        if (!text.isEmpty())
            p(27, [&] { deleted = RemoveEventFromCode(record, &component); });
        if (deleted)
            p(28, [&] { AddEventToTree(record, text, &component, &*deleted); });
    } else {
        // A line that does not read strictly stays as it is; the tree shows
        // where it stands.
        p(29, [&] {
            record.setProjectName(project.Name());
            record.setMethodName(procName);
            WriteTree(record);
        });
    }
}

void frmEventMaint::renameDuplicate(guard::Procedure& p, RescanState& scan, ide::VBProject& project,
                                    ide::VBComponent& component, const QString& procName,
                                    const QString& trailingComment)
{
    // The first event keeps its node; this one gets a name no other event has.
    clsEvent& record = scan.record;
    p(30, [&] {
        QString name;
        for (qint32 n = scan.count;; ++n) {
            name = record.EventName() + QString::number(n);
            if (!scan.taken.contains(foldedKey(record.Application(), name))
                && !CheckNodeExist(nodekey::event(record.Application(), name)))
                break;
        }
        scan.taken.insert(foldedKey(record.Application(), name));
        record.setEventName(name);
        record.setProjectName(project.Name());
        record.setMethodName(procName);
    });
    QString text;
    p(31, [&] { text = BuildLogLine(record) + trailingComment; });
    std::optional<RemovedLine> deleted;
    if (!text.isEmpty())
        p(32, [&] { deleted = deleteLogLine(component, lngInsertPoint); });
    if (deleted)
        p(33, [&] { AddEventToTree(record, text, &component, &*deleted); });
}

void frmEventMaint::PrePopulateData()
{
    procedure(kModule, QStringLiteral("PrePopulateData"), [this](guard::Procedure& p) {
        p(1, [this] { cmbProject_GotFocus(); });
        // Only what exists is chosen: without an active project or code
        // window the lists stay without a choice.
        if (!p.test(6, [] { return vbe().hasActiveVBProject(); })) {
            p(5, [this] { txtName->clear(); });
            return;
        }
        p(2, [this] { cmbProject->setListIndex(FindExactInCombo(cmbProject, vbe().ActiveVBProject().Name())); });
        p(3, [this] { cmbModule_GotFocus(); });
        if (!p.test(7, [] { return vbe().hasActiveCodePane(); })) {
            p(5, [this] { txtName->clear(); });
            return;
        }
        // The component's entry is found by looking at each.
        p(4, [this] {
            const QString name = vbe().ActiveCodePane().CodeModule().Parent().Name();
            int index = -1;
            for (int i = 0; i < cmbModule->ListCount() && index < 0; ++i) {
                if (vbstr::same(cmbModule->List(i), name))
                    index = i;
            }
            cmbModule->setListIndex(index);
        });
        p(5, [this] { txtName->clear(); });
    });
}

void frmEventMaint::ShowSplash()
{
    procedure(kModule, QStringLiteral("ShowSplash"), [this](guard::Procedure& p) {
        p(1, [] { frmWaitRefresh::instance().setCaption(QStringLiteral("Scanning for Events")); });
        p(2, [] { frmWaitRefresh::instance().Label1->setText(QStringLiteral("Please wait while event list is updated")); });
        p(3, [] {
            int components = 0;
            for (ide::VBProject& project : vbe().VBProjects())
                components += project.VBComponents().Count();
            frmWaitRefresh::instance().ProgressBar1->setMinimum(0);
            frmWaitRefresh::instance().ProgressBar1->setMaximum(components);
        });
        p(4, [this] { frmWaitRefresh::instance().Show(this); });
        p(5, [] { frmWaitRefresh::instance().ProgressBar1->setValue(0); });
    });
}

} // namespace tracelet::addin
