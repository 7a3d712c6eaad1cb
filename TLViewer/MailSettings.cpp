#include "TLViewer/MailSettings.h"

#include "platform/registry/Registry.h"

#include <QRegularExpression>

namespace tracelet::viewer::MailSettings {

namespace {
// A profile number: the leading whole number of the text, 0 when there is none.
qint32 profileNumber(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral(R"(^\s*([+-]?\d+))"));
    const QRegularExpressionMatch match = leading.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
} // namespace

void load()
{
    const std::optional<QString> mapi = registry::readWinIni(QStringLiteral("MAIL"), QStringLiteral("MAPI"));
    MAPIValue = mapi ? profileNumber(*mapi) : -1;
    bEmailEnabled = MAPIValue == 1;
    bNotifyEnabled = MAPIValue == 1;
    bPagerEnabled = false;
}

} // namespace tracelet::viewer::MailSettings
