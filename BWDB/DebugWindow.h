#pragma once

#include <QHash>
#include <QWidget>

#include <atomic>

class QLabel;

namespace tracelet::bwdb {

class LogStore;

// The "DB Debug" window: draws the commit engine's captions while debugging is
// on. Created only when the server has a display; the captions live without it.
class DebugWindow : public QWidget {
    Q_OBJECT

public:
    explicit DebugWindow(LogStore& store, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void redraw();

    LogStore& store_;
    QHash<QString, QLabel*> labels_;
    std::atomic<bool> redrawDue_ = false;
};

} // namespace tracelet::bwdb
