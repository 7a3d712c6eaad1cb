#pragma once

// Who the log store says it is: its type library and the library's help text.
namespace tracelet::bwdb::identity {

inline constexpr const char* kTypeLibrary = "BWDB";
inline constexpr const char* kTypeLibraryVersion = "2.0";
inline constexpr const char* kDescription = "Brackwell DB Layer V1.1a";

} // namespace tracelet::bwdb::identity
