/*
 * Draws the named picture set in code, painting each picture in 16 x 16 coordinates onto a
 * transparent ARGB image. drawings() holds key and drawing-function pairs in a static list built
 * on first use. namedKeys() and named() read that list through the general keysOf() and
 * drawnFrom(), which also work on any other Drawings list. Helpers such as filled() and line() set
 * the pen, and filled() also sets the brush, on each call, so a drawing does not depend on what
 * was painted before it. Coordinates ending in .5 put one-pixel outlines on pixel centres, which
 * keeps antialiased edges sharp.
 */
#include "platform/pictures/Artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace tracelet::pictures::artwork {

namespace {

// The "Flagged" and "Flag" pictures both use this red.
const QColor kFlagRed(214, 40, 40);

// An exclamation mark centred at x, from y to y + 9.
void exclamation(QPainter& p, qreal x, qreal y, const QColor& colour)
{
    // A stem 6 tall, a gap of 1, then a dot 2 tall. For y = 5 the stem spans 5 to 11 and the dot
    // spans 12 to 14.
    p.fillRect(QRectF(x - 1, y, 2, 6), colour);
    p.fillRect(QRectF(x - 1, y + 7, 2, 2), colour);
}

void bolt(QPainter& p, const QColor& fill)
{
    filled(p, polygon({{9.5, 0.5}, {3, 9}, {7.5, 9}, {5.5, 15.5}, {13, 6.5}, {8.5, 6.5}, {11, 0.5}}), fill,
           fill.darker(170));
}

void flag(QPainter& p, const QColor& fill, const QColor& pen)
{
    line(p, {3.5, 1}, {3.5, 15.5}, kOutline, 1.5);
    filled(p, polygon({{4.5, 1.5}, {14.5, 1.5}, {11.5, 5}, {14.5, 8.5}, {4.5, 8.5}}), fill, pen);
}

// A sheet of paper with ruled lines; `margin` a coloured bar at its left.
void page(QPainter& p, const QColor& margin)
{
    // The missing top-right corner, from (10.5, 1.5) to (13.5, 4.5), gives the sheet a folded
    // look.
    filled(p, polygon({{2.5, 1.5}, {10.5, 1.5}, {13.5, 4.5}, {13.5, 14.5}, {2.5, 14.5}}), kPage, kOutline);
    // An invalid QColor, as "Description" passes, means no bar. The rules then start at 4.5
    // instead of 6, which leaves room for the bar when there is one.
    if (margin.isValid())
        p.fillRect(QRectF(3, 2, 2, 12), margin);
    // Draws rules at y = 5.5, 7.5, 9.5, 11.5 and 13.5, five in all.
    for (qreal y = 5.5; y < 14; y += 2)
        line(p, {margin.isValid() ? 6.0 : 4.5, y}, {12, y}, kRule);
}

void severityLow(QPainter& p)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(1.5, 1.5, 13, 13));
    filled(p, disc, kGreen, kGreen.darker(150));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A downward chevron in white over the green disc, with round caps and joins.
    p.drawPolyline(QPolygonF({{4.5, 6.5}, {8, 10}, {11.5, 6.5}}));
}

void severityModerate(QPainter& p)
{
    filled(p, polygon({{8, 1}, {15.5, 14.5}, {0.5, 14.5}}), kAmber, kAmber.darker(160));
    exclamation(p, 8, 5, QColor(40, 40, 40));
}

void severityHigh(QPainter& p)
{
    // An octagon with corners cut 4.5 in from each edge.
    filled(p, polygon({{5, 0.5}, {11, 0.5}, {15.5, 5}, {15.5, 11}, {11, 15.5}, {5, 15.5}, {0.5, 11}, {0.5, 5}}), kRed,
           kRed.darker(150));
    exclamation(p, 8, 3.5, Qt::white);
}

// Three bars with heights 4, 8 and 13 in green, amber and red, rising left to right and sharing a
// base at 14.5.
void severityHead(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kGreen);
    p.drawRect(QRectF(1.5, 10.5, 3, 4));
    p.setBrush(kAmber);
    p.drawRect(QRectF(6.5, 6.5, 3, 8));
    p.setBrush(kRed);
    p.drawRect(QRectF(11.5, 1.5, 3, 13));
}

void application(QPainter& p)
{
    // A window with a blue title bar and a white block at its right end.
    filled(p, polygon({{0.5, 2.5}, {15.5, 2.5}, {15.5, 13.5}, {0.5, 13.5}}), kPage, kBlue.darker(130));
    p.fillRect(QRectF(1, 3, 15, 3), kBlue);
    p.fillRect(QRectF(12, 3.5, 3, 2), Qt::white);
}

