#pragma once

#include <QComboBox>

namespace tracelet::pictures {
class ImageList;
}

namespace tracelet::widgets {

// A drop-down list whose items carry a key, a text and the key of a picture
// of an image list (the category, severity and icon pickers). Filling it
// chooses nothing (Text empty until a choice); a picture key the list lacks
// shows no picture.
class ImageCombo : public QComboBox {
    Q_OBJECT
public:
    ImageCombo(const pictures::ImageList& images, QWidget* parent = nullptr);

    // Appends an item; `image` is a key of the image list.
    void AddItem(const QString& key, const QString& text, const QString& image);
    int ListCount() const { return count(); }
    QString Text() const { return currentIndex() < 0 ? QString() : currentText(); }
    QString ItemKey(int index) const;
    QString ItemImage(int index) const;

private:
    const pictures::ImageList& images_;
};

} // namespace tracelet::widgets
