/*
 * Builds a grid with one label per caption name and keeps it in step with DebugCaptions. Redraw
 * requests from the commit pass's thread collapse into one queued redraw on the window's thread.
 * Visibility signals show or hide the window. Closing is refused while events wait in the queue.
 */
#include "BWDB/DebugWindow.h"

#include "BWDB/LogStore.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>

namespace tracelet::bwdb {

DebugWindow::DebugWindow(LogStore& store, QWidget* parent)
    : QWidget(parent), store_(store)
{
    DebugCaptions& captions = store_.engine().captions();
    setWindowTitle(DebugCaptions::windowCaption());
    auto* layout = new QGridLayout(this);
    const QStringList summary = {QStringLiteral("lblNumEvents"), QStringLiteral("lblCommit"), QStringLiteral("lblTotal")};
    int row = 0;
    for (const QString& name : summary) {
        // Each of the three summary labels spans both columns of its own row.
        labels_.insert(name, new QLabel(captions.caption(name), this));
        layout->addWidget(labels_.value(name), row++, 0, 1, 2);
    }
    for (int i = 1; i <= 15; ++i) {
        const QString name = QStringLiteral("Label%1").arg(i);
        labels_.insert(name, new QLabel(captions.caption(name), this));
        // The numbered labels fill two columns under the summary rows. With row 3, Label1 goes to
        // (3,0), Label2 to (3,1), Label3 to (4,0), and Label15 to (10,0).
        layout->addWidget(labels_.value(name), row + (i - 1) / 2, (i - 1) % 2);
    }
    // The pass asks after each event, on its own thread; one redraw at a
    // time waits for this window's thread and draws the captions as they are then.
    connect(&captions, &DebugCaptions::redrawn, this, [this] {
        // exchange returns the old flag, so only the first request since the last redraw queues
        // one; later requests are absorbed until it runs.
        if (!redrawDue_.exchange(true))
            QMetaObject::invokeMethod(this, [this] {
                // The flag is cleared before drawing, so a request arriving during the draw queues
                // another and no caption change is left undrawn.
                redrawDue_ = false;
                redraw();
            }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    connect(&captions, &DebugCaptions::visibilityChanged, this, [this](bool visible) {
        if (visible) {
            // Draws before showing, so the window never appears with stale text.
            redraw();
            show();
        } else {
            hide();
        }
    });
}

void DebugWindow::redraw()
{
    const DebugCaptions& captions = store_.engine().captions();
    for (auto it = labels_.cbegin(); it != labels_.cend(); ++it)
        it.value()->setText(captions.caption(it.key()));
}

void DebugWindow::closeEvent(QCloseEvent* event)
{
    if (!store_.queued().empty()) {
        event->ignore(); // events wait: keep committing
        store_.engine().wake();
        return;
    }
    // The close goes through the shared visibility state, so isVisible() turns false and a later
    // setVisible(true) emits again and shows the window.
    store_.engine().captions().setVisible(false);
    event->accept();
}

} // namespace tracelet::bwdb
