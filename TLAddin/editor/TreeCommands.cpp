#include "TLAddin/editor/TreeCommands.h"

#include "TLAddin/editor/FieldRules.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/LogCall.h"
#include "TLAddin/instrument/LogLine.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "TLAddin/instrument/VariableDiscovery.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");
const QString kEnabled = QStringLiteral("Enabled");
const QString kDisabled = QStringLiteral("Disabled");

// How the tree looked around an event before its nodes were written anew:
// the selected node and which of the event's nodes, and of its category and
// application, were open.
struct TreeLook {
    QString selected;
    bool eventSelected = false;
    QStringList open;
};

void collectOpen(const QTreeWidgetItem* node, QStringList& open)
{
    if (!node->isExpanded())
        return;
    open << EventTree::Key(node);
    for (int i = 0; i < node->childCount(); ++i)
        collectOpen(node->child(i), open);
}

TreeLook lookAround(const EventTree& tree, QTreeWidgetItem* event)
{
    TreeLook look;
    if (const QTreeWidgetItem* selected = tree.currentItem()) {
        look.selected = EventTree::Key(selected);
        look.eventSelected = selected == event;
    }
    for (const QTreeWidgetItem* up = event->parent(); up; up = up->parent()) {
        if (up->isExpanded())
            look.open << EventTree::Key(up);
    }
    collectOpen(event, look.open);
    return look;
}

// Puts the look back on the nodes written anew, the event's under
// `eventKey`; reopening a node shows no event, as a command selects none.
void restore(EventTree& tree, const TreeLook& look, const QString& eventKey)
{
    const QSignalBlocker quiet(&tree);
    for (const QString& key : look.open) {
        if (QTreeWidgetItem* node = tree.find(key))
            node->setExpanded(true);
    }
    QTreeWidgetItem* selected = look.selected.isEmpty() ? nullptr : tree.find(look.selected);
    if (!selected && look.eventSelected)
        selected = tree.find(eventKey);
    if (selected)
        tree.setCurrentItem(selected);
}


// The variables in scope with their names cut back to the name the
// declaration writes (the component and, but for globals, any qualifier).
struct ScopeEntry {
    QString name;
    QString scope;
};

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

TreeCommands::TreeCommands(EventTree& tree, const ImageList& images, EditorState& state)
    : tree_(tree), images_(images), state_(state)
{
}

void TreeCommands::WriteTree(clsEvent& Event)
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
                const bool enabled = vbstr::same(Event.Status(), QStringLiteral("Enabled"));
                QTreeWidgetItem* node =
                    tree_.Add(nodekey::category(A, C), EventTree::Child, eventKey, E,
                                      enabled ? QStringLiteral("EventEnabled") : QStringLiteral("EventDisabled"));
                EventTree::setTag(node, enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
            });
            p(7, [&] { tree_.Add(eventKey, EventTree::Child, location, QStringLiteral("Location"), QStringLiteral("Property")); });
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
            tree_.Add(description, EventTree::Child, nodekey::detail(nodekey::kSeverity, A, E),
                              Event.Severity(), Event.Severity());
        });
        if (p.test(15, [&] { return !vbstr::trim(Event.Comment()).isEmpty(); })) {
            p(16, [&] {
                tree_.Add(description, EventTree::Child, nodekey::detail(nodekey::kComment, A, E),
                                  Event.Comment(), QStringLiteral("Description"));
            });
        }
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
        p(23, [&] { entries = reduced(inScope, Event.ComponentName()); });
        qint32 n = 1;
        for (const auto& variable : *Event.colVariables()) {
            bool found = false;
            for (const ScopeEntry& entry : entries) {
                if (!vbstr::same(variable->Variable(), entry.name))
                    continue;
                found = true;
                p(24, [&] {
                    tree_.Add(variables, EventTree::Child, nodekey::variable(A, E, n), entry.name, entry.scope);
                    ++n;
                });
            }
            if (!found) {
                p(25, [&] {
                    MsgBox(QStringLiteral("Variable not found '") + variable->Variable() + QStringLiteral("', Event name '")
                               + E + QStringLiteral("', Function '") + Event.MethodName() + u'\'',
                           dialogs::OkOnly, QStringLiteral("Unknown Variable"));
                });
            }
        }
        p(26, [&] {
            tree_.Add(location, EventTree::Last, sysInfo, QStringLiteral("System Information"), QStringLiteral("Property"));
        });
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

std::shared_ptr<colVariables> TreeCommands::variablesInScope(const clsEvent& Event)
{
    const auto read = [&] {
        return variables::GetAllVariables(Event.ProjectName(), Event.ComponentName(), Event.MethodName(), Event.ComponentName());
    };
    if (!rescanScopes_)
        return read();
    const QString place =
        (Event.ProjectName() + u'\n' + Event.ComponentName() + u'\n' + Event.MethodName()).toCaseFolded();
    auto known = rescanScopes_->constFind(place);
    if (known == rescanScopes_->cend())
        known = rescanScopes_->insert(place, read());
    return *known;
}

