#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace tracelet::bwdb {

// The captions of the "DB Debug" window and whether it is shown. The commit
// pass writes them whether or not a window exists, so tests read them here;
// the window (when the server has a display) draws them.
class DebugCaptions : public QObject {
    Q_OBJECT

public:
    static QString windowCaption() { return QStringLiteral("DB Debug"); }

    DebugCaptions();

    QString caption(const QString& label) const { return captions_.value(label); }
    void setCaption(const QString& label, const QString& text) { captions_.insert(label, text); }
    QStringList labels() const { return captions_.keys(); }

    bool isVisible() const { return visible_; }
    void setVisible(bool visible);

    // Asks the window to draw the current captions (debug mode only).
    void redraw() { emit redrawn(); }

signals:
    void visibilityChanged(bool visible);
    void redrawn();

private:
    QHash<QString, QString> captions_;
    bool visible_ = false;
};

} // namespace tracelet::bwdb
