#pragma once

#include <QFile>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace tracelet {

// Which file a path or a descriptor names: a file put in the place of
// another has another identity, a file moved or written over keeps its own.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;

    static std::optional<FileIdentity> of(const QString& path)
    {
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            return std::nullopt;
        return FileIdentity{status.st_dev, status.st_ino};
    }
    static std::optional<FileIdentity> of(int descriptor)
    {
        struct stat status {};
        if (::fstat(descriptor, &status) != 0)
            return std::nullopt;
        return FileIdentity{status.st_dev, status.st_ino};
    }
};

} // namespace tracelet
