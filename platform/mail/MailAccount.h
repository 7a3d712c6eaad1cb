#pragma once

#include <QString>

// Where mail goes and how, read from the settings store each time it is needed.
//
// Settings store, application "Brackwell", section "Mail":
//   "Server"    host or host:port of the SMTP server (default "localhost"; the
//               port defaults to 25, or 465 with "TLS")
//   "Sender"    the From address (default "tracelet@" + the host name)
//   "Security"  "None" (plain), "Try" (default: STARTTLS when the server offers
//               it, and required when signing on), "StartTLS" (STARTTLS
//               required) or "TLS" (TLS from the start)
//   "User"      sign-on name; empty means the server is used without sign-on
// The password is never a setting: it is the first line of the file
// "mail-password" in the configuration directory, which must belong to the user
// and be readable by nobody else, or else $TRACELET_MAIL_PASSWORD.
namespace tracelet::mail {

enum class Security { None, Try, StartTls, Tls };

struct Account {
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kTotalTimeoutMs = 60000;

    QString host = QStringLiteral("localhost");
    int port = 25;
    QString sender;
    Security security = Security::Try;
    QString user;
    QString password; // never logged, shown or stored
    int connectTimeoutMs = kConnectTimeoutMs;
    int totalTimeoutMs = kTotalTimeoutMs;
};

// Mail is available when win.ini section "MAIL" has "MAPI" equal to 1.
bool available();

// The account of the settings store and the password. Throws tracelet::Error
// "MailSettings" when a setting cannot be used or the password file may be read
// by others; the message names the setting or the file, never the password.
Account loadAccount();

// The password file, "mail-password" in the configuration directory.
QString passwordFilePath();

} // namespace tracelet::mail
