#pragma once

#include <QRect>
#include <QString>

#include <array>

// The content of the viewer's five analysis reports: what each one shows and
// where, in twips (1/1440 inch) from the top left corner of its section.
namespace tracelet::viewer {

enum class ReportKind { User, Machine, Application, Event, Severity };
inline constexpr std::array kReportKinds{ReportKind::User, ReportKind::Machine, ReportKind::Application,
                                         ReportKind::Event, ReportKind::Severity};

// The six fields of the log store's report answer, by the names the
// definitions bind them.
inline constexpr std::array kReportFields{u"TimeStamps", u"ClientMachine", u"ApplicationName",
                                          u"EventTypesString", u"SeverityString", u"UserName"};

// A face, size and weight of report text; every report text is Times New Roman.
struct ReportFont {
    QString family = QStringLiteral("Times New Roman");
    int points = 10;
    bool bold = false;
    bool underline = false;
};

// One of the six columns: its heading in the page header and its field in
// the detail lines. Headings and fields may stand apart.
struct ReportColumn {
    QString heading;
    QString field;
    QRect headingBox; // top measured from the top of the page header
    int fieldLeft = 0;
    int fieldWidth = 0;
};

struct ReportDefinition {
    QString name;  // "CrUser", ...
    QString title; // printed at the top of every page
    QString topicField;
    std::array<ReportColumn, 6> columns; // the first is the topic

    int reportHeaderHeight = 4360;
    int pageHeaderHeight = 1066;
    int groupHeaderHeight = 492;
    int detailHeight = 226;
    int groupFooterHeight = 539;
    int reportFooterHeight = 313;
    int pageFooterHeight = 678;

    QRect chartBox{0, 0, 5760, 4320};       // report header
    QRect pictureBox{8520, 840, 2880, 880}; // report header
    QRect titleBox{60, 0, 8000, 362};       // page header
    QRect printDateBox{60, 362, 948, 226};  // page header
    int topicTop = 226;                     // group header: the group's name
    int groupFooterTop = 266;               // group footer: name and count
    int countWidth = 1516;                  // group and grand-total counts
    int countHeight = 233;
    QRect pageNumberBox{10624, 452, 948, 226}; // page footer
    int lineHeight = 226;                   // every single-line text
    int layoutWidth = 11766;                // where the widest line ends

    ReportFont titleFont{.points = 16, .bold = true};
    ReportFont textFont{};
    ReportFont boldFont{.bold = true};
    ReportFont headingFont{.bold = true, .underline = true};
};

const ReportDefinition& reportDefinition(ReportKind kind);

} // namespace tracelet::viewer
