#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

namespace tracelet::widgets {

// The tab strip drawn across the top of a dialog's picture pages: the tabs'
// titles and the x limits between them. A press above `height` chooses tab
// 0 left of the first limit, tab i left of limit i, and the last tab from
// the last limit on; for example limits {149, 298} choose 0 below 149, 1
// below 298, else 2.
struct TabStrip {
    QStringList titles;
    QList<qreal> limits;
    qreal height = 20;

    // The tab a press at (x, y) in page pixels chooses; -1 at y >= height.
    int tabAt(qreal x, qreal y) const;
};

// Text the page picture draws below its strip; `at` is the text's top left.
struct PageLabel {
    QPointF at;
    QString text;
};

// A frame the page picture draws, with an optional title in its top edge.
struct PageFrame {
    QRectF box;
    QString title;
};

// One page of a dialog drawn as a picture box: the tab strip with this
// page's tab raised, then the page's frames and labels, dimmed while the
// page is gray. Presses anywhere on it are reported in the pixels of its
// picture (inside the border); which page a press chooses is the window's
// decision (TabStrip::tabAt). The window lays out its controls on the page.
// GUI thread only.
class PicturePage : public QWidget {
    Q_OBJECT
public:
    PicturePage(TabStrip strip, int index, QWidget* parent = nullptr);

    int index() const { return index_; }
    const TabStrip& strip() const { return strip_; }

    // A border of `pixels` around the picture (a picture box's 3-D border).
    void setBorder(int pixels);
    int border() const { return border_; }
    void setLabels(QList<PageLabel> labels);
    const QList<PageLabel>& pageLabels() const { return labels_; }
    void setFrames(QList<PageFrame> frames);
    // The gray picture: labels and frames dimmed.
    void setGray(bool gray);
    bool gray() const { return gray_; }

signals:
    // A press: the mouse button, the Shift/Ctrl/Alt state as 1/2/4, and the
    // point in picture pixels.
    void MouseDown(int button, int shift, double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void drawStrip(QPainter& painter) const;
    void drawFrame(QPainter& painter, const PageFrame& frame) const;

    TabStrip strip_;
    int index_;
    int border_ = 0;
    QList<PageLabel> labels_;
    QList<PageFrame> frames_;
    bool gray_ = false;
};

} // namespace tracelet::widgets
