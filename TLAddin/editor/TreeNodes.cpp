// The tree's nodes: written from event records (the one writer of event
// nodes), read back into them, and written anew from a rescan.

#include "TLAddin/editor/TreeCommands.h"

#include "TLAddin/editor/NoticeBoxes.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/EventLines.h"
#include "TLAddin/instrument/VariableDiscovery.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/VbText.h"

#include <QScopedValueRollback>

namespace tracelet::addin {

namespace {

// The module name under which every procedure in this file reports its run-time errors.
const QString kModule = QStringLiteral("frmEventMaint");

// The variables in scope with their names cut back to the name the
// declaration writes (the component and, but for globals, any qualifier).
struct ScopeEntry {
    // The declared name, cut down as reduced describes.
    QString name;
    // The scope text as the variable reports it; WriteTree uses it as the variable node's image
    // key.
    QString scope;
};

// With component "Module1", a local variable "Module1.Proc.x" loses "Module1" plus the next
// character, giving "Proc.x", and then everything up to its first dot, giving "x". A GlobalVar
// "Module1.g" keeps "g" after only the component is cut off.
QList<ScopeEntry> reduced(const std::shared_ptr<colVariables>& variables, const QString& component)
{
    QList<ScopeEntry> entries;
    // A null collection gives an empty list, so every captured variable is then reported as not
    // found.
    if (!variables)
        return entries;
    for (const auto& variable : *variables) {
        QString name = variable->Variable();
        if (name.startsWith(component, Qt::CaseInsensitive))
            name = name.mid(component.size() + 1);
        if (variable->Scope() != QLatin1String("GlobalVar")) {
            // Only the first dot is cut: "Proc.x.y" becomes "x.y".
            const qsizetype point = name.indexOf(u'.');
            if (point >= 0)
                name = name.mid(point + 1);
        }
        entries.append({name, variable->Scope()});
    }
    return entries;
}

} // namespace

// The application and category nodes are added when they are missing. The event node and its fixed
// detail nodes are added only when the event node is new. The severity, comment, flag, variable
// and system-information nodes are written on every call.
void TreeCommands::WriteTree(clsEvent& Event)
{
    procedure(kModule, QStringLiteral("WriteTree"), [&](guard::Procedure& p) {
        const QString A = Event.Application();
        const QString C = Event.Category();
        const QString E = Event.EventName();
        // The event key is built from the application and the event name only, so two events of
        // one application cannot share a name even in different categories.
        const QString eventKey = nodekey::event(A, E);
        const QString location = nodekey::detail(nodekey::kLocation, A, E);
        const QString component = nodekey::detail(nodekey::kComponent, A, E);
        const QString description = nodekey::detail(nodekey::kDescription, A, E);
        const QString variables = nodekey::detail(nodekey::kVariables, A, E);
        const QString sysInfo = nodekey::detail(nodekey::kSysInfo, A, E);
        const QString flagged = nodekey::detail(nodekey::kFlagged, A, E);

        if (!p.test(1, [&] { return CheckNodeExist(nodekey::application(A)); })) {
            p(2, [&] {
                // Sorted nodes keep their children in order; both the application and the category
                // are sorted.
                EventTree::setSorted(tree_.Add({}, EventTree::TopLevel, nodekey::application(A), A,
                                                       QStringLiteral("Application")),
                                     true);
            });
        }
        if (!p.test(3, [&] { return CheckNodeExist(nodekey::category(A, C)); })) {
            p(4, [&] {
                EventTree::setSorted(tree_.Add(nodekey::application(A), EventTree::Child,
                                                       nodekey::category(A, C), C, Event.IconKey()),
                                     true);
            });
        }
        if (!p.test(5, [&] { return CheckNodeExist(eventKey); })) {
            p(6, [&] {
                // The tag written here is what CreateEventFromTreeView reads back as the status
                // and what the event menu tests.
                const bool enabled = vbstr::same(Event.Status(), QStringLiteral("Enabled"));
                QTreeWidgetItem* node =
                    tree_.Add(nodekey::category(A, C), EventTree::Child, eventKey, E,
                                      enabled ? QStringLiteral("EventEnabled") : QStringLiteral("EventDisabled"));
                EventTree::setTag(node, enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
            });
            // Detail order under the location comes from First and Last: Description, then the
            // component (with Project first and the procedure last under it), then Variables, then
            // System Information.
            p(7, [&] { tree_.Add(eventKey, EventTree::Child, location, QStringLiteral("Location"), QStringLiteral("Property")); });
            // The current event moves only when its node is created; writing more detail nodes for
            // an existing event leaves the current key as it is.
            p(8, [&] { state_.strCurrentEventKey = eventKey; });
            p(9, [&] { tree_.Add(location, EventTree::Child, component, Event.ComponentName(), QStringLiteral("Module")); });
            p(10, [&] {
                tree_.Add(component, EventTree::Last, nodekey::detail(nodekey::kProcedure, A, E),
                                  Event.MethodName(), QStringLiteral("Function"));
            });
            p(11, [&] {
                tree_.Add(component, EventTree::First, nodekey::detail(nodekey::kProject, A, E),
                                  Event.ProjectName(), QStringLiteral("Project"));
            });
            p(12, [&] { tree_.Add(location, EventTree::First, description, QStringLiteral("Description"), QStringLiteral("Property")); });
            p(13, [&] { tree_.Add(location, EventTree::Last, variables, QStringLiteral("Variables"), QStringLiteral("Property")); });
        }
        p(14, [&] {
            // The severity text is both the node's label and its image key.
            tree_.Add(description, EventTree::Child, nodekey::detail(nodekey::kSeverity, A, E),
                              Event.Severity(), Event.Severity());
        });
        // A blank comment gets no node; CreateEventFromTreeView then reads the comment back as a
        // single space.
        if (p.test(15, [&] { return !vbstr::trim(Event.Comment()).isEmpty(); })) {
            p(16, [&] {
                tree_.Add(description, EventTree::Child, nodekey::detail(nodekey::kComment, A, E),
                                  Event.Comment(), QStringLiteral("Description"));
            });
        }
        // The Flagged node is added or removed to match the record, because the node's presence is
        // the only place the flag is kept in the tree.
        if (p.test(17, [&] { return vbstr::same(Event.Flag(), QStringLiteral("Flag")); })) {
            if (!p.test(18, [&] { return CheckNodeExist(flagged); }))
                p(19, [&] { tree_.Add(description, EventTree::Child, flagged, QStringLiteral("Flagged"), QStringLiteral("Flagged")); });
        } else if (p.test(20, [&] { return CheckNodeExist(flagged); })) {
            p(21, [&] { tree_.Remove(flagged); });
        }

        // Only an event that captures variables needs those in scope: reading
        // them goes through the whole procedure.
        std::shared_ptr<colVariables> inScope;
        if (Event.colVariables()->Count() > 0)
            p(22, [&] { inScope = variablesInScope(Event); });
        QList<ScopeEntry> entries;
        // Names compare as the module's code page has them: γa and Γa are two.
        ide::CodePage codePage;
        p(23, [&] {
            // When inScope stays null, entries is empty, so every captured variable reports as not
            // found.
            entries = reduced(inScope, Event.ComponentName());
            codePage = eventlines::codePageOf(Event.ProjectName(), Event.ComponentName());
        });
        // The numbering runs across all matches, so a captured name that matches two entries in
        // scope gets two nodes, numbered n and n+1.
        qint32 n = 1;
        for (const auto& variable : *Event.colVariables()) {
            bool found = false;
            for (const ScopeEntry& entry : entries) {
                if (!ide::vbtext::sameName(variable->Variable(), entry.name, codePage))
                    continue;
                found = true;
                p(24, [&] {
                    tree_.Add(variables, EventTree::Child, nodekey::variable(A, E, n), entry.name, entry.scope);
                    ++n;
                });
            }
            // A captured variable with no match in scope gets a message and no node.
            if (!found) {
                p(25, [&] {
                    MsgBox(QStringLiteral("Variable not found '") + variable->Variable() + QStringLiteral("', Event name '")
                               + E + QStringLiteral("', Function '") + Event.MethodName() + u'\'',
                           dialogs::OkOnly, QStringLiteral("Unknown Variable"));
                });
            }
        }
        // The system-information node is added on each call; its children are the facts whose bit
        // is set in SysOpts.
        p(26, [&] {
            tree_.Add(location, EventTree::Last, sysInfo, QStringLiteral("System Information"), QStringLiteral("Property"));
        });
        // Each fact whose bit is set gets a child node; CreateEventFromTreeView adds the bits of
        // the facts it finds back into the mask.
        for (const nodekey::SysInfoFact& fact : nodekey::kSysInfoFacts) {
            if (Event.SysOpts() & fact.bit) {
                p(27, [&] {
                    tree_.Add(sysInfo, EventTree::Child,
                                      nodekey::sysInfoFact(QString::fromLatin1(fact.word), A, E),
                                      QString::fromLatin1(fact.text), QStringLiteral("SysInfo"));
                });
            }
        }
    });
}

// Outside a rescan, the procedure's variables are read anew on every call. During showRescan they
// are read once per procedure and kept in rescanScopes_.
std::shared_ptr<colVariables> TreeCommands::variablesInScope(const clsEvent& Event)
{
    const auto read = [&] {
        return variables::GetAllVariables(Event.ProjectName(), Event.ComponentName(), Event.MethodName(), Event.ComponentName());
    };
    if (!rescanScopes_)
        return read();
    // Projects and components are found without regard to case; procedures
    // as the module's code page tells names apart (γa and Γa are two).
    const ide::CodePage codePage = eventlines::codePageOf(Event.ProjectName(), Event.ComponentName());
    // For example, project "Proj", component "Mod" and method "Foo" give "proj\nmod\n" followed by
    // nameKey("Foo", codePage): the project and component are case-folded, the procedure is not.
    const QString place = (Event.ProjectName() + u'\n' + Event.ComponentName()).toCaseFolded() + u'\n'
        + ide::vbtext::nameKey(Event.MethodName(), codePage);
    auto known = rescanScopes_->constFind(place);
    // The first event in a procedure reads its variables and stores them, even when the read
    // returns null; later events in that procedure reuse them.
    if (known == rescanScopes_->cend())
        known = rescanScopes_->insert(place, read());
    return *known;
}

bool TreeCommands::CheckNodeExist(const QString& Key)
{
    // This stays false when the lookup step fails, so a failed lookup reads as a missing node.
    bool exists = false;
    procedure(kModule, QStringLiteral("CheckNodeExist"), [&](guard::Procedure& p) {
        p(1, [&] { exists = tree_.find(Key) != nullptr; });
    });
    return exists;
}

// The node is expected to be an event node: its parent gives the category and its grandparent the
// application. The detail values are read back through the keys WriteTree writes, and result is
// set only by the last step.
std::shared_ptr<clsEvent> TreeCommands::CreateEventFromTreeView(QTreeWidgetItem* node)
{
    std::shared_ptr<clsEvent> result;
    procedure(kModule, QStringLiteral("CreateEventFromTreeView"), [&](guard::Procedure& p) {
        auto event = std::make_shared<clsEvent>();
        QString A;
        QString E;
        p(1, [&] {
            // Without both ancestors the application and category cannot be read, so the step
            // fails as a missing object.
            if (!node || !node->parent() || !node->parent()->parent())
                throw guard::RuntimeFailure(guard::NoObject);
            A = EventTree::Text(node->parent()->parent());
            event->setApplication(A);
            event->setCategory(EventTree::Text(node->parent()));
            event->setIconKey(EventTree::Image(node->parent()));
        });
        // A category image key the image list does not know gives a message, and the icon is set
        // to the Other image.
        if (!p.ignoring(2, [&] { event->setIcon(images_.Index(event->IconKey())); })) {
            p(3, [&] {
                MsgBox(QStringLiteral("Category icon error.  Icon reset."), dialogs::OkOnly | dialogs::Exclamation,
                       QStringLiteral("Error"));
                event->setIcon(images_.Index(ImageList::kOther));
            });
        }
        p(4, [&] {
            E = EventTree::Text(node);
            event->setEventName(E);
        });
        // The status is read from the event node's tag, which WriteTree sets to Enabled or
        // Disabled.
        p(5, [&] { event->setStatus(EventTree::Tag(tree_.Item(nodekey::event(A, E)))); });
        p(6, [&] {
            event->setFlag(CheckNodeExist(nodekey::detail(nodekey::kFlagged, A, E)) ? QStringLiteral("Flag")
                                                                                     : QStringLiteral("Not Flagged"));
        });
        p(7, [&] { event->setSeverity(EventTree::Text(tree_.Item(nodekey::detail(nodekey::kSeverity, A, E)))); });
        p(8, [&] {
            const QString comment = nodekey::detail(nodekey::kComment, A, E);
            // A missing comment node reads as a single space.
            event->setComment(CheckNodeExist(comment) ? EventTree::Text(tree_.Item(comment)) : QStringLiteral(" "));
        });
        p(9, [&] {
            event->setProjectName(EventTree::Text(tree_.Item(nodekey::detail(nodekey::kProject, A, E))));
            event->setComponentName(EventTree::Text(tree_.Item(nodekey::detail(nodekey::kComponent, A, E))));
            event->setMethodName(EventTree::Text(tree_.Item(nodekey::detail(nodekey::kProcedure, A, E))));
        });
        p(10, [&] {
            const QTreeWidgetItem* variables = tree_.Item(nodekey::detail(nodekey::kVariables, A, E));
            for (int i = 0; i < variables->childCount(); ++i) {
                const QString text = EventTree::Text(variables->child(i));
                // Only each variable node's label survives, passed as three of the fields; the
                // scope shown as its image is not read back.
                event->colVariables()->Add(text, QString(), text, QString(), text);
            }
        });
        p(11, [&] {
            // The mask is the sum of the bits of the facts whose nodes exist.
            qint32 mask = 0;
            for (const nodekey::SysInfoFact& fact : nodekey::kSysInfoFacts) {
                if (CheckNodeExist(nodekey::sysInfoFact(QString::fromLatin1(fact.word), A, E)))
                    mask += fact.bit;
            }
            event->setSysOpts(mask);
        });
        p(12, [&] { result = event; });
    });
    return result;
}

void TreeCommands::showRescan(guard::Procedure& p, const Rescan::Result& scan)
{
    // The cache lives only for this call; the rollback puts rescanScopes_ back to its old value
    // when the function leaves, even on an exception, so the pointer never outlives scopes.
    QHash<QString, std::shared_ptr<colVariables>> scopes;
    const QScopedValueRollback cache(rescanScopes_, &scopes);
    for (const Rescan::Step& step : scan.steps) {
        switch (step.kind) {
        case Rescan::Step::Kind::Event:
            // Each event is written as step 25 of the caller's procedure, so a failure is reported
            // under that step.
            p(25, [&] { WriteTree(*step.event); });
            break;
        case Rescan::Step::Kind::Notice:
            // Notices are shown in their place among the written events, in the order the scan
            // produced them.
            show(step.notice);
            break;
        case Rescan::Step::Kind::Current:
            // A Current step sets the current event key directly, without writing any node.
            state_.strCurrentEventKey = step.key;
            break;
        }
    }
    // The scan's cursor stays where the scan left it.
    state_.lngInsertPoint = scan.lastLine;
}

QStringList TreeCommands::childKeys(QTreeWidgetItem* node) const
{
    QStringList keys;
    // A null node gives an empty list.
    for (int i = 0; node && i < node->childCount(); ++i)
        keys << EventTree::Key(node->child(i));
    return keys;
}

} // namespace tracelet::addin
