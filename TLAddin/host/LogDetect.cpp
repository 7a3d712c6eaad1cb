/*
 * Implements LogDetect's two members, each run inside the add-in's error guard under module
 * "LogDetect".
 */
#include "TLAddin/host/LogDetect.h"

#include "BWDataLog/client/LogDataProxy.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "platform/dialogs/DialogService.h"

namespace tracelet::addin {

LogDetect::LogDetect(QObject* parent) : QObject(parent) {}

QString LogDetect::LastProjectEvent()
{
    QString last;
    procedure(QStringLiteral("LogDetect"), QStringLiteral("LastProjectEvent[Property Get]"), [&](guard::Procedure& p) {
        // std::exchange hands back the stored name and leaves it empty, so a second reading
        // returns an empty string until a new name is stored.
        p(1, [&] { last = std::exchange(lastProject_, QString()); });
    });
    return last;
}

void LogDetect::evLogger_EventLogged(const QString& strProjectName)
{
    Q_UNUSED(strProjectName)
    handler(QStringLiteral("LogDetect"), QStringLiteral("evLogger_EventLogged"), [&](guard::Procedure& p) {
        p(1, [&] {
            // p.error() is the error the guard holds at this step; with none, the number is 0 and
            // the description is empty.
            MsgBox(QString::number(p.error().number) + QStringLiteral(", ") + p.error().description, dialogs::OkOnly);
        });
    });
}

} // namespace tracelet::addin
