// The main window's dialog commands: Filter (button and menu), Configure
// View, Options and About.
#include "TLViewer/frmEventViewer.h"

#include "TLViewer/ViewerGrid.h"
#include "TLViewer/dialogs/frmAbout.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "TLViewer/dialogs/frmFilter.h"
#include "TLViewer/dialogs/frmGridOptions.h"
#include "platform/dialogs/DialogService.h"

#include <QPointer>

namespace tracelet::viewer {

namespace {

// The modeless Filter and View Options dialogs: one of each at a time.
QPointer<frmFilter>& openFilter()
{
    static QPointer<frmFilter> dialog;
    return dialog;
}

QPointer<frmGridOptions>& openGridOptions()
{
    static QPointer<frmGridOptions> dialog;
    return dialog;
}

// Shows a dialog without an owner; it goes when it is closed, and when the
// main window goes, since it works on that window.
void showModeless(QDialog* dialog, QWidget* mainWindow)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(mainWindow, &QObject::destroyed, dialog, &QWidget::close);
    dialog->show();
}

bool raiseOpen(QDialog* open)
{
    if (!open)
        return false;
    open->raise();
    open->activateWindow();
    return true;
}

} // namespace

void frmEventViewer::showFilterDialog(bool modal)
{
    if (raiseOpen(openFilter()))
        return;
    // Apply reloads the grid as Refresh does.
    const auto reload = [this] { run(Command::Refresh); };
    if (modal) {
        frmFilter dialog(reload, this);
        dialogs::service().exec(dialog);
        return;
    }
    openFilter() = new frmFilter(reload);
    showModeless(openFilter(), this);
}

void frmEventViewer::showViewOptionsDialog()
{
    if (raiseOpen(openGridOptions()))
        return;
    openGridOptions() = new frmGridOptions(*grid_, [this](const QString& Which) {
        Autosize(*grid_, viewer_.colMaxLen(), Which);
    });
    showModeless(openGridOptions(), this);
}

void frmEventViewer::showOptionsDialog()
{
    frmConfig dialog;
    dialogs::service().exec(dialog);
}

void frmEventViewer::showAboutBox()
{
    frmAbout dialog;
    dialogs::service().exec(dialog);
}

} // namespace tracelet::viewer
