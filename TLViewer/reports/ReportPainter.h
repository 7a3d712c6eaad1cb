#pragma once

#include "TLViewer/reports/FittedText.h"
#include "TLViewer/reports/ReportPages.h"

#include <QDate>

#include <array>
#include <vector>

class QPainter;

namespace tracelet::viewer {

class ReportData;
struct ReportDefinition;

// Draws the sections of a report's pages in the definition's own twips, from
// the top left corner of the page's layout. Keeps the fonts and the cut texts
// between pages.
class ReportPainter {
public:
    ReportPainter(const ReportDefinition& definition, const ReportData& data, QDate printDate);

    // `height`: the page's height in the layout's twips; the page footer
    // stands at its bottom.
    void drawPage(QPainter& painter, int page, const std::vector<Band>& bands, double height);

private:
    struct Fonts {
        explicit Fonts(const ReportDefinition& definition);
        QFont title, text, bold, heading;
    };
    ReportPainter(const ReportDefinition& definition, const ReportData& data, QDate printDate, const Fonts& fonts);

    void drawPageHeader(QPainter& painter, double top);
    void drawPageFooter(QPainter& painter, double top, int pageNumber);
    void drawBand(QPainter& painter, const Band& band, double top);
    void drawReportHeader(QPainter& painter, double top);
    void drawGroupHeader(QPainter& painter, int group, double top);
    void drawDetail(QPainter& painter, int group, qsizetype detail, double top);
    void drawGroupFooter(QPainter& painter, int group, double top);
    void drawReportFooter(QPainter& painter, double top);
    int heightOf(const Band& band) const;

    // Draws `text` cut to `text`'s box at (left, top); a number stands at the
    // right of its box. `squeeze` below 1 draws the text that much narrower.
    void put(QPainter& painter, FittedText& box, double left, double top, const QString& text,
             Qt::Alignment alignment = Qt::AlignLeft, double squeeze = 1);

    const ReportDefinition& definition_;
    const ReportData& data_;
    QString printDate_;
    FittedText title_;
    FittedText printDateBox_;
    std::vector<FittedText> headings_;
    std::vector<FittedText> fields_;
    std::array<int, 6> fieldColumns_{};
    std::array<double, 6> fieldSqueeze_{1, 1, 1, 1, 1, 1};
    FittedText groupName_;
    FittedText count_;
    FittedText pageNumber_;
    const FittedText* fontInUse_ = nullptr;
};

} // namespace tracelet::viewer
