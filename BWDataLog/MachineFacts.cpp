#include "BWDataLog/MachineFacts.h"

#include "common/SystemOptions.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Volume.h"

#include <optional>

namespace tracelet::bwdatalog {

namespace {

const QString kVersionError = QStringLiteral("Error Getting Version Information");
const QString kVolumeError = QStringLiteral("Unable to retrieve volume information");

QString decimal(quint64 value) { return QString::number(value); }

// Memory is read only when a memory fact is asked for, and then once a call.
class Memory {
public:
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

} // namespace

QString GetOSName()
{
    const std::optional<sys::Kernel> kernel = sys::kernel();
    return kernel ? kernel->name + QLatin1Char(' ') : kVersionError;
}

QString GetOSVersion()
{
    const std::optional<sys::Kernel> kernel = sys::kernel();
    if (!kernel)
        return kVersionError;
    const sys::KernelVersion v = sys::parseRelease(kernel->release);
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
    return decimal(volume ? volume->freeBytes : 0);
}

QString GetVolumeInfo(const QString& drive)
{
    const std::optional<sys::VolumeInfo> volume = sys::volumeInfo(drive);
    return volume ? volume->fileSystemName : kVolumeError;
}

FactsTable GetSystemInfo(qint32 mask, const QString& programDir)
{
    FactsTable facts;
    Memory memory;
    for (const systemoptions::Row& row : systemoptions::kRows) {
        if ((mask & row.bit) == 0)
            continue;
        QString value;
        switch (row.bit) {
        case systemoptions::CurrentUser:
            facts.user = GetCurrentUser();
            continue;
        case systemoptions::OperatingSystem:
            value = GetOSName();
            break;
        case systemoptions::OSVersion:
            value = GetOSVersion();
            break;
        case systemoptions::ProcessorType:
            value = GetProcessorType();
            break;
        case systemoptions::NumberOfProcessors:
            value = GetNumberOfProcessors();
            break;
        case systemoptions::FreeDriveSpace:
            value = GetFreeDriveSpace(programDir);
            break;
        case systemoptions::FileSystemType:
            value = GetVolumeInfo(programDir);
            break;
        default:
            value = memory.value(row.bit);
            break;
        }
        facts.names.append(QLatin1String(row.name));
        facts.values.append(value);
    }
    return facts;
}

} // namespace tracelet::bwdatalog
