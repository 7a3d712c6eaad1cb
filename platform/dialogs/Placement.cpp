/*
 * Works out where a window about to be shown should stand: centred on the nearest visible window
 * of its owner, else on the primary screen, and clamped into that screen's available area, with
 * the owner's frame margins counted into its size.
 */
#include "platform/dialogs/Placement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tracelet::dialogs {

namespace {

int inside(int start, int length, int low, int high)
{
    // Keeps the span inside low to high, but low wins when the span is longer: start 900, length
    // 300, high 1000 gives 700, while length 1200 gives 0.
    return std::max(low, std::min(start, high - length));
}

// The title bar and borders a window manager adds, as it does to the owner.
QMargins frameOf(const QWidget* owner)
{
    if (owner && owner->windowHandle())
        return owner->windowHandle()->frameMargins();
    return {};
}

} // namespace

QPoint centredInside(QSize size, const QRect& over, const QRect& screen)
{
    const QPoint centred = over.center() - QPoint(size.width() / 2, size.height() / 2);
    // QRect::right() is the last pixel, so the bound is one past it.
    return {inside(centred.x(), size.width(), screen.left(), screen.right() + 1),
            inside(centred.y(), size.height(), screen.top(), screen.bottom() + 1)};
}

QWidget* shownOwner(QWidget* owner)
{
    for (QWidget* candidate = owner; candidate; candidate = candidate->parentWidget()) {
        QWidget* window = candidate->window();
        if (window->isVisible())
            return window;
        candidate = window;
    }
    return nullptr;
}

void place(QWidget& window, QWidget* owner)
{
    // Activating the layout first gives the window its laid-out size before it is measured.
    if (QLayout* layout = window.layout())
        layout->activate();
    QWidget* shown = shownOwner(owner);
    const QScreen* screen = shown ? shown->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = frameOf(shown);
    const QSize size = window.size().grownBy(frame);
    const QRect area = screen->availableGeometry();
    const QRect over = window.testAttribute(Qt::WA_Moved) ? QRect(window.pos(), size)
        : shown                                           ? shown->frameGeometry()
                                                          : area;
    window.move(centredInside(size, over, area));
}

} // namespace tracelet::dialogs
