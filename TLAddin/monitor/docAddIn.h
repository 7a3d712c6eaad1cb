#pragma once

#include "TLAddin/monitor/EventColumns.h"
#include "TLAddin/monitor/EventLoad.h"
#include "platform/grid/GridArray.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QScrollArea;

namespace tracelet::grid {
class GridView;
struct CellTip;
} // namespace tracelet::grid
namespace tracelet::guard {
class Procedure;
}
namespace tracelet::widgets {
class FlatPictureButton;
}
namespace tracelet::bwdatalog {
class LogDataProxy;
}
namespace tracelet::db {
class Recordset;
}

namespace tracelet::addin {
class frmEventMaint;
}

namespace tracelet::monitor {

class frmConfig;

// The tool window's document "Tracelet.docAddin": the live event monitor.
// A toolbar with the status line over the event grid TDBGrid1, which shows
// EventArray (EventColumns.h): the events of the open projects, loaded at
// start-up and polled every 30 s, with their variables opened beneath them.
// Loads never wait for the log store: its answers are written into the array
// a slice at a time as they come, one load or poll at a time.
// The procedures keep the names the window's code gives them; each runs
// through the error report under module "docAddIn". The row work itself is
// in EventRows.h. GUI thread.
class docAddIn : public QWidget {
    Q_OBJECT

public:
    explicit docAddIn(QWidget* parent = nullptr);
    ~docAddIn() override; // UserDocument_Terminate

    // ---- Controls --------------------------------------------------------
    QWidget* pctToolbar;
    QLabel* lblSysMessage;
    grid::GridView* TDBGrid1;
    widgets::FlatPictureButton* tlbPlay;
    widgets::FlatPictureButton* tlbPause;
    widgets::FlatPictureButton* tlbMaintain;
    widgets::FlatPictureButton* tlbStop;
    widgets::FlatPictureButton* tlbPageSetup;
    widgets::FlatPictureButton* tlbPrintPreview;
    widgets::FlatPictureButton* tlbPrint;
    widgets::FlatPictureButton* tlbExport;
    widgets::FlatPictureButton* tlbConfig;
    widgets::FlatPictureButton* tlbDelete;
    QTimer tmrClearMessage; // 5000 ms
    QTimer tmrCheckDB;      // 30000 ms, the poll
    QTimer tmrExpandRebind; // 500 ms, one shot
    QMenu* mnuClick;
    QAction* mnuCopySelected;
    QAction* mnuCopyAll;
    QAction* mnuPauseAll;
    QAction* mnuPauseSelected;
    QAction* mnuResumeAll;
    QAction* mnuResumeSelected;
    QAction* mnuPreviewAll;
    QAction* mnuPreviewSelected;
    QAction* mnuPrintAll;
    QAction* mnuPrintSelected;
    QAction* mnuExportAll;
    QAction* mnuExportSelected;
    QAction* mnuDeleteSelected;
    QAction* mnuDeleteAppEvents;

    // ---- State -----------------------------------------------------------
    grid::GridArray EventArray{kColumnCount};
    ColMaxLen colMaxLen{};
    // The grid's approximate row count: the record count of the last load.
    qint32 approxCount = 0;
    // The position of "Other" in the editor's image list, minus 3.
    qint32 CategoryIconBase = 0;
    // Armed by a press in the Expand column; consumed by the next row change.
    bool bOutlineClick = false;
    // The data marshal object of the pause and resume commands.
    std::unique_ptr<bwdatalog::LogDataProxy> MarshalEvents;

    // ---- Lifecycle and poll (start-up, layout, poll, maintain) -------------
    void UserDocument_Initialize();
    void UserDocument_Resize();
    void UserDocument_Terminate();
    void tmrCheckDB_Timer();
    void tlbMaintain_Click();

    // ---- Loading ---------------------------------------------------------
    // Asks the store for a project's events (the load's statement 1); the
    // rows are written as the answer comes, and the load goes on with the
    // next project. Offset is the load's.
    void GetAllEvents(const QString& ProjectName, qint32 MostRecent, const QDateTime& DateSince,
                      const QDateTime& LastDate, qint32 Offset);
    void FilterXArray(qint32 MostRecent, const QDateTime& DateSince);
    QDateTime GetDateSince();
    // Whether a load or poll is under way.
    bool isLoading() const;
    // "MostRecent" as a whole number (absent: 0).
    qint32 mostRecentSetting();

    // ---- Grid, look and status line ---------------------------------------
    void WriteSysMessage(const QString& Text);
    void tmrClearMessage_Timer();
    void Autosize(const QString& Which);
    bool InValueList(const QString& ColumnName, const QString& ItemValue);
    void SetupGrid();
    void UpdateSettings();

