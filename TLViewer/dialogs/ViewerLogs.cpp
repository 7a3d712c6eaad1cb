/*
 * Keeps one lazily created log store proxy for the viewer. Callers funnel their work through
 * logStoreCall, which turns a thrown error into a message box and drops the proxy, so the next
 * get() connects afresh. fieldTexts lifts one column of a recordset into a string list.
 */
#include "TLViewer/dialogs/ViewerLogs.h"

#include "platform/base/Error.h"
#include "platform/dialogs/DialogService.h"

namespace tracelet::viewer {

void ViewerLogs::setConnection(const QDBusConnection& connection)
{
    // The current proxy is dropped so that the next get() builds one on the new bus.
    release();
    connection_ = connection;
}

bwdb::LogsProxy& ViewerLogs::get()
{
    if (!logs_)
        logs_ = std::make_unique<bwdb::LogsProxy>(connection_);
    return *logs_;
}

void ViewerLogs::release()
{
    logs_.reset();
}

ViewerLogs& objLogs()
{
    static ViewerLogs logs;
    return logs;
}

bool logStoreCall(const std::function<void()>& call, QWidget* owner)
{
    QString problem;
    try {
        call();
        return true;
    } catch (const Error& error) {
        problem = error.message();
    } catch (const std::exception& error) {
        problem = QString::fromLocal8Bit(error.what());
    }
    // Released before the message box, so the next store call starts with a new proxy.
    objLogs().release();
    dialogs::msgBox(QStringLiteral("The log store could not carry out the request.\n") + problem,
                    dialogs::OkOnly | dialogs::Critical, QStringLiteral("Tracelet 2000"), owner);
    return false;
}

QStringList fieldTexts(const db::Recordset& records, const QString& field)
{
    const int column = records.fieldIndex(field);
    // An unknown field throws only when there are rows. An empty answer gives an empty list
    // whatever field is named.
    if (column < 0 && records.recordCount() > 0)
        throw Error(QStringLiteral("UnknownField"), QStringLiteral("the answer has no field '%1'").arg(field));
    QStringList texts;
    texts.reserve(records.recordCount());
    for (qsizetype row = 0; row < records.recordCount(); ++row)
        texts.append(records.value(row, column).toString());
    return texts;
}

} // namespace tracelet::viewer
