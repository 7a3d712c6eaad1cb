/*
 * Keeps each item's key and small-icon key in item data beside its text. Add checks the key
 * through the same linear find that Item uses, and either throws a run-time failure for a
 * duplicate or a missing key.
 */
#include "platform/widgets/KeyedList.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/pictures/ImageList.h"
#include "platform/pictures/Pictures.h"
#include "platform/widgets/ItemRoles.h"

namespace tracelet::widgets {

KeyedList::KeyedList(const pictures::ImageList& images, QWidget* parent) : QListWidget(parent), images_(images)
{
    setSelectionMode(QAbstractItemView::MultiSelection);
    setViewMode(QListView::ListMode);
    setIconSize(QSize(16, 16));
}

// Linear scan comparing keys without regard to case, so "Stock" finds "STOCK"; the first match
// wins, and nullptr comes back when none matches.
QListWidgetItem* KeyedList::find(const QString& key) const
{
    for (int i = 0; i < count(); ++i) {
        if (Key(item(i)).compare(key, Qt::CaseInsensitive) == 0)
            return item(i);
    }
    return nullptr;
}

QListWidgetItem* KeyedList::Add(const QString& key, const QString& text, const QString& smallIcon)
{
    // An empty key skips the check, so any number of items may have no key; a lookup of the empty
    // key finds the first of them.
    if (!key.isEmpty() && find(key))
        throw guard::RuntimeFailure(35602, QStringLiteral("Key is not unique in collection"));
    auto* added = new QListWidgetItem(images_.icon(smallIcon), text);
    added->setData(roles::kKey, key);
    added->setData(roles::kImage, smallIcon);
    addItem(added);
    return added;
}

QListWidgetItem* KeyedList::Item(const QString& key) const
{
    QListWidgetItem* found = find(key);
    if (!found)
        throw guard::RuntimeFailure(pictures::kElementNotFound, QStringLiteral("Element not found"));
    return found;
}

QString KeyedList::Key(const QListWidgetItem* item) { return item->data(roles::kKey).toString(); }

QString KeyedList::SmallIcon(const QListWidgetItem* item) { return item->data(roles::kImage).toString(); }

// An item whose tag was never set gives an empty string.
QString KeyedList::Tag(const QListWidgetItem* item) { return item->data(roles::kTag).toString(); }

void KeyedList::setTag(QListWidgetItem* item, const QString& tag) { item->setData(roles::kTag, tag); }

} // namespace tracelet::widgets
