#include "platform/ide/CodePage.h"

#include "platform/ide/Cp1252.h"
#include "platform/ide/RuntimeError.h"

#include <QBitArray>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace tracelet::ide {

namespace {

constexpr const char* kUnicode = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kEscape = 0xDC00; // + an undefined byte

bool isEscape(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    return c >= kEscape && c <= kEscape + 0xFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

// The length of the character at `i`: 2 for a surrogate pair, else 1.
qsizetype charLength(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

} // namespace

// One converter each way, reset before every use.
struct CodePage::Converters {
    iconv_t toUnicode = iconv_t(-1);
    iconv_t fromUnicode = iconv_t(-1);
    QBitArray doubleByte; // by UTF-16 code, filled on first use

    ~Converters()
    {
        if (toUnicode != iconv_t(-1))
            iconv_close(toUnicode);
        if (fromUnicode != iconv_t(-1))
            iconv_close(fromUnicode);
    }

    QString decode(QByteArrayView bytes) const
    {
        iconv(toUnicode, nullptr, nullptr, nullptr, nullptr);
        QString text;
        text.reserve(bytes.size());
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = size_t(bytes.size());
        char16_t buffer[512];
        while (inLeft > 0) {
            char* out = reinterpret_cast<char*>(buffer);
            size_t outLeft = sizeof buffer;
            const size_t done = iconv(toUnicode, &in, &inLeft, &out, &outLeft);
            text.append(QStringView(buffer, qsizetype((sizeof buffer - outLeft) / sizeof(char16_t))));
            if (done != size_t(-1) || errno == E2BIG)
                continue;
            // An undefined or cut-off sequence: its first byte stands alone.
            text.append(QChar(char16_t(kEscape + static_cast<unsigned char>(*in))));
            ++in;
            --inLeft;
            iconv(toUnicode, nullptr, nullptr, nullptr, nullptr);
        }
        return text;
    }

    // The bytes of a text without escapes; nullopt when a character has no code.
    std::optional<QByteArray> encode(QStringView text) const
    {
        iconv(fromUnicode, nullptr, nullptr, nullptr, nullptr);
        QByteArray bytes;
        bytes.reserve(text.size());
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.utf16()));
        size_t inLeft = size_t(text.size()) * sizeof(char16_t);
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t done = iconv(fromUnicode, &in, &inLeft, &out, &outLeft);
            bytes.append(buffer, qsizetype(sizeof buffer - outLeft));
            if (done == size_t(-1) && errno != E2BIG)
                return std::nullopt;
        }
        return bytes;
    }

    // Every pair of a lead byte (0x81..0xFE) and a trail byte (0x40..0xFE)
    // that reads as one character marks it; each pair ends in a line feed,
    // which no pair can take in, so a pair that does not read cannot
    // disturb the next.
    void findDoubleBytes()
    {
        QByteArray pairs;
        pairs.reserve(0x7E * 0xBF * 3);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                pairs.append(char(lead)).append(char(trail)).append('\n');
        }
        doubleByte.resize(0x10000);
        const QString text = decode(pairs);
        for (QStringView read : QStringView(text).split(u'\n')) {
            if (read.size() == 1 && !read[0].isSurrogate())
                doubleByte.setBit(read[0].unicode());
        }
    }

    // Escapes become their bytes, runs between them go through the converter.
    std::optional<QByteArray> encodeWithEscapes(QStringView text) const
    {
        QByteArray bytes;
        qsizetype run = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isEscape(text, i))
                continue;
            const std::optional<QByteArray> part = encode(text.sliced(run, i - run));
            if (!part)
                return std::nullopt;
            bytes += *part;
            if (i < text.size())
                bytes += char(text[i].unicode() - kEscape);
            run = i + 1;
        }
        return bytes;
    }
};

CodePage::CodePage(int number) : number_(number)
{
    if (number == kDefault)
        return;
    auto converters = std::make_shared<Converters>();
    const QByteArray name = "CP" + QByteArray::number(number);
    converters->toUnicode = iconv_open(kUnicode, name.constData());
    converters->fromUnicode = iconv_open(name.constData(), kUnicode);
    if (number <= 0 || converters->toUnicode == iconv_t(-1) || converters->fromUnicode == iconv_t(-1))
        throw RuntimeError(InvalidCall, QStringLiteral("code page %1 is not available").arg(number));
    converters_ = std::move(converters);
}

QString CodePage::decode(QByteArrayView bytes) const
{
    return converters_ ? converters_->decode(bytes) : cp1252::decode(bytes);
}

qsizetype CodePage::unheldAt(QStringView text) const
{
    if (!converters_) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!cp1252::encodeChar(text[i].unicode()))
                return i;
        }
        return -1;
    }
    // Held means written and read back as the same text: a character the
    // converter writes as a look-alike (U+00A5 as '\' in 932) is not held.
    const auto holds = [&](QStringView part) {
        const std::optional<QByteArray> bytes = converters_->encodeWithEscapes(part);
        return bytes && converters_->decode(*bytes) == part;
    };
    if (holds(text))
        return -1;
    for (qsizetype i = 0; i < text.size(); i += charLength(text, i)) {
        if (!isEscape(text, i) && !holds(text.sliced(i, charLength(text, i))))
            return i;
    }
    return -1; // each character alone is held (no such code page is known)
}

std::optional<QByteArray> CodePage::tryEncode(QStringView text) const
{
    if (!converters_) {
        if (unheldAt(text) >= 0)
            return std::nullopt;
        return cp1252::encode(text);
    }
    std::optional<QByteArray> bytes = converters_->encodeWithEscapes(text);
    if (bytes && converters_->decode(*bytes) != text)
        return std::nullopt;
    return bytes;
}

QString CodePage::unheldReason(const QString& line) const
{
    const qsizetype at = unheldAt(line);
    if (at < 0)
        return {};
    const QStringView character = QStringView(line).sliced(at, charLength(line, at));
    const char32_t code = character.size() == 2 ? QChar::surrogateToUcs4(character[0], character[1]) : character[0].unicode();
    return QStringLiteral("code page %1 cannot hold the character \"%2\" (U+%3) of the line \"%4\"")
        .arg(number_)
        .arg(character.toString(), QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'), line);
}

bool CodePage::isDoubleByte(QChar c) const
{
    if (!converters_ || c.unicode() < 0x80)
        return false;
    if (converters_->doubleByte.isEmpty())
        converters_->findDoubleBytes();
    return converters_->doubleByte.testBit(c.unicode());
}

void CodePage::checkHeld(const QString& line) const
{
    if (const QString reason = unheldReason(line); !reason.isEmpty())
        throw RuntimeError(InvalidCall, reason);
}

} // namespace tracelet::ide
