#pragma once

#include "TLAddin/editor/EditorState.h"
#include "TLAddin/editor/EventTree.h"
#include "TLAddin/instrument/EventLines.h"
#include "TLAddin/instrument/Rescan.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace tracelet::guard {
class Procedure;
}

namespace tracelet::addin {

class clsEvent;
class colVariables;

// The event tree's contents and commands: the nodes written from event
// records and read back into them, and the commands that change an event's
// logging line in the code together with its nodes. Message boxes tell the
// user what went wrong; run-time errors go to the error report under module
// "frmEventMaint" and the procedures' names. GUI thread only.
class TreeCommands {
public:
    TreeCommands(EventTree& tree, const ImageList& images, EditorState& state);

    EventTree& tree() { return tree_; }

    // ---- Nodes ----------------------------------------------------------
    // Adds the nodes of one event (application and category when missing)
    // and makes the event node's key current when it creates it.
    void WriteTree(clsEvent& Event);
    bool CheckNodeExist(const QString& Key);
    // A new event read from an event node and its detail nodes.
    std::shared_ptr<clsEvent> CreateEventFromTreeView(QTreeWidgetItem* node);
    // The keys of the node's children, in tree order.
    QStringList childKeys(QTreeWidgetItem* node) const;
    // Writes the tree anew from the rescan's steps, as statement 25 of RefreshTree.
    void showRescan(guard::Procedure& p, const Rescan::Result& scan);

    // ---- Logging lines --------------------------------------------------
    // The logging line of the record, checked (BuildLogLine), in the code
    // page of `component` when given, else of the component the record names.
    QString BuildLogLine(clsEvent& Event, ide::VBComponent* component = nullptr);
    // Reads a logging line of `component` (the environment's code page when
    // none is given) into the record and tells what did not read
    // (GetLogCallParameters); true when it reads strictly.
    bool GetLogCallParameters(const QString& Line, clsEvent& Event, ide::VBComponent* component = nullptr);
    // The line of the event's logging line (by its application and event
    // name) in the component, or -1 after telling the user.
    void GetTrueEventLine(const QString& ProjectName, const QString& ComponentName, const QString& MethodName,
                          qint32& Line, const QString& EventName, const QString& Application);
    using RemovedLine = eventlines::RemovedLine;
    // Deletes the event's logging line at lngInsertPoint (of `component`
    // when given, else the component the record names) and its tree nodes;
    // the line deleted, none when nothing was.
    std::optional<RemovedLine> RemoveEventFromCode(clsEvent& Event, ide::VBComponent* component = nullptr);
    // Inserts the event's logging line at lngInsertPoint, indented like the
    // line above, and writes its nodes. `lineText` is a line already built
    // with BuildLogLine (empty: build it here); `component` as above. When
    // the new line takes the place of `replacing`, a line built here keeps
    // that line's trailing comment, and the old line goes back when none
    // goes in.
    bool AddEventToTree(clsEvent& Event, const QString& lineText = QString(), ide::VBComponent* component = nullptr,
                        const RemovedLine* replacing = nullptr);

    // ---- The tree's commands --------------------------------------------
    // Each rewrites or removes the events under the node; a line is rebuilt
    // from itself with only its status or flag changed.
    void EnableEvent(QTreeWidgetItem* node, bool enable);
    void FlagEvent(QTreeWidgetItem* node, bool flag);
    void EnableCatEvents(QTreeWidgetItem* node, bool enable);
    void FlagCatEvent(QTreeWidgetItem* node, bool flag);
    void EnableAppEvents(QTreeWidgetItem* node, bool enable);
    void FlagAppEvent(QTreeWidgetItem* node, bool flag);
    void RemoveEventNode(QTreeWidgetItem* node);
    void RemoveCatEvents(QTreeWidgetItem* node);
    void RemoveAppEvents(QTreeWidgetItem* node);
    // Rewrites the event's own line after `change` altered the record read
    // from it; `change` returns false when nothing is to change.
    void rewriteEvent(guard::Procedure& p, QTreeWidgetItem* node, const std::function<bool(clsEvent&)>& change);

private:
    // The variables in scope where the event's line stands (GetAllVariables).
    std::shared_ptr<colVariables> variablesInScope(const clsEvent& Event);

    EventTree& tree_;
    const ImageList& images_;
    EditorState& state_;
    // While a rescan's events are written, the variables in scope of each
    // procedure read so far, by project, component and procedure: the rescan
    // changes logging lines only, which declare no variables.
    QHash<QString, std::shared_ptr<colVariables>>* rescanScopes_ = nullptr;
};

} // namespace tracelet::addin
