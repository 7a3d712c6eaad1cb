#include "BWDataLog/DirectChannel.h"

#include "BWDataLog/LogData.h"
#include "BWDataLog/VariableBytes.h"
#include "BWDataLog/client/DirectFrames.h"
#include "platform/base/Error.h"

#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tracelet::bwdatalog {

namespace {

constexpr qsizetype kReadChunk = 64 * 1024;
// Read at most this much in one wake-up, so that one client sending much
// holds up the other channels of its thread only briefly.
constexpr qsizetype kMostReadAtOnce = 1024 * 1024;
// A buffer grown larger for a large request is given back once it is served.
constexpr qsizetype kKeptBufferBytes = 1024 * 1024;

// The error name is LogData::kErrorPrefix, a dot, then the kind.
direct::Answer refusal(const QString& kind, const QString& message, direct::Status status = direct::Status::Refused)
{
    direct::Answer answer;
    answer.status = status;
    answer.errorName = QLatin1String(LogData::kErrorPrefix) + QLatin1Char('.') + kind;
    answer.errorMessage = message;
    return answer;
}

direct::Answer refusal(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return refusal(error->kind(), error->message());
    // An exception that is not a tracelet::Error becomes kind Failed, carrying its what() text.
    return refusal(QStringLiteral("Failed"), QString::fromLocal8Bit(e.what()));
}

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// A request whose variables alone take more than an event may is refused
// before they are decoded.
void requireVariablesFit(QByteArrayView body)
{
    VariableBytes bytes;
    direct::scanVariables(
        body, [&](qsizetype units) { bytes.addText(units); }, [&](const QVariant& value) { bytes.add(value); });
    bytes.requireFit();
}

} // namespace

