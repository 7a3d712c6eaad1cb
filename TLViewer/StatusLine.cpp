/*
 * Drives the status label with a single-shot timer whose timeout clears the label. WriteSysMessage
 * restarts that timer; setText leaves it alone.
 */
#include "TLViewer/StatusLine.h"

#include <QLabel>

namespace tracelet::viewer {

StatusLine::StatusLine(QLabel& label, QObject* parent) : QObject(parent), lblSysMessage_(label)
{
    tmrClearMessage_.setInterval(kClearMs);
    tmrClearMessage_.setSingleShot(true);
    connect(&tmrClearMessage_, &QTimer::timeout, this, [this] { lblSysMessage_.clear(); });
    tmrClearMessage_.start();
}

void StatusLine::WriteSysMessage(const QString& Text)
{
    // Stopping first makes the clear come a full interval after this write, even when a clear is
    // already pending.
    tmrClearMessage_.stop();
    lblSysMessage_.setText(Text);
    tmrClearMessage_.start();
}

void StatusLine::setText(const QString& text) { lblSysMessage_.setText(text); }

QString StatusLine::text() const { return lblSysMessage_.text(); }

} // namespace tracelet::viewer
