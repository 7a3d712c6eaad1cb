#pragma once

#include <QList>
#include <QString>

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

    explicit IniFile(QString path);

    const QString& path() const { return path_; }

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
