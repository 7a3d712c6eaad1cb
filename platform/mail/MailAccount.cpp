/*
 * Builds the mail Account from the "Brackwell" settings section "Mail" and a password source.
 * loadAccount() reads Security first, because TLS changes the default port before Server may
 * override it; it then reads Server, Sender and User. A password is looked up only when a user is
 * set: from a private file if one exists, otherwise from an environment variable. Unusable
 * settings, and a password file others may read, throw an Error named "MailSettings". available()
 * separately reports whether win.ini turns MAPI on.
 */
#include "platform/mail/MailAccount.h"

#include "platform/base/Error.h"
#include "platform/base/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/registry/SettingsStore.h"

#include <QFile>
#include <QSysInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace tracelet::mail {

namespace {

const QString kApplication = QStringLiteral("Brackwell");
const QString kSection = QStringLiteral("Mail");

Error settingsError(const QString& message)
{
    return Error(QStringLiteral("MailSettings"), message);
}

// Matching ignores letter case and surrounding blanks, so " StartTLS " gives StartTls and an
// absent setting gives Try; any other text throws with that text quoted.
Security securityFrom(const QString& text)
{
    const QString mode = text.trimmed().toLower();
    if (mode.isEmpty() || mode == u"try")
        return Security::Try;
    if (mode == u"none")
        return Security::None;
    if (mode == u"starttls")
        return Security::StartTls;
    if (mode == u"tls")
        return Security::Tls;
    throw settingsError(QStringLiteral("mail setting \"Security\" must be None, Try, StartTLS or TLS, not '%1'").arg(text));
}

// "host", "host:port", "[v6 address]" or "[v6 address]:port".
void parseServer(const QString& text, Account& account)
{
    // Compiled once. The host is either a bracketed run of hex digits, colons and dots, or
    // letters, digits, dots, underscores and hyphens; a port is one to five digits.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(?::(\d{1,5}))?)")));
    const QString server = text.trimmed();
    // A blank Server keeps the defaults: localhost, and port 25, or 465 under TLS.
    if (server.isEmpty())
        return;
    const QRegularExpressionMatch match = form.match(server);
    // Without a port the current one stays, so a bare host under TLS keeps 465. "host:99999" fits
    // the five-digit pattern but fails the range check. Text that does not match at all also
    // throws.
    const int port = match.captured(2).isEmpty() ? account.port : match.captured(2).toInt();
    if (!match.hasMatch() || port < 1 || port > 65535)
        throw settingsError(QStringLiteral("mail setting \"Server\" must be host or host:port, not '%1'").arg(server));
    // The brackets stay in the host, so "[::1]:587" gives host "[::1]" and port 587, as urlOf puts
    // it into the URL.
    account.host = match.captured(1);
    account.port = port;
}

// A password file others may read is refused rather than used.
std::optional<QString> passwordFromFile()
{
    const QString path = passwordFilePath();
    struct stat info {};
    // Any stat failure, such as a missing file, returns nullopt, and loadAccount then uses the
    // environment variable.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // The file must be a regular file owned by the effective user, with no group or other
    // permission bits: mode 0600 or 0400 passes, 0640 or 0604 throws.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw settingsError(QStringLiteral("the mail password file '%1' must belong to the user and be readable by "
                                           "nobody else (mode 0600)").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw settingsError(QStringLiteral("cannot read the mail password file '%1'").arg(path));
    // Only the first line counts, with trailing CR and LF removed: "secret\r\n" gives "secret".
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

bool available()
{
    const std::optional<QString> value = registry::readWinIni(QStringLiteral("MAIL"), QStringLiteral("MAPI"));
    // A missing key gives false; " 1 " gives true; text toInt cannot read gives 0 and so false.
    return value && value->trimmed().toInt() == 1;
}

QString passwordFilePath()
{
    return paths::configDir() + QStringLiteral("/mail-password");
}

Account loadAccount()
{
    Account account;
    account.security = securityFrom(settings::get(kApplication, kSection, QStringLiteral("Security")));
    // Set before parseServer, so a port written in Server wins over 465.
    if (account.security == Security::Tls)
        account.port = 465;
    parseServer(settings::get(kApplication, kSection, QStringLiteral("Server")), account);
    account.sender = settings::get(kApplication, kSection, QStringLiteral("Sender")).trimmed();
    // The fallback sender is not checked here; send() rejects it if it is not a single address.
    if (account.sender.isEmpty())
        account.sender = QStringLiteral("tracelet@") + QSysInfo::machineHostName();
    account.user = settings::get(kApplication, kSection, QStringLiteral("User")).trimmed();
    // With no user, the password stays empty and neither the file nor the environment is read.
    if (!account.user.isEmpty()) {
        if (std::optional<QString> password = passwordFromFile())
            account.password = *password;
        else
            account.password = qEnvironmentVariable("TRACELET_MAIL_PASSWORD");
    }
    return account;
}

} // namespace tracelet::mail
