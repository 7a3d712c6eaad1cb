/*
 * Inserts items in ascending order, letter case ignored, unless a position is given. Keeps the
 * combo unchosen while it is filled. Ignores popup, wheel and keys while locked, except Tab and
 * Backtab.
 */
#include "platform/widgets/SortedCombo.h"

#include <QKeyEvent>

namespace tracelet::widgets {

SortedCombo::SortedCombo(QWidget* parent) : QComboBox(parent) { setEditable(false); }

void SortedCombo::AddItem(const QString& text, int index)
{
    const int chosen = currentIndex();
    int at = index;
    if (at < 0) {
        at = count();
        // Walks back from the end past larger texts, so an equal text goes after the existing one:
        // adding "b" to {A, B, C} lands at 2.
        while (at > 0 && text.compare(itemText(at - 1), Qt::CaseInsensitive) < 0)
            --at;
    }
    insertItem(at, text);
    // A list gains no choice by being filled.
    if (chosen < 0)
        setCurrentIndex(-1);
}

void SortedCombo::showPopup()
{
    if (!locked_)
        QComboBox::showPopup();
}

void SortedCombo::keyPressEvent(QKeyEvent* event)
{
    if (locked_ && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return;
    QComboBox::keyPressEvent(event);
}

void SortedCombo::wheelEvent(QWheelEvent* event)
{
    if (!locked_)
        QComboBox::wheelEvent(event);
}

} // namespace tracelet::widgets
