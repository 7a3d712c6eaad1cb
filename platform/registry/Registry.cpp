/*
 * Each hive is its own INI file in the configuration directory. Every call builds a new IniFile
 * for that path and forwards the read or write to it, so each read sees the file as last written.
 */
#include "platform/registry/Registry.h"

#include "platform/base/Paths.h"

namespace tracelet::registry {

IniFile hive(Hive which)
{
    // Any hive other than LocalMachine (that is, CurrentUser) uses HKEY_CURRENT_USER.ini.
    const char* name = which == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE.ini" : "HKEY_CURRENT_USER.ini";
    return IniFile(paths::configDir() + QLatin1Char('/') + QLatin1String(name));
}

std::optional<QString> read(Hive which, const QString& keyPath, const QString& valueName)
{
    return hive(which).value(keyPath, valueName);
}

void write(Hive which, const QString& keyPath, const QString& valueName, const QString& value)
{
    hive(which).setValue(keyPath, valueName, value);
}

std::optional<QString> readWinIni(const QString& section, const QString& key)
{
    return IniFile(paths::configDir() + QStringLiteral("/win.ini")).value(section, key);
}

} // namespace tracelet::registry
