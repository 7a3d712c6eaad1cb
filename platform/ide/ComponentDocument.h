#pragma once

#include "platform/ide/ModuleSource.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tracelet::ide {

class VBComponent;

// One component file as the environment holds it: its text, a change count,
// whether it is saved, and the bytes last read from or written to disk. The
// projects of a group that list one file share its document, so an edit made
// through any of them is the file's, and a save writes it once with every
// change. GUI thread only.
class ComponentDocument {
public:
    // A document read from `fileName` (its bytes as read), or a new one never
    // saved (empty file name, no bytes).
    ComponentDocument(QString fileName, ModuleSource source, std::optional<QByteArray> diskBytes);
    ComponentDocument(const ComponentDocument&) = delete;
    ComponentDocument& operator=(const ComponentDocument&) = delete;

    // Absolute; empty while the document was never saved.
    const QString& fileName() const { return fileName_; }
    const ModuleSource& source() const { return source_; }
    quint64 version() const { return version_; }
    bool saved() const { return saved_; }

    // Changes the text; every component showing the document hears of it.
    void edit(const std::function<void(ModuleSource&)>& change);
    // Writes the text to `fileName` (through a temporary file), which is the
    // document's file from now on; a new file takes the mode of `modeOf`
    // (textfile::write). RuntimeError 5, nothing written, when the code page
    // cannot hold a line.
    void write(const QString& fileName, const QString& modeOf = {});

    // Whether the file on disk is no longer what was last read or written
    // (another editor, version control); a file gone counts as changed.
    bool changedOnDisk() const;
    // Reads the file again, dropping every change made here.
    void reload();

    // The components that show this document, in the order they were made
    // (the group's project order).
    const std::vector<VBComponent*>& components() const { return components_; }
    void attach(VBComponent& component) { components_.push_back(&component); }
    void detach(VBComponent& component);

private:
    void changed();

    QString fileName_;
    ModuleSource source_;
    std::optional<QByteArray> diskBytes_;
    quint64 version_ = 0;
    bool saved_;
    std::vector<VBComponent*> components_;
};

} // namespace tracelet::ide
