#pragma once

#include <QString>

// Per-project pause flags in the per-user settings store: application
// "TL2KDataMarshall", section "Pause", one key per paused project name (any
// text, matched without regard to case) and the key "All" for every project,
// each holding "True" or "False". An absent key is not paused. The flags are
// read again only when the settings file changed (SettingsWatch).
namespace tracelet::bwdatalog::PauseFlags {

inline constexpr const char* kApplication = "TL2KDataMarshall";
inline constexpr const char* kSection = "Pause";
inline constexpr const char* kAll = "All";
// The longest project name a flag is kept for.
inline constexpr qsizetype kMaxProjectName = 1024;

// Pausing writes the flag of `ProjName`; resuming removes it, and resuming
// "All" deletes every flag. Throws tracelet::Error "InvalidArgument" for an
// empty name or one longer than kMaxProjectName, and the settings store's
// error when it cannot write.
void TLPause(bool Pause, const QString& ProjName);

// Whether `project` or every project is paused. Throws tracelet::Error
// "TypeMismatch" when a flag holds neither a Boolean word nor a number.
bool isPaused(const QString& project);
// The same, for a caller that asked SettingsWatch::generation() already.
bool isPaused(const QString& project, quint64 settingsGeneration);

} // namespace tracelet::bwdatalog::PauseFlags
