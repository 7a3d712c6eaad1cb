/*
 * Keeps a list of image keys at positions counted from 1 and translates between keys and
 * positions, matching keys without regard to case by a linear scan. A key or position the list
 * lacks raises the element-not-found run-time failure. Icons come from the picture set, and only
 * for keys that both the list and the set hold. The treeview list is built once from its fixed
 * keys followed by the category keys.
 */
#include "platform/pictures/ImageList.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/pictures/Pictures.h"

namespace tracelet::pictures {

namespace {

// Marked noreturn so that Index and Key need no return value after calling it.
[[noreturn]] void elementNotFound()
{
    throw guard::RuntimeFailure(kElementNotFound, QStringLiteral("Element not found"));
}

QStringList treeviewKeys()
{
    return QStringList{QStringLiteral("EventEnabled"), QStringLiteral("EventDisabled"), QStringLiteral("Application"),
                       QStringLiteral("Low"),          QStringLiteral("Moderate"),      QStringLiteral("High"),
                       QStringLiteral("Flagged"),      QStringLiteral("SysInfo"),       QStringLiteral("Function"),
                       QStringLiteral("GlobalVar"),    QStringLiteral("LocalVar"),      QStringLiteral("ModuleVar"),
                       QStringLiteral("Description"),  QStringLiteral("Project"),       QStringLiteral("Property"),
                       QStringLiteral("Module"),       kOther}
        + categoryKeys();
}

} // namespace

ImageList::ImageList(QStringList keys) : keys_(std::move(keys)) {}

qint32 ImageList::find(const QString& key) const
{
    // Returns the position counted from 1, so 0 can mean "absent". If two keys differ only in
    // case, the first one wins; for example, "low" in the treeview list gives 4.
    for (qint32 i = 0; i < keys_.size(); ++i) {
        if (keys_[i].compare(key, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

qint32 ImageList::Index(const QString& key) const
{
    const qint32 index = find(key);
    // find's 0 is the only miss; every real position is 1 or more.
    if (index == 0)
        elementNotFound();
    return index;
}

QString ImageList::Key(qint32 index) const
{
    // Rejects 0, negative values and anything above Count, then steps back to the 0-based index of
    // the list.
    if (index < 1 || index > keys_.size())
        elementNotFound();
    return keys_[index - 1];
}

bool ImageList::contains(const QString& key) const { return find(key) != 0; }

QIcon ImageList::icon(const QString& key) const
{
    // Checks both the list and the set, so a key the list holds but the set has no picture for
    // gives a null icon instead of the error that pictures::icon would throw.
    if (!contains(key) || !pictures::contains(key))
        return {};
    return pictures::icon(key);
}

const ImageList& ImageList::treeview()
{
    // Built on first use and kept for the program's life, so callers may hold the returned
    // reference.
    static const ImageList list(treeviewKeys());
    return list;
}

} // namespace tracelet::pictures
