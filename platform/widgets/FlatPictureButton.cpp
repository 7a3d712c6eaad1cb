/*
 * Paints the button as one of four faces, chosen from whether it is enabled, held down or under
 * the pointer. paintEvent asks face() for the state and facePicture() for the pixmap. That pixmap
 * is a picture given to setFaces, or one drawFace builds fresh at the widget's size from the back
 * colour, the picture or label, and the palette. Each setter that changes the look calls update(),
 * so the next paint uses it. enterEvent and leaveEvent keep underPointer_ for the Hover face.
 */
#include "platform/widgets/FlatPictureButton.h"

#include <QAction>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace tracelet::widgets {

namespace {

// The dialogs' button pictures are 75 x 25 pixels.
constexpr QSize kDialogButton(75, 25);

} // namespace

FlatPictureButton::FlatPictureButton(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    // Strong focus lets tab and click give the button focus, so keys can press it.
    setFocusPolicy(Qt::StrongFocus);
    // Asks Qt for a repaint when the pointer enters or leaves, as the Hover face needs.
    setAttribute(Qt::WA_Hover);
}

FlatPictureButton::Face FlatPictureButton::face() const
{
    // The order sets precedence: Disabled beats Pressed, and Pressed beats Hover, so a held button
    // under the pointer shows Pressed.
    if (!isEnabled())
        return Disabled;
    if (isDown())
        return Pressed;
    return underPointer_ ? Hover : Normal;
}

void FlatPictureButton::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void FlatPictureButton::setFaces(const Faces& faces)
{
    faces_ = faces;
    update();
}

void FlatPictureButton::setAction(QAction* action)
{
    // Each run copies the action's text, tooltip, enabled state and a 16 x 16 pixmap of its icon.
    const auto follow = [this, action] {
        setText(action->text());
        setToolTip(action->toolTip());
        setEnabled(action->isEnabled());
        setPicture(action->icon().pixmap(16, 16));
    };
    // Applied once now, because `changed` fires only on later changes.
    follow();
    // With the button as context, the connection ends when the button is destroyed.
    connect(action, &QAction::changed, this, follow);
    connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
}

void FlatPictureButton::setBackColour(const QColor& colour)
{
    back_ = colour;
    update();
}

void FlatPictureButton::setHoverColour(const QColor& colour)
{
    hover_ = colour;
    update();
}

QColor FlatPictureButton::backColour() const { return back_.isValid() ? back_ : palette().color(QPalette::Button); }

QSize FlatPictureButton::sizeHint() const
{
    // Given faces take the Normal face's size. A picture adds 3 pixels on each side, so a 16 x 16
    // picture gives 22 x 22. With neither, the dialog size 75 x 25 is used.
    if (faces_)
        return (*faces_)[Normal].deviceIndependentSize().toSize();
    if (!picture_.isNull())
        return picture_.deviceIndependentSize().toSize() + QSize(6, 6);
    return kDialogButton;
}

QPixmap FlatPictureButton::facePicture(Face which) const
{
    // When faces are set, the picture, label and colours play no part in painting.
    return faces_ ? (*faces_)[which] : drawFace(which);
}

QPixmap FlatPictureButton::drawFace(Face which) const
{
    // Drawn at the current widget size, so drawn faces follow resizing.
    QPixmap face(size());
    // The hover colour applies only to the Hover face and only once set; otherwise the back
    // colour, or the palette's button colour.
    const QColor back = which == Hover && hover_.isValid() ? hover_ : backColour();
    face.fill(back);
    QPainter painter(&face);
    // A one-pixel pen draws one pixel past a rectangle's right and bottom edges; shrinking by one
    // keeps the frame inside the pixmap.
    const QRect box = face.rect().adjusted(0, 0, -1, -1);
    const QPalette& colours = palette();
    // Dark top and left lines with light bottom and right lines make the face look sunken.
    if (which == Pressed) {
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    } else if (which == Hover) {
        painter.setPen(QPen(colours.color(QPalette::Highlight), 1));
        painter.drawRect(box);
    } else if (picture_.isNull()) {
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(box);
    }
    // When pressed, the picture or label is centred in a rectangle moved one pixel right and down.
    const QRect content = which == Pressed ? face.rect().translated(1, 1) : face.rect();
    if (!picture_.isNull()) {
        QStyleOption option;
        option.initFrom(this);
        // The style greys the picture for the Disabled face.
        const QPixmap drawn =
            which == Disabled ? style()->generatedIconPixmap(QIcon::Disabled, picture_, &option) : picture_;
        const QSize pictureSize = drawn.deviceIndependentSize().toSize();
        painter.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, pictureSize, content), drawn);
    } else {
        const QPalette::ColorGroup group = which == Disabled ? QPalette::Disabled : QPalette::Active;
        painter.setPen(colours.color(group, QPalette::ButtonText));
        painter.setFont(font());
        // TextShowMnemonic underlines the character after '&' instead of drawing the ampersand.
        painter.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
    return face;
}

void FlatPictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap shown = facePicture(face());
    // The face is centred in the widget. A given face larger than the widget is clipped, and a
    // smaller one leaves the rest unpainted.
    painter.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, shown.deviceIndependentSize().toSize(),
                                           rect()),
                       shown);
}

void FlatPictureButton::enterEvent(QEnterEvent* event)
{
    underPointer_ = true;
    update();
    // underPointer_ is set before the base handler runs, so the next repaint already shows Hover.
    QAbstractButton::enterEvent(event);
}

void FlatPictureButton::leaveEvent(QEvent* event)
{
    underPointer_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tracelet::widgets
