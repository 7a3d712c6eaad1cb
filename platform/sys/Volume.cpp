#include "platform/sys/Volume.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStorageInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <limits>

namespace tracelet::sys {

namespace {

// The mount table's type name of the file system on device `device`, which
// holds `path`. Reading the mount table costs far more than the rest of a
// call, and a device keeps its file system while mounted.
QString fileSystemName(dev_t device, const QString& path)
{
    static QMutex mutex;
    static QHash<quint64, QString> names;
    QMutexLocker lock(&mutex);
    const auto known = names.constFind(quint64(device));
    if (known != names.constEnd())
        return *known;
    const QStorageInfo storage(path);
    const QString name = storage.isValid() ? QString::fromLocal8Bit(storage.fileSystemType()) : QString();
    if (!name.isEmpty())
        names.insert(quint64(device), name);
    return name;
}

} // namespace

std::optional<VolumeInfo> volumeInfo(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    struct statvfs vfs {};
    if (::stat(native.constData(), &st) != 0 || ::statvfs(native.constData(), &vfs) != 0)
        return std::nullopt;
    VolumeInfo info;
    info.fileSystemName = fileSystemName(st.st_dev, path);
    if (info.fileSystemName.isEmpty())
        return std::nullopt;
    if (__builtin_mul_overflow(quint64(vfs.f_bavail), quint64(vfs.f_frsize), &info.freeBytes))
        info.freeBytes = std::numeric_limits<quint64>::max();
    return info;
}

QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace tracelet::sys
