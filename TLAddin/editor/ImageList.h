#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace tracelet::addin {

// An image list: pictures under keys, at positions counted from 1. Looking up
// a key or position that is not there is run-time error 35601 ("Element not
// found"); keys match without regard to case.
class ImageList {
public:
    explicit ImageList(QStringList keys);

    qint32 Count() const { return qint32(keys_.size()); }
    // The position of the image under `key`.
    qint32 Index(const QString& key) const;
    // The key of the image at `index`.
    QString Key(qint32 index) const;
    bool contains(const QString& key) const;
    // The picture under `key`; a null icon for a key the list lacks.
    QIcon icon(const QString& key) const;

    // The event maintenance dialog's pictures of the tree, the combos and the
    // variable list ("EventEnabled" ... "Other", then the category pictures).
    static const ImageList& treeview();

    static const QString kOther;

private:
    qint32 find(const QString& key) const;

    QStringList keys_;
    // Drawn together the first time a picture is asked for (a picture needs
    // the GUI application, the keys do not).
    mutable QList<QIcon> icons_;
};

} // namespace tracelet::addin
