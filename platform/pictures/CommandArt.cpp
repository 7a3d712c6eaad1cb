// The toolbar commands' pictures: each shows what its command does to the
// log or its pages (a printer prints, a magnifier previews, an arrow leaving
// a page exports, a funnel filters, a red cross deletes).

#include "platform/pictures/Artwork.h"

#include <QPainter>


namespace tracelet::pictures::artwork {

namespace {

const QColor kMetal(196, 200, 206);

// A sheet of paper in `box`, its top right corner folded.
void sheet(QPainter& p, const QRectF& box)
{
    const qreal fold = 3;
    filled(p,
           polygon({box.topLeft(), {box.right() - fold, box.top()}, {box.right(), box.top() + fold}, box.bottomRight(),
                    box.bottomLeft()}),
           kPage, kOutline);
}

void ruled(QPainter& p, qreal left, qreal right, std::initializer_list<qreal> rows)
{
    for (qreal y : rows)
        line(p, {left, y}, {right, y}, kRule);
}

// A round lens with its handle to the lower right.
void magnifier(QPainter& p, QPointF centre, qreal radius)
{
    line(p, centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.9, radius * 1.9), kOutline, 2.5);
    QPainterPath lens;
    lens.addEllipse(centre, radius, radius);
    filled(p, lens, QColor(200, 228, 250, 220), kOutline);
}

// A pie of three slices.
void pie(QPainter& p, QPointF centre, qreal radius)
{
    const QRectF box(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    const struct {
        int start, span;
        QColor colour;
    } slices[] = {{90, -150, kBlue}, {-60, -120, kGreen}, {-180, -90, kAmber}};
    p.setPen(QPen(kOutline, 0.75));
    for (const auto& slice : slices) {
        p.setBrush(slice.colour);
        p.drawPie(box, slice.start * 16, slice.span * 16);
    }
}

void printer(QPainter& p)
{
    sheet(p, {3.5, 0.5, 9, 7});
    ruled(p, 5, 10, {3.5, 5.5});
    filled(p, polygon({{0.5, 6.5}, {15.5, 6.5}, {15.5, 12.5}, {0.5, 12.5}}), kMetal, kOutline);
    p.fillRect(QRectF(12, 8, 2, 1.5), kGreen);
    filled(p, polygon({{3.5, 10.5}, {12.5, 10.5}, {12.5, 15.5}, {3.5, 15.5}}), kPage, kOutline);
    ruled(p, 5, 11, {13});
}

void pageSetup(QPainter& p)
{
    sheet(p, {2.5, 0.5, 11, 15});
    QPen margins(kBlue, 1, Qt::DotLine);
    p.setPen(margins);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4.5, 3.5, 7, 10));
}

void exportPage(QPainter& p)
{
    sheet(p, {0.5, 0.5, 10, 15});
    ruled(p, 2, 8, {4.5, 7.5, 10.5, 13.5});
    filled(p, polygon({{5.5, 6}, {10.5, 6}, {10.5, 3}, {15.5, 8}, {10.5, 13}, {10.5, 10}, {5.5, 10}}), kGreen,
           kGreen.darker(160));
}

void funnel(QPainter& p)
{
    const QColor glass(60, 130, 210);
    filled(p, polygon({{0.5, 1.5}, {15.5, 1.5}, {9.5, 8.5}, {9.5, 14}, {6.5, 15.5}, {6.5, 8.5}}), glass, glass.darker(170));
    line(p, {2.5, 3}, {13.5, 3}, glass.lighter(160));
}

void gear(QPainter& p)
{
    const QColor steel(110, 120, 135);
    const QPointF centre(8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(steel);
    for (int tooth = 0; tooth < 8; ++tooth) {
        p.save();
        p.translate(centre);
        p.rotate(tooth * 45);
        p.drawRect(QRectF(-1.5, -7.5, 3, 4));
        p.restore();
    }
    QPainterPath wheel;
    wheel.addEllipse(centre, 5.5, 5.5);
    QPainterPath hole;
    hole.addEllipse(centre, 2, 2);
    filled(p, wheel.subtracted(hole), steel, steel.darker(150));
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

void cross(QPainter& p)
{
    p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 3), QPointF(13, 13));
    p.drawLine(QPointF(13, 3), QPointF(3, 13));
}

// The narrow drop-down beside the report buttons: an arrow in the middle.
void dropDown(QPainter& p) { filled(p, polygon({{5.5, 6.5}, {10.5, 6.5}, {8, 9.5}}), kOutline, kOutline); }

const Drawings& drawings()
{
    static const Drawings list{
        {QStringLiteral("Print Report"),
         [](QPainter& p) {
             printer(p);
             pie(p, {11.5, 4.5}, 4);
         }},
        {QStringLiteral("Select Report"), dropDown},
        {QStringLiteral("Report Preview"),
         [](QPainter& p) {
             sheet(p, {0.5, 0.5, 12, 15});
             pie(p, {6, 6}, 4);
             magnifier(p, {10, 10}, 3.5);
         }},
        {QStringLiteral("Page Setup"), pageSetup},
        {QStringLiteral("Print Preview"),
         [](QPainter& p) {
             sheet(p, {0.5, 0.5, 12, 15});
             ruled(p, 2.5, 9.5, {3.5, 6.5, 9.5});
             magnifier(p, {10, 10}, 3.5);
         }},
        {QStringLiteral("Print"), printer},
        {QStringLiteral("Export"), exportPage},
        {QStringLiteral("Filter"), funnel},
        {QStringLiteral("Options"), gear},
        {QStringLiteral("NT Events"), eventLog},
        {QStringLiteral("Delete"), cross},
    };
    return list;
}

} // namespace

const QStringList& commandKeys()
{
    static const QStringList keys = keysOf(drawings());
    return keys;
}

QImage command(const QString& key) { return drawnFrom(drawings(), key); }

} // namespace tracelet::pictures::artwork
