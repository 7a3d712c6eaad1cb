/*
 * Turns mail on for the log stores a test bus starts: it writes a win.ini with MAPI on into the
 * bus's config folder, then saves server, security "None" and sender under Brackwell/Mail.
 */
#pragma once

#include "platform/registry/SettingsStore.h"
#include "tests/fixtures/TestBus.h"

#include <QDir>
#include <QFile>

namespace tracelet::testing {

// Mail on, through `server` ("host:port"), for the log stores a test bus starts.
inline void enableMail(const TestBus& bus, const QString& server)
{
    // Creates the folder first so the win.ini can be opened when the folder is new.
    QDir().mkpath(bus.configDir());
    QFile winIni(bus.configDir() + QStringLiteral("/win.ini"));
    // If the file cannot be opened, nothing is written and no error is raised, but the settings
    // below are still saved.
    if (winIni.open(QIODevice::WriteOnly))
        winIni.write("[MAIL]\r\nMAPI=1\r\n");
    winIni.close();
    const QString app = QStringLiteral("Brackwell"), section = QStringLiteral("Mail");
    settings::save(app, section, QStringLiteral("Server"), server);
    settings::save(app, section, QStringLiteral("Security"), QStringLiteral("None"));
    settings::save(app, section, QStringLiteral("Sender"), QStringLiteral("tracelet@example.org"));
}

} // namespace tracelet::testing
