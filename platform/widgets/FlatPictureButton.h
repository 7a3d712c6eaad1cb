#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

#include <array>
#include <optional>

class QAction;

namespace tracelet::widgets {

// A flat picture button: what it shows is one of four faces, chosen by its
// state: Normal, Pressed (held down), Disabled, and Hover (under the mouse
// pointer). Without pictures of its own the faces carry its label, drawn in
// the dialogs' look: the label centred on the back colour, a sunken frame
// when pressed, the label dimmed when disabled, a highlighted frame on the
// hover colour under the pointer. setPicture() puts a picture in place of
// the label (the toolbars), setFaces() gives all four faces as pictures. The
// label stays the button's text (for tooltips, accessibility and tests) and
// is never drawn apart from a face. Clicks, keys and shortcuts are those of
// any button. GUI thread only.
class FlatPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Face { Normal, Pressed, Disabled, Hover };
    using Faces = std::array<QPixmap, 4>;

    explicit FlatPictureButton(const QString& label, QWidget* parent = nullptr);

    // The face the state calls for now.
    Face face() const;
    // The picture of `face` at the button's size, as painted.
    QPixmap facePicture(Face face) const;

    // Faces drawn from `picture` in place of the label: centred, greyed when
    // disabled, one pixel down and right when pressed.
    void setPicture(const QPixmap& picture);
    // The four faces, indexed by Face; each is drawn at its own size.
    void setFaces(const Faces& faces);
    // Whether pictures stand in place of the label.
    bool hasPicture() const { return faces_ || !picture_.isNull(); }

    // Shows `action` as a toolbar does: its icon as the picture, its text as
    // the label, its tooltip and whether it is enabled, followed as they
    // change; a click triggers it.
    void setAction(QAction* action);

    // Background of the drawn faces; the palette's button colour by default.
    void setBackColour(const QColor& colour);
    // Background under the pointer; the back colour by default.
    void setHoverColour(const QColor& colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap drawFace(Face face) const;
    QColor backColour() const;

    std::optional<Faces> faces_;
    QPixmap picture_;
    QColor back_;
    QColor hover_;
    bool underPointer_ = false;
};

} // namespace tracelet::widgets
