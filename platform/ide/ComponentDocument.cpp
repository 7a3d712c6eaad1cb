/*
 * Holds one component file's text for every component that shows it, with a change count, a saved
 * flag and the bytes last read from or written to disk. Edits and reloads bump the version and
 * notify each attached component; write and reload reset the saved flag and the disk bytes.
 */
#include "platform/ide/ComponentDocument.h"

#include "platform/ide/VBComponent.h"

#include <QFileInfo>

#include <algorithm>

namespace tracelet::ide {

ComponentDocument::ComponentDocument(QString fileName, ModuleSource source, std::optional<QByteArray> diskBytes)
    : fileName_(std::move(fileName)), source_(std::move(source)), diskBytes_(std::move(diskBytes)),
      saved_(!fileName_.isEmpty())
{
}

void ComponentDocument::edit(const std::function<void(ModuleSource&)>& change)
{
    change(source_);
    saved_ = false;
    changed();
}

void ComponentDocument::write(const QString& fileName, const QString& modeOf)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // The serialized bytes are kept only after textfile::write returns, so a failed write leaves
    // the file name, disk bytes and saved flag as they were.
    const QByteArray bytes = source_.serialize(path);
    textfile::write(path, bytes, modeOf);
    fileName_ = path;
    diskBytes_ = bytes;
    saved_ = true;
}

bool ComponentDocument::changedOnDisk() const
{
    return textfile::changedOnDisk(fileName_, diskBytes_);
}

void ComponentDocument::reload()
{
    const QByteArray bytes = textfile::read(fileName_);
    // The text is parsed with the document's current code page.
    source_ = ModuleSource::parse(bytes, source_.codePage());
    diskBytes_ = bytes;
    saved_ = true;
    changed();
}

// Removes every entry for the component.
void ComponentDocument::detach(VBComponent& component) { std::erase(components_, &component); }

void ComponentDocument::changed()
{
    ++version_;
    // A copy: a listener may open or close components.
    const std::vector<VBComponent*> showing = components_;
    for (VBComponent* component : showing)
        component->documentChanged();
}

} // namespace tracelet::ide
