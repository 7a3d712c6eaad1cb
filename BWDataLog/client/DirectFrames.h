#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

// The frames of the direct channel between a LogDataProxy and its LogData
// object in the data marshal: a Unix stream socket the marshal hands out over
// the bus, so a logging call costs one write and one read instead of a trip
// through the bus daemon. Both ends run on one machine: numbers are in its
// byte order. A frame is a 32-bit count of the bytes that follow, then:
//   request: the ten texts of LogEvent (SystemOpts to FlagState), each a
//            32-bit count of UTF-16 units followed by the units, then the
//            variables: a 32-bit count, each one tag byte and its value;
//   answer:  one status byte, then for Queued and Paused the comment as it
//            was written back, for Refused and Ended the error's name and
//            message; after Ended the marshal closes the channel.
namespace tracelet::bwdatalog::direct {

// The marshal holds at most this many bytes of frames not yet whole, for all
// its channels together: a larger request goes over the bus, and a frame that
// would pass what is left ends its channel with a named error.
constexpr quint32 kMaxFrameBytes = 64u * 1024 * 1024;

enum class Status : quint8 { Queued = 0, Paused = 1, Refused = 2, Ended = 3 };

// A variable the client could not send as text, a number or a Boolean; the
// marshal refuses it by its type name as it refuses such a value off the bus.
struct NotPlain {
    QString typeName;
};

struct Request {
    std::array<QString, 10> texts; // SystemOpts, Application, Project, Category, EventName,
                                   // EventFunction, Comment, Severity, Icon, FlagState
    QVariantList variables;
};

struct Answer {
    Status status = Status::Queued;
    QString comment;      // Queued, Paused
    QString errorName;    // Refused, Ended
    QString errorMessage; // Refused, Ended
};

// Replaces `out` with the frame of a request.
void encodeRequest(QByteArray& out, const std::array<const QString*, 10>& texts, const QVariantList& variables);
// Appends the frame of an answer to `out`.
void encodeAnswer(QByteArray& out, const Answer& answer);

// The bytes of a whole frame at the start of `bytes` (its count included),
// or nothing while it is not complete.
std::optional<qsizetype> frameLength(QByteArrayView bytes);
// The bytes the frame at the start of `bytes` declares (its count included);
// 0 while its count is not complete.
qsizetype declaredLength(QByteArrayView bytes);
// The body of one frame (after its count); nothing when it is malformed.
std::optional<Request> decodeRequest(QByteArrayView body);
std::optional<Answer> decodeAnswer(QByteArrayView body);
// Reads the variables of a request's body without building them: a text
// variable goes to `text` by its length in UTF-16 units, any other to
// `value`. False when the body is malformed.
bool scanVariables(QByteArrayView body, const std::function<void(qsizetype units)>& text,
                   const std::function<void(const QVariant& value)>& value);

// recv() on either end, looking awhile before it sleeps.
ssize_t receiveSoon(int fd, void* data, std::size_t size);

} // namespace tracelet::bwdatalog::direct

Q_DECLARE_METATYPE(tracelet::bwdatalog::direct::NotPlain)
