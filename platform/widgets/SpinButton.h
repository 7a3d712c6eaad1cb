#pragma once

#include <QWidget>

class QToolButton;

namespace tracelet::widgets {

// A spin button without a value of its own: two arrows, each half of its
// height, that report presses; an arrow held down repeats. What a press
// does to a number is the window's.
class SpinButton : public QWidget {
    Q_OBJECT
public:
    explicit SpinButton(QWidget* parent = nullptr);

    QToolButton* up;
    QToolButton* down;

signals:
    void SpinUp();
    void SpinDown();
};

} // namespace tracelet::widgets
