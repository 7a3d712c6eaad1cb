#pragma once

#include "platform/ide/Collection.h"

#include <QString>

#include <memory>
#include <vector>

namespace tracelet::ide {

class VBProject;
class References;

// One reference of a project, read from its "Reference=" line. Its name is
// the base name of the referenced file ("BWDataLog" for ".../BWDataLog.Exe").
class Reference {
public:
    Reference(References& collection, QString line);

    QString Name() const;
    QString FullPath() const { return path_; }
    QString Description() const { return description_; }
    QString Guid() const { return guid_; }
    References& Collection() const { return collection_; }
    // The project-file line it came from.
    const QString& line() const { return line_; }

private:
    References& collection_;
    QString line_;
    QString guid_;
    QString path_;
    QString description_;
};

class References {
public:
    explicit References(VBProject& parent) : parent_(parent) {}

    VBProject& Parent() const { return parent_; }
    int Count() const { return int(items_.size()); }
    // 1-based; 9 outside 1..Count.
    Reference& Item(int index) const;
    // Without regard to case; 9 for a name the project does not reference.
    Reference& Item(const QString& name) const;
    // Adds a reference to the file: 53 when it does not exist, 32813 when
    // the project already references a library of that name.
    Reference& AddFromFile(const QString& fileName);

    // Layer internals: a reference read from the project file; forgetting all.
    void adopt(const QString& line);
    void clear() { items_.clear(); }

    auto begin() const { return OwnedIterator<Reference>(items_.cbegin()); }
    auto end() const { return OwnedIterator<Reference>(items_.cend()); }

private:
    VBProject& parent_;
    std::vector<std::unique_ptr<Reference>> items_;
};

} // namespace tracelet::ide