bool TreeCommands::CheckNodeExist(const QString& Key)
{
    bool exists = false;
    procedure(kModule, QStringLiteral("CheckNodeExist"), [&](guard::Procedure& p) {
        p(1, [&] { exists = tree_.find(Key) != nullptr; });
    });
    return exists;
}

std::shared_ptr<clsEvent> TreeCommands::CreateEventFromTreeView(QTreeWidgetItem* node)
{
    std::shared_ptr<clsEvent> result;
    procedure(kModule, QStringLiteral("CreateEventFromTreeView"), [&](guard::Procedure& p) {
        auto event = std::make_shared<clsEvent>();
        QString A;
        QString E;
        p(1, [&] {
            if (!node || !node->parent() || !node->parent()->parent())
                throw guard::RuntimeFailure(guard::NoObject);
            A = EventTree::Text(node->parent()->parent());
            event->setApplication(A);
            event->setCategory(EventTree::Text(node->parent()));
            event->setIconKey(EventTree::Image(node->parent()));
        });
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
        p(5, [&] { event->setStatus(EventTree::Tag(tree_.Item(nodekey::event(A, E)))); });
        p(6, [&] {
            event->setFlag(CheckNodeExist(nodekey::detail(nodekey::kFlagged, A, E)) ? QStringLiteral("Flag")
                                                                                     : QStringLiteral("Not Flagged"));
        });
        p(7, [&] { event->setSeverity(EventTree::Text(tree_.Item(nodekey::detail(nodekey::kSeverity, A, E)))); });
        p(8, [&] {
            const QString comment = nodekey::detail(nodekey::kComment, A, E);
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
                event->colVariables()->Add(text, QString(), text, QString(), text);
            }
        });
        p(11, [&] {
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

QString TreeCommands::BuildLogLine(clsEvent& Event) { return LogCall(images_).build(Event); }

bool TreeCommands::GetLogCallParameters(const QString& Line, clsEvent& Event)
{
    const LogCall::Reading reading = LogCall(images_).read(Line, Event);
    show(reading.notices);
    return reading.strict;
}

void TreeCommands::GetTrueEventLine(const QString& ProjectName, const QString& ComponentName,
                                    const QString& MethodName, qint32& Line, const QString& EventName,
                                    const QString& Application)
{
    Line = eventlines::locate(ProjectName, ComponentName, MethodName, EventName, Application);
    if (Line < 0)
        show(eventlines::notLocated(EventName));
}

std::optional<TreeCommands::RemovedLine> TreeCommands::RemoveEventFromCode(clsEvent& Event,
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
            QTreeWidgetItem* node = tree_.find(state_.strCurrentEventKey);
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
            module = &eventlines::componentOf(project, Event.ComponentName()).CodeModule();
        });
        if (p.test(4, [&] { return state_.lngInsertPoint < 1 || !module; }))
            return;
        QList<Notice> notices;
        removed = eventlines::removeEventLine(p, *module, state_.lngInsertPoint, Event.MethodName(), application,
                                              eventName, notices);
        show(notices);
        const QString key = nodekey::event(application, eventName);
        if (p.test(9, [&] { return CheckNodeExist(key); })) {
            p(10, [&] {
                QTreeWidgetItem* node = tree_.Item(key);
                QTreeWidgetItem* category = node->parent();
                tree_.Remove(node);
                if (category && EventTree::Children(category) == 0)
                    tree_.Remove(category);
                QTreeWidgetItem* app = tree_.find(nodekey::application(application));
                if (app && EventTree::Children(app) == 0)
                    tree_.Remove(app);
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

bool TreeCommands::AddEventToTree(clsEvent& Event, const QString& lineText, ide::VBComponent* component,
                                  const RemovedLine* replacing)
{
    bool added = false;
    procedure(kModule, QStringLiteral("AddEventToTree"), [&](guard::Procedure& p) {
        const bool building = lineText.isEmpty();
        QString text = lineText;
        if (building)
            p(1, [&] { text = BuildLogLine(Event); });
        QList<Notice> notices;
        const bool inserted =
            eventlines::insertEventLine(p, state_.lngInsertPoint, text, building, Event.ProjectName(),
                                        Event.ComponentName(), Event.MethodName(), component, replacing, notices);
        show(notices);
        if (!inserted)
            return;
        p(8, [&] { WriteTree(Event); });
        p(9, [&] { added = true; });
    });
    return added;
}

void TreeCommands::showRescan(guard::Procedure& p, const Rescan::Result& scan)
{
    QHash<QString, std::shared_ptr<colVariables>> scopes;
    const QScopedValueRollback cache(rescanScopes_, &scopes);
    for (const Rescan::Step& step : scan.steps) {
        switch (step.kind) {
        case Rescan::Step::Kind::Event:
            p(25, [&] { WriteTree(*step.event); });
            break;
        case Rescan::Step::Kind::Notice:
            show(step.notice);
            break;
        case Rescan::Step::Kind::Current:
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
    for (int i = 0; node && i < node->childCount(); ++i)
        keys << EventTree::Key(node->child(i));
    return keys;
}

void TreeCommands::rewriteEvent(guard::Procedure& p, QTreeWidgetItem* node,
                                 const std::function<bool(clsEvent&)>& change)
{
    std::shared_ptr<clsEvent> shown;
    p(101, [&] { shown = CreateEventFromTreeView(node); });
    if (!shown)
        return;
    qint32 line = -1;
    p(102, [&] {
        GetTrueEventLine(shown->ProjectName(), shown->ComponentName(), shown->MethodName(), line,
                         shown->EventName(), shown->Application());
    });
    if (line < 0) {
        p(103, [&] {
            show(eventlines::invalidInsertPoint());
        });
        return;
    }
    // The record comes from the line itself: what the tree does not show
    // (a capture it lacks, the icon, the flag word) stays as written.
    ide::VBComponent* component = nullptr;
    clsEvent record;
    QString oldText;
    bool strict = false;
    p(104, [&] {
        component = &vbe().VBProjects().Item(shown->ProjectName()).VBComponents().Item(shown->ComponentName());
        oldText = component->CodeModule().Lines(line, 1);
        strict = GetLogCallParameters(oldText, record);
        record.setComponentName(shown->ComponentName());
    });
    if (!strict || !p.test(105, [&] { return change(record); }))
        return;
    QString text;
    p(106, [&] {
        text = BuildLogLine(record);
        if (!text.isEmpty())
            text += logline::parse(oldText).trailingComment;
    });
    if (text.isEmpty() || p.test(109, [&] { return fieldrules::refuseTooLong(text); }))
        return;
    std::optional<RemovedLine> removed;
    const TreeLook look = lookAround(tree_, node);
    p(107, [&] {
        state_.strCurrentEventKey = EventTree::Key(node);
        state_.lngInsertPoint = line;
        removed = RemoveEventFromCode(record, component);
    });
    if (removed) {
        p(108, [&] {
            state_.lngInsertPoint = line;
            AddEventToTree(record, text, component, &*removed);
        });
    }
    p(110, [&] { restore(tree_, look, state_.strCurrentEventKey); });
}

void TreeCommands::EnableEvent(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableEvent"), [&](guard::Procedure& p) {
        rewriteEvent(p, node, [enable](clsEvent& event) {
            const bool changes = enable ? vbstr::same(event.Status(), kDisabled) : vbstr::same(event.Status(), kEnabled);
            if (changes)
                event.setStatus(enable ? kEnabled : kDisabled);
            return changes;
        });
    });
}

void TreeCommands::FlagEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagEvent"), [&](guard::Procedure& p) {
        rewriteEvent(p, node, [flag](clsEvent& event) {
            event.setFlag(flag ? QStringLiteral("Flag") : QStringLiteral("NoFlag"));
            return true;
        });
    });
}

void TreeCommands::EnableCatEvents(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableCatEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tree_.find(key))
                p(2, [&] { EnableEvent(event, enable); });
        }
    });
}

