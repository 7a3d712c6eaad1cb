/*
 * Builds the bytes of one plain-text mail. compose() writes a fixed set of header fields in order.
 * The subject goes through encodeHeaderText(), which keeps short printable ASCII as it is and
 * otherwise splits the UTF-8 into base64 encoded-words of at most 45 bytes, each folded onto its
 * own line. The body goes through quotedPrintable(), which ends lines in CR LF and wraps long ones
 * with soft breaks. isSingleAddress() is the check send() applies before composing; compose()
 * itself only trims blanks around the addresses.
 */
#include "platform/mail/MailMessage.h"

#include "platform/base/Text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace tracelet::mail {

namespace {

// Header lines stay well below the 998-character limit; an encoded-word
// carries at most 45 bytes (60 base64 characters, 72 with its frame).
constexpr qsizetype kPlainHeaderLimit = 900;
// 45 bytes encode to exactly 60 base64 characters (45 / 3 × 4) with no padding.
constexpr qsizetype kEncodedWordBytes = 45;
// The 76-character line limit of quoted-printable; the wrap below stops at 75 so the soft-break
// "=" still fits.
constexpr qsizetype kQuotedLineLimit = 76;

// Only spaces and tabs are trimmed, unlike QString::trimmed, so a CR or LF at either end stays in
// and makes the address fail the pattern.
QString bareAddress(const QString& address)
{
    qsizetype first = 0, last = address.size();
    while (first < last && (address[first] == u' ' || address[first] == u'\t'))
        ++first;
    while (last > first && (address[last - 1] == u' ' || address[last - 1] == u'\t'))
        --last;
    return address.mid(first, last - first);
}

bool isPlainHeaderText(const QString& text)
{
    // Longer text is encoded even when it is all ASCII, because encoded-words are split and folded
    // while plain text is not.
    if (text.size() > kPlainHeaderLimit)
        return false;
    for (const QChar c : text) {
        // Any control character, CR and LF included, or any non-ASCII character sends the text to
        // encoding.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    // "=?" could be read as the start of an encoded-word.
    return !text.contains(QStringLiteral("=?"));
}

// Splits UTF-8 into pieces of at most `limit` bytes without cutting a character.
QList<QByteArray> utf8Pieces(const QByteArray& utf8, qsizetype limit)
{
    QList<QByteArray> pieces;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min(start + limit, utf8.size());
        // With limit 45, if byte 45 continues a three-byte character that starts at byte 44, end
        // moves back to 44 and that character opens the next piece. At the end of the data no cut
        // is made.
        while (end < utf8.size() && end > start && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end; // do not cut inside a multi-byte character
        pieces.append(utf8.mid(start, end - start));
        start = end;
    }
    return pieces;
}

QByteArray rfc2822Date(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    // The offset in minutes: UTC+05:30 gives 330 and "+0530", −210 gives "-0330".
    const int offset = local.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? u'-' : u'+')
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    // The C locale keeps day and month names as English abbreviations whatever the user's locale.
    return (QLocale::c().toString(local, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

} // namespace

bool isSingleAddress(const QString& address)
{
    // The local part is dot-separated atoms of the listed characters. Domain labels begin and end
    // with a letter or digit, with hyphens only inside. Quoted local parts, bracketed domains,
    // blanks and commas never match, so "a@b, c@d" fails.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
                       R"(@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*)")));
    return form.match(bareAddress(address)).hasMatch();
}

QByteArray encodeHeaderText(const QString& text)
{
    const QString clean = tracelet::text::oneLine(text);
    if (isPlainHeaderText(clean))
        return clean.toLatin1();
    QByteArrayList words;
    for (const QByteArray& piece : utf8Pieces(clean.toUtf8(), kEncodedWordBytes))
        words.append("=?UTF-8?B?" + piece.toBase64() + "?=");
    // Each word goes on its own folded line. A 100-byte subject becomes words of 45, 45 and 10
    // bytes, or shorter ones where a character would be cut.
    return words.join("\r\n ");
}

QByteArray quotedPrintable(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    QString normalised = text;
    // CR LF is replaced first, so "a\r\nb" is two lines, not three.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalised.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].toUtf8();
        QByteArray encoded;
        qsizetype column = 0;
        for (qsizetype j = 0; j < line.size(); ++j) {
            const uchar c = uchar(line[j]);
            const bool last = j + 1 == line.size();
            QByteArray piece;
            // Literal bytes are printable ASCII other than "=", and blanks not last on the line. A
            // trailing blank becomes "=20", "=" becomes "=3D", and "é" becomes "=C3=A9".
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = QByteArray{"="} + hex[c >> 4] + hex[c & 0x0F];
            // The break comes before a piece, so a three-character escape is never split across
            // lines.
            if (column + piece.size() > kQuotedLineLimit - 1) {
                encoded += "=\r\n"; // soft line break
                column = 0;
            }
            encoded += piece;
            column += piece.size();
        }
        out += encoded;
        // CR LF goes only between lines: "a\n" splits into "a" and an empty line, giving "a\r\n".
        if (i + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray compose(const Message& message, const QString& from, const QDateTime& date, const QString& messageId)
{
    QByteArray mail;
    mail += "Date: " + rfc2822Date(date) + "\r\n";
    // Only blanks are trimmed here, so the addresses must already have passed isSingleAddress to
    // keep the header intact.
    mail += "From: <" + bareAddress(from).toLatin1() + ">\r\n";
    mail += "To: <" + bareAddress(message.to).toLatin1() + ">\r\n";
    mail += "Subject: " + encodeHeaderText(message.subject) + "\r\n";
    mail += "Message-ID: <" + messageId.toLatin1() + ">\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: quoted-printable\r\n";
    mail += "\r\n";
    mail += quotedPrintable(message.body);
    // Ensures the data ends in CR LF whether or not the body's last line did.
    if (!mail.endsWith("\r\n"))
        mail += "\r\n";
    return mail;
}

} // namespace tracelet::mail
