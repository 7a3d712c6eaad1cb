// The toolbar, the key map, drag-out, the refresh key and the configure command.

#include "TLAddin/host/Globals.h"
#include "TLAddin/monitor/ConfigFlags.h"
#include "TLAddin/monitor/docAddIn.h"
#include "TLAddin/monitor/frmConfig.h"
#include "platform/base/RuntimeGuard.h"
#include "platform/grid/GridView.h"
#include "platform/ide/Windows.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollArea>

namespace tracelet::monitor {

// With two or more rows selected, only those are resumed; with one or none, every event is
// resumed.
void docAddIn::tlbPlay_Click()
{
    if (TDBGrid1->selectedCount() >= 2)
        pauseSelected(false, false);
    else
        pauseAll(false, QStringLiteral("tlbPlay_Click"));
}

void docAddIn::tlbPause_Click()
{
    if (TDBGrid1->selectedCount() >= 2)
        pauseSelected(true, false);
    else
        pauseAll(true, QStringLiteral("tlbPause_Click"));
}

// Stop only hides the tool window.
void docAddIn::tlbStop_Click()
{
    run(QStringLiteral("tlbStop_Click"), [](guard::Procedure& p) { p(1, [] { addin::toolWindow().setVisible(false); }); });
}

void docAddIn::tlbPageSetup_Click()
{
    run(QStringLiteral("tlbPageSetup_Click"), [this](guard::Procedure& p) { p(1, [this] { TDBGrid1->pageSetup(); }); });
}

void docAddIn::tlbPrintPreview_Click()
{
    run(QStringLiteral("tlbPrintPreview_Click"), [this](guard::Procedure& p) {
        p(1, [this] {
            // Preview, print and export follow the same rule as play and pause: two or more
            // selected rows mean the selection, anything less means all rows.
            if (TDBGrid1->selectedCount() >= 2)
                mnuPreviewSelected_Click();
            else
                mnuPreviewAll_Click();
        });
    });
}

void docAddIn::tlbPrint_Click()
{
    run(QStringLiteral("tlbPrint_Click"), [this](guard::Procedure& p) {
        p(1, [this] {
            if (TDBGrid1->selectedCount() >= 2)
                mnuPrintSelected_Click();
            else
                mnuPrintAll_Click();
        });
    });
}

void docAddIn::tlbExport_Click()
{
    run(QStringLiteral("tlbExport_Click"), [this](guard::Procedure& p) {
        int written = -1;
        p(1, [&] { written = exportRows(TDBGrid1->selectedCount() >= 2, QString()); });
        // A negative count from exportRows skips the message.
        if (written < 0)
            return;
        // The count is of the rows written.
        p(3, [&] { WriteSysMessage(QString::number(written) + QStringLiteral(" events exported to ") + lastExportPath_); });
    });
}

void docAddIn::tlbDelete_Click()
{
    run(QStringLiteral("tlbDelete_Click"), [this](guard::Procedure& p) { p(1, [this] { mnuDeleteSelected_Click(); }); });
}

// ---- Settings ----------------------------------------------------------------

frmConfig* docAddIn::configDialog() const { return config_; }

// New settings are compared with those in force when the dialog opened. A larger count, or zero
// (no limit), needs rows that are not held, so it reloads; a smaller one trims in place. Example:
// N 100 with N2 50 narrows, N2 200 reloads. With equal counts, the date decides.
void docAddIn::applyConfig(qint32 N, const QDateTime& D)
{
    const QDateTime D2 = GetDateSince();
    const qint32 N2 = mostRecentSetting();
    // An invalid date counts as no limit, so it sorts before every valid date; two invalid dates
    // are not before each other.
    const auto before = [](const QDateTime& a, const QDateTime& b) {
        return !a.isValid() ? b.isValid() : b.isValid() && a < b;
    };
    if (N2 > N || N2 == 0) {
        reloadAll(N2, D2);
    } else if (N2 < N) {
        narrow(N2, D2);
    } else if (!D2.isValid() || before(D2, D)) {
        reloadAll(N2, D2);
    } else if (before(D, D2)) {
        narrow(N2, D2);
    }
    UpdateSettings();
    // The applied flag is cleared so that the dialog loop waits for the next Apply. A pending
    // delete runs once, and its flag and application name are cleared.
    bConfigApplied = false;
    if (bDeleteRequested) {
        mnuDeleteAppEvents_Click();
        bDeleteRequested = false;
        strDeleteApplication.clear();
    }
}

void docAddIn::narrow(qint32 MostRecent, const QDateTime& DateSince)
{
    // The running load is dropped first, so its later pages cannot add rows outside the new
    // window.
    dropLoad();
    FilterXArray(MostRecent, DateSince);
    // The grid shows the rows left.
    bindAgain();
}

void docAddIn::tlbConfig_Click()
{
    if (config_) {
        // A second press brings the open dialog forward.
        config_->raise();
        config_->activateWindow();
        return;
    }
    run(QStringLiteral("tlbConfig_Click"), [this](guard::Procedure& p) {
        p(1, [] {
            bDeleteRequested = false;
            bConfigOpen = true;
        });
        QDateTime D;
        qint32 N = 0;
        // N and D are the baseline that applyConfig compares the new settings against.
        p(2, [&] {
            D = GetDateSince();
            N = mostRecentSetting();
        });
        QEventLoop wait;
        p(3, [&] {
            config_ = new frmConfig(this);
            // The local loop quits on Apply or on close, so the while loop below wakes only for
            // those two events.
            connect(config_, &frmConfig::applied, &wait, &QEventLoop::quit);
            connect(config_, &frmConfig::closed, &wait, &QEventLoop::quit);
            config_->show();
        });
        // Wakes at each Apply and at the close, not by spinning.
        while (bConfigOpen && config_) {
            // A pending Apply is handled before waiting. exec is entered only while the dialog is
            // open and nothing is pending, so an Apply flagged before exec is not missed.
            if (bConfigApplied)
                p(4, [&] { applyConfig(N, D); });
            if (bConfigOpen && config_ && !bConfigApplied)
                wait.exec();
        }
        bConfigOpen = false;
        config_ = nullptr; // closed; it deletes itself
        p(5, [this] {
            // The grid is set up again after the dialog closes, so that it picks up any changed
            // settings.
            SetupGrid();
            TDBGrid1->refresh();
        });
    });
}

// ---- Refresh, keys and drag-out ----------------------------------------------

void docAddIn::reloadAll(qint32 MostRecent, const QDateTime& DateSince)
{
    dropLoad();
    if (EventArray.rowCount() > 0)
        EventArray.clear();
    // The emptied array is bound at once so the grid shows no stale rows while the Reload load
    // fills it from offset 0.
    bindAgain();
    startLoad(EventLoad::Kind::Reload, MostRecent, DateSince, {}, 0);
}

void docAddIn::UserDocument_KeyDown(int KeyCode, int Shift)
{
    run(QStringLiteral("UserDocument_KeyDown"), [&](guard::Procedure& p) {
        // Shift bits as eventFilter builds them: 1 Shift, 2 Ctrl, 4 Alt. Any key with Alt is
        // ignored.
        if (Shift & 4)
            return;
        if (Shift == 0) {
            // Unmodified Delete (46) deletes the selection, and F5 (116) reloads with the current
            // settings.
            if (KeyCode == 46)
                p(1, [this] { mnuDeleteSelected_Click(); });
            else if (KeyCode == 116)
                p(2, [this] { reloadAll(mostRecentSetting(), GetDateSince()); });
            return;
        }
        if (!(Shift & 2))
            return;
        const bool shifted = Shift & 1;
        using Command = void (docAddIn::*)();
        struct Key {
            int code;
            Command plain;
            Command selected;
        };
        // Codes are the uppercase letters as eventFilter maps them. Ctrl runs plain, and
        // Ctrl+Shift runs selected. Example: Ctrl+P prints all, Ctrl+Shift+P prints the selection.
        static const Key keys[] = {
            {76, &docAddIn::mnuResumeAll_Click, &docAddIn::mnuResumeSelected_Click},
            {72, &docAddIn::mnuPauseAll_Click, &docAddIn::mnuPauseSelected_Click},
            {77, &docAddIn::tlbMaintain_Click, &docAddIn::tlbMaintain_Click},
            {66, &docAddIn::tlbStop_Click, &docAddIn::tlbStop_Click},
            {83, &docAddIn::tlbPageSetup_Click, &docAddIn::tlbPageSetup_Click},
            {82, &docAddIn::mnuPreviewAll_Click, &docAddIn::mnuPreviewSelected_Click},
            {80, &docAddIn::mnuPrintAll_Click, &docAddIn::mnuPrintSelected_Click},
            {87, &docAddIn::mnuExportAll_Click, &docAddIn::mnuExportSelected_Click},
            {70, &docAddIn::tlbConfig_Click, &docAddIn::tlbConfig_Click},
            {88, &docAddIn::mnuDeleteAppEvents_Click, &docAddIn::mnuDeleteSelected_Click},
            {67, &docAddIn::mnuCopyAll_Click, &docAddIn::mnuCopySelected_Click},
        };
        // Every code in the table is distinct, so at most one entry runs even without a break.
        for (const Key& key : keys) {
            if (key.code != KeyCode)
                continue;
            if (!shifted) {
                p(3, [&] { (this->*key.plain)(); });
            } else {
                // An entry with the same command both ways runs with Ctrl+Shift even with nothing
                // selected; the others need at least one selected row.
                const bool either = key.plain == key.selected;
                if (either || TDBGrid1->selectedCount() > 0)
                    p(4, [&] { (this->*key.selected)(); });
            }
        }
    });
}

bool docAddIn::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the scroller's viewport is forwarded so the document lays itself out again.
    if (event->type() == QEvent::Resize && watched == scroller_->viewport())
        UserDocument_Resize();
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        // Qt key values are turned into the codes KeyDown uses: A–Z become 65–90, Delete 46, F5
        // 116. Any other key goes on to the default handling.
        if (code >= Qt::Key_A && code <= Qt::Key_Z)
            code = code - Qt::Key_A + 65;
        else if (code == Qt::Key_Delete)
            code = 46;
        else if (code == Qt::Key_F5)
            code = 116;
        else
            return QWidget::eventFilter(watched, event);
        const Qt::KeyboardModifiers m = key->modifiers();
        const int shift = (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
        // Only the keys of the map; the grid keeps the others.
        if (code == 46 || code == 116 || (shift & 2)) {
            UserDocument_KeyDown(code, shift);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void docAddIn::TDBGrid1_DragCell()
{
    handle(QStringLiteral("TDBGrid1_DragCell"), [this](guard::Procedure& p) { p(1, [this] { TDBGrid1->dragOut(); }); });
}

std::unique_ptr<QMimeData> docAddIn::TDBGrid1_OLEStartDrag()
{
    std::unique_ptr<QMimeData> data;
    run(QStringLiteral("TDBGrid1_OLEStartDrag"), [&](guard::Procedure& p) {
        p(1, [&] {
            data = TDBGrid1->dragData();
            // When the grid offers no drag data, an object with empty text is returned instead.
            if (!data) {
                data = std::make_unique<QMimeData>();
                data->setText(QString());
            }
        });
    });
    return data;
}

} // namespace tracelet::monitor
