#pragma once

#include <QString>

// Per-project pause flags in the per-user settings store: application
// "TL2KDataMarshall", section "Pause", one key per project name (any text,
// matched without regard to case) and the key "All" for every project, each
// holding "True" or "False". An absent key is not paused.
namespace tracelet::bwdatalog::PauseFlags {

inline constexpr const char* kApplication = "TL2KDataMarshall";
inline constexpr const char* kSection = "Pause";
inline constexpr const char* kAll = "All";

// Writes the flag of `ProjName`; resuming "All" deletes every flag. Throws
// tracelet::Error "InvalidArgument" for an empty name, and the settings
// store's error when it cannot write.
void TLPause(bool Pause, const QString& ProjName);

// Whether `project` or every project is paused. Throws tracelet::Error
// "TypeMismatch" when a flag holds neither a Boolean word nor a number.
bool isPaused(const QString& project);

} // namespace tracelet::bwdatalog::PauseFlags