    // ---- Sorting and outline ---------------------------------------------
    void TDBGrid1_HeadClick(int ColIndex);
    void TDBGrid1_RowColChange();
    void tmrExpandRebind_Timer();
    void ExpandOutline(const QString& Scope);
    void InsertVariablesIntoXArray(qint32 EventID);
    void ContractOutline(const QString& Scope);
    void RemoveVariables(const QList<qint64>& IDs, qint32 KeepEvent);

    // ---- Context menu and grid events ------------------------------------
    void TDBGrid1_MouseDown(Qt::MouseButton Button, int column, QPoint position);
    void TDBGrid1_ColMove(int from, int to, bool* Cancel);
    void TDBGrid1_FetchCellTips(grid::CellTip* tip);
    void mnuCopySelected_Click();
    void mnuCopyAll_Click();
    void mnuPauseAll_Click();
    void mnuPauseSelected_Click();
    void mnuResumeAll_Click();
    void mnuResumeSelected_Click();
    void mnuPreviewAll_Click();
    void mnuPreviewSelected_Click();
    void mnuPrintAll_Click();
    void mnuPrintSelected_Click();
    void mnuExportAll_Click();
    void mnuExportSelected_Click();
    void mnuDeleteSelected_Click();
    void mnuDeleteAppEvents_Click();
    void MarshalEvents_EventLogged(const QString& strProjectName);

    // ---- Toolbar, keys and drag-out ----------------------------------------
    void tlbPlay_Click();
    void tlbPause_Click();
    void tlbStop_Click();
    void tlbPageSetup_Click();
    void tlbPrintPreview_Click();
    void tlbPrint_Click();
    void tlbExport_Click();
    void tlbConfig_Click();
    void tlbDelete_Click();
    // Key code and modifier mask (Shift 1, Ctrl 2, Alt 4).
    void UserDocument_KeyDown(int KeyCode, int Shift);
    void TDBGrid1_DragCell();
    std::unique_ptr<QMimeData> TDBGrid1_OLEStartDrag();
    // F5: every open project read again.
    void reloadAll(qint32 MostRecent, const QDateTime& DateSince);

    // The settings dialog while it is open.
    frmConfig* configDialog() const;

    // The width a window opens with: the document's least width, or more
    // when the columns up to Name (Time and Category among them) need it.
    QSize sizeHint() const override;

signals:
    // A load or poll has ended: its rows are shown, or the rest was dropped.
    void loadEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The open projects' names, in the environment's order.
    static QStringList openProjects();
    // Runs a procedure of this window through the error report.
    void run(const QString& name, const std::function<void(guard::Procedure&)>& body);
    // The same for a procedure the event loop calls (nothing above it).
    void handle(const QString& name, const std::function<void(guard::Procedure&)>& body);
    void createToolbar();
    void createMenu();
    void connectGrid();
    void pauseAll(bool pause, const QString& name);
    void pauseSelected(bool pause, bool fullStop);
    bwdatalog::LogDataProxy& marshal();
    void printOrPreview(bool preview, bool selected);
    // Asks for the file and writes the rows; the rows written, -1 when cancelled.
    int exportRows(bool selected, const QString& proposed);
    QString proposedExportName() const;
    void bindAgain();
    void applyConfig(qint32 N, const QDateTime& D);
    // Keeps the rows shown within a smaller window, the store not asked.
    void narrow(qint32 MostRecent, const QDateTime& DateSince);
    void setCategoryItem(int row);

    // ---- The load under way (Loading.cpp) ----------------------------------
    // Starts asking the open projects in turn, dropping a load under way.
    void startLoad(EventLoad::Kind kind, qint32 MostRecent, const QDateTime& DateSince, const QDateTime& LastDate,
                   qint32 Offset);
    // Runs a step of the load through the guard (a poll's through its filter).
    void inLoad(const QString& name, const std::function<void(guard::Procedure&)>& body);
    // Has the bus start the log store, then asks the first project.
    void wakeStore();
    void askNextProject();
    void pageArrived(const db::Recordset& rows);
    void answerFinished();
    void answerFailed();
    void writeSlice();
    void finishProject();
    // Drops the answer still coming (after a reload, deletion, narrowing or
    // the window's end); the rows written stay.
    void dropLoad();
    void endLoad(bool dropped);

    std::unique_ptr<addin::frmEventMaint> frmEventMaint_;
    QPointer<frmConfig> config_;
    QString marshalConnection_;
    QString lastExportPath_;
    QWidget* content_;
    QScrollArea* scroller_;
    // The failure the poll last reported; repeated, it only shows in the
    // status line until a poll succeeds.
    std::optional<std::pair<qint32, QString>> pollFailure_;
    bool polling_ = false;
    bool tickFailed_ = false;
    bool terminated_ = false;
    std::unique_ptr<EventLoad> load_;
    quint64 loadSerial_ = 0;
    QString wakeConnection_;
    QTimer slicer_; // writes the next slice of the load once the environment had its turn
};

} // namespace tracelet::monitor
