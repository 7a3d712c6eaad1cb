#pragma once

#include "platform/pictures/CategoryPictures.h"

#include <QIcon>
#include <QString>
#include <QStringList>

namespace tracelet::pictures {

// An image list: keys at positions counted from 1, with the picture set's
// picture under each key (Pictures.h). Looking up a key or position the list
// does not hold is run-time error 35601 ("Element not found"); keys match
// without regard to case. A list may hold keys the set has no picture for
// (the editor's page pictures); their icon is null.
class ImageList {
public:
    explicit ImageList(QStringList keys);

    qint32 Count() const { return qint32(keys_.size()); }
    // The position of the image under `key`.
    qint32 Index(const QString& key) const;
    // The key of the image at `index`.
    QString Key(qint32 index) const;
    bool contains(const QString& key) const;
    // The picture under `key`; a null icon for a key the list or the set lacks.
    QIcon icon(const QString& key) const;

    // The event maintenance dialog's 76 pictures of the tree, the combos and
    // the variable list: "EventEnabled", "EventDisabled", "Application",
    // "Low", "Moderate", "High", "Flagged", "SysInfo", "Function",
    // "GlobalVar", "LocalVar", "ModuleVar", "Description", "Project",
    // "Property", "Module", "Other" (position 17), then the 59 category
    // pictures in icon order, so that the picture at the position of
    // "Other" plus n - 1 is the one icon number n shows.
    static const ImageList& treeview();

    static inline const QString& kOther = pictures::kOther;

private:
    qint32 find(const QString& key) const;

    QStringList keys_;
};

} // namespace tracelet::pictures
