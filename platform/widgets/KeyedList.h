#pragma once

#include <QListWidget>

namespace tracelet::pictures {
class ImageList;
}

namespace tracelet::widgets {

// A list of items, each with a key (unique without regard to case, or
// empty), a text, a small picture of an image list and a tag; several may be
// selected at once. Adding a key already present is run-time error 35602
// ("Key is not unique in collection"), looking up one that is not there
// 35601 ("Element not found").
class KeyedList : public QListWidget {
    Q_OBJECT
public:
    KeyedList(const pictures::ImageList& images, QWidget* parent = nullptr);

    QListWidgetItem* Add(const QString& key, const QString& text, const QString& smallIcon);
    QListWidgetItem* Item(const QString& key) const;
    int Count() const { return count(); }
    void Clear() { clear(); }

    static QString Key(const QListWidgetItem* item);
    static QString SmallIcon(const QListWidgetItem* item);
    static QString Tag(const QListWidgetItem* item);
    static void setTag(QListWidgetItem* item, const QString& tag);

private:
    QListWidgetItem* find(const QString& key) const;

    const pictures::ImageList& images_;
};

} // namespace tracelet::widgets
