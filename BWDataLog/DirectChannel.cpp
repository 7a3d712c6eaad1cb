#include "BWDataLog/DirectChannel.h"

#include "BWDataLog/LogData.h"
#include "BWDataLog/client/DirectFrames.h"
#include "platform/base/Error.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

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

} // namespace

DirectChannel::DirectChannel(LogData& logData, int fd, QObject* parent)
    : QObject(parent), logData_(logData), fd_(fd), reader_(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      writer_(new QSocketNotifier(fd, QSocketNotifier::Write, this))
{
    writer_->setEnabled(false);
    connect(reader_, &QSocketNotifier::activated, this, &DirectChannel::readable);
    connect(writer_, &QSocketNotifier::activated, this, &DirectChannel::writable);
}

DirectChannel::~DirectChannel()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::pair<int, int> DirectChannel::socketPair()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return {-1, -1};
    if (::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {-1, -1};
    }
    return {fds[0], fds[1]};
}

void DirectChannel::readable()
{
    for (;;) {
        const qsizetype had = in_.size();
        in_.resize(had + kReadChunk);
        const ssize_t n = ::read(fd_, in_.data() + had, kReadChunk);
        in_.resize(had + std::max<ssize_t>(n, 0));
        if (n > 0) {
            if (n == kReadChunk)
                continue; // more may wait
            break;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return end(); // the client closed its end, or the socket failed
    }
    if (!serveFrames() || !flush())
        end();
}

void DirectChannel::writable()
{
    if (!flush())
        end();
}

bool DirectChannel::serveFrames()
{
    qsizetype pos = 0;
    while (const std::optional<qsizetype> length = direct::frameLength(QByteArrayView(in_).sliced(pos))) {
        serve(QByteArrayView(in_).sliced(pos + qsizetype(sizeof(quint32)), *length - qsizetype(sizeof(quint32))));
        pos += *length;
    }
    in_.remove(0, pos);
    quint32 pending = 0;
    if (in_.size() >= qsizetype(sizeof pending))
        std::memcpy(&pending, in_.constData(), sizeof pending);
    return pending <= direct::kMaxFrameBytes;
}

void DirectChannel::serve(QByteArrayView body)
{
    std::optional<direct::Request> request = direct::decodeRequest(body);
    if (!request) {
        direct::encodeAnswer(out_, refusal(QStringLiteral("InvalidArgument"), QStringLiteral("the direct channel received a malformed request")));
        return;
    }
    const auto& t = request->texts;
    direct::Answer answer;
    answer.comment = t[6];
    try {
        const bool queued =
            logData_.LogEvent(t[0], t[1], t[2], t[3], t[4], t[5], answer.comment, t[7], t[8], t[9], request->variables);
        answer.status = queued ? direct::Status::Queued : direct::Status::Paused;
    } catch (const Error& e) {
        answer = refusal(e.kind(), e.message());
    } catch (const std::exception& e) {
        answer = refusal(QStringLiteral("Failed"), QString::fromLocal8Bit(e.what()));
    }
    direct::encodeAnswer(out_, answer);
}

bool DirectChannel::flush()
{
    while (!out_.isEmpty()) {
        const ssize_t n = ::send(fd_, out_.constData(), size_t(out_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0)
            return false;
        out_.remove(0, n);
    }
    writer_->setEnabled(!out_.isEmpty());
    return true;
}

void DirectChannel::end()
{
    reader_->setEnabled(false);
    writer_->setEnabled(false);
    deleteLater();
}

} // namespace tracelet::bwdatalog
