#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Facts about the machine and the running process, read at the time of the
// call. Every size is in bytes, unsigned 64-bit; nothing here throws.
namespace tracelet::sys {

struct Kernel {
    QString name;    // "Linux"
    QString release; // "6.1.0-18-amd64"
    QString machine; // "x86_64"
};

// uname(); empty when the kernel does not answer.
std::optional<Kernel> kernel();

struct KernelVersion {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
};

// The leading "major.minor.patch" of a kernel release; a missing or
// unreadable part counts 0 ("6.1.0-18-amd64" gives 6, 1, 0).
KernelVersion parseRelease(const QString& release);

// Logical processors online.
quint64 processorCount();

// Memory of the machine and address space of this process. The page file is
// the swap space; the virtual figures describe this process's address space
// (its RLIMIT_AS when set, else the user address space of the architecture)
// and what of it is not mapped yet.
struct MemoryStatus {
    quint64 totalPhysical = 0;
    quint64 availablePhysical = 0;
    quint64 totalPageFile = 0;
    quint64 availablePageFile = 0;
    quint64 totalVirtual = 0;
    quint64 availableVirtual = 0;
};

// From /proc/meminfo and /proc/self/statm; empty when /proc cannot be read.
std::optional<MemoryStatus> memoryStatus();

// The login name of the process's effective user from the password database;
// empty when it has no entry there.
std::optional<QString> currentUserName();

} // namespace tracelet::sys