bool FrameBudget::take(qsizetype bytes)
{
    // On failure the compare-and-swap reloads the current total into held, so the limit check is
    // redone against what other threads took. With a limit of 100 and 70 held, take(40) fails and
    // take(30) brings the total to 100.
    qsizetype held = held_.load();
    do {
        if (bytes > limit_ - held)
            return false;
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
}

DirectChannel::DirectChannel(LogData& logData, int fd, FrameBudget& budget)
    : logData_(logData), fd_(fd), budget_(budget)
{
}

DirectChannel::~DirectChannel()
{
    // Whatever the incomplete frame still held goes back to the shared budget.
    budget_.giveBack(held_);
    ::close(fd_);
}

std::pair<int, int> DirectChannel::socketPair()
{
    int fds[2];
    // SOCK_CLOEXEC keeps both ends from passing into programs this process executes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return {-1, -1};
    return {fds[0], fds[1]};
}

DirectChannel::Served DirectChannel::serve()
{
    // While answers wait, nothing is read, so a client that does not read its answers cannot make
    // out_ grow.
    const bool sending = !out_.isEmpty(); // then the socket has room for what waits
    qsizetype read = 0;
    if (!sending) {
        read = receive();
        // Even after a close or failure, the frames already read are served and their answers
        // tried before the channel ends.
        ending_ = read < 0;
        if (read != 0)
            serveFrames();
    }
    const bool idle = !sending && read == 0;
    if (!send() || ending_)
        return {Next::End, idle};
    giveBackMemory();
    return {out_.isEmpty() ? Next::Read : Next::Write, idle};
}

qsizetype DirectChannel::receive()
{
    qsizetype read = 0;
    while (read < kMostReadAtOnce) {
        const qsizetype had = in_.size();
        // in_ grows by one chunk for recv() to fill, then is cut back to the bytes received; a
        // failed call leaves it at its old size.
        in_.resize(had + kReadChunk);
        const ssize_t n = ::recv(fd_, in_.data() + had, kReadChunk, MSG_DONTWAIT);
        in_.resize(had + std::max<ssize_t>(n, 0));
        if (n > 0)
            read += n;
        if (n > 0 && n < kReadChunk)
            break; // all there was: asking again would only cost a call
        if (n == 0 || (n < 0 && errno != EINTR && !wouldBlock()))
            return -1; // the client closed its end, or the socket failed
        if (n < 0 && wouldBlock())
            break;
    }
    return read;
}

void DirectChannel::serveFrames()
{
    std::vector<direct::Answer> answers;
    std::vector<std::size_t> queuedAnswers; // the answers of records_, in order
    qsizetype pos = 0;
    // frameLength() gives nothing once no whole frame remains; pos advances past each frame,
    // including its four-byte length word.
    while (const std::optional<qsizetype> length = direct::frameLength(QByteArrayView(in_).sliced(pos))) {
        const QByteArrayView body =
            QByteArrayView(in_).sliced(pos + qsizetype(sizeof(quint32)), *length - qsizetype(sizeof(quint32)));
        pos += *length;
        try {
            // A request too large is refused before decoding; the loop goes on with the next
            // frame.
            requireVariablesFit(body);
        } catch (const std::exception& e) {
            answers.push_back(refusal(e));
            continue;
        }
        std::optional<direct::Request> request = direct::decodeRequest(body);
        if (!request) {
            answers.push_back(refusal(QStringLiteral("InvalidArgument"),
                                      QStringLiteral("the direct channel received a malformed request")));
            continue;
        }
        const auto& t = request->texts;
        direct::Answer answer;
        // The answer's comment starts as the request's own and is handed to prepareEvent() in
        // place of t[6].
        answer.comment = t[6];
        try {
            const bool queued = logData_.prepareEvent(t[0], t[1], t[2], t[3], t[4], t[5], answer.comment, t[7], t[8],
                                                      t[9], request->variables, records_);
            answer.status = queued ? direct::Status::Queued : direct::Status::Paused;
            // The index is kept so this answer can be replaced if spooling the batch fails.
            if (queued)
                queuedAnswers.push_back(answers.size());
        } catch (const std::exception& e) {
            answer = refusal(e);
        }
        answers.push_back(std::move(answer));
    }
    // Served frames are dropped here; only the start of an incomplete frame stays at the front of
    // in_.
    in_.remove(0, pos);

    try {
        logData_.queueEvents(records_); // spooled before any answer goes
    } catch (const std::exception& e) {
        // Only the answers that said Queued take the error; refusals and Paused answers stand.
        for (std::size_t i : queuedAnswers)
            answers[i] = refusal(e);
    }
    records_.clear();
    const qsizetype declared = direct::declaredLength(in_);
    // Past the budget, the partial frame is dropped and an Ended answer follows the answers
    // already made.
    if (!holdIncompleteFrame(declared)) {
        ending_ = true;
        in_.clear();
        answers.push_back(refusal(QStringLiteral("OutOfMemory"),
                                  QStringLiteral("the direct channels hold %1 of the %2 bytes they may keep for requests "
                                                 "not yet whole: a request of %3 bytes ends its channel; log it on the bus")
                                      .arg(budget_.held())
                                      .arg(budget_.limit())
                                      .arg(declared),
                                  direct::Status::Ended));
    }
    for (const direct::Answer& answer : answers)
        direct::encodeAnswer(out_, answer);
}

bool DirectChannel::holdIncompleteFrame(qsizetype declared)
{
    // The same frame still arriving, or no frame with nothing held, changes nothing.
    if (declared == held_)
        return true;
    // The old hold goes back before the new one is taken, so a frame never counts twice. With 5000
    // declared, 5000 are taken; once the frame is whole and 0 is declared, they return.
    budget_.giveBack(std::exchange(held_, 0));
    if (declared > 0 && !budget_.take(declared))
        return false;
    held_ = declared;
    // Reserving the declared size lets in_ grow once instead of at every chunk.
    in_.reserve(declared);
    return true;
}

bool DirectChannel::send()
{
    qsizetype sent = 0;
    while (sent < out_.size()) {
        const ssize_t n = ::send(fd_, out_.constData() + sent, std::size_t(out_.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && wouldBlock())
            break;
        // A zero send or any other error means the socket failed.
        if (n <= 0)
            return false;
        sent += n;
    }
    // resize(0) keeps the buffer's memory for the next answers; a partial send keeps only the
    // unsent tail.
    if (sent == out_.size())
        out_.resize(0); // keeps the buffer
    else
        out_.remove(0, sent);
    return true;
}

void DirectChannel::giveBackMemory()
{
    // A large buffer is shrunk only once no frame is pending, and only when its capacity passed
    // kKeptBufferBytes; smaller buffers are kept for reuse.
    if (held_ > 0 || in_.capacity() <= kKeptBufferBytes)
        return;
    in_.squeeze();
    ::malloc_trim(0); // what serving the large request took goes back to the system
}

} // namespace tracelet::bwdatalog
