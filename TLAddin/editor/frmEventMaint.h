#pragma once

#include "TLAddin/editor/Controls.h"
#include "TLAddin/editor/EditorState.h"
#include "TLAddin/editor/EventTree.h"
#include "TLAddin/editor/TreeCommands.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QMenu;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tracelet::widgets {
class FocusEvents;
}

namespace tracelet::ide {
class CodePage;
class VBComponent;
class VBComponents;
} // namespace tracelet::ide

namespace tracelet::addin {

class clsEvent;
class colVariables;

// The position, counted from 1, of the image "Other" in the dialog's image
// list; every rescan sets it. Category icon value v stands for the image at
// lngOtherImageIndex + v.
extern qint32 lngOtherImageIndex;

// The modal "Event Maintenance" dialog: the tree of applications, categories
// and events of the open projects and the four editor pages (Description,
// Location, Variables, System) over the editor's state (EditorState), the
// tree's commands (TreeCommands) and the code instrumentation
// (TLAddin/instrument). Its procedures fill and read the controls; each
// reports its run-time errors under module "frmEventMaint" and its own name.
// The controls are reached by their object names. GUI thread only.
class frmEventMaint : public QDialog {
    Q_OBJECT
public:
    explicit frmEventMaint(QWidget* parent = nullptr);
    ~frmEventMaint() override;

    const ImageList& imlTreeview;
    EditorState& state() { return state_; }
    TreeCommands& commands() { return commands_; }
    // Empties the tree (after each showing).
    void clearTree();
    // The node state().nodClicked names, or nullptr when it is gone.
    QTreeWidgetItem* clickedNode() const;

    // ---- Pages and buttons ----------------------------------------------
    void DoFormInit();
    void SetButtons(qint32 mode);
    void EnableTabs(bool enabled);
    void TabTo(qint32 page);
    void pctEventTab_MouseDown(qint16 Index, qint16 Button, qint16 Shift, float X, float Y);
    void ClearEventFrame();
    void cmdClear_Click();
    void cmdClose_Click();
    void txtName_GotFocus();
    void imcCategory_GotFocus();
    void imcSeverity_GotFocus();
    void txtDescription_GotFocus();
    void optInsertLoc_GotFocus(qint16 Index);
    void chkSysInfo_GotFocus(qint16 Index);
    void txtName_LostFocus();
    void txtDescription_LostFocus();
    void cmbApplication_LostFocus();
    // Gives `control` the keyboard focus; its focus handler runs as when the
    // user moved there, also while the dialog is not the active window.
    void SetFocus(QWidget* control);

    // ---- Field checks and the pages' event ------------------------------
    qint32 FindExactInCombo(const QComboBox* Ctl, const QString& strSearchFor);
    bool LocationIsDefined(QString& strMissingField, qint32& lngMissingPage, QWidget*& ctlMissing,
                           bool& bProcedureComplete);
    void InformMissing(const QString& strMissingField, qint32 lngMissingPage, QWidget* ctlMissing);
    // Position (from 1) of the item named so, as names compare in `codePage`.
    qint32 FindExactInListView(const VariableList* lvw, const QString& strSearchFor, const ide::CodePage& codePage);
    qint32 FindExactInImageCombo(const ImageCombo* imc, const QString& strSearchFor);
    std::shared_ptr<clsEvent> CreateEventFromTabView();
    qint32 GetSystemOptions();
    void GetSelectedVariables(colVariables& variables);
    // The logging line of the event the pages define.
    QString CreateLogCall();

    // ---- Showing the tree's events --------------------------------------
    void tvwAllEvents_NodeClick(QTreeWidgetItem* node);
    void NameClick(QTreeWidgetItem* node);
    void SetSysInfoChecks(const QString& EventName, const QString& Application);
    bool RefreshTree();
    void PrePopulateData();
    void ShowSplash();

    // ---- Event commands -------------------------------------------------
    void cmdAddEvent_Click();
    void cmdEditEvent_Click();
    void cmdUpdateEvent_Click();
    void cmdRemoveEvent_Click();
    void cmbApplication_GotFocus();
    bool AddEvent();
    bool RemoveEvent();

    // ---- The tree's menus and edits -------------------------------------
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
    void tvwAllEvents_BeforeLabelEdit(bool& Cancel);
    void tvwAllEvents_AfterLabelEdit(const QString& key, const QString& NewString);
    void ChangeEventName(QTreeWidgetItem* node, const QString& newName);
    void ChangeCatName(QTreeWidgetItem* node, const QString& newName);
    void mnuChangeCatName_Click();
    void tvwAllEvents_BeforeNodeDelete(QTreeWidgetItem* node, bool& Cancel);
    void tvwAllEvents_AfterNodeDelete(QTreeWidgetItem* node);
    void tvwAllEvents_Expand(QTreeWidgetItem* node);
    void mnuExportAppDefinitions_Click();

    // ---- Categories -----------------------------------------------------
    void LoadCategories();
    void cmdAddCategory_Click();
    void cmdRemoveCategory_Click();

    // ---- Location and variables -----------------------------------------
    void optInsertLoc_Click(qint16 Index);
    qint32 GetTopInsertLocation(ide::VBComponent& component);
    qint32 InsertAtEnd(ide::VBComponent& component, const QString& procName);
    void cmbProject_GotFocus();
    void PopulateProjectCombo(SortedCombo* ProjectCmb);
    void cmbModule_GotFocus();
    void PopulateModuleCombo(ide::VBComponents& vbcComponents, SortedCombo* ModuleCombo);
    void cmbFunction_GotFocus();
    void PopulateFunctionCombo(const QString& strVBProject, const QString& strVBComponent, SortedCombo* cmbFunct);
    void lvwVariables_GotFocus();
    void PopulateVariables(const QString& project, const QString& component, const QString& procedure);
    QString DestroyMarshallClass(ide::VBComponent& component);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class frmAddCategory;
    friend class frmGetProtoComp;
    friend class frmInsertCall;

    void Form_Load();
    void createPages();
    void createButtons();
    void connectCommands();
    void createMenus();
    void connectTreeEditing();
    void gotFocus(QWidget* control);
    void lostFocus(QWidget* control);
    void deleteNode(QTreeWidgetItem* node);
    bool updateEditedEvent();
    // The node of the event the pages show, or nullptr.
    QTreeWidgetItem* shownEvent() const;
    // After the tree lost nodes: when the event the pages showed went with
    // them, the pages show the tree's selection, or nothing.
    void followShownEvent();
    void selectAfterRemoval(const QString& removedKey, const QString& nextSiblingKey, const QString& categoryKey);

    // ---- Controls -------------------------------------------------------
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
    // The controls' focus events in Visual Basic's order.
    widgets::FocusEvents* focus_ = nullptr;

    EditorState state_;
    TreeCommands commands_;
};

} // namespace tracelet::addin
