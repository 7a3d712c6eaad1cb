#pragma once

#include "platform/registry/IniFile.h"

#include <optional>

namespace tracelet::registry {

// The two registry hives the system reads and writes. Each is one INI file in
// the configuration directory whose sections are key paths
// ("SOFTWARE\ODBC\ODBC.INI\DSBWTracelet2000") and whose keys are value names.
enum class Hive { LocalMachine, CurrentUser };

IniFile hive(Hive which);

std::optional<QString> read(Hive which, const QString& keyPath, const QString& valueName);
void write(Hive which, const QString& keyPath, const QString& valueName, const QString& value);

// WIN.INI of the original platform: "win.ini" in the configuration directory.
std::optional<QString> readWinIni(const QString& section, const QString& key);

} // namespace tracelet::registry
