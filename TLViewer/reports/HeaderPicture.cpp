/*
 * Draws the report header picture: a white bitmap with a frame and the bold product name centred
 * in it, made once and shared by every report.
 */
#include "TLViewer/reports/HeaderPicture.h"

#include <QPainter>

namespace tracelet::viewer {

namespace {

QImage drawHeaderPicture()
{
    QImage picture(144, 44, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1f, 0x3a, 0x68);
    painter.setPen(QPen(ink, 2));
    // The 2-pixel pen is centred on the rectangle's edge, so insetting it by 1 keeps the whole
    // frame inside the 144 by 44 image.
    painter.drawRect(QRectF(1, 1, 142, 42));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Tracelet 2000"));
    return picture;
}

} // namespace

const QImage& headerPicture()
{
    // Drawn on the first call only; every later call returns the same image.
    static const QImage picture = drawHeaderPicture();
    return picture;
}

} // namespace tracelet::viewer
