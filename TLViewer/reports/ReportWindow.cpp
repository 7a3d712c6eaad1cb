/*
 * Report windows, at most one registered per ReportKind in a file-level slot array that instance()
 * reuses. The constructor fills its slot, and Unload, closeEvent and the destructor clear it, so a
 * window being deleted is never handed out again. Load reads graph rows from the log store over
 * D-Bus and builds a Report laid out for the session printer's page. Printing and PDF export reuse
 * that Report and show failures in message boxes.
 */
#include "TLViewer/reports/ReportWindow.h"

#include "BWDB/client/LogsProxy.h"
#include "TLViewer/reports/Report.h"
#include "TLViewer/reports/ReportFailure.h"
#include "TLViewer/reports/ReportViewer.h"
#include "TLViewer/reports/SessionPrinter.h"
#include "platform/base/Error.h"
#include "platform/dialogs/DialogService.h"
#include "platform/dialogs/Placement.h"
#include "platform/print/PrintJob.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrinter>
#include <QVBoxLayout>

#include <array>

namespace tracelet::viewer {

namespace {

struct WindowFacts {
    const char* name;
    const char* caption;
};
// Indexed by ReportKind's value, so the order must match the enum; names become object names and
// captions window titles.
constexpr std::array<WindowFacts, 5> kWindows{{{"RepUser", "User Analysis"},
                                               {"RepMachine", "Machine Analysis"},
                                               {"RepApplication", "Application  Analysis"},
                                               {"RepEvent", "Event Analysis"},
                                               {"RepSeverity", "Severity Analysis"}}};

// Not owning: windows delete themselves.
std::array<ReportWindow*, 5> loadedWindows{};

ReportWindow*& slot(ReportKind kind) { return loadedWindows[std::size_t(kind)]; }

// Keeps the hourglass up while the window reads the log.
struct WaitCursor {
    // Restores the cursor even when Load throws.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

ReportWindow::ReportWindow(ReportKind kind, const QDBusConnection& bus)
    : QWidget(nullptr), kind_(kind), bus_(bus), viewer_(new ReportViewer(this))
{
    const WindowFacts& facts = kWindows[std::size_t(kind)];
    setObjectName(QString::fromLatin1(facts.name));
    setWindowTitle(QString::fromLatin1(facts.caption));
    // Closing deletes the window, and the destructor then clears its slot.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1016, 741);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint); // the window may shrink below the viewer's wishes
    layout->addWidget(viewer_);
    connect(viewer_, &ReportViewer::printRequested, this, [this] {
        try {
            PrintReport();
        } catch (const std::exception& e) {
            tellPrintFailure(kind_, e, this);
        }
    });
    connect(viewer_, &ReportViewer::exportRequested, this, &ReportWindow::ExportReport);
    slot(kind) = this;
}

ReportWindow::~ReportWindow()
{
    // Clears only its own entry, so a newer window of the same kind stays registered.
    if (slot(kind_) == this)
        slot(kind_) = nullptr;
}

ReportWindow* ReportWindow::loaded(ReportKind kind) { return slot(kind); }

ReportWindow& ReportWindow::instance(ReportKind kind, const QDBusConnection& bus)
{
    if (ReportWindow* window = slot(kind))
        return *window;
    switch (kind) {
    case ReportKind::User: return *new RepUser(bus);
    case ReportKind::Machine: return *new RepMachine(bus);
    case ReportKind::Application: return *new RepApplication(bus);
    case ReportKind::Event: return *new RepEvent(bus);
    // Severity leaves the switch, so the final return serves it.
    case ReportKind::Severity: break;
    }
    return *new RepSeverity(bus);
}

void ReportWindow::Load()
{
    const WaitCursor wait;
    db::Recordset rows = bwdb::LogsProxy(bus_).GetGraphs();
    // Layout follows the printer's page at load time; PrintReport re-shows the report if printing
    // changes the paper.
    report_ = std::make_unique<Report>(reportDefinition(kind_), std::move(rows), sessionPrinter().printer().pageLayout());
    viewer_->setReport(report_.get());
}

void ReportWindow::PrintReport()
{
    // Load must have run first, since report_ is null until then.
    const QSizeF paper = report_->paperSize();
    print::print(sessionPrinter(), report_->definition().title, [this](QPrinter& printer) { report_->print(printer); });
    // Paper chosen since the report was shown has laid it out anew.
    if (report_->paperSize() != paper)
        viewer_->setReport(report_.get());
}

void ReportWindow::ExportReport()
{
    dialogs::FileRequest request;
    request.mode = dialogs::FileRequest::Save;
    request.title = tr("Export to PDF");
    request.fileName = report_->definition().title + QStringLiteral(".pdf");
    request.filter = QStringLiteral("PDF (*.pdf)");
    request.owner = this;
    const std::optional<QString> path = dialogs::service().file(request);
    // An empty optional means the dialog was cancelled.
    if (!path)
        return;
    try {
        writeReportPdf(*report_, *path);
    } catch (const Error& e) {
        // Only tracelet::Error is caught; writeReportPdf turns print errors into one that names
        // the file.
        tellFailure(e.message(), this);
    }
}

void ReportWindow::Unload()
{
    // Cleared before the deferred delete, so instance() makes a fresh window at once.
    slot(kind_) = nullptr;
    hide();
    deleteLater();
}

void ReportWindow::closeEvent(QCloseEvent* event)
{
    // Deletion comes after closing, so the slot is freed now.
    slot(kind_) = nullptr;
    QWidget::closeEvent(event);
}

void ReportWindow::showEvent(QShowEvent* event)
{
    // Centres only on the first show, so later shows keep wherever the user moved it.
    if (!shownBefore_) {
        shownBefore_ = true;
        dialogs::place(*this, nullptr); // centred on the screen
    }
    QWidget::showEvent(event);
}

void writeReportPdf(Report& report, const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageLayout(report.paper());
    writer.setTitle(report.definition().title);
    writer.setCreator(QStringLiteral("Tracelet 2000"));
    try {
        report.print(writer);
    } catch (const Error&) {
        throw Error(QStringLiteral("Pdf"), QStringLiteral("The PDF file %1 cannot be written.").arg(path));
    }
}

} // namespace tracelet::viewer
