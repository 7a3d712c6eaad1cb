/*
 * Builds the error report's texts from an error, its module and procedure, and a time, always
 * joining lines with CR LF. The dialog shows the report, logRecord wraps it with the user's
 * description and the pressed answer for appendLog, and mailSubject and mailNote make the
 * bug-report mail for the mailbox that supportMailbox reads. The settings store and the log file
 * are read or written anew on each call, so nothing here keeps state between calls.
 */
#include "TLAddin/host/ErrorReport.h"

#include "TLAddin/host/Globals.h"
#include "platform/base/Paths.h"
#include "platform/registry/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcErrorReport, "tracelet.addin.errorreport")

namespace tracelet::addin::errorreport {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The library's program file name, without its extension.
const QString kProgramName = QStringLiteral("Tracelet2000");

} // namespace

QString report(const guard::ErrorInfo& error, const QString& module, const QString& procedure, const QDateTime& when)
{
    return QStringList{
        QStringLiteral("Error Number  : ") + QString::number(error.number),
        QStringLiteral("Description   : ") + error.description,
        QStringLiteral("Build Number  : ") + QString::number(kBuildNumber),
        QStringLiteral("Module Name   : ") + module,
        QStringLiteral("Procedure Name: ") + procedure,
        QStringLiteral("Line Number   : ") + QString::number(error.line),
        QStringLiteral("Date and time : ") + dateTimeText(when),
    }.join(kCrLf);
}

QString dateTimeText(const QDateTime& when)
{
    // Removes each whole word made only of "t" letters, together with the blanks before it, so a
    // long time format such as "HH:mm:ss t" becomes "HH:mm:ss". It is static, so the pattern is
    // compiled once.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(zone);
    // Trimming removes the blanks left when the removed word stood first in the format.
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' + locale.toString(when.time(), timeFormat.trimmed());
}

QString withCrLf(const QString& typed)
{
    QString text = typed;
    // CR LF pairs are first turned into LF so that they do not become CR CR LF. For example
    // "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(kCrLf, QStringLiteral("\n"));
    return text.replace(u'\n', kCrLf);
}

QString logRecord(const QString& report, const QString& description, const QString& pressed)
{
    QString record = report + kCrLf + kCrLf;
    // A description holding only blanks adds neither its block nor the extra empty line.
    if (!description.trimmed().isEmpty())
        record += withCrLf(description) + kCrLf + kCrLf;
    // Every record ends in CR LF after the dashes, so the next appended record starts on a line of
    // its own.
    return record + pressed + kCrLf + QString(78, u'-') + kCrLf;
}

QString logFilePath() { return QDir(paths::dataDir()).filePath(kLogFileName); }

bool appendLog(const QString& record)
{
    // Each failure in making the directory or the file throws, and is turned into a warning and
    // false.
    try {
        paths::ensurePrivateDir(paths::dataDir());
        paths::createPrivateFile(logFilePath());
    } catch (const std::exception& e) {
        qCWarning(lcErrorReport) << "cannot keep the error log:" << e.what();
        return false;
    }
    QFile file(logFilePath());
    const QByteArray bytes = record.toUtf8();
    // A short write counts as a failure, in the same way as a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()) {
        qCWarning(lcErrorReport) << "cannot write the error log" << file.fileName() << file.errorString();
        return false;
    }
    return true;
}

QString mailSubject() { return kProgramName.toUpper() + QStringLiteral(" BUG REPORT"); }

QString mailNote(const QString& report, const QString& description)
{
    return report + kCrLf + kCrLf + QStringLiteral("HOW I OBTAINED THE ERROR:") + kCrLf + kCrLf + withCrLf(description);
}

QString supportMailbox()
{
    // Trimmed, so a setting of only blanks counts as empty and disables sending.
    return settings::get(kTitle, QStringLiteral("Settings"), kSupportMailboxKey).trimmed();
}

} // namespace tracelet::addin::errorreport
