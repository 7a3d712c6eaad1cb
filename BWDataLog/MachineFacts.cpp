/*
 * Gathers the machine facts for a logging record. factsTable walks systemoptions::kRows in order,
 * appends a (name, value) row for each selected bit, and puts the current-user fact in `user`
 * instead of a row. GetSystemInfo reads every fact on each call. FactsSampler reads stable facts
 * once, refreshes volume and memory facts at most every kSampleMs, and serves them under one
 * mutex. Both fill the same FactsTable, whose column 0 is already present.
 */
#include "BWDataLog/MachineFacts.h"

#include "common/SystemOptions.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryReader.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Volume.h"

#include <bit>
#include <optional>

namespace tracelet::bwdatalog {

namespace {

const QString kVersionError = QStringLiteral("Error Getting Version Information");
const QString kVolumeError = QStringLiteral("Unable to retrieve volume information");

QString decimal(quint64 value) { return QString::number(value); }

// Memory is read only when a memory fact is asked for, and then once a call.
class Memory {
public:
    // The status is read only when the first memory fact is asked for. If the read fails, a
    // default MemoryStatus is used, so the call does not fail. Bits that are not memory facts give
    // empty text.
    QString value(systemoptions::Bit bit)
    {
        if (!status_)
            status_ = sys::memoryStatus().value_or(sys::MemoryStatus{});
        switch (bit) {
        case systemoptions::TotalVirtualMemory:
            return decimal(status_->totalVirtual);
        case systemoptions::AvailableVirtualMemory:
            return decimal(status_->availableVirtual);
        case systemoptions::TotalPhysicalMemory:
            return decimal(status_->totalPhysical);
        case systemoptions::AvailablePhysicalMemory:
            return decimal(status_->availablePhysical);
        case systemoptions::TotalPagefile:
            return decimal(status_->totalPageFile);
        case systemoptions::AvailablePagefile:
            return decimal(status_->availablePageFile);
        default:
            return QString();
        }
    }

private:
    std::optional<sys::MemoryStatus> status_;
};

// The table of the facts `mask` selects, in bit order; `value(bit)` gives a
// fact's value, and for the current-user bit the record's User.
template <typename Value>
FactsTable factsTable(qint32 mask, Value&& value)
{
    // Built once per process from kRows, so each record only copies the shared name strings.
    static const std::array<QString, systemoptions::kRows.size()> names = [] {
        std::array<QString, systemoptions::kRows.size()> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = QLatin1String(systemoptions::kRows[i].name);
        return texts;
    }();
    FactsTable facts;
    // popcount plus one leaves room for column 0, which FactsTable already holds. Bits that no row
    // of kRows names are never read.
    facts.names.reserve(std::popcount(unsigned(mask)) + 1);
    facts.values.reserve(std::popcount(unsigned(mask)) + 1);
    for (std::size_t i = 0; i < systemoptions::kRows.size(); ++i) {
        const systemoptions::Bit bit = systemoptions::kRows[i].bit;
        if ((mask & bit) == 0)
            continue;
        // For example, a mask with CurrentUser and OperatingSystem gives names ["", OS row name]
        // and sets user to the user name. If the name cannot be read, user is empty rather than "
        // ".
        if (bit == systemoptions::CurrentUser) {
            facts.user = value(bit);
            continue;
        }
        facts.names.append(names[i]);
        facts.values.append(value(bit));
    }
    return facts;
}

} // namespace

QString GetOSName()
{
    const std::optional<sys::Kernel> kernel = sys::kernel();
    // The trailing blank is part of the value.
    return kernel ? kernel->name + QLatin1Char(' ') : kVersionError;
}

QString GetOSVersion()
{
    const std::optional<sys::Kernel> kernel = sys::kernel();
    if (!kernel)
        return kVersionError;
    const sys::KernelVersion v = sys::parseRelease(kernel->release);
    // Gives the three numbers parseRelease takes from the release string, the third shown as the
    // build.
    return QStringLiteral("%1.%2 (Build %3)").arg(decimal(v.major), decimal(v.minor), decimal(v.patch));
}

QString GetProcessorType()
{
    const std::optional<sys::Kernel> kernel = sys::kernel();
    return kernel ? kernel->machine : QStringLiteral("(unknown)");
}

QString GetNumberOfProcessors() { return decimal(sys::processorCount()); }

QString GetCurrentUser() { return sys::currentUserName().value_or(QString()); }

QString GetFreeDriveSpace(const QString& drive)
{
    const std::optional<sys::VolumeInfo> volume = sys::volumeInfo(drive);
    // A volume that cannot be read reports "0" free bytes.
    return decimal(volume ? volume->freeBytes : 0);
}

QString GetVolumeInfo(const QString& drive)
{
    const std::optional<sys::VolumeInfo> volume = sys::volumeInfo(drive);
    return volume ? volume->fileSystemName : kVolumeError;
}

FactsTable GetSystemInfo(qint32 mask, const QString& programDir)
{
    // One Memory per call, so all memory facts of a record come from a single reading.
    Memory memory;
    return factsTable(mask, [&](systemoptions::Bit bit) -> QString {
        switch (bit) {
        case systemoptions::CurrentUser:
            return GetCurrentUser();
        case systemoptions::OperatingSystem:
            return GetOSName();
        case systemoptions::OSVersion:
            return GetOSVersion();
        case systemoptions::ProcessorType:
            return GetProcessorType();
        case systemoptions::NumberOfProcessors:
            return GetNumberOfProcessors();
        case systemoptions::FreeDriveSpace:
            return GetFreeDriveSpace(programDir);
        case systemoptions::FileSystemType:
            return GetVolumeInfo(programDir);
        default:
            return memory.value(bit);
        }
    });
}

FactsSampler::FactsSampler(QString programDir)
    : programDir_(std::move(programDir))
{
    // Slots are indexed by bit position, so a bit 1 << 3 lands in values_[3]. Every bit must
    // therefore be below 1 << 13 to fit the array.
    values_[std::countr_zero(unsigned(systemoptions::OperatingSystem))] = GetOSName();
    values_[std::countr_zero(unsigned(systemoptions::OSVersion))] = GetOSVersion();
    values_[std::countr_zero(unsigned(systemoptions::ProcessorType))] = GetProcessorType();
    values_[std::countr_zero(unsigned(systemoptions::NumberOfProcessors))] = GetNumberOfProcessors();
    user_ = GetCurrentUser();
}

FactsTable FactsSampler::facts(qint32 mask)
{
    // The lock spans the whole table, so one record never mixes two samples. The reference the
    // lambda returns is copied into the table while the lock is still held.
    const std::lock_guard lock(mutex_);
    return factsTable(mask, [this](systemoptions::Bit bit) -> const QString& {
        return bit == systemoptions::CurrentUser ? user_ : value(bit);
    });
}

const QString& FactsSampler::value(int bit)
{
    // Only the volume facts and the memory bits, those at or above TotalVirtualMemory, age. The
    // others keep the values the constructor read.
    const bool sampled = bit == systemoptions::FreeDriveSpace || bit == systemoptions::FileSystemType
        || bit >= systemoptions::TotalVirtualMemory;
    // A first request, or one more than kSampleMs after the last sample, refreshes all aging facts
    // together.
    if (sampled && (!sampled_.isValid() || sampled_.hasExpired(kSampleMs)))
        sample();
    return values_[std::countr_zero(unsigned(bit))];
}

void FactsSampler::sample()
{
    // The timer restarts before the reads, so the sample's age counts from when it began.
    sampled_.start();
    const std::optional<sys::VolumeInfo> volume = sys::volumeInfo(programDir_);
    values_[std::countr_zero(unsigned(systemoptions::FreeDriveSpace))] = decimal(volume ? volume->freeBytes : 0);
    values_[std::countr_zero(unsigned(systemoptions::FileSystemType))] = volume ? volume->fileSystemName : kVolumeError;
    Memory memory;
    for (const systemoptions::Row& row : systemoptions::kRows)
        if (row.bit >= systemoptions::TotalVirtualMemory)
            values_[std::countr_zero(unsigned(row.bit))] = memory.value(row.bit);
}

QString FactsSampler::computerName(quint64 settingsGeneration)
{
    const std::lock_guard lock(mutex_);
    // The name is read on first use, and again only when the watched hive has changed since
    // `settingsGeneration`.
    if (nameFile_.changed(settingsGeneration) || !computerName_)
        computerName_ = registryreader::GetComputerName();
    return *computerName_;
}

} // namespace tracelet::bwdatalog
