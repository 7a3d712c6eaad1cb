#pragma once

#include "TLAddin/editor/Controls.h"
#include "TLAddin/editor/EventTree.h"

#include <QDialog>
#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QMenu;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tracelet::guard {
class Procedure;
}

namespace tracelet::addin::logline {
struct ParsedLine;
}

namespace tracelet::widgets {
class FocusEvents;
}

namespace tracelet::ide {
class VBComponent;
class VBComponents;
class VBProject;
} // namespace tracelet::ide

namespace tracelet::addin {

class clsEvent;
class colVariables;

// The position, counted from 1, of the image "Other" in the dialog's image
// list; every rescan sets it. Category icon value v stands for the image at
// lngOtherImageIndex + v.
extern qint32 lngOtherImageIndex;

// The modal "Event Maintenance" dialog: the tree of applications, categories
// and events of the open projects, the four editor pages (Description,
// Location, Variables, System), and the procedures that carry event
// definitions into the projects' code and back. The editor's procedures live
// in TLAddin/editor, the code instrumentation's in TLAddin/instrument; every
// one reports its run-time errors under module "frmEventMaint" and its own
// name. GUI thread only.
class frmEventMaint : public QDialog {
    Q_OBJECT
public:
    explicit frmEventMaint(QWidget* parent = nullptr);
    ~frmEventMaint() override;

    // ---- Controls -------------------------------------------------------
    const ImageList& imlTreeview;
    const ImageList imlBackgrounds;
    EventTree* tvwAllEvents;
    std::array<EventPage*, 4> pctEventTab{};
    FlatPictureButton* cmdAddEvent;
    FlatPictureButton* cmdEditEvent;
    FlatPictureButton* cmdUpdateEvent;
    FlatPictureButton* cmdRemoveEvent;
    FlatPictureButton* cmdClear;
    FlatPictureButton* cmdClose;
    QLabel* lblComputerName;
    // The tree's pop-up menus of application, category and event nodes.
    QMenu* mnuApp;
    QMenu* mnuCategory;
    QMenu* mnuEventClicked;
    // Page 0, Description.
    SortedCombo* cmbApplication;
    QLineEdit* txtName;
    ImageCombo* imcCategory;
    FlatPictureButton* cmdAddCategory;
    FlatPictureButton* cmdRemoveCategory;
    ImageCombo* imcSeverity;
    QPlainTextEdit* txtDescription;
    // Page 1, Location.
    SortedCombo* cmbProject;
    SortedCombo* cmbModule;
    SortedCombo* cmbFunction;
    std::array<OptionButton*, 3> optInsertLoc{};
    // Page 2, Variables.
    VariableList* lvwVariables;
    // Page 3, System: box i stands for the system-options bit 2^i.
    std::array<QCheckBox*, 13> chkSysInfo{};

    // ---- Public variables -----------------------------------------------
    QString ComputerName;
    // The code line at which a logging line is inserted or was found: above
    // 0 a line of the event's component, 0 no place chosen, -1 not found.
    qint32 lngInsertPoint = 0;
    QString strNewCatName;
    QString strNewCatKey;
    QString lngNewCatKey;
    // What the module chooser (frmGetProtoComp) offers and answers.
    ide::VBProject* vbpInsertProtoProject = nullptr;
    ide::VBComponent* vbcInsertProtoComponent = nullptr;
    QString strGetProtoCompReturn;

    // ---- State ----------------------------------------------------------
    // Key of the event node the commands act on (the tree builder sets it
    // to every event it writes).
    QString strCurrentEventKey;
    // Key of the node last clicked: a node removed since reads as missing.
    QString nodClicked;
    // The node nodClicked names, or nullptr when it is gone.
    QTreeWidgetItem* clickedNode() const;
    // The page last shown by TabTo.
    qint32 intCurrentPage = 0;
    // 0 an event is shown, 1 an event is being edited, 2 no event is shown.
    qint32 intButtonMode = 0;
    // 0 nothing is edited, 1 a new event is defined, 2 an event is changed.
    qint32 intEditMode = 0;
    // 0 while the pages are enabled, 1 while they are gray.
    qint32 lngGrayOffset = 0;
    bool bReplacingEvent = false;

