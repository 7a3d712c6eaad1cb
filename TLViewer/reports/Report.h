#pragma once

#include "TLViewer/reports/ReportData.h"
#include "TLViewer/reports/ReportDefinition.h"
#include "TLViewer/reports/ReportPages.h"

#include <QDate>
#include <QPageLayout>

#include <memory>

class QPainter;
class QPagedPaintDevice;

namespace tracelet::viewer {

class ReportPainter;

// An analysis report: a definition filled with the log store's rows, grouped,
// counted and cut into pages once for one paper. Any page can be drawn with a
// QPainter on any device: the preview, a printer, a PDF file. The layout is
// drawn at its true size inside quarter-inch margins where it fits, else
// scaled down to the paper's width, alike on every page. GUI thread.
class Report {
public:
    // Throws tracelet::Error when `rows` lack a report field.
    Report(const ReportDefinition& definition, db::Recordset rows, const QPageLayout& paper,
           QDate printDate = QDate::currentDate());
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    const ReportDefinition& definition() const { return definition_; }
    const ReportData& data() const { return data_; }
    int pageCount() const { return pages_->count(); }
    const ReportPages& pages() const { return *pages_; }
    // The paper in twips, and the page layout it came from.
    QSizeF paperSize() const { return paperSize_; }
    const QPageLayout& paper() const { return paper_; }
    // Lays the report out for another paper; nothing is done for the same paper.
    void setPaper(const QPageLayout& paper);

    // Draws page `page` (from 0). The painter's units are twips of the paper,
    // with the paper's top left corner at the origin.
    void drawPage(QPainter& painter, int page) const;
    // Draws every page on `device` (a printer, a PDF writer), one after the
    // other, laid out for the device's paper and placed from the paper's
    // corner whatever margins the device keeps. Throws tracelet::Error when
    // the device cannot be painted on.
    void print(QPagedPaintDevice& device);

private:
    ReportDefinition definition_;
    ReportData data_;
    QPageLayout paper_;
    QSizeF paperSize_;
    double scale_ = 1;
    double pageHeight_ = 0; // of the drawn layout, in its own twips
    std::unique_ptr<ReportPages> pages_;
    std::unique_ptr<ReportPainter> painter_;
};

} // namespace tracelet::viewer
