#pragma once

#include <QtGlobal>

// The viewer's mail capability flags, set once when the main window loads:
// "MAPI" of section "MAIL" of win.ini (-1 when absent); e-mail and contact
// changes are on exactly when it is 1; pagers are always off.
namespace tracelet::viewer::MailSettings {

inline qint32 MAPIValue = -1;
inline bool bEmailEnabled = false;
inline bool bNotifyEnabled = false;
inline bool bPagerEnabled = false;

// Reads win.ini and sets the four values.
void load();

} // namespace tracelet::viewer::MailSettings