    // ---- Editor: pages and buttons (TLAddin/editor) ---------------------
    // Prepares the dialog for a showing, after the tree was rebuilt.
    void DoFormInit();
    void SetButtons(qint32 mode);
    void EnableTabs(bool enabled);
    // Brings page 0 to 3 to the front with its picture; on page 2 the
    // variable list gets the focus when it is enabled.
    void TabTo(qint32 page);
    // A press on a page's picture, or a focus handler standing in for one:
    // switches pages by the tab strip unless the location is incomplete.
    void pctEventTab_MouseDown(qint16 Index, qint16 Button, qint16 Shift, float X, float Y);
    // Empties the pages for a new definition and sets lngInsertPoint to 0.
    void ClearEventFrame();
    void cmdClear_Click();
    void cmdClose_Click();
    void txtName_GotFocus();
    void imcCategory_GotFocus();
    void imcSeverity_GotFocus();
    void txtDescription_GotFocus();
    void optInsertLoc_GotFocus(qint16 Index);
    void chkSysInfo_GotFocus(qint16 Index);
    // Corrects commas, apostrophes and line breaks in the field and refuses
    // characters a source file cannot hold.
    void txtName_LostFocus();
    void txtDescription_LostFocus();
    void cmbApplication_LostFocus();
    // Gives `control` the keyboard focus; its focus handler runs as when the
    // user moved there, also while the dialog is not the active window.
    void SetFocus(QWidget* control);

    // ---- Editor: field checks (TLAddin/editor) --------------------------
    // Position (from 0) of the first item of a sorted list equal to the
    // text, letter case ignored; -1 when none is.
    qint32 FindExactInCombo(const QComboBox* Ctl, const QString& strSearchFor);
    // True when the pages hold a whole definition; otherwise the first gap's
    // label, page and control, and bProcedureComplete false when that gap is
    // the project, component or procedure.
    bool LocationIsDefined(QString& strMissingField, qint32& lngMissingPage, QWidget*& ctlMissing,
                           bool& bProcedureComplete);
    void InformMissing(const QString& strMissingField, qint32 lngMissingPage, QWidget* ctlMissing);
    // Position (from 1) of the last item whose text equals the text, letter
    // case ignored; -1 when none does.
    qint32 FindExactInListView(const VariableList* lvw, const QString& strSearchFor);
    qint32 FindExactInImageCombo(const ImageCombo* imc, const QString& strSearchFor);
    // A new event from the pages; callers check the pages first.
    std::shared_ptr<clsEvent> CreateEventFromTabView();
    qint32 GetSystemOptions();
    void GetSelectedVariables(colVariables& variables);

    // ---- Editor: reading the tree (TLAddin/editor) ----------------------
    // A new event read from an event node and its detail nodes.
    std::shared_ptr<clsEvent> CreateEventFromTreeView(QTreeWidgetItem* node);
    void tvwAllEvents_NodeClick(QTreeWidgetItem* node);
    // Shows the event of the node (or of strCurrentEventKey below level 3).
    void NameClick(QTreeWidgetItem* node);
    void SetSysInfoChecks(const QString& EventName, const QString& Application);

    // ---- Editor: event commands (TLAddin/editor) ------------------------
    void cmdAddEvent_Click();
    void cmdEditEvent_Click();
    void cmdUpdateEvent_Click();
    void cmdRemoveEvent_Click();
    void cmbApplication_GotFocus();
    // True when the event's line went in.
    bool AddEvent();
    bool RemoveEvent();

    // ---- Editor: the tree's commands (TLAddin/editor) -------------------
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
    // A press in the tree: records the node hit; a right press selects it
    // and opens its kind's menu with the items its state allows.
    void tvwAllEvents_MouseDown(qint16 Button, qint16 Shift, float x, float y);
    void mnuEnableAppEvents_Click();
    void mnuDisableAppEvents_Click();
    void mnuFlagAppEvents_Click();
    void mnuUnflagAppEvents_Click();
    void mnuEnableCategoryEvents_Click();
    void mnuDisableCategoryEvents_Click();
    void mnuFlagCategoryEvents_Click();
    void mnuUnflagCategoryEvents_Click();
    void mnuEnableEvent_Click();
    void mnuDisableEvent_Click();
    void mnuFlagEvent_Click();
    void mnuUnflagEvent_Click();
    void mnuRemoveEvent_Click();
    void mnuRemoveCategoryEvents_Click();
    void mnuRemoveAppEvents_Click();

