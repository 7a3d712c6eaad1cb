// The tree builder: the one writer of event nodes.

#include "TLAddin/editor/NodeKey.h"
#include "TLAddin/editor/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "platform/dialogs/DialogService.h"

namespace tracelet::addin {

namespace {

// The module name given with each procedure name to procedure() in this file.
const QString kModule = QStringLiteral("frmEventMaint");

// The variables in scope with their names cut back to the name the
// declaration writes (the component and, but for globals, any qualifier).
struct ScopeEntry {
    QString name;
    QString scope;
};

// Cuts each variable name back to what its declaration writes. For component "Module1", a local
// "Module1.Sub1.x" loses "Module1." and then everything through the first point, giving "x", while
// a global "Module1.g" keeps what follows the component, "g". A null collection gives an empty
// list, and the scope text is carried over unchanged.
QList<ScopeEntry> reduced(const std::shared_ptr<colVariables>& variables, const QString& component)
{
    QList<ScopeEntry> entries;
    if (!variables)
        return entries;
    for (const auto& variable : *variables) {
        QString name = variable->Variable();
        if (name.startsWith(component, Qt::CaseInsensitive))
            name = name.mid(component.size() + 1);
        if (variable->Scope() != QLatin1String("GlobalVar")) {
            const qsizetype point = name.indexOf(u'.');
            if (point >= 0)
                name = name.mid(point + 1);
        }
        entries.append({name, variable->Scope()});
    }
    return entries;
}

} // namespace

// Builds the branch for one event under its application and category nodes, creating those two
// only when missing and switching their sort on, so categories and events keep text order. The
// event node and its Location, component, procedure, project, Description and Variables nodes are
// written only when the event key is new. Severity, comment, flag, variables and system
// information follow in either case.
void frmEventMaint::WriteTree(clsEvent& Event)
{
    procedure(kModule, QStringLiteral("WriteTree"), [&](guard::Procedure& p) {
        const QString A = Event.Application();
        const QString C = Event.Category();
        const QString E = Event.EventName();
        const QString eventKey = nodekey::event(A, E);
        const QString location = nodekey::detail(nodekey::kLocation, A, E);
        const QString component = nodekey::detail(nodekey::kComponent, A, E);
        const QString description = nodekey::detail(nodekey::kDescription, A, E);
        const QString variables = nodekey::detail(nodekey::kVariables, A, E);
        const QString sysInfo = nodekey::detail(nodekey::kSysInfo, A, E);
        const QString flagged = nodekey::detail(nodekey::kFlagged, A, E);

        if (!p.test(1, [&] { return CheckNodeExist(nodekey::application(A)); })) {
            p(2, [&] {
                EventTree::setSorted(tvwAllEvents->Add({}, EventTree::TopLevel, nodekey::application(A), A,
                                                       QStringLiteral("Application")),
                                     true);
            });
        }
        if (!p.test(3, [&] { return CheckNodeExist(nodekey::category(A, C)); })) {
            p(4, [&] {
                EventTree::setSorted(tvwAllEvents->Add(nodekey::application(A), EventTree::Child,
                                                       nodekey::category(A, C), C, Event.IconKey()),
                                     true);
            });
        }
        // Only a new event sets strCurrentEventKey; for an event already in the tree the key keeps
        // whatever it held.
        if (!p.test(5, [&] { return CheckNodeExist(eventKey); })) {
            p(6, [&] {
                const bool enabled = vbstr::same(Event.Status(), QStringLiteral("Enabled"));
                QTreeWidgetItem* node =
                    tvwAllEvents->Add(nodekey::category(A, C), EventTree::Child, eventKey, E,
                                      enabled ? QStringLiteral("EventEnabled") : QStringLiteral("EventDisabled"));
                // The tag mirrors the picture choice, so the node carries "Enabled" or "Disabled"
                // as text as well as a picture.
                EventTree::setTag(node, enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
            });
            p(7, [&] { tvwAllEvents->Add(eventKey, EventTree::Child, location, QStringLiteral("Location"), QStringLiteral("Property")); });
            p(8, [&] { strCurrentEventKey = eventKey; });
            p(9, [&] { tvwAllEvents->Add(location, EventTree::Child, component, Event.ComponentName(), QStringLiteral("Module")); });
            p(10, [&] {
                // The procedure goes Last and the project First against the component, so the
                // order of these Add calls, with the component added before both, decides where
                // each lands.
                tvwAllEvents->Add(component, EventTree::Last, nodekey::detail(nodekey::kProcedure, A, E),
                                  Event.MethodName(), QStringLiteral("Function"));
            });
            p(11, [&] {
                tvwAllEvents->Add(component, EventTree::First, nodekey::detail(nodekey::kProject, A, E),
                                  Event.ProjectName(), QStringLiteral("Project"));
            });
            p(12, [&] { tvwAllEvents->Add(location, EventTree::First, description, QStringLiteral("Description"), QStringLiteral("Property")); });
            p(13, [&] { tvwAllEvents->Add(location, EventTree::Last, variables, QStringLiteral("Variables"), QStringLiteral("Property")); });
        }
        // The severity text is also the picture key; the tree's image list has "Low", "Moderate"
        // and "High" pictures.
        p(14, [&] {
            tvwAllEvents->Add(description, EventTree::Child, nodekey::detail(nodekey::kSeverity, A, E),
                              Event.Severity(), Event.Severity());
        });
        // A comment of only blanks adds no node.
        if (p.test(15, [&] { return !vbstr::trim(Event.Comment()).isEmpty(); })) {
            p(16, [&] {
                tvwAllEvents->Add(description, EventTree::Child, nodekey::detail(nodekey::kComment, A, E),
                                  Event.Comment(), QStringLiteral("Description"));
            });
        }
        // The Flagged node follows the event's Flag on every call: it is added when flagged and
        // missing, removed when not flagged and present, and otherwise left alone.
        if (p.test(17, [&] { return vbstr::same(Event.Flag(), QStringLiteral("Flag")); })) {
            if (!p.test(18, [&] { return CheckNodeExist(flagged); }))
                p(19, [&] { tvwAllEvents->Add(description, EventTree::Child, flagged, QStringLiteral("Flagged"), QStringLiteral("Flagged")); });
        } else if (p.test(20, [&] { return CheckNodeExist(flagged); })) {
            p(21, [&] { tvwAllEvents->Remove(flagged); });
        }

        // Only an event that captures variables needs those in scope: reading
        // them goes through the whole procedure.
        std::shared_ptr<colVariables> inScope;
        if (Event.colVariables()->Count() > 0)
            p(22, [&] { inScope = variablesInScope(Event); });
        QList<ScopeEntry> entries;
        p(23, [&] { entries = reduced(inScope, Event.ComponentName()); });
        // n counts nodes added, not captured variables, so keys run 1, 2, 3 without gaps. The
        // inner loop does not stop at the first match, so a captured name that matches both a
        // local and a module variable gives two nodes.
        qint32 n = 1;
        for (const auto& variable : *Event.colVariables()) {
            bool found = false;
            for (const ScopeEntry& entry : entries) {
                if (!vbstr::same(variable->Variable(), entry.name))
                    continue;
                found = true;
                p(24, [&] {
                    tvwAllEvents->Add(variables, EventTree::Child, nodekey::variable(A, E, n), entry.name, entry.scope);
                    ++n;
                });
            }
            // An unmatched name gets a message and no node; the following variables are still
            // placed.
            if (!found) {
                p(25, [&] {
                    MsgBox(QStringLiteral("Variable not found '") + variable->Variable() + QStringLiteral("', Event name '")
                               + E + QStringLiteral("', Function '") + Event.MethodName() + u'\'',
                           dialogs::OkOnly, QStringLiteral("Unknown Variable"));
                });
            }
        }
        p(26, [&] {
            tvwAllEvents->Add(location, EventTree::Last, sysInfo, QStringLiteral("System Information"), QStringLiteral("Property"));
        });
        // Adds one child per fact whose bit is set in SysOpts, in the order of kSysInfoFacts; with
        // no bits set, the System Information node stays empty.
        for (const nodekey::SysInfoFact& fact : nodekey::kSysInfoFacts) {
            if (Event.SysOpts() & fact.bit) {
                p(27, [&] {
                    tvwAllEvents->Add(sysInfo, EventTree::Child,
                                      nodekey::sysInfoFact(QString::fromLatin1(fact.word), A, E),
                                      QString::fromLatin1(fact.text), QStringLiteral("SysInfo"));
                });
            }
        }
    });
}

// Reads the variables in scope of the event's procedure. With rescanScopes_ set, results are kept
// per project, component and procedure, so two events of one procedure in a rescan share one read;
// without it, each call reads anew. A null result is kept like any other.
std::shared_ptr<colVariables> frmEventMaint::variablesInScope(const clsEvent& Event)
{
    const auto read = [&] {
        return GetAllVariables(Event.ProjectName(), Event.ComponentName(), Event.MethodName(), Event.ComponentName());
    };
    if (!rescanScopes_)
        return read();
    // Newlines separate the parts, so "ab" with "c" and "a" with "bc" give different keys; case
    // folding lets names that differ only in case share one entry.
    const QString place =
        (Event.ProjectName() + u'\n' + Event.ComponentName() + u'\n' + Event.MethodName()).toCaseFolded();
    auto known = rescanScopes_->constFind(place);
    if (known == rescanScopes_->cend())
        known = rescanScopes_->insert(place, read());
    return *known;
}

bool frmEventMaint::CheckNodeExist(const QString& Key)
{
    bool exists = false;
    procedure(kModule, QStringLiteral("CheckNodeExist"), [&](guard::Procedure& p) {
        // find answers nullptr for a missing key, where Item would raise 35601.
        p(1, [&] { exists = tvwAllEvents->find(Key) != nullptr; });
    });
    return exists;
}

} // namespace tracelet::addin
