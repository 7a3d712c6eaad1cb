/*
 * Stacks two auto-repeating arrow buttons with no margins or spacing, each expanding to half the
 * height, and forwards their clicks as SpinUp and SpinDown.
 */
#include "platform/widgets/SpinButton.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace tracelet::widgets {

SpinButton::SpinButton(QWidget* parent) : QWidget(parent), up(new QToolButton(this)), down(new QToolButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* arrow : {up, down}) {
        // Auto-repeat sends clicked again while the arrow is held, so each repeat is one more
        // SpinUp or SpinDown.
        arrow->setAutoRepeat(true);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(arrow);
    }
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, &SpinButton::SpinUp);
    connect(down, &QToolButton::clicked, this, &SpinButton::SpinDown);
}

} // namespace tracelet::widgets
