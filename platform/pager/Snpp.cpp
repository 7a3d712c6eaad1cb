#include "platform/pager/Snpp.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcSnpp, "tracelet.pager.snpp")

namespace tracelet::pager::snpp {

namespace {

// One exchange with the gateway; every wait is bounded by the overall deadline.
class Session {
public:
    Session(const QDeadlineTimer& deadline, bool debug)
        : deadline_(deadline), debug_(debug)
    {
    }

    QTcpSocket socket;

    // The reply's code (0 when none came) and its text; "250-" lines continue.
    std::pair<int, QString> reply()
    {
        for (;;) {
            while (!socket.canReadLine()) {
                if (deadline_.hasExpired())
                    return {0, timeOutOrClosed()};
                if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline_.remainingTime())))
                    && !socket.canReadLine())
                    return {0, timeOutOrClosed()};
            }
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
        while (socket.bytesToWrite() > 0) {
            if (deadline_.hasExpired() || !socket.waitForBytesWritten(int(std::max<qint64>(1, deadline_.remainingTime()))))
                return false;
        }
        return true;
    }

    QString timeOutOrClosed() const
    {
        return deadline_.hasExpired() ? QStringLiteral("SNPP gateway did not answer in time")
                                      : QStringLiteral("SNPP gateway closed the connection");
    }

private:
    QDeadlineTimer deadline_;
    bool debug_;
};

} // namespace

Outcome send(const QString& host, quint16 port, const QString& pagerId, const QString& message, const Limits& limits,
             bool debug)
{
    const QDeadlineTimer deadline(limits.totalMs);
    Session session(deadline, debug);
    session.socket.connectToHost(host, port);
    if (!session.socket.waitForConnected(int(std::min<qint64>(limits.connectMs, deadline.remainingTime()))))
        return {false, QStringLiteral("cannot reach SNPP gateway %1:%2: %3").arg(host).arg(port).arg(session.socket.errorString())};

    auto [code, text] = session.reply();
    if (code < 200 || code >= 300)
        return {false, text.isEmpty() ? session.timeOutOrClosed() : text};
    for (const QString& step : {QStringLiteral("PAGE ") + pagerId, QStringLiteral("MESS ") + message, QStringLiteral("SEND")}) {
        if (!session.command(step))
            return {false, session.timeOutOrClosed()};
        std::tie(code, text) = session.reply();
        if (code < 200 || code >= 300) {
            if (code != 0)
                session.command(QStringLiteral("QUIT"));
            return {false, text.isEmpty() ? session.timeOutOrClosed() : text};
        }
    }
    const QString accepted = text;
    if (session.command(QStringLiteral("QUIT")))
        session.reply(); // the farewell does not change the outcome
    return {true, accepted};
}

} // namespace tracelet::pager::snpp
