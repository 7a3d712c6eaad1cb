#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tracelet::widgets {

// Visual Basic's focus events for the controls of one form. When the focus
// moves from one control to another, by the user or by code, the control
// that had it gets lostFocus and then the control that has it gets gotFocus,
// each once. setFocus() gives both also while the form is not the active
// window, where Qt itself sends no focus events. The form's activation
// (showing it, coming back from another window), a popup closing or a
// message box opening is no move: it sends nothing, so the first control
// that has the focus when a form is shown gets no gotFocus. A gotFocus
// handler that moves the focus away and back to its own control does not run
// again inside itself. A lostFocus handler that moves the focus decides
// where it goes: that control gets gotFocus, the one the focus was going to
// gets nothing.
// GUI thread only.
class FocusEvents : public QObject {
    Q_OBJECT
public:
    // Watches `form` and every control in it that takes the focus; controls
    // created later are added with watch(). Hiding the form forgets which
    // control had the focus, without events.
    explicit FocusEvents(QWidget* form);

    void watch(QWidget* control);

    // The control that has the focus as the handlers see it, or nullptr.
    QWidget* focused() const { return focused_; }
    // Gives `control` the keyboard focus, with the events above; nothing
    // when it has the focus already.
    void setFocus(QWidget* control);
    // Takes `control` as having the focus without any event: for a focus
    // handler called directly, whose control then counts as focused.
    void assume(QWidget* control) { focused_ = control; }

signals:
    void gotFocus(QWidget* control);
    void lostFocus(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void move(QWidget* to);

    QWidget* form_;
    QPointer<QWidget> focused_;
    // Controls whose gotFocus handler is running.
    QList<QWidget*> running_;
    // Counts moves, so setFocus() knows whether Qt's own event made one.
    quint64 moves_ = 0;
};

} // namespace tracelet::widgets