void sysInfo(QPainter& p)
{
    // A screen with a neck and a wider foot below it, both in the outline colour.
    filled(p, polygon({{0.5, 1.5}, {15.5, 1.5}, {15.5, 11.5}, {0.5, 11.5}}), QColor(150, 200, 240), kOutline);
    p.fillRect(QRectF(6, 12, 4, 2), kOutline);
    p.fillRect(QRectF(3, 14, 10, 2), kOutline);
}

void function(QPainter& p)
{
    const QColor purple(128, 60, 170);
    // A cube made of front, top and side faces, each a different shade of the same purple, all
    // outlined in the darkest shade.
    filled(p, polygon({{1.5, 5.5}, {10.5, 5.5}, {10.5, 14.5}, {1.5, 14.5}}), purple, purple.darker(160));
    filled(p, polygon({{1.5, 5.5}, {5.5, 1.5}, {14.5, 1.5}, {10.5, 5.5}}), purple.lighter(150), purple.darker(160));
    filled(p, polygon({{10.5, 5.5}, {14.5, 1.5}, {14.5, 10.5}, {10.5, 14.5}}), purple.darker(125), purple.darker(160));
}

QPainterPath diamond(QPointF centre, qreal radius)
{
    // Corners go top, right, bottom, left, each `radius` from the centre.
    return polygon({{centre.x(), centre.y() - radius}, {centre.x() + radius, centre.y()},
                    {centre.x(), centre.y() + radius}, {centre.x() - radius, centre.y()}});
}

void globalVar(QPainter& p)
{
    const QColor sea(60, 140, 220);
    QPainterPath globe;
    globe.addEllipse(QRectF(0.5, 0.5, 15, 15));
    filled(p, globe, sea.lighter(160), sea.darker(140));
    p.setBrush(Qt::NoBrush);
    // A narrower ellipse and a horizontal line suggest a meridian and the equator. The brush is
    // cleared so the meridian does not cover the globe's fill.
    p.drawEllipse(QRectF(4.5, 0.5, 7, 15));
    line(p, {0.5, 8}, {15.5, 8}, sea.darker(140));
    filled(p, diamond({8, 8}, 4), QColor(0, 150, 150), QColor(0, 90, 90));
}

void moduleVar(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
    filled(p, diamond({8, 8}, 5.5), QColor(0, 150, 150), QColor(0, 90, 90));
}

// The three variable pictures share the diamond and differ in setting: radius 4 on a globe, 5.5 on
// a grey square, 6.5 alone.
void localVar(QPainter& p) { filled(p, diamond({8, 8}, 6.5), QColor(60, 170, 60), QColor(30, 100, 30)); }

void project(QPainter& p)
{
    const QColor folder(235, 190, 60);
    filled(p, polygon({{0.5, 3.5}, {5.5, 3.5}, {7.5, 5.5}, {15.5, 5.5}, {15.5, 14.5}, {0.5, 14.5}}), folder,
           folder.darker(170));
    // The lower front panel is drawn after the back with its tab, so it covers the back's lower
    // part.
    filled(p, polygon({{0.5, 7.5}, {15.5, 7.5}, {15.5, 14.5}, {0.5, 14.5}}), folder.lighter(115), folder.darker(170));
}

void property(QPainter& p)
{
    const QColor tag(240, 130, 40);
    QPainterPath shape = polygon({{0.5, 8}, {5.5, 3.5}, {15.5, 3.5}, {15.5, 12.5}, {5.5, 12.5}});
    QPainterPath hole;
    hole.addEllipse(QPointF(5.5, 8), 1.5, 1.5);
    // Subtracting the hole leaves a transparent gap in the tag rather than a painted disc.
    filled(p, shape.subtracted(hole), tag, tag.darker(160));
    line(p, {8.5, 6.5}, {13.5, 6.5}, Qt::white);
    line(p, {8.5, 9.5}, {13.5, 9.5}, Qt::white);
}

