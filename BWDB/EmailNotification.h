#pragma once

#include "platform/mail/MailMessage.h"

#include <QDateTime>
#include <QString>

namespace tracelet::mail {
struct Result;
}

namespace tracelet::bwdb {

struct clsNotification;

// The text of a mail error number: "Notified" for 0 and 32000, "Unknown Error"
// for a number it does not know.
QString MapiErrorText(qint32 number);

// The mail about one notification: to its contact's address, the subject
// naming the event, and the body lines with the first event's variables.
mail::Message NotificationEmail(const clsNotification& notification, const QDateTime& now);

// A date and time in the machine's general date form (short date, time with seconds).
QString generalDate(const QDateTime& when);

// How one mail attempt ended: the status text to store, and the error number
// that decides a retry (0: the attempt is final, sent or not).
struct MailAttempt {
    QString status;
    qint32 errorNumber = 0;
};
MailAttempt mailAttempt(const mail::Result& result);

// The status of an attempt when mail is not available on the machine.
QString mailNotSupported();

} // namespace tracelet::bwdb
