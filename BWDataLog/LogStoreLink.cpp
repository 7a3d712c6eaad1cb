/*
 * Keeps one Logs object in the log store and makes every call to it asynchronously, so the
 * marshal's thread never waits on the bus. State flags (creating_, waiting_, debugWanted_,
 * releaseWhenCreated_) remember what must happen once CreateObject answers, and created() then
 * does it in order. Each answer handler captures the owner and path it was sent to, so
 * forgetIfGone drops the object only if it is still the one that failed. SetDebug requests are
 * coalesced by two timers, with atomics carrying requests from other threads.
 */
#include "BWDataLog/LogStoreLink.h"

#include "BWDB/client/LogsProxy.h"
#include "common/PackedFile.h"
#include "platform/base/Timers.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QDBusUnixFileDescriptor>
#include <QThread>
#include <QUuid>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcLink, "tracelet.bwdatalog.link")

namespace tracelet::bwdatalog {

namespace {

const QString kStoreService = QLatin1String(bwdb::LogsProxy::kService);
const QString kLogsInterface = QLatin1String(bwdb::LogsProxy::kInterface);
const QString kComponentServer = QStringLiteral("com.brackwell.ComponentServer");
// Errors the log store itself answers with; it and the object are still
// there, but for Ending: that process is going, and the next one serves.
const QString kStoreErrors = QStringLiteral("com.brackwell.BWDB.Error.");
const QString kStoreEnding = QStringLiteral("com.brackwell.BWDB.Error.Ending");

// The watcher is a child of `context`, so if `context` is destroyed first the watcher goes with it
// and the handler never runs; deleteLater lets the handler still read the watcher.
template <typename Handler>
void whenAnswered(const QDBusPendingCall& call, QObject* context, Handler handler)
{
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, handler] {
        watcher->deleteLater();
        handler(watcher);
    });
}

} // namespace

LogStoreLink::LogStoreLink(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), connection_(connection)
{
    createRetry_.setSingleShot(true);
    createRetry_.setInterval(timers::scaled(kCreateRetryMs));
    // Runs needObject only if something still needs the object. Requests that arrive while the
    // timer runs only set these flags, because needObject waits for the timer.
    connect(&createRetry_, &QTimer::timeout, this, [this] {
        if (debugWanted_ || waiting_)
            needObject();
    });
    debugPacing_.setSingleShot(true);
    debugPacing_.setInterval(timers::scaled(kSetDebugPacingMs));
    // Whichever comes last, the answer or the end of pacing, sends the request that arrived in
    // between. This branch covers the answer coming first.
    connect(&debugPacing_, &QTimer::timeout, this, [this] {
        if (!debugInFlight_ && std::exchange(debugAgain_, false))
            SetDebugOff();
    });
    debugAsks_.setSingleShot(true);
    debugAsks_.setInterval(timers::scaled(kSetDebugPacingMs));
    connect(&debugAsks_, &QTimer::timeout, this, &LogStoreLink::takeDebugAsks);
}

LogStoreLink::~LogStoreLink()
{
    if (hasObject())
        sendRelease(owner_, path_);
}

void LogStoreLink::SetDebugOff()
{
    // From another thread, only the first request since debugWoken_ was cleared posts a wake-up.
    // Later ones just set debugAsked_, and takeDebugAsks collects them at the end of its interval.
    if (QThread::currentThread() != thread()) {
        debugAsked_ = true;
        if (!debugWoken_.exchange(true))
            QMetaObject::invokeMethod(this, &LogStoreLink::takeDebugAsks, Qt::QueuedConnection);
        return;
    }
    // Three cases: with no object, the request waits for creation; with a call still out or pacing
    // running, it is merged into one later call; otherwise it is sent now.
    if (!hasObject()) {
        debugWanted_ = true;
        needObject();
    } else if (debugInFlight_ || debugPacing_.isActive()) {
        debugAgain_ = true;
    } else {
        sendSetDebug();
    }
}

void LogStoreLink::takeDebugAsks()
{
    // Checks again after clearing debugWoken_. A request that set debugAsked_ between the two
    // exchanges saw debugWoken_ still true and posted nothing, so it would otherwise be lost.
    if (!debugAsked_.exchange(false)) {
        debugWoken_ = false; // nothing asked for a whole interval: the next request wakes this thread
        if (!debugAsked_.exchange(false))
            return;
        debugWoken_ = true; // asked meanwhile, without waking it
    }
    SetDebugOff();
    debugAsks_.start(); // requests until its end are taken then, together
}

QString LogStoreLink::newHandOverKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void LogStoreLink::LogEvents(QByteArray records, const QString& key, Done done)
{
    Waiting handOver{std::move(records), key, std::move(done)};
    if (hasObject()) {
        sendLogEvents(std::move(handOver));
        return;
    }
    // The caller keeps one hand-over at a time, so waiting_ holds at most this one until created()
    // sends it or fails it.
    waiting_ = std::move(handOver);
    needObject();
}

