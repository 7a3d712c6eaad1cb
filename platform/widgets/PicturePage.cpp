/*
 * Draws a dialog page as a picture: an optional border, then inside it the tab strip with this
 * page's tab raised, the titled frames and the labels, dimmed while gray. Each setter stores its
 * value and repaints. Presses are reported less the border, in the same coordinates tabAt uses.
 */
#include "platform/widgets/PicturePage.h"

#include <QMouseEvent>
#include <QPainter>

namespace tracelet::widgets {

int TabStrip::tabAt(qreal x, qreal y) const
{
    // The loop counts the limits at or left of x: with limits {149, 298}, x 200 passes only 149
    // and gives tab 1.
    if (y >= height)
        return -1;
    int tab = 0;
    while (tab < limits.size() && x >= limits[tab])
        ++tab;
    return tab;
}

PicturePage::PicturePage(TabStrip strip, int index, QWidget* parent)
    : QWidget(parent), strip_(std::move(strip)), index_(index)
{
    setAutoFillBackground(true);
}

void PicturePage::setBorder(int pixels)
{
    border_ = pixels;
    update();
}

void PicturePage::setLabels(QList<PageLabel> labels)
{
    labels_ = std::move(labels);
    update();
}

void PicturePage::setFrames(QList<PageFrame> frames)
{
    frames_ = std::move(frames);
    update();
}

void PicturePage::setGray(bool gray)
{
    gray_ = gray;
    update();
}

void PicturePage::drawStrip(QPainter& painter) const
{
    const qreal right = width() - 2 * border_;
    for (int tab = 0; tab < strip_.titles.size(); ++tab) {
        // Tab i spans from limit i-1 to limit i; a missing limit falls back to the picture's right
        // edge.
        const qreal left = tab == 0 ? 0 : strip_.limits.value(tab - 1, right);
        const qreal end = tab < strip_.limits.size() ? strip_.limits[tab] : right;
        const bool raised = tab == index_;
        // Lowered tabs start 2 pixels down, so only the raised one reaches the top.
        const QRectF box(left, raised ? 0 : 2, end - left, strip_.height - (raised ? 0 : 2));
        painter.fillRect(box, palette().color(raised ? QPalette::Window : QPalette::Button));
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(box.adjusted(0, 0, -1, raised ? 0 : -1));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(box, Qt::AlignCenter, strip_.titles[tab]);
    }
}

void PicturePage::drawFrame(QPainter& painter, const PageFrame& frame) const
{
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.box);
    if (frame.title.isEmpty())
        return;
    // Centered on the frame's top edge (7 pixels above it, 14 high), 6 pixels in, and sized to the
    // text by boundingRect.
    const QRectF title = painter.boundingRect(QRectF(frame.box.left() + 6, frame.box.top() - 7, frame.box.width(), 14),
                                              Qt::AlignLeft | Qt::AlignVCenter, frame.title);
    // The window-colored fill, 2 pixels wider on each side, breaks the frame line behind the
    // title.
    painter.fillRect(title.adjusted(-2, 0, 2, 0), palette().color(QPalette::Window));
    painter.setPen(palette().color(gray_ ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, frame.title);
}

void PicturePage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (border_ > 0) {
        painter.setPen(QPen(palette().color(QPalette::Mid), border_));
        // A pen is centered on its line, so insetting by half its width keeps the stroke inside: a
        // border of 4 strokes from 0 to 4.
        painter.drawRect(QRectF(rect()).adjusted(border_ / 2.0, border_ / 2.0, -border_ / 2.0, -border_ / 2.0));
        painter.translate(border_, border_);
    }
    drawStrip(painter);
    for (const PageFrame& frame : frames_)
        drawFrame(painter, frame);
    painter.setPen(palette().color(gray_ ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
    for (const PageLabel& label : labels_)
        painter.drawText(QRectF(label.at, QSizeF(width(), 16)), Qt::AlignLeft | Qt::AlignTop, label.text);
}

void PicturePage::mousePressEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers keys = event->modifiers();
    // Shift with Alt gives 1 | 4 = 5.
    const int shift = (keys & Qt::ShiftModifier ? 1 : 0) | (keys & Qt::ControlModifier ? 2 : 0)
        | (keys & Qt::AltModifier ? 4 : 0);
    const QPointF at = event->position() - QPointF(border_, border_);
    emit MouseDown(int(event->button()), shift, at.x(), at.y());
}

} // namespace tracelet::widgets
