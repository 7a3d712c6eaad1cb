#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tracelet::mail {

// One plain-text mail to one recipient.
struct Message {
    QString to;
    QString subject;
    QString body; // lines end in CR LF
};

// True when `address` is one bare address (local@domain) with nothing that
// could end a header line or name a second recipient. Blanks and tabs around
// it are allowed.
bool isSingleAddress(const QString& address);

// The message as it goes over the wire: header fields encoded (control
// characters become blanks, other than printable ASCII goes as RFC 2047
// encoded-words), so no subject text can add a header or a recipient; the
// body in UTF-8, quoted-printable. `from` and `to` must be single addresses.
QByteArray compose(const Message& message, const QString& from, const QDateTime& date, const QString& messageId);

// The subject header's value as compose() writes it.
QByteArray encodeHeaderText(const QString& text);
// RFC 2045 quoted-printable of UTF-8 text; CR LF, CR or LF end a line.
QByteArray quotedPrintable(const QString& text);

} // namespace tracelet::mail
