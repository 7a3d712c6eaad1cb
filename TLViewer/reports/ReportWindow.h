#pragma once

#include "TLViewer/reports/ReportDefinition.h"

#include <QDBusConnection>
#include <QWidget>

#include <memory>

namespace tracelet::viewer {

class Report;
class ReportViewer;

// A window previewing one analysis report: it reads the whole live log when it
// loads, builds the report once and shows it in a report viewer that fills the
// window at any size. One instance per report at a time (reportWindow());
// closing the window unloads it and releases the report. It has no owner, so
// it outlives the main window. GUI thread.
class ReportWindow : public QWidget {
    Q_OBJECT

public:
    ~ReportWindow() override;

    ReportKind kind() const { return kind_; }
    // The report, once loaded.
    Report* report() const { return report_.get(); }
    ReportViewer& viewer() { return *viewer_; }

    // Reads the log store's report rows and builds the report. Throws
    // tracelet::Error (com::BusError from the log store) when that fails.
    void Load();
    // Prints the report the window holds on the session printer, without a
    // dialog. Throws print::NoPrinter or tracelet::Error when it cannot.
    void PrintReport();
    // Asks for a file through the dialog service and writes the report to it
    // as PDF; a failure is told in a message box.
    void ExportReport();
    // Closes and releases the window; the next use loads a new one.
    void Unload();

    // The loaded window of a report, or nullptr.
    static ReportWindow* loaded(ReportKind kind);
    // The loaded window of a report, created (not loaded, not shown) when
    // there is none.
    static ReportWindow& instance(ReportKind kind, const QDBusConnection& bus);

protected:
    ReportWindow(ReportKind kind, const QDBusConnection& bus);
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ReportKind kind_;
    QDBusConnection bus_;
    std::unique_ptr<Report> report_;
    ReportViewer* viewer_;
    bool shownBefore_ = false;
};

// The five report windows.
template <ReportKind Kind>
class ReportWindowOf : public ReportWindow {
public:
    explicit ReportWindowOf(const QDBusConnection& bus) : ReportWindow(Kind, bus) {}
};
using RepUser = ReportWindowOf<ReportKind::User>;
using RepMachine = ReportWindowOf<ReportKind::Machine>;
using RepApplication = ReportWindowOf<ReportKind::Application>;
using RepEvent = ReportWindowOf<ReportKind::Event>;
using RepSeverity = ReportWindowOf<ReportKind::Severity>;

// Writes every page of `report` to the PDF file `path`. Throws
// tracelet::Error naming the file when it cannot be written.
void writeReportPdf(Report& report, const QString& path);

} // namespace tracelet::viewer
