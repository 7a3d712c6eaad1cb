#include "platform/mail/Smtp.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcSmtp, "tracelet.mail.smtp")

namespace tracelet::mail {

namespace {

struct Transfer {
    QByteArray payload;
    qsizetype sent = 0;
    QByteArray lastCommand; // verb of the last command sent: "MAIL", "RCPT", "DATA", ...
    std::stop_token stop;

    // Once curl has taken the whole message it may send its end at any moment.
    bool messageHandedOver() const { return sent == payload.size(); }
};

size_t readPayload(char* buffer, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t room = size * count;
    const size_t left = size_t(transfer->payload.size() - transfer->sent);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, transfer->payload.constData() + transfer->sent, n);
    transfer->sent += qsizetype(n);
    return n;
}

// Remembers the command whose reply is awaited. Only known verbs are taken:
// other lines sent are sign-on data, and QUIT follows a failure.
int watchCommands(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    static const QByteArrayList verbs = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA"};
    if (type != CURLINFO_HEADER_OUT || size < 4)
        return 0;
    const QByteArray line = QByteArray(data, qsizetype(std::min<size_t>(size, 8))).toUpper();
    for (const QByteArray& verb : verbs) {
        if (line.startsWith(verb)) {
            static_cast<Transfer*>(user)->lastCommand = verb;
            break;
        }
    }
    return 0;
}

// Called by curl about once a second even while it waits for the server.
int stopWhenAsked(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// A connection whose transfer failed is of no further use, but curl would
// still say QUIT on it when it is cleaned up and wait up to two minutes for
// a server that does not answer; shut down, the QUIT fails at once.
void dropConnection(CURL* c)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
}

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result failure(int error, QString detail, bool signOn = false)
{
    return Result{error, signOn, std::move(detail)};
}

// A refusal by the server, read from its reply to the last command.
Result refusal(long reply, const QByteArray& command, const QString& detail)
{
    if (command == "RCPT" && reply >= 500)
        return failure(errors::UnknownRecipient, detail);
    if (command == "DATA" && reply == 552)
        return failure(errors::TextTooLong, detail);
    if (command == "AUTH")
        return failure(errors::LoginFailure, detail, true);
    return failure(errors::Failure, detail);
}

Result resultOf(CURLcode code, long reply, const QByteArray& command, const char* errorBuffer)
{
    const char* what = code == CURLE_ABORTED_BY_CALLBACK ? "stopped" : *errorBuffer ? errorBuffer : curl_easy_strerror(code);
    const QString detail = QStringLiteral("%1 (last command %2, reply %3)")
                               .arg(QString::fromUtf8(what),
                                    QString::fromLatin1(command.isEmpty() ? QByteArray("none") : command))
                               .arg(reply);
    switch (code) {
    case CURLE_OK:
        return Result{};
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return failure(errors::LoginFailure, detail, true);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        if (reply >= 400)
            return refusal(reply, command, detail);
        return failure(errors::NetworkFailure, detail);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_ABORTED_BY_CALLBACK: // stopped by the caller
        return failure(errors::NetworkFailure, detail);
    default:
        return failure(errors::Failure, detail);
    }
}

QByteArray urlOf(const Account& account)
{
    const char* scheme = account.security == Security::Tls ? "smtps" : "smtp";
    return QStringLiteral("%1://%2:%3").arg(QLatin1String(scheme), account.host).arg(account.port).toUtf8();
}

// "Try" goes without TLS only when there is no password to protect: a sign-on
// never crosses in the clear unless the setting says "None".
long sslMode(Security security, bool signsOn)
{
    switch (security) {
    case Security::None:
        return CURLUSESSL_NONE;
    case Security::Try:
        return signsOn ? CURLUSESSL_ALL : CURLUSESSL_TRY;
    case Security::StartTls:
    case Security::Tls:
        return CURLUSESSL_ALL;
    }
    return CURLUSESSL_TRY;
}

} // namespace

Result send(const Message& message, const Account& account, std::stop_token stop)
{
    if (!isSingleAddress(message.to))
        return failure(errors::InvalidRecipients, QStringLiteral("the recipient is not one mail address"));
    if (!isSingleAddress(account.sender))
        return failure(errors::NoOriginator, QStringLiteral("the sender is not one mail address"));
    initialiseCurl();

    Transfer transfer;
    transfer.stop = std::move(stop);
    transfer.payload = compose(message, account.sender, QDateTime::currentDateTime(),
                               QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@tracelet"));
    const QByteArray url = urlOf(account);
    const QByteArray from = "<" + account.sender.trimmed().toUtf8() + ">";
    const QByteArray to = "<" + message.to.trimmed().toUtf8() + ">";
    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return failure(errors::Failure, QStringLiteral("cannot start a mail transfer"));
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
        curl_slist_append(nullptr, to.constData()), curl_slist_free_all);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(account.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(account.totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_USE_SSL, sslMode(account.security, !user.isEmpty()));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer.payload.size()));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L); // only feeds watchCommands, which logs nothing
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, watchCommands);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transfer);
    if (transfer.stop.stop_possible()) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    }
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK)
        dropConnection(c);
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    Result result = resultOf(code, reply, transfer.lastCommand, errorBuffer);
    // The last reply heard is the go-ahead for the message (354), not a refusal of it.
    result.unconfirmed = code != CURLE_OK && transfer.messageHandedOver() && reply < 400;
    if (result.error != 0)
        qCInfo(lcSmtp) << "mail to" << message.to.trimmed() << "failed:" << result.detail;
    return result;
}

} // namespace tracelet::mail