void other(QPainter& p)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(0.5, 0.5, 15, 15));
    filled(p, disc, QColor(140, 140, 140), QColor(90, 90, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (qreal x : {4.0, 8.0, 12.0})
        p.drawEllipse(QPointF(x, 8), 1.4, 1.4);
}

void paper(QPainter& p)
{
    // Unlike the others, this picture covers the whole square with an opaque cream fill.
    p.fillRect(QRect(0, 0, kSize, kSize), QColor(252, 249, 234));
    line(p, {0, 15.5}, {16, 15.5}, QColor(214, 226, 240));
    p.fillRect(QRectF(5, 4, 1, 1), QColor(240, 234, 210));
    p.fillRect(QRectF(12, 10, 1, 1), QColor(240, 234, 210));
}

void expander(QPainter& p, bool plus)
{
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
    line(p, {5.5, 8}, {10.5, 8}, Qt::black);
    // The vertical bar turns the minus into a plus.
    if (plus)
        line(p, {8, 5.5}, {8, 10.5}, Qt::black);
}

// The outline's lines: down the middle, and a branch to the right.
void outline(QPainter& p, bool last)
{
    const QColor grey(128, 128, 128);
    // When `last` is set, the vertical line stops at the branch, giving an L; otherwise it runs
    // the full height. "Horizontal" passes true and "Vertical" passes false.
    line(p, {8.5, 0}, {8.5, last ? 8.5 : 16.0}, grey);
    line(p, {8.5, 8.5}, {16, 8.5}, grey);
}

const Drawings& drawings()
{
    // Built once, on the first call. The order sets namedKeys(), and drawnFrom() returns the first
    // match. Several keys share a drawing: "Low" and "Low Severity", "Flagged" and "Flag". "Blank"
    // gives a transparent image, not a null one.
    static const Drawings list{
        {QStringLiteral("EventEnabled"), [](QPainter& p) { bolt(p, QColor(250, 200, 20)); }},
        {QStringLiteral("EventDisabled"),
         [](QPainter& p) {
             bolt(p, QColor(175, 175, 175));
             line(p, {2, 14}, {14, 2}, kRed, 2);
         }},
        {QStringLiteral("Application"), application},
        {QStringLiteral("Low"), severityLow},
        {QStringLiteral("Moderate"), severityModerate},
        {QStringLiteral("High"), severityHigh},
        {QStringLiteral("Flagged"), [](QPainter& p) { flag(p, kFlagRed, kFlagRed.darker(150)); }},
        {QStringLiteral("SysInfo"), sysInfo},
        {QStringLiteral("Function"), function},
        {QStringLiteral("GlobalVar"), globalVar},
        {QStringLiteral("LocalVar"), localVar},
        {QStringLiteral("ModuleVar"), moduleVar},
        {QStringLiteral("Description"), [](QPainter& p) { page(p, QColor()); }},
        {QStringLiteral("Project"), project},
        {QStringLiteral("Property"), property},
        {QStringLiteral("Module"), [](QPainter& p) { page(p, kBlue); }},
        {QStringLiteral("Paper"), paper},
        {QStringLiteral("FlagHead"), [](QPainter& p) { flag(p, Qt::white, Qt::black); }},
        {QStringLiteral("Blank"), [](QPainter&) {}},
        {QStringLiteral("Flag"), [](QPainter& p) { flag(p, kFlagRed, kFlagRed.darker(150)); }},
        {QStringLiteral("SeverityHead"), severityHead},
        {QStringLiteral("Low Severity"), severityLow},
        {QStringLiteral("Moderate Severity"), severityModerate},
        {QStringLiteral("High Severity"), severityHigh},
        {QStringLiteral("Minus"), [](QPainter& p) { expander(p, false); }},
        {QStringLiteral("Plus"), [](QPainter& p) { expander(p, true); }},
        {QStringLiteral("Vertical"), [](QPainter& p) { outline(p, false); }},
        {QStringLiteral("Horizontal"), [](QPainter& p) { outline(p, true); }},
        {QStringLiteral("Other"), other},
    };
    return list;
}

} // namespace

void filled(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& pen)
{
    p.setPen(QPen(pen, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    // Closing the subpath joins the outline's last corner back to its first.
    path.closeSubpath();
    return path;
}

void line(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width)
{
    // Flat caps end a line exactly at its endpoints, so a line drawn to x = 16 stops at the image
    // edge instead of running half its width beyond it.
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(from, to);
}

QImage blank()
{
    QImage picture(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared to transparent first.
    picture.fill(Qt::transparent);
    return picture;
}

void prepare(QPainter& painter) { painter.setRenderHint(QPainter::Antialiasing); }

QImage drawn(const Drawing& drawing)
{
    QImage picture = blank();
    // The painter lives only for this call and draws with antialiasing.
    QPainter painter(&picture);
    prepare(painter);
    drawing(painter);
    return picture;
}

QStringList keysOf(const Drawings& drawings)
{
    QStringList keys;
    for (const auto& [key, drawing] : drawings)
        keys << key;
    return keys;
}

QImage drawnFrom(const Drawings& drawings, const QString& key)
{
    // A linear search with exact, case-sensitive comparison. A key with no match returns a
    // default-constructed, null QImage.
    for (const auto& [name, drawing] : drawings) {
        if (name == key)
            return drawn(drawing);
    }
    return {};
}

const QStringList& namedKeys()
{
    // Taken from the static list once and kept for every later call.
    static const QStringList keys = keysOf(drawings());
    return keys;
}

QImage named(const QString& key) { return drawnFrom(drawings(), key); }

} // namespace tracelet::pictures::artwork
