#pragma once

#include <QColor>
#include <QImage>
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
// The toolbar pictures' keys, one per command, and the picture `key` (exact
// spelling); a null image for any other key.
const QStringList& commandKeys();
QImage command(const QString& key);

// A transparent picture with a painter set up for drawing on it.
QImage blank();
void prepare(QPainter& painter);

// Pictures drawn by name: each key with its drawing.
using Drawing = std::function<void(QPainter&)>;
using Drawings = QList<std::pair<QString, Drawing>>;
QStringList keysOf(const Drawings& drawings);
// The picture of `key` among `drawings`; a null image when none is.
QImage drawn(const Drawings& drawings, const QString& key);

// The drawing kit the pictures share.
inline const QColor kOutline(64, 64, 64);
inline const QColor kPage(255, 255, 255);
inline const QColor kRule(150, 150, 150);
inline const QColor kGreen(46, 160, 67);
inline const QColor kAmber(240, 170, 0);
inline const QColor kRed(204, 32, 32);
inline const QColor kBlue(36, 94, 178);

QPainterPath polygon(std::initializer_list<QPointF> points);
// Fills `path` and draws its outline one pixel wide.
void filled(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& pen);
void line(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width = 1);
// A sheet of paper with ruled lines; `margin` a coloured bar at its left.
void page(QPainter& p, const QColor& margin);

} // namespace tracelet::pictures::artwork
