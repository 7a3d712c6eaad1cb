#include "BWDataLog/DirectChannel.h"

#include "BWDataLog/LogData.h"
#include "BWDataLog/client/DirectFrames.h"
#include "platform/base/Error.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tracelet::bwdatalog {

namespace {

constexpr qsizetype kReadChunk = 64 * 1024;

direct::Answer refusal(const QString& kind, const QString& message)
{
    direct::Answer answer;
    answer.status = direct::Status::Refused;
    answer.errorName = QLatin1String(LogData::kErrorPrefix) + QLatin1Char('.') + kind;
    answer.errorMessage = message;
    return answer;
}

direct::Answer refusal(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return refusal(error->kind(), error->message());
    return refusal(QStringLiteral("Failed"), QString::fromLocal8Bit(e.what()));
}

} // namespace

DirectChannel::DirectChannel(LogData& logData, int fd, QObject* parent)
    : QObject(parent), logData_(logData), fd_(fd), thread_([this] { run(); })
{
}

DirectChannel::~DirectChannel()
{
    ::shutdown(fd_, SHUT_RDWR); // wakes the thread in its read or send
    thread_.join();
    ::close(fd_);
}

std::pair<int, int> DirectChannel::socketPair()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return {-1, -1};
    return {fds[0], fds[1]};
}

void DirectChannel::run()
{
    while (receive() && serveFrames() && send()) {
    }
    // Ended by the client: the object goes on the thread that owns it. (When
    // the object is being destroyed, the destructor waits for this thread and
    // the posted call is dropped with the object.)
    QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
}

bool DirectChannel::receive()
{
    bool first = true; // the first read waits; what follows at once is taken too
    for (;;) {
        const qsizetype had = in_.size();
        in_.resize(had + kReadChunk);
        const ssize_t n = first ? direct::receiveSoon(fd_, in_.data() + had, kReadChunk)
                                : ::recv(fd_, in_.data() + had, kReadChunk, MSG_DONTWAIT);
        in_.resize(had + std::max<ssize_t>(n, 0));
        if (n > 0) {
            if (n < kReadChunk)
                return true;
            first = false; // more may wait
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !first && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false; // the client closed its end, or the socket failed
    }
}

bool DirectChannel::serveFrames()
{
    std::vector<direct::Answer> answers;
    std::vector<std::size_t> queuedAnswers; // the answers of records_, in order
    records_.clear();
    qsizetype pos = 0;
    while (const std::optional<qsizetype> length = direct::frameLength(QByteArrayView(in_).sliced(pos))) {
        const QByteArrayView body =
            QByteArrayView(in_).sliced(pos + qsizetype(sizeof(quint32)), *length - qsizetype(sizeof(quint32)));
        pos += *length;
        std::optional<direct::Request> request = direct::decodeRequest(body);
        if (!request) {
            answers.push_back(refusal(QStringLiteral("InvalidArgument"),
                                      QStringLiteral("the direct channel received a malformed request")));
            continue;
        }
        const auto& t = request->texts;
        direct::Answer answer;
        answer.comment = t[6];
        try {
            const bool queued = logData_.prepareEvent(t[0], t[1], t[2], t[3], t[4], t[5], answer.comment, t[7], t[8],
                                                      t[9], request->variables, records_);
            answer.status = queued ? direct::Status::Queued : direct::Status::Paused;
            if (queued)
                queuedAnswers.push_back(answers.size());
        } catch (const std::exception& e) {
            answer = refusal(e);
        }
        answers.push_back(std::move(answer));
    }
    in_.remove(0, pos);

    try {
        logData_.queueEvents(records_); // spooled before any answer goes
    } catch (const std::exception& e) {
        for (std::size_t i : queuedAnswers)
            answers[i] = refusal(e);
    }
    for (const direct::Answer& answer : answers)
        direct::encodeAnswer(out_, answer);

    quint32 pending = 0;
    if (in_.size() >= qsizetype(sizeof pending))
        std::memcpy(&pending, in_.constData(), sizeof pending);
    return pending <= direct::kMaxFrameBytes;
}

bool DirectChannel::send()
{
    qsizetype sent = 0;
    while (sent < out_.size()) {
        const ssize_t n = ::send(fd_, out_.constData() + sent, std::size_t(out_.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    out_.resize(0); // keeps the buffer
    return true;
}

} // namespace tracelet::bwdatalog
