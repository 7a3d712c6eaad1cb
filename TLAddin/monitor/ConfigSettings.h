#pragma once

#include <QString>

// The tool window's settings: application "Tracelet2000", section "Config".
namespace tracelet::monitor::config {

inline const QString kApplication = QStringLiteral("Tracelet2000");
inline const QString kSection = QStringLiteral("Config");

QString get(const QString& key, const QString& defaultValue = QString());
void save(const QString& key, const QString& value);

} // namespace tracelet::monitor::config
