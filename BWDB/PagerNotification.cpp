/*
 * Reads the pager settings, writes a notification's page text and hands both to the paging
 * library.
 */
#include "BWDB/PagerNotification.h"

#include "BWDB/Notification.h"
#include "platform/pager/PowerPage.h"
#include "platform/registry/SettingsStore.h"

namespace tracelet::bwdb {

PagerSettings PagerSettings::read()
{
    const QString app = QStringLiteral("Brackwell");
    const QString section = QStringLiteral("General");
    auto get = [&](const char* key, const char* fallback) {
        return settings::get(app, section, QString::fromLatin1(key), QString::fromLatin1(fallback));
    };
    // The values follow the struct's field order, so reordering the fields would swap settings.
    return PagerSettings{get("PagePort", "TAPI"),   get("PageBaud", "2400"),  get("PageInitString", "AUTO"),
                         get("PageDialString", ""), get("PageMaxChars", "80"), get("PageDebug", ""),
                         get("PageSplash", "N")};
}

QString PagerMessage(const clsNotification& n)
{
    // With EventName "DiskFull", 3 repetitions and Comment "low", the text is "TRACELET DiskFull
    // (3) : low".
    return QStringLiteral("TRACELET ") + n.EventData.EventName + QStringLiteral(" (")
        + QString::number(n.EventRepetitions) + QStringLiteral(") : ") + n.EventData.Comment;
}

qint16 CallPowerPage(const PagerSettings& s, const QString& accessNumber, const QString& pagerId, const QString& message,
                     QString& status, std::stop_token stop)
{
    // The buffer is reset to blanks on every call, so the library fills a buffer of the same size
    // each time.
    status = QString(pager::kStatusSize, u' ');
    // The last caption is built from the pager id, for example "Paging:1234".
    return pager::PowerPage(s.PagePort, s.PageBaud, s.PageInitString, s.PageDialString, accessNumber, pagerId,
                            s.PageMaxChars, message, s.PageDebug, status, QStringLiteral("Tracelet2000"),
                            QStringLiteral("Brackwell Tracelet2000 event notification"),
                            QStringLiteral("Paging:") + pagerId, s.PageSplash, std::move(stop));
}

} // namespace tracelet::bwdb
