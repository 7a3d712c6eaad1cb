#pragma once

#include <QComboBox>

namespace tracelet::widgets {

// A drop-down list with the list-box habits the dialogs rely on: an item
// added without a position goes to its place in ascending order (letter case
// ignored), one added at a position keeps it; nothing is chosen until a
// choice is made (ListIndex -1, Text empty); a locked list keeps its choice
// against the mouse, the wheel and the keys (Tab still moves on).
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

} // namespace tracelet::widgets
