#pragma once

#include "platform/mail/MailAccount.h"

#include <QTcpServer>

namespace tracelet::testing {

// A mail server on loopback that takes connections and never answers, and
// an account that sends through it with short time limits (700 ms in all).
class SilentMailServer {
public:
    SilentMailServer() { server_.listen(QHostAddress::LocalHost, 0); }

    mail::Account account() const
    {
        mail::Account account;
        account.host = QStringLiteral("127.0.0.1");
        account.port = server_.serverPort();
        account.sender = QStringLiteral("tracelet@example.org");
        account.connectTimeoutMs = 1000;
        account.totalTimeoutMs = 700;
        return account;
    }

private:
    QTcpServer server_;
};

} // namespace tracelet::testing
