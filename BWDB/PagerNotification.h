#pragma once

#include <QString>

#include <stop_token>

namespace tracelet::bwdb {

struct clsNotification;

// The pager settings, settings store application "Brackwell", section
// "General"; nothing in the system writes them.
struct PagerSettings {
    QString PagePort;       // "TAPI", or "snpp://host:port" for an SNPP gateway
    QString PageBaud;       // "2400"
    QString PageInitString; // "AUTO"
    QString PageDialString; // empty
    QString PageMaxChars;   // "80"
    QString PageDebug;      // empty
    QString PageSplash;     // "N"

    // The settings as stored now, each with its default when absent.
    static PagerSettings read();
};

// "TRACELET " + event name + " (" + repetitions + ") : " + description.
QString PagerMessage(const clsNotification& notification);

// Pages through the paging library with the settings and a 300-blank status
// buffer, which the library's status text fills; returns the library's result
// (pager::Delivered when the page went out). Blocks until the page is
// delivered or given up, or `stop` asks to stop; any thread may call it.
qint16 CallPowerPage(const PagerSettings& settings, const QString& accessNumber, const QString& pagerId,
                     const QString& message, QString& status, std::stop_token stop = {});

} // namespace tracelet::bwdb
