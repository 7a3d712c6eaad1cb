#pragma once

#include <QDBusConnection>
#include <QObject>

class QAction;
class QWidget;

namespace tracelet::viewer {

class ReportSelection;

// Report Preview: shows the window of the chosen report, loading it first
// (which reads the whole live log) unless it is open already; an open window
// is shown as it is, without reading again. Nothing without a chosen report.
void previewReport(const QDBusConnection& bus = QDBusConnection::sessionBus());

// Print Report: prints the chosen report on the session printer and unloads
// its window. A report whose window is open prints what it shows and closes;
// otherwise the window loads unseen for the job. Nothing without a chosen
// report. Failures are told in a message box; a window loaded for the job
// never stays behind.
void printReport(const QDBusConnection& bus = QDBusConnection::sessionBus());

// The main window's report commands, to be placed on its toolbar and menus:
// the Print Report, Select Report and Report Preview buttons with their
// pictures, and the "&Print Report" and "&Report" menu items. Select Report
// pops its menu up at the mouse position. GUI thread.
class ReportCommands : public QObject {
    Q_OBJECT

public:
    explicit ReportCommands(QWidget* window, const QDBusConnection& bus = QDBusConnection::sessionBus());

    // A stored log is on view: every report command is disabled; false
    // enables them again.
    void setStoredMode(bool stored);

    QAction* printReportButton;   // ARReportPrinter
    QAction* selectReportButton;  // ARRepotSelect, its menu the pop-up
    QAction* reportPreviewButton; // ARReport
    QAction* printReportItem;     // PrtReport, in "&File"
    QAction* reportItem;          // PrvReport, in "&Tools"
    ReportSelection* selection;
};

} // namespace tracelet::viewer