void TreeCommands::FlagCatEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagCatEvent"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tree_.find(key))
                p(2, [&] { FlagEvent(event, flag); });
        }
    });
}

void TreeCommands::EnableAppEvents(QTreeWidgetItem* node, bool enable)
{
    procedure(kModule, QStringLiteral("EnableAppEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tree_.find(key))
                p(2, [&] { EnableCatEvents(category, enable); });
        }
    });
}

void TreeCommands::FlagAppEvent(QTreeWidgetItem* node, bool flag)
{
    procedure(kModule, QStringLiteral("FlagAppEvent"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tree_.find(key))
                p(2, [&] { FlagCatEvent(category, flag); });
        }
    });
}

void TreeCommands::RemoveEventNode(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveEventNode"), [&](guard::Procedure& p) {
        std::shared_ptr<clsEvent> event;
        p(1, [&] { event = CreateEventFromTreeView(node); });
        if (!event)
            return;
        p(2, [&] { state_.strCurrentEventKey = EventTree::Key(node); });
        p(3, [&] {
            GetTrueEventLine(event->ProjectName(), event->ComponentName(), event->MethodName(), state_.lngInsertPoint,
                             event->EventName(), event->Application());
        });
        // A line not found keeps its event's node.
        if (p.test(4, [&] { return state_.lngInsertPoint >= 1; }))
            p(5, [&] { RemoveEventFromCode(*event); });
    });
}

// The loops visit each event once, from keys collected first: an event that
// stays (its line not found) is not taken again.
void TreeCommands::RemoveCatEvents(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveCatEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* event = tree_.find(key))
                p(2, [&] { RemoveEventNode(event); });
        }
    });
}

void TreeCommands::RemoveAppEvents(QTreeWidgetItem* node)
{
    procedure(kModule, QStringLiteral("RemoveAppEvents"), [&](guard::Procedure& p) {
        QStringList keys;
        p(1, [&] { keys = childKeys(node); });
        for (const QString& key : keys) {
            if (QTreeWidgetItem* category = tree_.find(key))
                p(2, [&] { RemoveCatEvents(category); });
        }
    });
}

} // namespace tracelet::addin
