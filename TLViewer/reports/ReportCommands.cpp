/*
 * Runs the report commands. previewReport and printReport read the chosen report, reuse a loaded
 * ReportWindow or load one, then show it, or print it and unload it. ReportCommands creates the
 * toolbar and menu actions that trigger these functions, each holding its own copy of the bus
 * connection.
 */
#include "TLViewer/reports/ReportCommands.h"

#include "TLViewer/reports/ReportChoice.h"
#include "TLViewer/reports/ReportFailure.h"
#include "TLViewer/reports/ReportSelection.h"
#include "TLViewer/reports/ReportWindow.h"

#include "platform/pictures/Pictures.h"

#include <QAction>
#include <QCursor>

namespace tracelet::viewer {

namespace {

// The window of a report, loaded; nullptr after telling why it could not load.
ReportWindow* loadedWindow(ReportKind kind, const QDBusConnection& bus)
{
    // A window that is already loaded is returned as it is, so an open report is not read again.
    if (ReportWindow* open = ReportWindow::loaded(kind))
        return open;
    ReportWindow& window = ReportWindow::instance(kind, bus);
    try {
        window.Load();
        return &window;
    } catch (const std::exception& failure) {
        // A failed load is unloaded before the failure is told, so no half-filled window is left
        // for the next command.
        window.Unload();
        tellLoadFailure(kind, failure);
        return nullptr;
    }
}

QAction* command(QObject* parent, const QString& name, const QString& text, const QString& toolTip = {})
{
    auto* action = new QAction(text, parent);
    action->setObjectName(name);
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    return action;
}

} // namespace

void previewReport(const QDBusConnection& bus)
{
    const std::optional<ReportKind> kind = chosenReport();
    if (!kind)
        return;
    ReportWindow* window = loadedWindow(*kind, bus);
    if (!window)
        return;
    // Raising brings a visible window to the front. show and activateWindow then bring up a window
    // that was loaded but hidden.
    if (window->isVisible())
        window->raise();
    window->show();
    window->activateWindow();
}

void printReport(const QDBusConnection& bus)
{
    const std::optional<ReportKind> kind = chosenReport();
    if (!kind)
        return;
    // Checked before loading. It decides whether the failure message is tied to the window and
    // whether a failure unloads the window.
    const bool wasOpen = ReportWindow::loaded(*kind) != nullptr;
    ReportWindow* window = loadedWindow(*kind, bus);
    if (!window)
        return;
    try {
        window->PrintReport();
    } catch (const std::exception& failure) {
        // The window is passed only when the user already had it open; a window loaded just for
        // this job is unloaded instead.
        tellPrintFailure(*kind, failure, wasOpen ? window : nullptr);
        if (!wasOpen)
            window->Unload();
        return;
    }
    // After a successful print the window is unloaded, whether or not it was open before.
    window->Unload();
}

ReportCommands::ReportCommands(QWidget* window, const QDBusConnection& bus)
    : QObject(window), printReportButton(command(this, u"ARReportPrinter"_qs, tr("Print Report"), tr("Print Report"))),
      selectReportButton(command(this, u"ARRepotSelect"_qs, tr("Select Report"), tr("Select Report"))),
      reportPreviewButton(command(this, u"ARReport"_qs, tr("Report Preview"), tr("Report Preview"))),
      printReportItem(command(this, u"PrtReport"_qs, tr("&Print Report"))),
      reportItem(command(this, u"PrvReport"_qs, tr("&Report"))), selection(new ReportSelection(window))
{
    // The selection menu becomes the button's menu, so a toolbar button can offer it as a
    // drop-down as well as at the mouse.
    selectReportButton->setMenu(selection);
    // The pop-up opens where the mouse is, not under the button.
    connect(selectReportButton, &QAction::triggered, this, [this] { selection->popup(QCursor::pos()); });
    // Each icon is looked up by the button's tool tip text, so the tool tips double as picture
    // names.
    for (QAction* button : {printReportButton, selectReportButton, reportPreviewButton})
        button->setIcon(pictures::commandIcon(button->toolTip()));
    for (QAction* print : {printReportButton, printReportItem})
        connect(print, &QAction::triggered, this, [bus] { printReport(bus); });
    for (QAction* preview : {reportPreviewButton, reportItem})
        connect(preview, &QAction::triggered, this, [bus] { previewReport(bus); });
}

void ReportCommands::setStoredMode(bool stored)
{
    // All five actions follow the mode together, buttons and menu items alike.
    for (QAction* action : {printReportButton, selectReportButton, reportPreviewButton, printReportItem, reportItem})
        action->setEnabled(!stored);
}

} // namespace tracelet::viewer
