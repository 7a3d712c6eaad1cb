/*
 * Holds the single process-wide MailSettings and fills it from the "MAPI" entry of win.ini's
 * "MAIL" section.
 */
#include "TLViewer/dialogs/MailSettings.h"

#include "platform/registry/Registry.h"

namespace tracelet::viewer {

MailSettings& mailSettings()
{
    static MailSettings settings;
    return settings;
}

void loadMailSettings()
{
    const std::optional<QString> value = registry::readWinIni(QStringLiteral("MAIL"), QStringLiteral("MAPI"));
    MailSettings& mail = mailSettings();
    bool ok = false;
    // An absent entry gives -1. A present entry that is not a whole number, such as "yes", gives
    // 0. " 1 " trims to 1 and turns on e-mail and notification.
    mail.MAPIValue = value ? value->trimmed().toInt(&ok) : -1;
    if (value && !ok)
        mail.MAPIValue = 0;
    mail.bEmailEnabled = mail.MAPIValue == 1;
    mail.bNotifyEnabled = mail.MAPIValue == 1;
    mail.bPagerEnabled = false;
}

} // namespace tracelet::viewer
