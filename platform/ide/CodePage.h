#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tracelet::ide {

// The Windows code page project and component files are read and written in
// (the environment's "CodePage" option): 1252 by default, any other through
// the C library's converters (932, 936, 949, 950, 874, 1250-1258, ...).
// Bytes the code page does not define decode one by one to U+DC80..U+DCFF
// (U+DC00 + the byte) and encode back to themselves, so a line the user does
// not touch is never lost. Copies share one converter; GUI thread only.
class CodePage {
public:
    static constexpr int kDefault = 1252;

    // RuntimeError 5 when the C library has no converter for the number.
    explicit CodePage(int number = kDefault);

    int number() const { return number_; }
    QString decode(QByteArrayView bytes) const;
    // The bytes of the text; nullopt when the code page cannot hold a
    // character of it (nothing is ever written as '?').
    std::optional<QByteArray> tryEncode(QStringView text) const;
    // The index of the first character of `text` the code page cannot hold,
    // -1 when it holds them all.
    qsizetype unheldAt(QStringView text) const;
    bool canHold(QStringView text) const { return unheldAt(text) < 0; }
    // Why the code page cannot hold the line ("code page 1252 cannot hold the
    // character ... of the line ..."); empty when it can.
    QString unheldReason(const QString& line) const;
    // RuntimeError 5 with the reason when the code page cannot hold the line.
    void checkHeld(const QString& line) const;
    // Whether the code page writes the character in two bytes: every
    // character of a double-byte code page (932, 936, 949, 950) outside its
    // single-byte range; none of a single-byte one.
    bool isDoubleByte(QChar c) const;

    bool operator==(const CodePage& other) const { return number_ == other.number_; }

private:
    struct Converters;

    int number_;
    std::shared_ptr<Converters> converters_; // null for 1252, which needs none
};

} // namespace tracelet::ide
