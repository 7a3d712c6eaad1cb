/*
 * Cuts a report into pages by walking every band's height once, in the constructor. The walk
 * records the position of each page's first band and of each group's header. bands() then rebuilds
 * one page's Band values: bandAt() decodes the page's first position, and next() steps from band
 * to band, so only the visible page's bands are ever built.
 */
#include "TLViewer/reports/ReportPages.h"

#include "TLViewer/reports/ReportData.h"
#include "TLViewer/reports/ReportDefinition.h"

#include <algorithm>

namespace tracelet::viewer {

ReportPages::ReportPages(const ReportData& data, const ReportDefinition& definition, int bodyHeight)
{
    qint64 position = 0;
    int y = 0;
    firstBand_.push_back(0);
    // A band goes to the next page only when the current page already holds something. A band
    // taller than the body therefore still takes a page of its own. For example, with a body
    // height of 10000, the 4360 report header plus a 492 group header leave room for 22 details of
    // 226 (4852 + 22·226 = 9824) before the 23rd one starts a new page.
    const auto place = [&](int height) {
        if (y > 0 && y + height > bodyHeight) {
            firstBand_.push_back(position);
            y = 0;
        }
        y += height;
        ++position;
    };
    place(definition.reportHeaderHeight);
    for (const ReportData::Group& group : data.groups()) {
        groupCounts_.push_back(group.count);
        groupStart_.push_back(position);
        place(definition.groupHeaderHeight);
        for (qsizetype k = 0; k < group.count; ++k)
            place(definition.detailHeight);
        place(definition.groupFooterHeight);
    }
    place(definition.reportFooterHeight);
    bandTotal_ = position;
}

std::vector<Band> ReportPages::bands(int page) const
{
    // at() throws for a page outside [0, count()). The end of a page is the next page's first
    // band, or bandTotal_ for the last page.
    const qint64 first = firstBand_.at(std::size_t(page));
    const qint64 end = page + 1 < count() ? firstBand_[std::size_t(page) + 1] : bandTotal_;
    std::vector<Band> bands;
    bands.reserve(std::size_t(end - first));
    Band band = bandAt(first);
    for (qint64 position = first; position < end; ++position, band = next(band))
        bands.push_back(band);
    return bands;
}

Band ReportPages::bandAt(qint64 position) const
{
    // Position 0 is always the report header (the default Band). The last position is always the
    // report footer, so a report without groups never reaches the search below.
    if (position == 0)
        return {};
    if (position == bandTotal_ - 1)
        return {Band::ReportFooter};
    // The group is the one whose header is the last at or before `position`. For example, with
    // counts {2, 3}, groupStart_ is {1, 5}. Position 7 gives group 1 at offset 2, which is detail
    // 1. Position 4 gives group 0 at offset 3, which is more than 2, so it is that group's footer.
    const auto after = std::ranges::upper_bound(groupStart_, position);
    const int group = int(after - groupStart_.begin()) - 1;
    const qint64 offset = position - groupStart_[std::size_t(group)];
    if (offset == 0)
        return {Band::GroupHeader, group};
    if (offset > groupCounts_[std::size_t(group)])
        return {Band::GroupFooter, group};
    return {Band::Detail, group, offset - 1};
}

Band ReportPages::next(const Band& band) const
{
    const int groups = int(groupCounts_.size());
    switch (band.kind) {
    case Band::ReportHeader:
        return groups > 0 ? Band{Band::GroupHeader, 0} : Band{Band::ReportFooter};
    case Band::GroupHeader:
    case Band::Detail: {
        // A group with no rows goes straight from its header to its footer.
        const qsizetype nextDetail = band.kind == Band::Detail ? band.detail + 1 : 0;
        if (nextDetail < groupCounts_[std::size_t(band.group)])
            return {Band::Detail, band.group, nextDetail};
        return {Band::GroupFooter, band.group};
    }
    case Band::GroupFooter:
        return band.group + 1 < groups ? Band{Band::GroupHeader, band.group + 1} : Band{Band::ReportFooter};
    case Band::ReportFooter:
        break;
    }
    // The report footer steps to itself. bands() calls next() once more after its last band, so
    // this keeps that last step defined.
    return {Band::ReportFooter};
}

} // namespace tracelet::viewer
