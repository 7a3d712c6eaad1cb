#include "platform/widgets/FocusEvents.h"

#include <QFocusEvent>
#include <QWidget>

namespace tracelet::widgets {

FocusEvents::FocusEvents(QWidget* form) : QObject(form), form_(form)
{
    form->installEventFilter(this);
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus)
            watch(child);
    }
}

void FocusEvents::watch(QWidget* control) { control->installEventFilter(this); }

void FocusEvents::move(QWidget* to)
{
    ++moves_;
    QWidget* from = focused_;
    // No control has the focus while the one that had it hears of its loss.
    focused_ = nullptr;
    if (from)
        emit lostFocus(from);
    // A lostFocus handler that moved the focus on has sent it elsewhere.
    if (focused_)
        return;
    focused_ = to;
    if (running_.contains(to))
        return;
    running_.append(to);
    emit gotFocus(to);
    running_.removeOne(to);
}

void FocusEvents::setFocus(QWidget* control)
{
    if (focused_ == control)
        return;
    const quint64 before = moves_;
    control->setFocus(Qt::OtherFocusReason);
    // An active window has made the move through the focus event already.
    if (moves_ == before)
        move(control);
}

bool FocusEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_) {
        if (event->type() == QEvent::Hide)
            focused_ = nullptr;
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        auto* control = qobject_cast<QWidget*>(watched);
        if (control && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && focused_ != control)
            move(control);
    }
    return false;
}

} // namespace tracelet::widgets
