/*
 * Tests FocusEvents, which reports focus moves between the controls of one window as lostFocus for
 * the old control followed by gotFocus for the new one. The Form fixture builds a window with
 * three text boxes and logs every signal as "lost X" or "got X". takeLog returns the log and
 * empties it, so each test can clear what setup produced before it acts. The tests cover moves by
 * code and by keyboard, switching windows, handlers that move the focus again from inside a
 * signal, hidden windows, and controls taken as focused without events.
 */
#include "platform/widgets/FocusEvents.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;
using tracelet::widgets::FocusEvents;

namespace {

// A form with three text boxes A, B, C (in tab order), a label that takes
// no focus, and the log of their focus events.
struct Form {
    Form()
    {
        for (const QString& name : {u"A"_s, u"B"_s, u"C"_s}) {
            auto* box = new QLineEdit(&window);
            box->setObjectName(name);
            boxes << box;
        }
        new QLabel(u"label"_s, &window);
        window.resize(200, 100);
        // The log connections are made here, before any test connects its own handler. Qt calls
        // slots in connection order, so the log records a signal before a test's handler reacts to
        // it.
        events = new FocusEvents(&window);
        QObject::connect(events, &FocusEvents::lostFocus, &window,
                         [this](QWidget* control) { log << u"lost "_s + control->objectName(); });
        QObject::connect(events, &FocusEvents::gotFocus, &window,
                         [this](QWidget* control) { log << u"got "_s + control->objectName(); });
    }

    bool showActive()
    {
        window.show();
        window.activateWindow();
        // Real keyboard focus and hasFocus need an active window, so tests that check them wait
        // for activation.
        return QTest::qWaitForWindowActive(&window);
    }

    // std::exchange returns the log and leaves an empty one, so two calls never report the same
    // event.
    QStringList takeLog() { return std::exchange(log, {}); }

    QWidget window;
    QList<QLineEdit*> boxes;
    FocusEvents* events;
    QStringList log;
};

} // namespace

class TestFocusEvents : public QObject {
    Q_OBJECT

private slots:
    void codeMovesTheFocusWithLostThenGot_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("active window") << true;
        QTest::newRow("window not shown") << false;
    }

    void codeMovesTheFocusWithLostThenGot()
    {
        QFETCH(bool, active);
        Form form;
        if (active)
            QVERIFY(form.showActive());
        // Clearing first drops anything that showing the window produced.
        form.takeLog();
        form.events->setFocus(form.boxes[0]);
        form.events->setFocus(form.boxes[2]);
        form.events->setFocus(form.boxes[2]);
        // The first move, from no focused control, reports only "got A". The repeated move to C,
        // which already has focus, reports nothing.
        QCOMPARE(form.takeLog(), (QStringList{u"got A"_s, u"lost A"_s, u"got C"_s}));
        QCOMPARE(form.events->focused(), form.boxes[2]);
        // FocusEvents records C as focused even when the window is not shown, while Qt gives the
        // box real focus only in the active window.
        QCOMPARE(form.boxes[2]->hasFocus(), active);
    }

    void theKeyboardMovesTheFocusWithLostThenGot()
    {
        Form form;
        QVERIFY(form.showActive());
        form.events->setFocus(form.boxes[0]);
        form.takeLog();
        // Tab from A lands on B, and Backtab from B returns to A. Each move is reported as a lost
        // followed by a got.
        QTest::keyClick(form.boxes[0], Qt::Key_Tab);
        QTest::keyClick(form.boxes[1], Qt::Key_Backtab);
        QCOMPARE(form.takeLog(), (QStringList{u"lost A"_s, u"got B"_s, u"lost B"_s, u"got A"_s}));
    }

    void leavingAndComingBackToTheWindowIsNoMove()
    {
        Form form;
        QVERIFY(form.showActive());
        form.events->setFocus(form.boxes[1]);
        form.takeLog();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QVERIFY(form.boxes[1]->hasFocus());
        // Activating another window and coming back is not a move between controls, so nothing may
        // be logged.
        QCOMPARE(form.takeLog(), QStringList());
    }

    void aGotFocusHandlerThatLeavesAndComesBackRunsOnce()
    {
        Form form;
        int runs = 0;
        // The handler acts on A only. From inside A's gotFocus it moves to B and back; if the
        // return to A delivered gotFocus again, this handler would call itself without end.
        QObject::connect(form.events, &FocusEvents::gotFocus, &form.window, [&](QWidget* control) {
            if (control != form.boxes[0])
                return;
            ++runs;
            form.events->setFocus(form.boxes[1]);
            form.events->setFocus(form.boxes[0]);
        });
        form.events->setFocus(form.boxes[0]);
        QCOMPARE(runs, 1);
        QCOMPARE(form.events->focused(), form.boxes[0]);
        // The log has no second "got A": returning to A inside its own handler completes silently,
        // and runs stays at 1.
        QCOMPARE(form.takeLog(), (QStringList{u"got A"_s, u"lost A"_s, u"got B"_s, u"lost B"_s}));
    }

    void aLostFocusHandlerDecidesWhereTheFocusGoes()
    {
        Form form;
        QVERIFY(form.showActive());
        form.events->setFocus(form.boxes[0]);
        // The first time A is left while empty, the handler fills in its text and puts the focus
        // back on A. The filled text lets a later leave go through.
        QObject::connect(form.events, &FocusEvents::lostFocus, &form.window, [&](QWidget* control) {
            if (control == form.boxes[0] && form.boxes[0]->text().isEmpty()) {
                form.boxes[0]->setText(u"checked"_s);
                form.events->setFocus(form.boxes[0]);
            }
        });
        form.takeLog();
        QTest::keyClick(form.boxes[0], Qt::Key_Tab);
        // The handler's move overrides the Tab key. There is no "got B", and A keeps both the
        // recorded focus and the real focus.
        QCOMPARE(form.takeLog(), (QStringList{u"lost A"_s, u"got A"_s}));
        QCOMPARE(form.events->focused(), form.boxes[0]);
        QVERIFY(form.boxes[0]->hasFocus());
    }

    void aHiddenFormStartsWithoutAFocusedControl()
    {
        Form form;
        QVERIFY(form.showActive());
        form.events->setFocus(form.boxes[0]);
        // Hiding the window clears the focused control, so the next move has no old control to
        // report as lost.
        form.window.hide();
        QCOMPARE(form.events->focused(), nullptr);
        form.takeLog();
        form.events->setFocus(form.boxes[1]);
        QCOMPARE(form.takeLog(), QStringList{u"got B"_s});
    }

    void anAssumedControlGetsNoEventsFromSetFocus()
    {
        Form form;
        // assume marks C as focused without emitting anything, so the following setFocus(C) is a
        // move to the current control.
        form.events->assume(form.boxes[2]);
        form.events->setFocus(form.boxes[2]);
        QCOMPARE(form.takeLog(), QStringList());
        form.events->setFocus(form.boxes[0]);
        // Leaving a control that was only assumed still reports it as lost.
        QCOMPARE(form.takeLog(), (QStringList{u"lost C"_s, u"got A"_s}));
    }
};

QTEST_MAIN(TestFocusEvents)
#include "tst_focusevents.moc"
