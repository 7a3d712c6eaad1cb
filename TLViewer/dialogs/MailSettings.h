#pragma once

#include <QtGlobal>

namespace tracelet::viewer {

// What the viewer may offer of mail and paging, set once when the main window
// loads: "MAPI" of section "MAIL" of win.ini (-1 when absent); e-mail and
// notification entry when it is 1; paging never.
struct MailSettings {
    qint32 MAPIValue = -1;
    bool bEmailEnabled = false;
    bool bNotifyEnabled = false;
    bool bPagerEnabled = false;
};

MailSettings& mailSettings();
// Reads win.ini into mailSettings().
void loadMailSettings();

} // namespace tracelet::viewer
