#pragma once

// Who the data marshal says it is: its type library, title and version texts.
namespace tracelet::bwdatalog::identity {

inline constexpr const char* kTypeLibrary = "BWDataLog";
inline constexpr const char* kTypeLibraryVersion = "1.0";
inline constexpr const char* kDescription = "Brackwell Software TL2000 Component 5b";
inline constexpr const char* kTitle = "Brackwell Event Log";
inline constexpr const char* kProductName = "Tracelet 2000 Data Marshall";
inline constexpr const char* kVersion = "1.01.0005";
inline constexpr const char* kInternalName = "BWDataLog";
inline constexpr const char* kFileName = "BWDataLog.exe";

} // namespace tracelet::bwdatalog::identity
