#pragma once

#include "platform/mail/MailAccount.h"
#include "platform/mail/MailMessage.h"

#include <stop_token>

namespace tracelet::mail {

// Mail error numbers, those of the original mail interface, so callers keep
// their texts and retry rules.
namespace errors {
constexpr int Failure = 32002;           // anything not listed below
constexpr int LoginFailure = 32003;      // sign-on refused, TLS could not be set up
constexpr int UnknownRecipient = 32014;  // the server refused the recipient
constexpr int TextTooLong = 32018;       // the server refused the message's size
constexpr int NetworkFailure = 32023;    // no connection, time limit, connection lost
constexpr int InvalidRecipients = 32025; // the recipient is not one address
constexpr int NoOriginator = 32054;      // the sender is not one address
} // namespace errors

struct Result {
    int error = 0;             // 0 when the server took the mail, else an errors:: number
    bool signOnFailed = false; // the session itself failed (sign-on, TLS): retrying will not help
    QString detail;            // for the log; never holds the password
    // The whole message went out but the server's answer to it was not heard
    // (time limit, connection lost, stopped): it may have arrived all the same.
    bool unconfirmed = false;
};

// Sends `message` through the account's server and returns when the server
// took it or refused it, or when the account's time limits ran out. Blocks
// the calling thread; may be called from any thread. A stop requested through
// `stop` ends the transfer within about a second as a network failure.
Result send(const Message& message, const Account& account, std::stop_token stop = {});

} // namespace tracelet::mail
