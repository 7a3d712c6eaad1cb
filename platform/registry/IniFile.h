#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <utility>

namespace tracelet {

// One INI file of sections and keys, matched without regard to case. Every read
// sees the file as another process last wrote it (a cached parse is reused only
// while the file is unchanged on disk); every write re-reads, edits and replaces
// the whole file atomically under a lock file. Any text round-trips as a section,
// key or value: characters the format gives a meaning are percent-encoded.
class IniFile {
public:
    using Entries = QList<std::pair<QString, QString>>;

    // What tells one version of the file on disk from another: every write
    // replaces the file, so a changed file never keeps its stamp. A missing
    // file has the default stamp.
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        timespec mtime{};
        bool operator==(const Stamp& o) const
        {
            return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
                && mtime.tv_nsec == o.mtime.tv_nsec;
        }
    };

    explicit IniFile(QString path);

    const QString& path() const { return path_; }
    // The file's present stamp: one stat, for readers that keep what they
    // read until the file changes.
    Stamp stamp() const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    // The keys and values of a section in file order.
    Entries entries(const QString& section) const;
    QStringList sections() const;

    void setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key);
    void removeSection(const QString& section);

private:
    QString path_;
};

} // namespace tracelet
