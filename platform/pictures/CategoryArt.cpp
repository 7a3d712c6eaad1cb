// The 59 category pictures: twenty pictograms, each in three styles (solid,
// white on a coloured badge, outlined), every combination in a colour of its
// own, so neighbouring categories never look alike.

#include "platform/pictures/Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace tracelet::pictures::artwork {

namespace {

// A pictogram in the 16 x 16 square: its filled shape and the lines drawn
// over it in a contrasting colour.
struct Pictogram {
    // Filled and outlined in the picture's colour. The detail path is only stroked over it, and an
    // empty detail draws nothing.
    QPainterPath body;
    QPainterPath detail;
};

QPainterPath ellipse(const QRectF& box)
{
    QPainterPath path;
    path.addEllipse(box);
    return path;
}

QPainterPath rect(const QRectF& box)
{
    QPainterPath path;
    path.addRect(box);
    return path;
}

// Each pair starts its own subpath with moveTo, so the segments stay separate lines rather than
// one connected shape.
QPainterPath lines(std::initializer_list<std::pair<QPointF, QPointF>> segments)
{
    QPainterPath path;
    for (const auto& [from, to] : segments) {
        path.moveTo(from);
        path.lineTo(to);
    }
    return path;
}

// The lower half of an ellipse: the rim of a cylinder.
QPainterPath rim(const QRectF& box)
{
    QPainterPath path;
    // Qt measures angles counter-clockwise from three o'clock. Starting at 180 and sweeping 180
    // runs from the left end, through the bottom, to the right end of the box.
    path.arcMoveTo(box, 180);
    path.arcTo(box, 180, 180);
    return path;
}

QPainterPath star()
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        // Ten points, outer (7.5) and inner (3.2) in turn, 36 degrees apart, starting straight up.
        // The centre sits at 8.8, so the top point lands at y 1.3 and the lower outer points at
        // about 14.9.
        const double angle = M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 == 0 ? 7.5 : 3.2;
        points << QPointF(8 + radius * std::cos(angle), 8.8 - radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

QPainterPath heart()
{
    // Starts at the bottom tip, traces the left lobe to the dip at (8, 4.5), then the right lobe
    // back down.
    QPainterPath path(QPointF(8, 14.5));
    path.cubicTo(1, 9.5, 0.5, 4, 4.5, 2.5);
    path.cubicTo(6.5, 1.8, 8, 3.5, 8, 4.5);
    path.cubicTo(8, 3.5, 9.5, 1.8, 11.5, 2.5);
    path.cubicTo(15.5, 4, 15, 9.5, 8, 14.5);
    path.closeSubpath();
    return path;
}

QPainterPath bell()
{
    QPainterPath path(QPointF(1.5, 12.5));
    path.lineTo(14.5, 12.5);
    path.cubicTo(12.5, 11, 13, 3.5, 8, 2.5);
    path.cubicTo(3, 3.5, 3.5, 11, 1.5, 12.5);
    path.closeSubpath();
    // The body is joined with a clapper disc below it and a small knob on top.
    return path.united(ellipse({6.5, 12.5, 3, 3})).united(ellipse({6.8, 0.8, 2.4, 2.4}));
}

QPainterPath padlock()
{
    QPainterPath shackle(QPointF(5, 8));
    shackle.lineTo(5, 5);
    // A clockwise half-turn from the left side of the 6 x 6 box, over its top, to (11, 5). The
    // stroker then turns this open line into a 2-wide area that can be united with the body.
    shackle.arcTo(QRectF(5, 2, 6, 6), 180, -180);
    shackle.lineTo(11, 8);
    QPainterPathStroker stroker;
    stroker.setWidth(2);
    return rect({2.5, 7, 11, 8.5}).united(stroker.createStroke(shackle));
}

QPainterPath person()
{
    QPainterPath shoulders(QPointF(1.5, 15.5));
    shoulders.cubicTo(1.5, 9, 14.5, 9, 14.5, 15.5);
    shoulders.closeSubpath();
    return ellipse({4.5, 0.5, 7, 7}).united(shoulders);
}

QPainterPath cloud()
{
    return ellipse({0.5, 6.5, 7, 7})
        .united(ellipse({3.5, 2.5, 8.5, 8.5}))
        .united(ellipse({8.5, 5.5, 7, 7}))
        .united(rect({4, 9, 8, 4.5}));
}

const QList<Pictogram>& pictograms()
{
    // The position in this list is the pictogram number that category() uses, index % 20.
    // Reordering or resizing the list changes which picture each category index gets. Entries with
    // an empty detail draw only their body.
    static const QList<Pictogram> list{
        {ellipse({1.5, 1.5, 13, 13}), {}},
        {rect({2, 2, 12, 12}), {}},
        {polygon({{8, 1}, {15, 14.5}, {1, 14.5}}), {}},
        {polygon({{8, 0.5}, {15.5, 8}, {8, 15.5}, {0.5, 8}}), {}},
        {star(), {}},
        {heart(), {}},
        {polygon({{15.5, 8}, {11.75, 14.5}, {4.25, 14.5}, {0.5, 8}, {4.25, 1.5}, {11.75, 1.5}}), {}},
        {polygon({{5.5, 1}, {10.5, 1}, {10.5, 5.5}, {15, 5.5}, {15, 10.5}, {10.5, 10.5}, {10.5, 15}, {5.5, 15},
                  {5.5, 10.5}, {1, 10.5}, {1, 5.5}, {5.5, 5.5}}),
         {}},
        {rect({2.5, 3, 11, 10}).united(ellipse({2.5, 0.5, 11, 5})).united(ellipse({2.5, 10.5, 11, 5})),
         rim({2.5, 0.5, 11, 5}).united(rim({2.5, 5.5, 11, 5}))},
        {rect({0.5, 3, 15, 10}), lines({{{0.5, 3}, {8, 9}}, {{8, 9}, {15.5, 3}}})},
        {polygon({{8, 1}, {15.5, 8}, {13, 8}, {13, 15}, {3, 15}, {3, 8}, {0.5, 8}}), rect({6.5, 10.5, 3, 4.5})},
        {ellipse({1, 1, 14, 14}), lines({{{8, 8}, {8, 3.5}}, {{8, 8}, {11.5, 9.5}}})},
        {bell(), {}},
        {padlock(), lines({{{8, 10}, {8, 13}}})},
        {person(), {}},
        {polygon({{3, 0.5}, {10.5, 0.5}, {14, 4}, {14, 15.5}, {3, 15.5}}),
         lines({{{10.5, 0.5}, {10.5, 4}}, {{10.5, 4}, {14, 4}}, {{5.5, 8}, {11.5, 8}}, {{5.5, 10.5}, {11.5, 10.5}},
                {{5.5, 13}, {11.5, 13}}})},
        {cloud(), {}},
        {ellipse({1, 1, 14, 14}), ellipse({5, 1, 6, 14}).united(lines({{{1, 8}, {15, 8}}}))},
        {rect({1.5, 9, 3.5, 6.5}).united(rect({6.25, 5, 3.5, 10.5})).united(rect({11, 1.5, 3.5, 14})), {}},
        {polygon({{1, 5.5}, {8.5, 5.5}, {8.5, 1.5}, {15, 8}, {8.5, 14.5}, {8.5, 10.5}, {1, 10.5}}), {}},
    };
    return list;
}

// Nine hues, so pictograms 9 apart share a hue within one style.
const QColor kHues[] = {{33, 102, 204}, {46, 139, 87}, {200, 40, 40},  {222, 120, 20}, {142, 68, 173},
                        {22, 150, 130}, {139, 90, 43}, {199, 21, 133}, {70, 90, 120}};
constexpr int kHueCount = int(std::size(kHues));

// The order matches index / 20 in category(): 0 for Solid, 1 for Badge, 2 for Outlined.
enum class Style { Solid, Badge, Outlined };

void drawDetail(QPainter& p, const QPainterPath& detail, const QColor& colour)
{
    p.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(detail);
}

void draw(QPainter& p, const Pictogram& shape, Style style, const QColor& colour)
{
    switch (style) {
    case Style::Solid:
        p.setPen(QPen(colour.darker(160), 1));
        p.setBrush(colour);
        p.drawPath(shape.body);
        drawDetail(p, shape.detail, Qt::white);
        break;
    case Style::Badge:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // A rounded square fills the whole picture. The three transforms scale about the centre
        // (8, 8) to 65%, so x = 0.5 maps to 8 + (0.5 - 8) * 0.65 = 3.125, and the white shape fits
        // inside the badge with its detail in the badge colour.
        p.drawRoundedRect(QRectF(0, 0, kSize, kSize), 3, 3);
        p.translate(8, 8);
        p.scale(0.65, 0.65);
        p.translate(-8, -8);
        p.setBrush(Qt::white);
        p.drawPath(shape.body);
        drawDetail(p, shape.detail, colour);
        break;
    case Style::Outlined: {
        QColor tint = colour;
        // An alpha of 50 out of 255 gives only a faint fill inside the outline.
        tint.setAlpha(50);
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(tint);
        p.drawPath(shape.body);
        drawDetail(p, shape.detail, colour);
        break;
    }
    }
}

} // namespace

QImage category(int index)
{
    const QList<Pictogram>& shapes = pictograms();
    // For example, index 23 gives shape 3 (the diamond), style 1 (Badge) and hue (3 + 3 * 1) % 9 =
    // 6. Adding 3 * style gives each pictogram a different hue in each of its styles.
    const int shape = index % int(shapes.size());
    const int style = index / int(shapes.size());
    QImage picture = blank();
    QPainter painter(&picture);
    prepare(painter);
    draw(painter, shapes[shape], Style(style), kHues[(shape + 3 * style) % kHueCount]);
    return picture;
}

} // namespace tracelet::pictures::artwork
