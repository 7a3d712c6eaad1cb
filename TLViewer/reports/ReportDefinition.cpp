/*
 * Builds the layouts of the five analysis reports once and hands them out by ReportKind. Each
 * builder starts from base(), which names the report and makes the topic column the first column.
 * It then sets all six columns: the topic, then severity and date (the Severity report uses its
 * own date column), then the other three kinds at fixed left edges. Some builders also change a
 * height or a count width. All column helpers go through column(), which makes the field's left
 * edge and width follow the heading's unless told otherwise.
 */
#include "TLViewer/reports/ReportDefinition.h"

namespace tracelet::viewer {

namespace {

constexpr int kHeadingHeight = 226;
constexpr int kLowHeading = 840;  // the last three headings of every report
constexpr int kHighHeading = 814; // the topic, "Severity" and "Date" headings

// A negative fieldLeft or fieldWidth means the field takes the heading's value. For example,
// severity() gives a heading box (2226, 814, 1516, 226) and a field at 2226 that is 1516 wide.
ReportColumn column(const char16_t* heading, const char16_t* field, int left, int width, int headingTop,
                    int fieldLeft = -1, int fieldWidth = -1)
{
    return {QString::fromUtf16(heading), QString::fromUtf16(field), QRect(left, headingTop, width, kHeadingHeight),
            fieldLeft < 0 ? left : fieldLeft, fieldWidth < 0 ? width : fieldWidth};
}

ReportColumn severity() { return column(u"Severity", u"SeverityString", 2226, 1516, kHighHeading); }
// `width` sizes the heading. The field follows it unless `fieldWidth` is given: date(1212, 1658)
// gives a heading 1212 wide over a field 1658 wide, both at 3862.
ReportColumn date(int width = 1778, int fieldWidth = -1)
{
    return column(u"Date", u"TimeStamps", 3862, width, kHighHeading, -1, fieldWidth);
}
ReportColumn application(int left) { return column(u"Application", u"ApplicationName", left, 2046, kLowHeading); }
ReportColumn event(int left) { return column(u"Event", u"EventTypesString", left, 2046, kLowHeading); }
ReportColumn user(int left) { return column(u"User", u"UserName", left, 2046, kLowHeading); }
ReportColumn machine(int left, int fieldLeft = -1)
{
    return column(u"Machine", u"ClientMachine", left, 2046, kLowHeading, fieldLeft);
}

// Only the topic is set here. Every builder then assigns all six columns again and keeps
// d.columns[0] as the first of them.
ReportDefinition base(const char16_t* name, const char16_t* title, ReportColumn topic)
{
    ReportDefinition d;
    d.name = QString::fromUtf16(name);
    d.title = QString::fromUtf16(title);
    d.topicField = topic.field;
    d.columns[0] = topic;
    return d;
}

ReportDefinition crUser()
{
    ReportDefinition d = base(u"CrUser", u"User Analysis", column(u"User", u"UserName", 60, 2046, kHighHeading));
    d.columns = {d.columns[0], severity(), date(), application(5640), event(7680), machine(9720)};
    return d;
}

ReportDefinition crMachine()
{
    ReportDefinition d =
        base(u"CrMachine", u"Machine Analysis", column(u"Machine", u"ClientMachine", 60, 2046, kHighHeading));
    d.columns = {d.columns[0], severity(), date(), application(5640), event(7680), user(9720)};
    d.reportHeaderHeight = 4320;
    return d;
}

ReportDefinition crApplication()
{
    ReportDefinition d = base(u"CrApplication", u"Application Analysis",
                              column(u"Application", u"ApplicationName", 60, 2046, kHighHeading));
    d.columns = {d.columns[0], severity(), date(1212, 1658), event(5520), user(7560), machine(9600, 9646)};
    d.groupFooterHeight = 565;
    return d;
}

ReportDefinition crEvent()
{
    ReportColumn topic = column(u"Event", u"EventTypesString", 60, 2046, 780);
    // The field's left edge was already fixed at 60 by column(). Only the heading moves to 120 and
    // keeps its width of 2046, and its top is 780 instead of kHighHeading.
    topic.headingBox.moveLeft(120);
    ReportDefinition d = base(u"CrEvent", u"Event Analysis", topic);
    d.columns = {d.columns[0], severity(), date(), application(5640), user(7680), machine(9720)};
    return d;
}

ReportDefinition crSeverity()
{
    ReportDefinition d =
        base(u"CrSeverity", u"Severity Analysis", column(u"Severity", u"SeverityString", 60, 1516, kHighHeading));
    // The topic already is severity here, so the date takes the second place with its own heading
    // and field boxes, and the three columns after it start 2040 further left than in the other
    // reports.
    d.columns = {d.columns[0], column(u"Date", u"TimeStamps", 1696, 1904, kHighHeading, 1680, 1920),
                 application(3600), event(5640), user(7680), machine(9720)};
    d.countWidth = 1212;
    return d;
}

} // namespace

const ReportDefinition& reportDefinition(ReportKind kind)
{
    // Built on the first call and kept for the program's life. The order of the array must match
    // the order of ReportKind, because the kind is used as the index.
    static const std::array<ReportDefinition, 5> definitions{crUser(), crMachine(), crApplication(), crEvent(),
                                                             crSeverity()};
    return definitions[std::size_t(kind)];
}

} // namespace tracelet::viewer