    // ---- Editor: editing the tree in place (TLAddin/editor) --------------
    // Only an event's label (level 3) may be edited.
    void tvwAllEvents_BeforeLabelEdit(bool& Cancel);
    // The edit of the label of the node under `key` ended with NewString: an
    // event is renamed. The edited node, not the selection, which may have
    // moved on by the time the edit ends.
    void tvwAllEvents_AfterLabelEdit(const QString& key, const QString& NewString);
    // Rewrites the event's own line under the new name. A name that is blank,
    // another event's of the application, or more than a source line holds
    // is refused with the pages' messages; the node keeps its label.
    void ChangeEventName(QTreeWidgetItem* node, const QString& newName);
    // Changes nothing: renaming a category is not offered.
    void ChangeCatName(QTreeWidgetItem* node, const QString& newName);
    void mnuChangeCatName_Click();
    // Deleting a node (the Del key): a detail node is refused; the events
    // below an application, category or event node go from the code, and
    // their nodes with them.
    void tvwAllEvents_BeforeNodeDelete(QTreeWidgetItem* node, bool& Cancel);
    void tvwAllEvents_AfterNodeDelete(QTreeWidgetItem* node);
    // Expanding an event or one of its groups shows that event.
    void tvwAllEvents_Expand(QTreeWidgetItem* node);
    // Writes the name, project and description of every event of the
    // selected application into a copy of the template the user names; the
    // system's own files are refused as targets, and the file is put in
    // place only when complete.
    void mnuExportAppDefinitions_Click();

    // ---- Editor: categories (TLAddin/editor) ----------------------------
    void LoadCategories();
    void cmdAddCategory_Click();
    void cmdRemoveCategory_Click();

    // ---- Editor: the event tree (TLAddin/editor) ------------------------
    // Adds the nodes of one event (application and category when missing)
    // and makes the event node's key current when it creates it.
    void WriteTree(clsEvent& Event);
    bool CheckNodeExist(const QString& Key);

    // ---- Instrumentation: the logging line (TLAddin/instrument) ---------
    // The event's logging line, without indentation; an empty comment
    // becomes a single blank, in the record too.
    QString CreateLogCall(clsEvent& Event);
    // The logging line of the event the pages define.
    QString CreateLogCall();
    // CreateLogCall checked: the line must read back to the record exactly,
    // else run-time error 5 and nothing is written anywhere.
    QString BuildLogLine(clsEvent& Event);
    // Overwrites the record's fields from a logging line; true when the line
    // reads strictly (a line that does not may be shown, never rewritten).
    bool GetLogCallParameters(const QString& Line, clsEvent& Event);
    // Cuts the next token off `Text`: mode 3 the status, 0 the first word,
    // 1 the next argument (a quoted one whole, its doubled quotes undone).
    QString GetParameter(QString& Text, qint32 Mode);

    // ---- Instrumentation: lines in code modules (TLAddin/instrument) ----
    // The line of the event's logging line (by its application and event
    // name) in the component, or -1 after telling the user.
    void GetTrueEventLine(const QString& ProjectName, const QString& ComponentName, const QString& MethodName,
                          qint32& Line, const QString& EventName, const QString& Application);
    // A logging line a removal deleted; `component` is valid only for the
    // edit that follows the removal straight away.
    struct RemovedLine {
        ide::VBComponent* component = nullptr;
        qint32 line = 0;
        QString text;
    };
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

    // ---- Instrumentation: declaration and reference ---------------------
    // Gives every open project the logging object's declaration (in a
    // standard module, "modTracelet" when none has it) and the reference to
    // the data marshal in the system directory; a missing reference file is
    // passed over quietly.
    void SetPrototype();
    // Sets `found` when a declaration line of the component declares the
    // logging object (a commented line does not); never clears it.
    void CheckForPrototype(ide::VBComponent& component, bool& found);
    void InsertPrototype(ide::VBComponent& component, bool found);
    // Inserts the statement that releases the logging object at the top of
    // the form's Form_Unload (made when missing) or of a procedure the user
    // picks; "Success".
    QString DestroyMarshallClass(ide::VBComponent& component);

    // ---- Instrumentation: rescan ----------------------------------------
    // Clears the pages and writes the tree anew from every logging line of
    // the open projects, rewriting a line whose project or procedure name is
    // stale and renaming a second event of a name; lines that do not read
    // strictly are told about and left as they are. Always true.
    bool RefreshTree();
    // Chooses the active project and the active code window's component on
    // the Location page, for a new event.
    void PrePopulateData();
    void ShowSplash();

