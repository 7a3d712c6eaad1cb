/*
 * Defines the configure flags shared between the settings dialog and the tool window, and reads
 * and saves the tool window's settings through the settings store, always under one fixed
 * application and section.
 */
#include "TLAddin/monitor/ConfigFlags.h"
#include "TLAddin/monitor/ConfigSettings.h"

#include "platform/registry/SettingsStore.h"

namespace tracelet::monitor {

bool bConfigOpen = false;
bool bConfigApplied = false;
bool bDeleteRequested = false;
QString strDeleteApplication;

namespace config {

QString get(const QString& key, const QString& defaultValue)
{
    return settings::get(kApplication, kSection, key, defaultValue);
}

void save(const QString& key, const QString& value)
{
    settings::save(kApplication, kSection, key, value);
}

} // namespace config
} // namespace tracelet::monitor
