/*
 * Builds the About box: a painted artwork widget fills the fixed-size dialog and is the parent of
 * both buttons. Geometry is given in twips and turned into pixels by px at 15 twips per pixel.
 * System Info starts the system information tool, and OK closes the box with result 0.
 */
#include "TLViewer/dialogs/frmAbout.h"

#include "TLViewer/dialogs/SysInfo.h"

#include <QLinearGradient>
#include <QPainter>

namespace tracelet::viewer {

namespace {

// Twips to pixels.
constexpr int px(int twips) { return twips / 15; }

// The product artwork, drawn: a blue field with the product's name and a trace line.
class Artwork : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The artwork is painted rather than loaded, so it scales to whatever size the widget has.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient runs vertically from dark blue at the top to lighter blue at the bottom.
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(0x10, 0x2a, 0x5c));
        sky.setColorAt(1, QColor(0x3a, 0x6e, 0xb5));
        painter.fillRect(rect(), sky);
        painter.setPen(QPen(QColor(0x9c, 0xe2, 0xff), 2));
        QPolygonF trace;
        // A point every 12 pixels, cycling through baseline 170, up 28, baseline, down 18. For
        // example x = 12 gives y = 142 and x = 36 gives y = 188.
        for (int x = 0; x <= width(); x += 12)
            trace << QPointF(x, 170 + ((x / 12) % 4 == 1 ? -28 : (x / 12) % 4 == 3 ? 18 : 0));
        painter.drawPolyline(trace);
        QFont title(QStringLiteral("Liberation Sans"), 22, QFont::Bold);
        painter.setFont(title);
        painter.setPen(Qt::white);
        // The title is centred in the band from y = 40 to y = 90, across the full width.
        painter.drawText(QRect(0, 40, width(), 50), Qt::AlignCenter, QStringLiteral("Tracelet 2000"));
    }
};

} // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent), Picture1(new Artwork(this)),
      ArSysInfo(new widgets::FlatPictureButton(QStringLiteral("System Info..."), Picture1)),
      Ar_Ok(new widgets::FlatPictureButton(QStringLiteral("OK"), Picture1))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Tracelet 2000"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The box is 4965 by 4515 twips, which is 331 by 301 pixels after integer division.
    setFixedSize(px(4965), px(4515));
    move(px(4680), px(1620));
    setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    // The artwork starts at -1 pixel and measures 338 by 306, slightly larger than the dialog, so
    // its edges are clipped.
    Picture1->setGeometry(px(-15), 0, px(5070), px(4590));
    ArSysInfo->setGeometry(px(1665), px(3960), px(1935), px(390));
    Ar_Ok->setGeometry(px(3690), px(3960), px(1140), px(390));
    connect(ArSysInfo, &QAbstractButton::clicked, this, [] { StartSysInfo(); });
    // Closing gives result 0, the same as the window's close button.
    connect(Ar_Ok, &QAbstractButton::clicked, this, [this] { done(0); });
}

} // namespace tracelet::viewer