    // ---- Instrumentation: insert location -------------------------------
    // Sets lngInsertPoint for the chosen procedure: 0 its top, 1 a line the
    // user picks (while adding or editing), 2 its end.
    void optInsertLoc_Click(qint16 Index);
    // The first line after the declaration and the Dim, Static and comment
    // statements of the procedure cmbFunction names.
    qint32 GetTopInsertLocation(ide::VBComponent& component);
    // The procedure's End Sub or End Function line; 0, after telling the
    // user, when it has none.
    qint32 InsertAtEnd(ide::VBComponent& component, const QString& procName);

    // ---- Instrumentation: location lists --------------------------------
    void cmbProject_GotFocus();
    void PopulateProjectCombo(SortedCombo* ProjectCmb);
    void cmbModule_GotFocus();
    void PopulateModuleCombo(ide::VBComponents& vbcComponents, SortedCombo* ModuleCombo);
    void cmbFunction_GotFocus();
    void PopulateFunctionCombo(const QString& strVBProject, const QString& strVBComponent, SortedCombo* cmbFunct);
    void lvwVariables_GotFocus();

    // ---- Instrumentation: variable discovery ----------------------------
    // Appends the loggable variables in scope to lvwVariables.
    void PopulateVariables(const QString& project, const QString& component, const QString& procedure);
    // The loggable variables of the component's declarations section, then
    // (when both component names agree) the procedure's parameters and Dim
    // and Static lines; a property procedure has none. Each named
    // "component.variable"; no collection after a failure that left.
    std::shared_ptr<colVariables> GetAllVariables(const QString& project, const QString& component,
                                                  const QString& procedure, const QString& secondComponent);
    void GetModuleGlobal(const QString& line, colVariables& collection, ide::VBComponent& component);
    void GetAllVarsOnLine(QString& declaration, colVariables& collection, const QString& scope,
                          ide::VBComponent& component);
    QString GetVariableName(QString& declaration, ide::VBComponent& component);
    bool IsAllowed(const QString& typeText, const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void createPages();
    void createButtons();
    // The focus handler of a control, if it has one.
    void gotFocus(QWidget* control);
    void lostFocus(QWidget* control);
    void connectCommands();
    void createMenus();
    // The tree's label edits, Del key and expansion (TreeEditing.cpp).
    void connectTreeEditing();
    void deleteNode(QTreeWidgetItem* node);
    // The event commands' steps (EventCommands.cpp).
    bool updateEditedEvent();
    // The node of the event the pages show, or nullptr.
    QTreeWidgetItem* shownEvent() const;
    // After the tree lost nodes: when the event the pages showed went with
    // them, the pages show the tree's selection, or nothing.
    void followShownEvent();
    // Rewrites the event's own line after `change` altered the record read
    // from it; `change` returns false when nothing is to change.
    void rewriteEvent(guard::Procedure& p, QTreeWidgetItem* node, const std::function<bool(clsEvent&)>& change);
    // The keys of the node's children, in tree order.
    QStringList childKeys(QTreeWidgetItem* node) const;
    void selectAfterRemoval(const QString& removedKey, const QString& nextSiblingKey, const QString& categoryKey);

    // The rescan's steps: a component, one of its logging lines, a duplicate.
    struct RescanState;
    void rescanComponent(guard::Procedure& p, RescanState& scan, ide::VBProject& project, ide::VBComponent& component);
    void rescanLine(guard::Procedure& p, RescanState& scan, ide::VBProject& project, ide::VBComponent& component,
                    const QString& line, const logline::ParsedLine& parsed);
    void renameDuplicate(guard::Procedure& p, RescanState& scan, ide::VBProject& project, ide::VBComponent& component,
                         const QString& procName, const QString& trailingComment);

    RemovedLine deleteLogLine(ide::VBComponent& component, qint32 line);

    // The variables in scope where the event's line stands (GetAllVariables).
    std::shared_ptr<colVariables> variablesInScope(const clsEvent& Event);
    // While a rescan runs, the variables in scope of each procedure read so
    // far, by project, component and procedure: the rescan changes logging
    // lines only, which declare no variables.
    QHash<QString, std::shared_ptr<colVariables>>* rescanScopes_ = nullptr;

    // The controls' focus events in Visual Basic's order.
    widgets::FocusEvents* focus_ = nullptr;
    // Key of the event node whose definition the pages show; empty while
    // they show none (nothing, or a new definition). Edit, Update and Remove
    // act on this event only.
    QString shownEventKey_;
};

} // namespace tracelet::addin
