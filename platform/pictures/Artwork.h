#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

class QPainter;

// The drawings behind the picture set (Pictures.h): each picture is drawn in
// code onto a transparent 16 x 16 image.
namespace tracelet::pictures::artwork {

inline constexpr int kSize = 16;

// The keys of the pictures drawn by name, "Other" last.
const QStringList& namedKeys();
// The picture `key` (one of namedKeys(), exact spelling); a null image for
// any other key.
QImage named(const QString& key);
// Category picture `index`, 0 to 58 (the order of categoryKeys()).
QImage category(int index);
// The keys of the toolbar commands' pictures, each named for its command.
const QStringList& commandKeys();
// The picture of command `key` (one of commandKeys(), exact spelling); a
// null image for any other key.
QImage command(const QString& key);

// A transparent picture with a painter set up for drawing on it.
QImage blank();
void prepare(QPainter& painter);
// A picture's drawing, and a list of them by key.
using Drawing = std::function<void(QPainter&)>;
using Drawings = QList<std::pair<QString, Drawing>>;
// `drawing` done on a blank picture.
QImage drawn(const Drawing& drawing);
// The keys of `drawings`, in order.
QStringList keysOf(const Drawings& drawings);
// The picture of `key` (exact spelling) in `drawings`; a null image when it
// has none.
QImage drawnFrom(const Drawings& drawings, const QString& key);

// The colours the pictures share.
inline const QColor kOutline(64, 64, 64);
inline const QColor kPage(255, 255, 255);
inline const QColor kRule(150, 150, 150);
inline const QColor kGreen(46, 160, 67);
inline const QColor kAmber(240, 170, 0);
inline const QColor kRed(204, 32, 32);
inline const QColor kBlue(36, 94, 178);

// Drawing aids the pictures share: a closed polygon, a path filled and
// outlined, a straight line with flat ends.
QPainterPath polygon(std::initializer_list<QPointF> points);
void filled(QPainter& painter, const QPainterPath& path, const QColor& fill, const QColor& pen);
void line(QPainter& painter, QPointF from, QPointF to, const QColor& colour, qreal width = 1);

} // namespace tracelet::pictures::artwork
