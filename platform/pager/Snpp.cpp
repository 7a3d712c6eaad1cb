#include "platform/pager/Snpp.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QTcpSocket>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSnpp, "tracelet.pager.snpp")

namespace tracelet::pager::snpp {

namespace {

// How often a wait looks whether it was asked to stop.
constexpr int kStopCheckMs = 250;

// One exchange with the gateway; every wait is bounded by the overall deadline
// and ends early when a stop is requested.
class Session {
public:
    Session(const QDeadlineTimer& deadline, bool debug, std::stop_token stop)
        : deadline_(deadline), debug_(debug), stop_(std::move(stop))
    {
    }

    QTcpSocket socket;

    // The reply's code (0 when none came) and its text; "250-" lines continue.
    std::pair<int, QString> reply()
    {
        for (;;) {
            if (!waitUntil([this] { return socket.canReadLine(); }, [this](int ms) { return socket.waitForReadyRead(ms); }))
                return {0, whyNoAnswer()};
            const QString line = QString::fromUtf8(socket.readLine()).trimmed();
            if (debug_)
                qCInfo(lcSnpp) << "<" << line;
            if (line.size() >= 4 && line[3] == u'-')
                continue;
            bool ok = false;
            const int code = line.left(3).toInt(&ok);
            return {ok ? code : 0, line};
        }
    }

    bool command(const QString& text)
    {
        if (debug_)
            qCInfo(lcSnpp) << ">" << text;
        socket.write(text.toUtf8() + "\r\n");
        return waitUntil([this] { return socket.bytesToWrite() == 0; }, [this](int ms) { return socket.waitForBytesWritten(ms); });
    }

    QString whyNoAnswer() const
    {
        if (stop_.stop_requested())
            return QStringLiteral("SNPP exchange stopped");
        return deadline_.hasExpired() ? QStringLiteral("SNPP gateway did not answer in time")
                                      : QStringLiteral("SNPP gateway closed the connection");
    }

private:
    // Waits in short slices until `done`; false when the deadline passes, a
    // stop is requested or the connection is gone.
    template <typename Done, typename Wait>
    bool waitUntil(Done done, Wait wait)
    {
        while (!done()) {
            if (deadline_.hasExpired() || stop_.stop_requested() || socket.state() != QAbstractSocket::ConnectedState)
                return false;
            wait(int(std::clamp<qint64>(deadline_.remainingTime(), 1, kStopCheckMs)));
        }
        return true;
    }

    QDeadlineTimer deadline_;
    bool debug_;
    std::stop_token stop_;
};

} // namespace

Outcome send(const QString& host, quint16 port, const QString& pagerId, const QString& message, const Limits& limits,
             bool debug, std::stop_token stop)
{
    const QDeadlineTimer deadline(limits.totalMs);
    Session session(deadline, debug, std::move(stop));
    session.socket.connectToHost(host, port);
    if (!session.socket.waitForConnected(int(std::min<qint64>(limits.connectMs, deadline.remainingTime()))))
        return {false, QStringLiteral("cannot reach SNPP gateway %1:%2: %3").arg(host).arg(port).arg(session.socket.errorString())};

    auto [code, text] = session.reply();
    if (code < 200 || code >= 300)
        return {false, text.isEmpty() ? session.whyNoAnswer() : text};
    for (const QString& step : {QStringLiteral("PAGE ") + pagerId, QStringLiteral("MESS ") + message, QStringLiteral("SEND")}) {
        const bool sent = session.command(step);
        std::tie(code, text) = sent ? session.reply() : std::pair<int, QString>();
        if (code < 200 || code >= 300) {
            if (code != 0)
                session.command(QStringLiteral("QUIT"));
            // SEND written, perhaps only in part, and no answer heard: the
            // page may have gone out.
            const bool unconfirmed = code == 0 && step == u"SEND";
            return {false, text.isEmpty() ? session.whyNoAnswer() : text, unconfirmed};
        }
    }
    const QString accepted = text;
    if (session.command(QStringLiteral("QUIT")))
        session.reply(); // the farewell does not change the outcome
    return {true, accepted};
}

} // namespace tracelet::pager::snpp
