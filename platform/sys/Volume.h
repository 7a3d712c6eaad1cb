#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tracelet::sys {

struct VolumeInfo {
    QString fileSystemName; // the mount table's type: "ext4", "xfs", "tmpfs", "overlay"
    quint64 freeBytes = 0;  // free to an unprivileged user
};

// The file system holding `path` (a file or folder); empty when `path`
// cannot be reached. Cheap enough to call for every event: the type name is
// looked up once per device.
std::optional<VolumeInfo> volumeInfo(const QString& path);

// The folder holding the running program.
QString programDir();

} // namespace tracelet::sys
