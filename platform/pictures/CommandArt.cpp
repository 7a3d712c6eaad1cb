// The toolbar pictures: one per command, drawn to read as the command at
// 16 x 16 and to look like none of the grid's or the editor's pictures.

#include "platform/pictures/Artwork.h"

#include <QPainter>

#include <cmath>

namespace tracelet::pictures::artwork {

namespace {

const QColor kSteel(110, 120, 135);
const QColor kArrow(36, 120, 200);

void play(QPainter& p) { filled(p, polygon({{4, 2}, {14, 8}, {4, 14}}), kGreen, kGreen.darker(150)); }

void pause(QPainter& p)
{
    for (qreal left : {3.5, 9.5})
        filled(p, polygon({{left, 2.5}, {left + 3, 2.5}, {left + 3, 13.5}, {left, 13.5}}), kBlue.lighter(130),
               kBlue.darker(130));
}

void wrench(QPainter& p)
{
    p.setPen(QPen(kSteel.darker(130), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 13), QPointF(9, 7));
    QPainterPath head;
    head.addEllipse(QPointF(10.5, 5.5), 4.5, 4.5);
    QPainterPath jaw = polygon({{10.5, 5.5}, {13, 0}, {16, 3}});
    QPainterPath mouth;
    mouth.addEllipse(QPointF(12.5, 3.5), 1.8, 1.8);
    filled(p, head.subtracted(jaw).subtracted(mouth), kSteel, kSteel.darker(150));
}

void cross(QPainter& p)
{
    p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

// A plain sheet without ruling, for the pages of the page commands.
void sheet(QPainter& p) { filled(p, polygon({{2.5, 0.5}, {13.5, 0.5}, {13.5, 15.5}, {2.5, 15.5}}), kPage, kOutline); }

void pageSetup(QPainter& p)
{
    sheet(p);
    p.setPen(QPen(kArrow, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4.5, 2.5, 7, 11));
}

// A magnifying glass whose lens is centred at `centre`.
void lens(QPainter& p, QPointF centre, qreal radius)
{
    p.setPen(QPen(kOutline, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 0.7 + 4, radius * 0.7 + 4));
    QPainterPath glass;
    glass.addEllipse(centre, radius, radius);
    filled(p, glass, QColor(200, 230, 250, 220), kOutline);
}

void printPreview(QPainter& p)
{
    page(p, QColor());
    lens(p, {8.5, 8.5}, 3.5);
}

void printer(QPainter& p, const QColor& paper)
{
    filled(p, polygon({{4.5, 0.5}, {11.5, 0.5}, {11.5, 6.5}, {4.5, 6.5}}), kPage, kOutline);
    p.fillRect(QRectF(5.5, 2, 5, 3), paper);
    filled(p, polygon({{0.5, 5.5}, {15.5, 5.5}, {15.5, 12.5}, {0.5, 12.5}}), QColor(190, 190, 195), kOutline);
    filled(p, polygon({{3.5, 10.5}, {12.5, 10.5}, {12.5, 15.5}, {3.5, 15.5}}), kPage, kOutline);
    p.fillRect(QRectF(12.5, 7, 2, 1.5), kGreen);
}

void exportTable(QPainter& p)
{
    filled(p, polygon({{0.5, 1.5}, {10.5, 1.5}, {10.5, 14.5}, {0.5, 14.5}}), kPage, kOutline);
    p.fillRect(QRectF(1, 2, 9.5, 3), kGreen.lighter(150));
    for (qreal y : {5.5, 8.5, 11.5})
        line(p, {1, y}, {10, y}, kRule);
    line(p, {5.5, 2}, {5.5, 14}, kRule);
    filled(p, polygon({{6.5, 8.5}, {11, 8.5}, {11, 5.5}, {15.5, 10}, {11, 14.5}, {11, 11.5}, {6.5, 11.5}}), kArrow,
           kArrow.darker(150));
}

void gear(QPainter& p)
{
    QPainterPath wheel;
    wheel.addEllipse(QPointF(8, 8), 5, 5);
    for (int tooth = 0; tooth < 8; ++tooth) {
        const qreal angle = tooth * M_PI / 4;
        const QPointF out(8 + 6.8 * std::cos(angle), 8 + 6.8 * std::sin(angle));
        QPainterPath t;
        t.addEllipse(out, 1.9, 1.9);
        wheel = wheel.united(t);
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(8, 8), 2.2, 2.2);
    filled(p, wheel.subtracted(hole), kSteel.lighter(120), kSteel.darker(160));
}

void bin(QPainter& p)
{
    filled(p, polygon({{3.5, 4.5}, {12.5, 4.5}, {11.5, 15.5}, {4.5, 15.5}}), QColor(215, 215, 220), kOutline);
    for (qreal x : {6.5, 8.0, 9.5})
        line(p, {x, 6.5}, {x, 13.5}, kOutline);
    filled(p, polygon({{1.5, 2.5}, {14.5, 2.5}, {14.5, 4.5}, {1.5, 4.5}}), kRed, kRed.darker(150));
    line(p, {6, 1}, {10, 1}, kOutline, 1.5);
}

// A pointing triangle and an optional bar, the paging tools.
void turn(QPainter& p, bool forward, bool toEnd)
{
    const qreal tip = forward ? 12 : 4;
    const qreal back = forward ? 5 : 11;
    filled(p, polygon({{back, 3}, {tip, 8}, {back, 13}}), kArrow, kArrow.darker(150));
    if (toEnd) {
        const qreal x = forward ? 12.5 : 1.5;
        filled(p, polygon({{x, 3}, {x + 2, 3}, {x + 2, 13}, {x, 13}}), kArrow, kArrow.darker(150));
    }
}

void zoom(QPainter& p, bool in)
{
    lens(p, {6.5, 6.5}, 5);
    line(p, {4, 6.5}, {9, 6.5}, kOutline, 1.5);
    if (in)
        line(p, {6.5, 4}, {6.5, 9}, kOutline, 1.5);
}

void fitWidth(QPainter& p)
{
    sheet(p);
    line(p, {4.5, 8}, {11.5, 8}, kArrow, 1.5);
    filled(p, polygon({{4, 8}, {7, 5.5}, {7, 10.5}}), kArrow, kArrow);
    filled(p, polygon({{12, 8}, {9, 5.5}, {9, 10.5}}), kArrow, kArrow);
}

void funnel(QPainter& p)
{
    filled(p, polygon({{0.5, 1.5}, {15.5, 1.5}, {9.5, 8.5}, {9.5, 14.5}, {6.5, 12.5}, {6.5, 8.5}}), kAmber,
           kAmber.darker(170));
}

// A report: a sheet with a bar chart.
void report(QPainter& p)
{
    sheet(p);
    p.fillRect(QRectF(4, 9, 2, 5), kBlue);
    p.fillRect(QRectF(7, 5, 2, 9), kGreen);
    p.fillRect(QRectF(10, 7, 2, 7), kAmber);
}

// The narrow drop-down beside the report buttons: an arrow in the middle.
void dropDown(QPainter& p) { filled(p, polygon({{5.5, 6.5}, {10.5, 6.5}, {8, 9.5}}), kOutline, kOutline); }

// The options: a form of two ticked boxes.
void options(QPainter& p)
{
    sheet(p);
    for (qreal top : {3.5, 9.5}) {
        filled(p, polygon({{4.5, top}, {8.5, top}, {8.5, top + 4}, {4.5, top + 4}}), kPage, kOutline);
        p.setPen(QPen(kGreen, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPolyline(QPolygonF({QPointF(5.5, top + 2), QPointF(6.5, top + 3), QPointF(8, top + 1)}));
        line(p, {9.5, top + 2}, {12.5, top + 2}, kRule);
    }
}

// The system's event log: a list whose entries carry their kind's colour.
void eventLog(QPainter& p)
{
    filled(p, polygon({{1.5, 0.5}, {14.5, 0.5}, {14.5, 15.5}, {1.5, 15.5}}), kPage, kOutline);
    p.fillRect(QRectF(2, 1, 12, 3), kBlue);
    const QColor kinds[] = {kBlue, kAmber, kRed};
    for (int row = 0; row < 3; ++row) {
        const qreal y = 6 + row * 3.3;
        p.fillRect(QRectF(3, y, 2, 2), kinds[row]);
        line(p, {6.5, y + 1}, {13, y + 1}, kRule);
    }
}

const Drawings& drawings()
{
    static const Drawings list{
        {QStringLiteral("Resume"), play},
        {QStringLiteral("Pause"), pause},
        {QStringLiteral("Maintain Events"), wrench},
        {QStringLiteral("Close"), cross},
        {QStringLiteral("Page Setup"), pageSetup},
        {QStringLiteral("Print Preview"), printPreview},
        {QStringLiteral("Print"), [](QPainter& p) { printer(p, kRule.lighter(120)); }},
        {QStringLiteral("Export"), exportTable},
        {QStringLiteral("Configure"), gear},
        {QStringLiteral("Delete"), bin},
        {QStringLiteral("First Page"), [](QPainter& p) { turn(p, false, true); }},
        {QStringLiteral("Previous Page"), [](QPainter& p) { turn(p, false, false); }},
        {QStringLiteral("Next Page"), [](QPainter& p) { turn(p, true, false); }},
        {QStringLiteral("Last Page"), [](QPainter& p) { turn(p, true, true); }},
        {QStringLiteral("Zoom In"), [](QPainter& p) { zoom(p, true); }},
        {QStringLiteral("Zoom Out"), [](QPainter& p) { zoom(p, false); }},
        {QStringLiteral("Fit Width"), fitWidth},
        {QStringLiteral("Filter"), funnel},
        {QStringLiteral("Print Report"), [](QPainter& p) { printer(p, kBlue); }},
        {QStringLiteral("Report Preview"),
         [](QPainter& p) {
             report(p);
             lens(p, {8.5, 8.5}, 3.5);
         }},
        {QStringLiteral("Select Report"), dropDown},
        {QStringLiteral("Options"), options},
        {QStringLiteral("NT Events"), eventLog},
    };
    return list;
}

} // namespace

const QStringList& commandKeys()
{
    static const QStringList keys = keysOf(drawings());
    return keys;
}

QImage command(const QString& key) { return drawn(drawings(), key); }

} // namespace tracelet::pictures::artwork
