#pragma once

#include <QWidget>

class QTextBrowser;

namespace tracelet::viewer {

// The help page in a window of the viewer's own, so that F1 needs no browser
// on the machine. Links within the page move in it; any other link goes to
// the desktop. GUI thread.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* owner);

    // Shows the page in `path` (again, when it is already shown) and brings
    // the window to the front; false when the file cannot be read.
    bool showPage(const QString& path);

private:
    QTextBrowser* browser_;
};

} // namespace tracelet::viewer
