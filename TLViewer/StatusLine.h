#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

// The main window's status line: a text shown for 5 seconds after the last
// write, then cleared. GUI thread.
namespace tracelet::viewer {

class StatusLine : public QObject {
    Q_OBJECT

public:
    static constexpr int kClearMs = 5000;

    // The timer runs from the start, so the line is cleared once 5 seconds
    // after the window opens.
    explicit StatusLine(QLabel& label, QObject* parent = nullptr);

    // Shows `Text` and starts the 5 seconds anew.
    void WriteSysMessage(const QString& Text);
    // Shows `text` without touching the timer.
    void setText(const QString& text);
    QString text() const;
    bool clearPending() const { return tmrClearMessage_.isActive(); }
    // For tests: a shorter clearing interval.
    void setClearInterval(int ms) { tmrClearMessage_.setInterval(ms); }

private:
    QLabel& lblSysMessage_;
    QTimer tmrClearMessage_;
};

} // namespace tracelet::viewer