void LogStoreLink::release()
{
    // A CreateObject still unanswered would return a path nobody releases, so the release is
    // deferred to created().
    if (creating_) {
        releaseWhenCreated_ = true;
        return;
    }
    if (!hasObject())
        return;
    sendRelease(owner_, path_);
    owner_.clear();
    path_.clear();
}

void LogStoreLink::needObject()
{
    if (creating_ || hasObject() || createRetry_.isActive())
        return;
    create();
}

void LogStoreLink::create()
{
    creating_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kStoreService, QStringLiteral("/"), kComponentServer,
                                                       QStringLiteral("CreateObject"));
    call << QStringLiteral("Logs");
    // The call is addressed to the well-known service name, so it can start the log store by
    // activation.
    whenAnswered(connection_.asyncCall(call), this, [this](QDBusPendingCallWatcher* watcher) { created(watcher); });
}

void LogStoreLink::created(QDBusPendingCallWatcher* watcher)
{
    creating_ = false;
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    // On failure nothing exists to release, a wanted SetDebug is dropped, and the waiting
    // hand-over fails at once with done(false). Requests made after this start the retry timer's
    // work.
    if (reply.isError()) {
        qCWarning(lcLink) << "cannot reach the log store:" << reply.error().message();
        releaseWhenCreated_ = false;
        debugWanted_ = false;
        createRetry_.start();
        if (std::optional<Waiting> handOver = std::exchange(waiting_, std::nullopt))
            handOver->done(false);
        return;
    }
    // Stores the reply's sender, a unique name. Later calls then reach only this process and fail
    // rather than reach a successor.
    owner_ = reply.reply().service();
    path_ = reply.value().path();
    ++objectsCreated_;
    if (std::optional<Waiting> handOver = std::exchange(waiting_, std::nullopt))
        sendLogEvents(std::move(*handOver));
    if (std::exchange(debugWanted_, false))
        sendSetDebug();
    // The release comes last, so ReleaseObject follows the calls just sent.
    if (std::exchange(releaseWhenCreated_, false))
        release();
}

void LogStoreLink::sendSetDebug()
{
    debugInFlight_ = true;
    debugPacing_.start();
    QDBusMessage call = member(QStringLiteral("SetDebug"));
    call << false;
    // The captured owner and path let forgetIfGone ignore a failure of an object that has since
    // been released or replaced.
    whenAnswered(connection_.asyncCall(call), this, [this, owner = owner_, path = path_](QDBusPendingCallWatcher* w) {
        debugInFlight_ = false;
        if (w->isError())
            forgetIfGone(w->error(), owner, path);
        if (!debugPacing_.isActive() && std::exchange(debugAgain_, false))
            SetDebugOff();
    });
}

void LogStoreLink::sendLogEvents(Waiting handOver)
{
    ++handOversSent_;
    QDBusMessage call = packedFileCall(handOver.key, handOver.records);
    whenAnswered(connection_.asyncCall(call, kHandOverTimeoutMs), this,
                 [this, done = std::move(handOver.done), owner = owner_, path = path_](QDBusPendingCallWatcher* w) {
                     if (w->isError()) {
                         qCWarning(lcLink) << "hand-over to the log store failed:" << w->error().name()
                                           << w->error().message();
                         forgetIfGone(w->error(), owner, path);
                     }
                     done(!w->isError());
                 });
}

void LogStoreLink::forgetIfGone(const QDBusError& error, const QString& owner, const QString& path)
{
    // Keeps the object when the log store itself answered with its own error other than Ending, or
    // when the object is no longer the one called. A bus error such as a timeout, or Ending, drops
    // the object, so the next use creates a new one.
    if ((error.name().startsWith(kStoreErrors) && error.name() != kStoreEnding) || owner != owner_ || path != path_)
        return;
    sendRelease(owner_, path_);
    owner_.clear();
    path_.clear();
}

void LogStoreLink::sendRelease(const QString& owner, const QString& path) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(owner, QStringLiteral("/"), kComponentServer,
                                                       QStringLiteral("ReleaseObject"));
    call << QVariant::fromValue(QDBusObjectPath(path));
    // The release goes to a unique name and is never answered. Without this, a release sent to a
    // log store that has gone could start one.
    call.setAutoStartService(false);
    connection_.send(call);
}

QDBusMessage LogStoreLink::packedFileCall(const QString& key, const QByteArray& records) const
{
    if (connection_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) {
        const int fd = packedfile::create(records);
        if (fd >= 0) {
            QDBusMessage call = member(QStringLiteral("LogEventsPackedFile"));
            // The message holds its own duplicate of the descriptor, so this one is closed at
            // once.
            call << key << QVariant::fromValue(QDBusUnixFileDescriptor(fd)); // a duplicate goes with the message
            ::close(fd);
            return call;
        }
    }
    // Fallback when the bus cannot pass descriptors or the memory file could not be made: the
    // bytes travel inside the message.
    QDBusMessage call = member(QStringLiteral("LogEventsPacked"));
    call << key << records;
    return call;
}

QDBusMessage LogStoreLink::member(const QString& name) const
{
    return QDBusMessage::createMethodCall(owner_, path_, kLogsInterface, name);
}

} // namespace tracelet::bwdatalog
