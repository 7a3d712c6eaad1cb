#pragma once

#include <QtGlobal>

#include <vector>

namespace tracelet::viewer {

class ReportData;
struct ReportDefinition;

// One printed section of a report. A report is a run of bands: the report
// header, then for each group its header, a detail line per row and its
// footer, then the report footer. Page headers and footers frame every page;
// on the first page the report header stands above the page header.
struct Band {
    enum Kind { ReportHeader, GroupHeader, Detail, GroupFooter, ReportFooter };
    Kind kind = ReportHeader;
    int group = 0;
    qsizetype detail = 0; // the row within its group, for a detail

    bool operator==(const Band&) const = default;
};

// The run of bands cut into pages: a band that would cross the bottom of a
// page's body starts the next page. Worked out once; finding a page's bands
// takes a binary search over the groups.
class ReportPages {
public:
    // `bodyHeight`: the height between a page's header and footer, in twips.
    ReportPages(const ReportData& data, const ReportDefinition& definition, int bodyHeight);

    int count() const { return int(firstBand_.size()); }
    // The bands of page `page` (from 0), in order.
    std::vector<Band> bands(int page) const;

private:
    Band bandAt(qint64 position) const;
    Band next(const Band& band) const;

    std::vector<qsizetype> groupCounts_;
    std::vector<qint64> groupStart_; // position of each group's header in the run
    std::vector<qint64> firstBand_;  // position of each page's first band
    qint64 bandTotal_ = 0;
};

} // namespace tracelet::viewer
