#include "BWDataLog/client/LogDataProxy.h"

#include "BWDataLog/client/DirectFrames.h"

#include <QDBusUnixFileDescriptor>
#include <QMetaMethod>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tracelet::bwdatalog {

namespace {

// What the bus says when a server leaves during a call or does not answer in time.
com::BusError channelLost()
{
    const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
    return com::BusError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                         timedOut ? QStringLiteral("the data marshal did not answer on the direct channel in time")
                                  : QStringLiteral("the data marshal closed the direct channel without answering"));
}

} // namespace

LogDataProxy::LogDataProxy(const QDBusConnection& connection, QObject* parent)
    : QObject(parent),
      remote_(connection, QString::fromLatin1(kService), QStringLiteral("LogData"), QString::fromLatin1(kInterface))
{
    QDBusConnection(remote_.connection())
        .connect(remote_.service(), remote_.path(), QString::fromLatin1(kInterface), QStringLiteral("EventLogged"),
                 this, SIGNAL(EventLogged(QString)));
    openChannel();
}

LogDataProxy::~LogDataProxy()
{
    closeChannel();
}

void LogDataProxy::openChannel()
{
    if (!(remote_.connection().connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return;
    const QDBusMessage open = QDBusMessage::createMethodCall(remote_.service(), remote_.path(),
                                                             QString::fromLatin1(kDirectInterface), QStringLiteral("Open"));
    const QDBusMessage reply = QDBusConnection(remote_.connection()).call(open);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return; // a marshal without direct channels: the bus serves
    QDBusUnixFileDescriptor fd = com::answer<QDBusUnixFileDescriptor>(reply);
    if (!fd.isValid())
        return;
    channel_ = fd.takeFileDescriptor(); // blocking, close-on-exec
    // A marshal that stops answering fails the call after as long as a bus call waits.
    const timeval wait{com::RemoteObject::kDefaultTimeoutMs / 1000, 0};
    ::setsockopt(channel_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(channel_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

void LogDataProxy::closeChannel()
{
    if (channel_ >= 0)
        ::close(channel_);
    channel_ = -1;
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
    if (channel_ >= 0) {
        direct::encodeRequest(frame_, {&SystemOpts, &Application, &Project, &Category, &EventName, &EventFunction,
                                       &Comment, &Severity, &Icon, &FlagState},
                              EventVariables);
        if (frame_.size() <= qsizetype(direct::kMaxFrameBytes))
            return logDirectly(Project);
        frame_ = QByteArray(); // more than the channel carries
    }
    const QDBusMessage reply = remote_.call(QStringLiteral("LogEvent"),
                                            {SystemOpts, Application, Project, Category, EventName, EventFunction,
                                             Comment, Severity, Icon, FlagState, QVariant::fromValue(EventVariables)});
    return com::answer<QString>(reply);
}

QString LogDataProxy::logDirectly(const QString& Project)
{
    const QByteArrayView body = exchange(frame_);
    const std::optional<direct::Answer> answer = direct::decodeAnswer(body);
    if (!answer) {
        closeChannel();
        throw com::BusError(QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature"),
                            QStringLiteral("the data marshal answered with a malformed frame"));
    }
    if (answer->status == direct::Status::Ended)
        closeChannel();
    if (answer->status == direct::Status::Refused || answer->status == direct::Status::Ended)
        throw com::BusError(answer->errorName, answer->errorMessage);
    // As the bus delivers it: later, through the event loop, and only when
    // someone listens.
    if (answer->status == direct::Status::Queued && isSignalConnected(QMetaMethod::fromSignal(&LogDataProxy::EventLogged)))
        QMetaObject::invokeMethod(this, [this, Project] { emit EventLogged(Project); }, Qt::QueuedConnection);
    return answer->comment;
}

// Sends one request frame and waits for the answer's body (valid until the
// next call). A channel that fails is closed for good, and the calls after it
// go over the bus.
QByteArrayView LogDataProxy::exchange(const QByteArray& request)
{
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(channel_, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const com::BusError lost = channelLost();
            // The marshal may have answered, and ended the channel, before it took the whole request.
            if (const std::optional<QByteArrayView> body = receiveAnswer(false))
                return *body;
            closeChannel();
            throw lost;
        }
        sent += n;
    }
    if (const std::optional<QByteArrayView> body = receiveAnswer(true))
        return *body;
    const com::BusError lost = channelLost();
    closeChannel();
    throw lost;
}

// The body of the answer's frame, waiting for it unless `wait` is false;
// nothing when the channel failed or was closed first (errno 0).
std::optional<QByteArrayView> LogDataProxy::receiveAnswer(bool wait)
{
    QByteArray& answer = answer_;
    if (answer.size() < 4096)
        answer.resize(4096);
    qsizetype got = 0;
    for (;;) {
        if (const std::optional<qsizetype> length = direct::frameLength(QByteArrayView(answer.constData(), got)))
            return QByteArrayView(answer).sliced(sizeof(quint32), *length - qsizetype(sizeof(quint32)));
        if (got == answer.size())
            answer.resize(answer.size() * 2);
        void* const to = answer.data() + got;
        const std::size_t room = std::size_t(answer.size() - got);
        const ssize_t n = wait ? direct::receiveSoon(channel_, to, room) : ::recv(channel_, to, room, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = 0; // closed, not timed out
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
}

} // namespace tracelet::bwdatalog
