#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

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

// A transparent picture with a painter set up for drawing on it.
QImage blank();
void prepare(QPainter& painter);

} // namespace tracelet::pictures::artwork
