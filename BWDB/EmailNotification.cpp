/*
 * Turns a notification into a mail message, and a mail result into the status text and retry
 * number the caller stores. MapiErrorText maps error numbers to fixed texts. generalDate stamps
 * the body's first line. mailAttempt decides whether an attempt is final (number 0) or keeps its
 * error number so a retry can follow.
 */
#include "BWDB/EmailNotification.h"

#include "BWDB/Notification.h"
#include "platform/mail/Smtp.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

namespace tracelet::bwdb {

QString MapiErrorText(qint32 number)
{
    // The table is built once, on the first call. Both 0 and 32000 give the success text.
    static const QHash<qint32, QString> texts = {
        {0, QStringLiteral("Notified")},
        {32000, QStringLiteral("Notified")},
        {32001, QStringLiteral("User Cancelled Process")},
        {32002, QStringLiteral("Unspecified MAPI Failure")},
        {32003, QStringLiteral("MAPI Login Failure")},
        {32004, QStringLiteral("Disk Full")},
        {32005, QStringLiteral("Insufficient Memory")},
        {32007, QStringLiteral("General MAPI Failure")},
        {32008, QStringLiteral("Too Many Sessions")},
        {32009, QStringLiteral("Too Many Files")},
        {32010, QStringLiteral("Too Many Recipients")},
        {32011, QStringLiteral("Attachment Not Found")},
        {32012, QStringLiteral("Attachment Open Failure")},
        {32013, QStringLiteral("Attachment Write Failure")},
        {32014, QStringLiteral("Unknown Recipient")},
        {32015, QStringLiteral("Bad Reciept Type")},
        {32016, QStringLiteral("No Messages")},
        {32017, QStringLiteral("Invalid Message")},
        {32018, QStringLiteral("Text Too Long")},
        {32019, QStringLiteral("Invalid Session")},
        {32020, QStringLiteral("Type Not Supported")},
        {32021, QStringLiteral("Ambiguous Recipient")},
        {32022, QStringLiteral("Message in Use")},
        {32023, QStringLiteral("Network Failure")},
        {32024, QStringLiteral("Invalid Edit Fields")},
        {32025, QStringLiteral("Invalid Recipients")},
        {32026, QStringLiteral("Not Supported")},
        {32050, QStringLiteral("Valid Session ID Already Exists")},
        {32051, QStringLiteral("Invalid Buffer")},
        {32053, QStringLiteral("No Valid Session ID Exists")},
        {32054, QStringLiteral("No Originator in Compose Buffer")},
    };
    // Any number not in the table, such as 32006 or a negative one, gives "Unknown Error".
    return texts.value(number, QStringLiteral("Unknown Error"));
}

QString generalDate(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // When the short time format has no seconds, ":ss" is added after the minutes, so "h:mm AP"
    // becomes "h:mm:ss AP". A format without "mm" stays as it is.
    if (!timeFormat.contains(u's'))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' + locale.toString(when.time(), timeFormat);
}

mail::Message NotificationEmail(const clsNotification& n, const QDateTime& now)
{
    const EventRecord& e = n.EventData;
    // Field lines are indented two spaces under the Application line. The empty last entry leaves
    // a blank line after Repetitions.
    QStringList lines = {
        generalDate(now),
        QStringLiteral("Application: ") + e.Application,
        QStringLiteral("  Project: ") + e.ProjectName,
        QStringLiteral("  Category: ") + e.Category,
        QStringLiteral("  Function: ") + e.MethodName,
        QStringLiteral("  Description: ") + e.Comment,
        QStringLiteral("  Severity: ") + e.Severity,
        QStringLiteral("  User: ") + e.User,
        QStringLiteral("  Machine: ") + e.ComputerName,
        QStringLiteral("  Repetitions: ") + QString::number(n.EventRepetitions),
        QString(),
    };
    if (!n.Variables.isEmpty()) {
        lines.append(QStringLiteral("Variables:"));
        // Each variable gets its own line, indented four spaces, as "name = value".
        for (const auto& [name, value] : n.Variables)
            lines.append(QStringLiteral("    ") + name + QStringLiteral(" = ") + value);
    }
    // Lines are joined with CRLF and one more CRLF is added, so the body ends with a line break
    // after the blank line or the last variable.
    return mail::Message{n.ContactEmail,
                         QStringLiteral("Tracelet2000 Event Notification for event:") + e.EventName,
                         lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")};
}

MailAttempt mailAttempt(const mail::Result& result)
{
    // A sign-on failure shows both number and text, for example "Signon error: 32003 MAPI Login
    // Failure". It still returns 0, so no retry follows.
    if (result.signOnFailed) // final at once, whatever the number
        return {QStringLiteral("Signon error: %1 %2").arg(result.error).arg(MapiErrorText(result.error)), 0};
    // Success stores "Notified" and ends the attempts.
    if (result.error == 0)
        return {MapiErrorText(0), 0};
    // Other failures keep their number for the retry decision: 32023 gives "Email Error: Network
    // Failure" with 32023.
    return {QStringLiteral("Email Error: ") + MapiErrorText(result.error), result.error};
}

QString mailNotSupported()
{
    return QStringLiteral("Email Error: Email Not Supported");
}

} // namespace tracelet::bwdb
