#pragma once

#include "platform/pictures/ImageList.h"

#include <QHash>
#include <QList>
#include <QTreeWidget>

namespace tracelet::addin {

// The dialogs' image lists are the windows' shared ones.
using pictures::ImageList;

// The event maintenance dialog's tree control: nodes with a unique key
// (matched without regard to case), a text, a picture key of the image list,
// a tag, and a sort setting that keeps a node's children in ascending order
// of their text. Nodes are numbered from 1 in the order they were added.
// A label can be edited in place (a click on the selected node, or F2);
// the Del key only tells. Failures are run-time errors: 35601 for a key or position no node has,
// 35602 for a key already in use. GUI thread only.
class EventTree : public QTreeWidget {
    Q_OBJECT
public:
    // Where Add puts a node against its relative node.
    enum Relationship : int { First = 0, Last = 1, Next = 2, Previous = 3, Child = 4, TopLevel = -1 };

    explicit EventTree(const ImageList& images, QWidget* parent = nullptr);

    // Adds a node: at the top level when `relative` is empty, otherwise
    // placed by `relationship` against the node under `relative`.
    QTreeWidgetItem* Add(const QString& relative, int relationship, const QString& key, const QString& text,
                         const QString& image);
    // The node under `key`; 35601 when there is none.
    QTreeWidgetItem* Item(const QString& key) const;
    // The node at `index` (1 to Count); 35601 outside.
    QTreeWidgetItem* Item(qint32 index) const;
    // The node under `key`, or nullptr.
    QTreeWidgetItem* find(const QString& key) const;
    qint32 Count() const { return qint32(slots_.size()); }
    // Removes the node and everything below it; 35601 for an unknown key.
    void Remove(const QString& key);
    void Remove(QTreeWidgetItem* node);
    // Removes every node.
    void Clear();

    static QString Key(const QTreeWidgetItem* node);
    static QString Text(const QTreeWidgetItem* node) { return node->text(0); }
    static QString Tag(const QTreeWidgetItem* node);
    static void setTag(QTreeWidgetItem* node, const QString& tag);
    static QString Image(const QTreeWidgetItem* node);
    static bool Sorted(const QTreeWidgetItem* node);
    // Turning the sort setting on orders the children already there.
    static void setSorted(QTreeWidgetItem* node, bool sorted);
    static qint32 Children(const QTreeWidgetItem* node) { return node->childCount(); }
    // 1 for a top node, 2 for its children, and so on.
    static int Level(const QTreeWidgetItem* node);

signals:
    // A label is about to be edited; setting `cancel` refuses the edit.
    void BeforeLabelEdit(bool& cancel);
    // An edit of the node's label has ended with `newText`. Sent from the
    // event loop once the editor has closed; the label itself is left as it
    // was (the handler rebuilds the node when the new text is taken).
    void AfterLabelEdit(const QString& key, const QString& newText);
    // The Del key was pressed on the node (the tree removes nothing itself).
    void DeleteKeyPressed(QTreeWidgetItem* node);
    // A node was opened. When one key press ("*") opens many, this comes
    // once they are all open, for each application and category node and
    // for the first node opened of each event (its own, the event node).
    void Expand(QTreeWidgetItem* node);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Only the left button opens or closes a node by its arrow.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static QString fold(const QString& key) { return key.toCaseFolded(); }
    void insertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node);
    void forget(QTreeWidgetItem* node);
    void closeGaps() const;
    void opened(QTreeWidgetItem* node);
    void reportOpened();

    const ImageList& images_;
    QHash<QString, QTreeWidgetItem*> byKey_;
    // The nodes in the order added; a removed node leaves a gap (nullptr)
    // until the numbering is next asked for, so removals need no search.
    mutable QList<QTreeWidgetItem*> nodes_;
    mutable QHash<QTreeWidgetItem*, qsizetype> slots_; // each node's place in nodes_
    // While one key press opens many nodes: the keys of those opened.
    bool openingMany_ = false;
    QStringList opened_;
};

} // namespace tracelet::addin
