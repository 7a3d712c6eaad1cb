#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QWidget>

namespace tracelet::pictures {
class ImageList;
}

namespace tracelet::addin {

using pictures::ImageList;

// A drop-down list with the list-box habits the dialogs rely on: an item
// added without a position goes to its place in ascending order (letter case
// ignored), one added at a position keeps it; nothing is chosen until a
// choice is made (ListIndex -1, Text empty); a locked list keeps its choice.
class SortedCombo : public QComboBox {
    Q_OBJECT
public:
    explicit SortedCombo(QWidget* parent = nullptr);

    void AddItem(const QString& text, int index = -1);
    int ListCount() const { return count(); }
    QString List(int index) const { return itemText(index); }
    int ListIndex() const { return currentIndex(); }
    void setListIndex(int index) { setCurrentIndex(index); }
    QString Text() const { return isEditable() || currentIndex() >= 0 ? currentText() : QString(); }
    void Clear() { clear(); }
    bool Locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }

protected:
    void showPopup() override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool locked_ = false;
};

// A drop-down list whose items carry a key and a picture of an image list
// (the category and severity lists).
class ImageCombo : public QComboBox {
    Q_OBJECT
public:
    ImageCombo(const ImageList& images, QWidget* parent = nullptr);

    // Appends an item; `image` is a key of the image list.
    void AddItem(const QString& key, const QString& text, const QString& image);
    int ListCount() const { return count(); }
    QString Text() const { return currentIndex() < 0 ? QString() : currentText(); }
    QString ItemKey(int index) const;
    QString ItemImage(int index) const;

private:
    const ImageList& images_;
};

// The list of variables: items with a unique key, a text, a small picture of
// the image list and a tag; several may be selected. A key already present
// is run-time error 35602, one that is not there 35601.
class VariableList : public QListWidget {
    Q_OBJECT
public:
    VariableList(const ImageList& images, QWidget* parent = nullptr);

    QListWidgetItem* Add(const QString& key, const QString& text, const QString& smallIcon);
    QListWidgetItem* Item(const QString& key) const;
    int Count() const { return count(); }
    void Clear() { clear(); }

    static QString Key(const QListWidgetItem* item);
    static QString SmallIcon(const QListWidgetItem* item);
    static QString Tag(const QListWidgetItem* item);
    static void setTag(QListWidgetItem* item, const QString& tag);

private:
    const ImageList& images_;
};

// An option button of a group whose members can all be cleared. Setting it
// true, in code or by a click, clears the others of its group and sends
// Click; setting it false sends nothing.
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    explicit OptionButton(QWidget* parent = nullptr);

    bool Value() const { return isChecked(); }
    void setValue(bool value);
    void setGroup(QList<OptionButton*> group) { group_ = std::move(group); }

signals:
    void Click();

protected:
    void nextCheckState() override;

private:
    QList<OptionButton*> group_;
};

// One page of the editor: a picture box that draws its page picture (the tab
// strip of the four pages and the page's labels, dimmed in the gray
// picture) and reports presses on itself in its own pixels.
class EventPage : public QWidget {
    Q_OBJECT
public:
    EventPage(int index, QWidget* parent = nullptr);

    int index() const { return index_; }
    // The key of the picture shown ("Description", "LocationGray", ...).
    QString Picture() const { return picture_; }
    void setPicture(const QString& key);

signals:
    void MouseDown(int button, int shift, double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int index_;
    QString picture_;
};

} // namespace tracelet::addin
