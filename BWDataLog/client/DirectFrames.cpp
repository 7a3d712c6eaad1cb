/*
 * Writes and reads the direct channel's frames. Encoders append raw values in the machine's byte
 * order through put(), leave a zero count at the frame's start and patch it in closeFrame() once
 * the body is written. Reader checks the bytes left before every read, and each decoder requires
 * the body to be used up exactly. decodeRequest() builds the texts and variables, while
 * scanVariables() skips the ten texts and reports only each variable's length or value, so sizes
 * can be checked before anything is built.
 */
#include "BWDataLog/client/DirectFrames.h"

#include "BWDataLog/client/StayAwake.h"

#include <QDBusVariant>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace tracelet::bwdatalog::direct {

namespace {

enum Tag : char { kText = 's', kBoolean = 'b', kSigned = 'i', kUnsigned = 'u', kDouble = 'd', kNotPlain = 'x' };

template <typename T>
void put(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(QByteArray& out, const QString& text)
{
    // The count is in UTF-16 units and the units follow as raw bytes: "abc" takes 4 + 6 = 10
    // bytes.
    put(out, quint32(text.size()));
    out.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

void putVariable(QByteArray& out, const QVariant& value)
{
    // All signed integer types travel as qint64, unsigned ones as quint64 and Float as double, so
    // the reader gets back qlonglong, qulonglong or double whatever the sender held.
    switch (value.metaType().id()) {
    case QMetaType::QString:
        out.append(kText);
        putText(out, value.toString());
        return;
    case QMetaType::Bool:
        out.append(kBoolean);
        out.append(char(value.toBool()));
        return;
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        out.append(kSigned);
        put(out, qint64(value.toLongLong()));
        return;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        out.append(kUnsigned);
        put(out, quint64(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(kDouble);
        put(out, value.toDouble());
        return;
    default:
        break;
    }
    // A value wrapped as a QDBusVariant is sent as the value inside it, unwrapped as deep as the
    // wrapping goes.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return putVariable(out, value.value<QDBusVariant>().variant());
    out.append(kNotPlain);
    putText(out, QString::fromLatin1(value.metaType().name()));
}

// Reads what an encoder put, refusing to read past the end.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : bytes_(bytes)
    {
    }

    template <typename T>
    bool get(T& value)
    {
        // Compares the bytes left with the size rather than adding to pos_, so no sum can
        // overflow.
        if (bytes_.size() - pos_ < qsizetype(sizeof value))
            return false;
        std::memcpy(&value, bytes_.data() + pos_, sizeof value);
        pos_ += sizeof value;
        return true;
    }

    bool getText(QString& text)
    {
        QByteArrayView units;
        if (!getUnits(units))
            return false;
        text = textOf(units);
        return true;
    }

    // The bytes of a text's UTF-16 units, as they lie in the frame.
    bool getUnits(QByteArrayView& units)
    {
        quint32 count = 0;
        // Dividing the bytes left by two keeps count * 2 from overflowing: with 5 bytes left, at
        // most 2 units are accepted.
        if (!get(count) || (bytes_.size() - pos_) / qsizetype(sizeof(QChar)) < qsizetype(count))
            return false;
        units = bytes_.sliced(pos_, qsizetype(count) * qsizetype(sizeof(QChar)));
        pos_ += units.size();
        return true;
    }

    // Reads one variable: a text goes to `text` as the bytes of its units,
    // anything else to `value`.
    template <typename Text, typename Value>
    bool readVariable(Text&& text, Value&& value)
    {
        char tag = 0;
        if (!get(tag))
            return false;
        switch (tag) {
        case kText: {
            QByteArrayView units;
            // The comma expression hands the units over, then yields true.
            return getUnits(units) && (text(units), true);
        }
        case kBoolean: {
            char b = 0;
            return get(b) && (value(QVariant(b != 0)), true);
        }
        case kSigned: {
            qint64 n = 0;
            return get(n) && (value(QVariant(qlonglong(n))), true);
        }
        case kUnsigned: {
            quint64 n = 0;
            return get(n) && (value(QVariant(qulonglong(n))), true);
        }
        case kDouble: {
            double d = 0;
            return get(d) && (value(QVariant(d)), true);
        }
        case kNotPlain: {
            NotPlain other;
            return getText(other.typeName) && (value(QVariant::fromValue(std::move(other))), true);
        }
        default:
            return false;
        }
    }

    // The count of variables after the ten texts of a request.
    bool getVariableCount(quint32& count)
    {
        QByteArrayView skipped;
        for (int i = 0; i < 10; ++i)
            if (!getUnits(skipped))
                return false;
        // Every variable takes at least one byte, so a count above the body's size cannot be
        // right; decodeRequest() uses the same bound before reserve().
        return get(count) && count <= bytes_.size();
    }

    static QString textOf(QByteArrayView units)
    {
        QString text;
        // The byte count is always even here, since getUnits() slices count * 2 bytes.
        text.resize(units.size() / qsizetype(sizeof(QChar)));
        std::memcpy(static_cast<void*>(text.data()), units.data(), std::size_t(units.size()));
        return text;
    }

    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
};

// Writes the frame's count once its body is in place after `start`.
void closeFrame(QByteArray& out, qsizetype start)
{
    // The count leaves out its own 4 bytes: a frame of 26 bytes stores 22.
    const quint32 body = quint32(out.size() - start - qsizetype(sizeof(quint32)));
    std::memcpy(out.data() + start, &body, sizeof body);
}

} // namespace

void encodeRequest(QByteArray& out, const std::array<const QString*, 10>& texts, const QVariantList& variables)
{
    out.resize(0); // keeps the buffer
    put(out, quint32(0));
    for (const QString* text : texts)
        putText(out, *text);
    put(out, quint32(variables.size()));
    for (const QVariant& value : variables)
        putVariable(out, value);
    closeFrame(out, 0);
}

void encodeAnswer(QByteArray& out, const Answer& answer)
{
    // Appending from the current end lets several answers share one buffer.
    const qsizetype start = out.size();
    put(out, quint32(0));
    out.append(char(answer.status));
    if (answer.status == Status::Refused || answer.status == Status::Ended) {
        putText(out, answer.errorName);
        putText(out, answer.errorMessage);
    } else {
        putText(out, answer.comment);
    }
    closeFrame(out, start);
}

qsizetype declaredLength(QByteArrayView bytes)
{
    quint32 body = 0;
    // A complete count of an empty body gives 4, so 0 means only that the count itself is
    // incomplete.
    if (bytes.size() < qsizetype(sizeof body))
        return 0;
    std::memcpy(&body, bytes.data(), sizeof body);
    return qsizetype(sizeof body) + qsizetype(body);
}

std::optional<qsizetype> frameLength(QByteArrayView bytes)
{
    const qsizetype whole = declaredLength(bytes);
    // With 10 bytes in hand and a declared 24, nothing is returned until the other 14 arrive.
    if (whole == 0 || bytes.size() < whole)
        return std::nullopt;
    return whole;
}

std::optional<Request> decodeRequest(QByteArrayView body)
{
    Reader in(body);
    Request request;
    for (QString& text : request.texts)
        if (!in.getText(text))
            return std::nullopt;
    quint32 count = 0;
    if (!in.get(count) || count > body.size())
        return std::nullopt;
    request.variables.reserve(count);
    const auto text = [&](QByteArrayView units) { request.variables.append(Reader::textOf(units)); };
    const auto value = [&](QVariant v) { request.variables.append(std::move(v)); };
    for (quint32 i = 0; i < count; ++i)
        if (!in.readVariable(text, value))
            return std::nullopt;
    if (!in.atEnd())
        return std::nullopt;
    return request;
}

bool scanVariables(QByteArrayView body, const std::function<void(qsizetype units)>& text,
                   const std::function<void(const QVariant& value)>& value)
{
    Reader in(body);
    quint32 count = 0;
    if (!in.getVariableCount(count))
        return false;
    const auto units = [&](QByteArrayView bytes) { text(bytes.size() / qsizetype(sizeof(QChar))); };
    for (quint32 i = 0; i < count; ++i)
        if (!in.readVariable(units, value))
            return false;
    return in.atEnd();
}

std::optional<Answer> decodeAnswer(QByteArrayView body)
{
    Reader in(body);
    Answer answer;
    quint8 status = 0;
    // Status values run from 0 to 3, so a byte above Ended marks the frame malformed.
    if (!in.get(status) || status > quint8(Status::Ended))
        return std::nullopt;
    answer.status = Status(status);
    const bool refused = answer.status == Status::Refused || answer.status == Status::Ended;
    // The texts read depend on the status exactly as encodeAnswer() chose them.
    const bool read = refused ? in.getText(answer.errorName) && in.getText(answer.errorMessage) : in.getText(answer.comment);
    if (!read || !in.atEnd())
        return std::nullopt;
    return answer;
}

ssize_t receiveSoon(int fd, void* data, std::size_t size)
{
    ssize_t n = -1;
    // The look ends on data, on end of stream (0), or on an error other than an empty socket or an
    // interrupted call; when lookAwhile() returns true that result is in n, and otherwise a
    // blocking recv() follows.
    const auto got = [&] {
        n = ::recv(fd, data, size, MSG_DONTWAIT);
        return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    };
    if (lookAwhile(got))
        return n;
    return ::recv(fd, data, size, 0);
}

} // namespace tracelet::bwdatalog::direct
