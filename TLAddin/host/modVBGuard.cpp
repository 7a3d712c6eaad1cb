#include "TLAddin/host/modVBGuard.h"

#include "TLAddin/host/ErrorReport.h"
#include "TLAddin/host/VBGuard.h"
#include "platform/dialogs/DialogService.h"

#include <QEventLoop>

#include <algorithm>
#include <vector>

namespace tracelet::addin::modVBGuard {

namespace {

bool showing = false;
std::vector<QEventLoop*> waiters;

void freeDialog()
{
    showing = false;
    for (QEventLoop* waiter : waiters)
        waiter->quit();
}

void waitForDialog()
{
    while (showing) {
        QEventLoop loop;
        waiters.push_back(&loop);
        loop.exec();
        waiters.erase(std::find(waiters.begin(), waiters.end(), &loop));
    }
}

} // namespace

qint32 ReportError(const QString& module, const QString& procedure, const guard::ErrorInfo& error)
{
    const QString report = errorreport::report(error, module, procedure, QDateTime::currentDateTime());
    waitForDialog();
    VBGuard form;
    form.setErrDetails(report);
    showing = true;
    // Free as soon as it is answered: a report waiting above this one in the
    // stack must go on before this call can return.
    QObject::connect(&form, &QDialog::finished, &form, [] { freeDialog(); });
    const int answer = dialogs::service().exec(form);
    if (showing)
        freeDialog();
    return answer;
}

int waiting() { return int(waiters.size()); }

} // namespace tracelet::addin::modVBGuard
