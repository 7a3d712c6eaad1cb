#pragma once

#include <array>

// The system-options mask of a logging call: one bit per machine fact. The
// data marshal stores each selected fact as a variable under its row name, in
// the order of this table; the current-user bit fills the record's User field
// instead and has no row.
namespace tracelet::systemoptions {

enum Bit : int {
    OperatingSystem = 1,
    OSVersion = 2,
    ProcessorType = 4,
    NumberOfProcessors = 8,
    CurrentUser = 16,
    FreeDriveSpace = 32,
    FileSystemType = 64,
    TotalVirtualMemory = 128,
    AvailableVirtualMemory = 256,
    TotalPhysicalMemory = 512,
    AvailablePhysicalMemory = 1024,
    TotalPagefile = 2048,
    AvailablePagefile = 4096,
};

// Every fact selected.
inline constexpr int kAll = 8191;

struct Row {
    Bit bit;
    const char* name; // nullptr for the current user, which has no row
};

inline constexpr std::array<Row, 13> kRows = {{
    {OperatingSystem, "Operating System"},
    {OSVersion, "OS Version"},
    {ProcessorType, "Processor Type"},
    {NumberOfProcessors, "Number of Processors"},
    {CurrentUser, nullptr},
    {FreeDriveSpace, "Free Drive Space"},
    {FileSystemType, "File System Type"},
    {TotalVirtualMemory, "Total Virtual Memory"},
    {AvailableVirtualMemory, "Available Virtual Memory"},
    {TotalPhysicalMemory, "Total Physical Memory"},
    {AvailablePhysicalMemory, "Available Physical Memory"},
    {TotalPagefile, "Total Pagefile"},
    {AvailablePagefile, "Available Pagefile"},
}};

} // namespace tracelet::systemoptions
