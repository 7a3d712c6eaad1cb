#pragma once

#include "TLViewer/reports/ReportData.h"

class QPainter;
class QRectF;

namespace tracelet::viewer {

// Draws the pie chart of a report's groups in `box` (twips): one slice per
// group sized by its count, each in a colour of its own, starting at twelve
// o'clock and running clockwise in group order; beside it a legend of the 15
// largest groups with their counts and shares, and how many more there are.
// Without groups only the circle is drawn.
void drawPieChart(QPainter& painter, const QRectF& box, const QList<ReportData::Group>& groups, qsizetype total);

} // namespace tracelet::viewer
