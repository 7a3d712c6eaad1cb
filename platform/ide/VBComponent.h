#pragma once

#include "platform/ide/CodeModule.h"
#include "platform/ide/Collection.h"
#include "platform/ide/ComponentDocument.h"
#include "platform/ide/ModuleSource.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tracelet::ide {

class VBComponents;
class VBProject;

// The environment's component type numbers.
enum ComponentType : int {
    StdModule = 1,
    ClassModule = 2,
    MSForm = 3,
    ResFile = 4,
    VBForm = 5,
    VBMDIForm = 6,
    PropPage = 7,
    UserControl = 8,
    DocObject = 9,
    RelatedDocument = 10,
    ActiveXDesigner = 11,
};

// One component of a project: a module, class, form, user control, designer
// and the like, with its code. Its file is read when the project opens and
// written only by a save, and only when it changed. Projects of a group that
// list one file show one document: an edit through either is seen by both,
// and the file is written once. Binary companions (.frx, .ctx) are never
// touched.
class VBComponent {
public:
    // `projectName` is the name the project file gives, used when the file
    // has no VB_Name attribute.
    VBComponent(VBComponents& collection, int type, std::shared_ptr<ComponentDocument> document,
                QString projectName);
    ~VBComponent();
    VBComponent(const VBComponent&) = delete;
    VBComponent& operator=(const VBComponent&) = delete;

    QString Name() const { return name_; }
    // Renames the component in its file and in every project that lists the
    // file. 380 for a name that is not an identifier, 32813 for one that
    // another component or one of those projects already has (without regard
    // to case).
    void setName(const QString& name);
    int Type() const { return type_; }
    ide::CodeModule& CodeModule() { return code_; }
    ide::VBComponents& Collection() const { return collection_; }

    // The component's file, absolute; empty while it was never saved.
    QString FileName() const { return document_->fileName(); }
    // False while the component has changes that are not on disk.
    bool Saved() const { return document_->saved(); }
    // Writes the component to `fileName` (through a temporary file), which is
    // its file from now on; a new file takes the mode of the project file.
    // Saved under another name, a file that other projects list stays
    // theirs as it was; this component takes the copy.
    void SaveAs(const QString& fileName);

    // The document it shows, shared with the other projects listing its file.
    ComponentDocument& document() const { return *document_; }

    // Layer internals: the text, its change count, and the one way to change it.
    const ModuleSource& source() const { return document_->source(); }
    quint64 version() const { return document_->version(); }
    void editSource(const std::function<void(ModuleSource&)>& edit);
    // Called by the document after every change.
    void documentChanged();
    // Its line in the project file ("Module=modMain; modMain.bas") and the
    // path that line gives; both empty until the component is first saved.
    const QString& projectEntry() const { return entry_; }
    const QString& projectPath() const { return projectPath_; }
    void setProjectEntry(const QString& entry, const QString& path);
    // The entry this layer writes for the component at `path`.
    QString standardEntry(const QString& path) const;

    // The file name a never-saved component of this type gets ("Module1.bas").
    static QString extension(int type);
    static ModuleSource newSource(int type, const QString& name, bool optionExplicit, const CodePage& codePage);

private:
    void checkNameFree(const QString& name) const;
    void renamed(const QString& oldName, const QString& name);

    VBComponents& collection_;
    int type_;
    QString name_;
    QString entry_;
    QString projectPath_; // as the project file writes it, relative to the project
    std::shared_ptr<ComponentDocument> document_;
    ide::CodeModule code_;
};

// The components of one project, in project-file order.
class VBComponents {
public:
    explicit VBComponents(VBProject& parent) : parent_(parent) {}

    VBProject& Parent() const { return parent_; }
    int Count() const { return int(items_.size()); }
    // 1-based; 9 outside 1..Count.
    VBComponent& Item(int index) const;
    // Without regard to case; 9 for a name the project does not have.
    VBComponent& Item(const QString& name) const;
    // A new component of type 1 (standard module, "ModuleN"), 2 (class,
    // "ClassN") or 5 (form, "FormN"), N the smallest number not in use; it
    // stays in memory until the project is saved. 5 for any other type.
    VBComponent& Add(int componentType);

    VBComponent* find(const QString& name) const;
    // Layer internals: takes a component read from the project's files;
    // gives every component up.
    VBComponent& adopt(std::unique_ptr<VBComponent> component);
    std::vector<std::unique_ptr<VBComponent>> takeAll() { return std::exchange(items_, {}); }

    auto begin() const { return OwnedIterator<VBComponent>(items_.cbegin()); }
    auto end() const { return OwnedIterator<VBComponent>(items_.cend()); }

private:
    VBProject& parent_;
    std::vector<std::unique_ptr<VBComponent>> items_;
};

} // namespace tracelet::ide
