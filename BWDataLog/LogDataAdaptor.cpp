#include "BWDataLog/LogDataAdaptor.h"

#include "BWDataLog/DataMarshal.h"
#include "BWDataLog/DirectChannelAdaptor.h"

#include "platform/com/BusCall.h"

#include <QDBusMessage>

namespace tracelet::bwdatalog {

namespace {

const QString kErrorPrefix = QLatin1String(LogData::kErrorPrefix);

} // namespace

LogDataAdaptor::LogDataAdaptor(DataMarshal& marshal, com::ObjectContext context, QObject* parent)
    : QObject(parent), channels_(marshal.channels()), logData_(marshal), context_(std::move(context))
{
    new DirectChannelAdaptor(channels_, logData_, context_, this);
}

LogDataAdaptor::~LogDataAdaptor()
{
    // They use logData_, whose end hands over what they queued.
    channels_.closeAll(logData_);
}

void LogDataAdaptor::TLPause(bool Pause, const QString& ProjName)
{
    com::serve(*this, kErrorPrefix, [&] { logData_.TLPause(Pause, ProjName); });
}

QString LogDataAdaptor::LogEvent(const QString& SystemOpts, const QString& Application, const QString& Project,
                                 const QString& Category, const QString& EventName, const QString& EventFunction,
                                 const QString& Comment, const QString& Severity, const QString& Icon,
                                 const QString& FlagState, const QVariantList& EventVariables)
{
    return com::serve(*this, kErrorPrefix, [&] {
        QString comment = Comment;
        if (logData_.LogEvent(SystemOpts, Application, Project, Category, EventName, EventFunction, comment, Severity,
                              Icon, FlagState, EventVariables))
            raiseEventLogged(Project);
        return comment;
    });
}

void LogDataAdaptor::raiseEventLogged(const QString& strProjectName) const
{
    if (context_.owner.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(context_.owner, context_.path,
                                                             QLatin1String(kInterface), QStringLiteral("EventLogged"));
    signal << strProjectName;
    context_.connection.send(signal);
}

} // namespace tracelet::bwdatalog
