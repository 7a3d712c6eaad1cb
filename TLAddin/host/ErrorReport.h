#pragma once

#include "platform/base/RuntimeGuard.h"

#include <QDateTime>
#include <QString>

// The texts of the error report: what the dialog shows, the record appended
// to "VBGuardLog.txt" and the bug-report mail. Lines end in CR LF.
namespace tracelet::addin::errorreport {

inline constexpr int kBuildNumber = 17;
inline const QString kLogFileName = QStringLiteral("VBGuardLog.txt");
// Settings application "Tracelet", section "Settings": where bug reports are
// mailed; empty (the default) disables sending.
inline const QString kSupportMailboxKey = QStringLiteral("SupportMailbox");
inline const QString kSupportName = QStringLiteral("Tech Support");

// The seven labelled lines, without a line end after the last.
QString report(const guard::ErrorInfo& error, const QString& module, const QString& procedure, const QDateTime& when);

// A date and time as the default text of a date-time value: the short date,
// a blank, the long time (without a time zone).
QString dateTimeText(const QDateTime& when);

// One log record: the report, an empty line, the description and an empty
// line when the description holds more than blanks, the pressed text, and 78
// dashes.
QString logRecord(const QString& report, const QString& description, const QString& pressed);

// Where the log lives: the user's data directory.
QString logFilePath();

// Appends one record; false (and a logged warning) when the file cannot be
// written.
bool appendLog(const QString& record);

QString mailSubject();
QString mailNote(const QString& report, const QString& description);

// The support mailbox of the settings store, or empty.
QString supportMailbox();

// A typed text with its lines ended by CR LF, as the text box holds it.
QString withCrLf(const QString& typed);

} // namespace tracelet::addin::errorreport
