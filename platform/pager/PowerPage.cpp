#include "platform/pager/PowerPage.h"

#include "platform/base/Text.h"

#include "platform/pager/Snpp.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPager, "tracelet.pager")

namespace tracelet::pager {

namespace {

// Keeps the buffer's length when the text is shorter. For a 300-blank buffer and a 12-character
// text, the result is those 12 characters followed by 288 blanks. Text longer than kStatusSize is
// cut first.
void writeStatus(QString& status, const QString& text)
{
    const QString front = text.left(kStatusSize);
    status = front + status.mid(front.size());
}

// The value is trimmed and upper-cased first, so "no", " False " and "0" all switch tracing off,
// while "Y" or "yes" switch it on.
bool switchedOn(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    return !v.isEmpty() && v != u"N" && v != u"0" && v != u"NO" && v != u"FALSE";
}

// One word of printable characters: anything else could start a second command.
bool isPagerId(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

qint16 PowerPage(const QString& port, const QString& baud, const QString& initString, const QString& dialString,
                 const QString& accessNumber, const QString& pagerId, const QString& maxChars, const QString& message,
                 const QString& debug, QString& status, const QString& productLabel, const QString& notice,
                 const QString& pagingLabel, const QString& splash, std::stop_token stop)
{
    const QString portName = port.trimmed();
    const QUrl gateway(portName);
    if (!portName.startsWith(QStringLiteral("snpp://"), Qt::CaseInsensitive) || !gateway.isValid()
        || gateway.host().isEmpty()) {
        writeStatus(status, portName.compare(u"TAPI", Qt::CaseInsensitive) == 0
                                ? QStringLiteral("No telephony interface (TAPI) on this system: set PagePort to snpp://host:port")
                                : QStringLiteral("No transport for port '%1': set PagePort to snpp://host:port").arg(portName));
        return NoTransport;
    }
    const QString id = pagerId.trimmed();
    if (!isPagerId(id)) {
        writeStatus(status, QStringLiteral("Invalid pager ID '%1'").arg(tracelet::text::oneLine(id)));
        return InvalidArgument;
    }
    // The message is flattened before it is cut, so the limit counts the one-line text. A maxChars
    // of "160" keeps 160 characters, while "0", "-5" or "abc" leave the message whole.
    QString text = tracelet::text::oneLine(message);
    bool ok = false;
    const int limit = maxChars.trimmed().toInt(&ok);
    if (ok && limit > 0)
        text.truncate(limit);

    const bool trace = switchedOn(debug);
    if (trace)
        qCInfo(lcPager) << pagingLabel << "through" << gateway.host() << gateway.port(snpp::kDefaultPort);
    // A URL without a port uses snpp::kDefaultPort, the same value that was just logged.
    const snpp::Outcome outcome = snpp::send(gateway.host(), quint16(gateway.port(snpp::kDefaultPort)), id, text,
                                             {kConnectTimeoutMs, kTotalTimeoutMs}, trace, std::move(stop));
    writeStatus(status, outcome.status);
    if (outcome.delivered)
        return Delivered;
    // An answer lost after SEND is reported apart from a refusal, because the page may still have
    // gone out.
    return outcome.unconfirmed ? Unconfirmed : NotDelivered;
}

} // namespace tracelet::pager
