#pragma once

#include "BWDB/client/LogsProxy.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tracelet::viewer {

// The viewer's module-wide log store client `objLogs`: created on first use,
// released when the main window closes and after each contact deletion; the
// next use then creates a new one. GUI thread only.
class ViewerLogs {
public:
    // The bus later clients are created on (the session bus by default).
    void setConnection(const QDBusConnection& connection);
    const QDBusConnection& connection() const { return connection_; }

    bwdb::LogsProxy& get();
    void release();
    bool held() const { return bool(logs_); }

private:
    QDBusConnection connection_ = QDBusConnection::sessionBus();
    std::unique_ptr<bwdb::LogsProxy> logs_;
};

ViewerLogs& objLogs();

// Runs `call` (log store calls); a failure is told in a message box titled
// "Tracelet 2000" naming the problem, `objLogs` is released so the next call
// starts afresh, and false is returned.
bool logStoreCall(const std::function<void()>& call, QWidget* owner = nullptr);

// The texts of one field of every record, in the recordset's order (a null as empty text).
QStringList fieldTexts(const db::Recordset& records, const QString& field);

} // namespace tracelet::viewer
