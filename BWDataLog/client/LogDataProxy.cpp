#include "BWDataLog/client/LogDataProxy.h"

namespace tracelet::bwdatalog {

LogDataProxy::LogDataProxy(const QDBusConnection& connection, QObject* parent)
    : QObject(parent),
      remote_(connection, QString::fromLatin1(kService), QStringLiteral("LogData"), QString::fromLatin1(kInterface))
{
    QDBusConnection(remote_.connection())
        .connect(remote_.service(), remote_.path(), QString::fromLatin1(kInterface), QStringLiteral("EventLogged"),
                 this, SIGNAL(EventLogged(QString)));
}

void LogDataProxy::TLPause(bool Pause, const QString& ProjName)
{
    remote_.call(QStringLiteral("TLPause"), {Pause, ProjName});
}

QString LogDataProxy::LogEvent(const QString& SystemOpts, const QString& Application, const QString& Project,
                               const QString& Category, const QString& EventName, const QString& EventFunction,
                               const QString& Comment, const QString& Severity, const QString& Icon,
                               const QString& FlagState, const QVariantList& EventVariables)
{
    const QDBusMessage reply = remote_.call(QStringLiteral("LogEvent"),
                                            {SystemOpts, Application, Project, Category, EventName, EventFunction,
                                             Comment, Severity, Icon, FlagState, QVariant::fromValue(EventVariables)});
    return com::answer<QString>(reply);
}

} // namespace tracelet::bwdatalog
