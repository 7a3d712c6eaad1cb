#pragma once

#include "platform/ide/Collection.h"
#include "platform/ide/References.h"
#include "platform/ide/TextFile.h"
#include "platform/ide/VBComponent.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace tracelet::ide {

class Vbe;
class VBProjects;

// The environment's project types.
enum ProjectType : int { StandardExe = 0, ActiveXExe = 1, ActiveXDll = 2, ActiveXControl = 3 };

// One project: its project file (.vbp), kept line for line (lines this layer
// does not know are written back verbatim), its components and references.
class VBProject {
public:
    explicit VBProject(VBProjects& collection);
    ~VBProject();
    VBProject(const VBProject&) = delete;
    VBProject& operator=(const VBProject&) = delete;

    // Reads the project file and every component file it names; RuntimeError
    // 53 or 75 when one is missing or unreadable, 321 for a group file.
    static std::unique_ptr<VBProject> open(VBProjects& collection, const QString& fileName);
    // A project that was never saved: FileName() is empty.
    static std::unique_ptr<VBProject> create(VBProjects& collection, int projectType, const QString& name);

    QString Name() const;
    int Type() const;
    // The project file, absolute; empty for a project never saved.
    QString FileName() const { return fileName_; }
    ide::VBComponents& VBComponents() { return components_; }
    ide::References& References() { return references_; }
    ide::VBProjects& Collection() const { return collection_; }
    // The code page its files are read and written in: the environment's
    // when the project was opened or made.
    const CodePage& codePage() const { return codePage_; }

    // False while the project or one of its components has unsaved changes.
    bool Saved() const;
    // Writes each changed component and the project file (each through a
    // temporary file). Lines its code page cannot hold never get in: every
    // change of a file's text refuses them (RuntimeError 5). A component never saved gets "<Name>.<ext>" beside the
    // project file. A file that changed on disk since it was read is never
    // overwritten silently: the environment's disk-conflict handler decides
    // for each such file before anything is written (without one,
    // RuntimeError 75). False when it cancelled the save: nothing written.
    // RuntimeError 5 for a project never saved.
    bool Save();
    // Saves the project as `fileName` (component paths are written relative to it).
    void SaveAs(const QString& fileName);

    // Layer internals.
    Vbe& vbe() const;
    // Puts `line` after the last line whose key is one of `afterKeys`.
    void insertProjectLine(const QString& line, const QStringList& afterKeys);
    void componentSaved(VBComponent& component);
    void replaceProjectLine(const QString& oldLine, const QString& newLine);
    QString projectValue(const QString& key) const;
    void setProjectValue(const QString& key, const QString& value);
    void componentChanged(VBComponent& component);
    const TextLines& projectLines() const { return lines_; }

private:
    QString componentPath(const VBComponent& component) const;
    // The files a save would overwrite that changed on disk since they were
    // read, as the environment's handler settled them; nullopt when it
    // cancelled.
    struct Settlement {
        std::vector<ComponentDocument*> reload;
        bool reloadProject = false;
    };
    std::optional<Settlement> settleDiskConflicts();
    // Takes lines, references and components from the project file's bytes;
    // a component whose project-file line is unchanged stays open as it is.
    void load(const QByteArray& bytes);

    VBProjects& collection_;
    CodePage codePage_;
    QString fileName_;
    TextLines lines_;
    std::optional<QByteArray> diskBytes_; // the project file as last read or written
    bool saved_ = true;
    ide::VBComponents components_;
    ide::References references_;
};

// The open projects: one project, or the projects of a group (.vbg) in group order.
class VBProjects {
public:
    explicit VBProjects(Vbe& vbe) : vbe_(vbe) {}
    ~VBProjects();

    int Count() const { return int(items_.size()); }
    // 1-based; 9 outside 1..Count.
    VBProject& Item(int index) const;
    // Without regard to case; 9 for a name that is not open.
    VBProject& Item(const QString& name) const;
    // Opens a project (.vbp) or a group (.vbg) and returns the (start-up)
    // project; it becomes the active project when none is. A group opens
    // whole or not at all: a member that is missing (53), unreadable (75) or
    // no project file (321: not named .vbp, or a group) opens nothing.
    VBProject& AddFromFile(const QString& fileName);
    // A new, never-saved project "ProjectN" of the given type (ProjectType).
    VBProject& Add(int projectType);
    void Remove(VBProject& project);
    // Closes every project and the group.
    void clear();

    // The document of a component file: the one a project already holds
    // (the same file, however the project files name it), else read now.
    // Layer internal; RuntimeError 53 or 75 when the file cannot be read.
    std::shared_ptr<ComponentDocument> document(const QString& fileName, const CodePage& codePage);
    // Layer internal: a document that was just written under a file name of
    // its own is the one a project listing that file shows.
    void remember(const std::shared_ptr<ComponentDocument>& document);

    // The open group file, empty when a single project is open.
    QString groupFileName() const { return groupFileName_; }
    const TextLines& groupLines() const { return groupLines_; }
    Vbe& vbe() const { return vbe_; }
    VBProject* find(const QString& name) const;

    auto begin() const { return OwnedIterator<VBProject>(items_.cbegin()); }
    auto end() const { return OwnedIterator<VBProject>(items_.cend()); }

private:
    VBProject& adopt(std::unique_ptr<VBProject> project);

    Vbe& vbe_;
    std::vector<std::unique_ptr<VBProject>> items_;
    // The documents read or written, by the canonical path of their file;
    // each with the file name it had then, which a save under another name
    // leaves behind.
    struct KnownDocument {
        std::weak_ptr<ComponentDocument> document;
        QString fileName;
    };
    QHash<QString, KnownDocument> documents_;
    QString groupFileName_;
    TextLines groupLines_;
};

} // namespace tracelet::ide
