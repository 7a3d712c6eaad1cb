#include "BWDataLog/LogDataAdaptor.h"

#include "BWDataLog/DataMarshal.h"
#include "BWDataLog/DirectChannelAdaptor.h"
#include "BWDataLog/VariableBytes.h"

#include "platform/base/Memory.h"
#include "platform/com/BusCall.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace tracelet::bwdatalog {

namespace {

const QString kErrorPrefix = QLatin1String(LogData::kErrorPrefix);

// A call refused for its size leaves a large message behind, let go once the
// call is answered, by this thread and the bus connection's own; what it held
// goes back to the system a moment later.
constexpr int kGiveBackAfterMs = 250;

// The variables of a call.
QVariantList variablesOf(const EventVariablesArgument& variables)
{
    try {
        return variables.read();
    } catch (const Error&) {
        memory::giveBackFreedSoon(kGiveBackAfterMs);
        throw;
    }
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& arg, const EventVariablesArgument&)
{
    return arg << QVariantList(); // its signature: nothing sends one
}

const QDBusArgument& operator>>(const QDBusArgument& arg, EventVariablesArgument& variables)
{
    variables.wire = arg;
    return arg;
}

// Measured on a copy of the argument first, each variable taken and dropped
// in turn, until they are all counted or too many bytes already.
QVariantList EventVariablesArgument::read() const
{
    VariableBytes bytes;
    const QDBusArgument measured = wire;
    measured.beginArray();
    while (bytes.fit() && !measured.atEnd()) {
        QDBusVariant value;
        measured >> value;
        bytes.add(value.variant());
    }
    measured.endArray();
    bytes.requireFit();
    QVariantList values;
    wire >> values;
    return values;
}

void registerBusTypes()
{
    qDBusRegisterMetaType<EventVariablesArgument>();
}

LogDataAdaptor::LogDataAdaptor(DataMarshal& marshal, com::ObjectContext context, QObject* parent)
    : com::OwnedObject(std::move(context), parent), channels_(marshal.channels()), logData_(marshal)
{
    new DirectChannelAdaptor(channels_, logData_, objectContext(), this);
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
                                 const QString& FlagState, const EventVariablesArgument& EventVariables)
{
    return com::serve(*this, kErrorPrefix, [&] {
        QString comment = Comment;
        if (logData_.LogEvent(SystemOpts, Application, Project, Category, EventName, EventFunction, comment, Severity,
                              Icon, FlagState, variablesOf(EventVariables)))
            raiseEventLogged(Project);
        return comment;
    });
}

void LogDataAdaptor::raiseEventLogged(const QString& strProjectName) const
{
    const com::ObjectContext& context = objectContext();
    if (context.owner.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(context.owner, context.path,
                                                             QLatin1String(kInterface), QStringLiteral("EventLogged"));
    signal << strProjectName;
    context.connection.send(signal);
}

} // namespace tracelet::bwdatalog
