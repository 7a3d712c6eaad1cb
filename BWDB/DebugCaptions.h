#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>

namespace tracelet::bwdb {

// The captions of the "DB Debug" window and whether it is shown. The commit
// pass writes them whether or not a window exists, so tests read them here;
// the window (when the server has a display) draws them. The captions may be
// written on the pass's thread and read on any; visibility is the server
// thread's.
class DebugCaptions : public QObject {
    Q_OBJECT

public:
    static QString windowCaption() { return QStringLiteral("DB Debug"); }

    DebugCaptions();

    QString caption(const QString& label) const;
    void setCaption(const QString& label, const QString& text);
    // "LabelN" shows `ms`, the milliseconds since the current event's start;
    // kept as a number because the commit pass sets it many times per event.
    void setElapsed(int labelNumber, qint64 ms);

    bool isVisible() const { return visible_; }
    void setVisible(bool visible);

    // Asks the window to draw the current captions (debug mode only); the
    // signal comes on the thread that asks.
    void redraw() { emit redrawn(); }

signals:
    void visibilityChanged(bool visible);
    void redrawn();

private:
    static constexpr int kLabels = 16;

    mutable QMutex mutex_; // over captions_
    QHash<QString, QString> captions_;
    std::array<std::atomic<qint64>, kLabels> elapsed_;
    bool visible_ = false;
};

} // namespace tracelet::bwdb
