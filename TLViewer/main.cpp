// The log viewer: shows the main window; the program ends when its last
// window has closed.
#include "TLViewer/frmEventViewer.h"
#include "platform/looks/Fonts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TLViewer"));
    tracelet::looks::useFreeTwins();
    auto* window = new tracelet::viewer::frmEventViewer;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return app.exec();
}
