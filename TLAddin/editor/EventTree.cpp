/*
 * A single-column QTreeWidget that finds nodes by key, through a map filled by Add() and emptied
 * by Remove() and Clear(), and numbers them from 1 in the order they were added. Removal leaves
 * gaps in the numbering list, which are closed when an index is asked for or when gaps outnumber
 * live nodes. Each node keeps its key, tag, image name and sorted flag in item data roles.
 * Children of a sorted node are kept in case-insensitive text order. Label edits, Delete presses
 * and openings reach the form as signals; a lookup by a missing key or a bad index throws.
 */
#include "TLAddin/editor/EventTree.h"

#include "platform/base/RuntimeGuard.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QStyledItemDelegate>

namespace tracelet::addin {

namespace {

// Item data roles beside the displayed text. Each static accessor below reads one of them.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSortedRole = Qt::UserRole + 3;

// Thrown by Item() for a missing key or an index outside 1 to Count().
[[noreturn]] void elementNotFound()
{
    throw guard::RuntimeFailure(35601, QStringLiteral("Element not found"));
}

// The one ordering used by both insertSorted() and setSorted(), so both put children in the same
// order.
bool before(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

// Hands an edited label to the tree's AfterLabelEdit instead of writing it.
class LabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cast relies on the tree being the delegate's parent, as the constructor sets it up.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* tree = static_cast<EventTree*>(parent());
        const auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* node = tree->itemFromIndex(index);
        if (!line || !node)
            return;
        // Handled once the editor is gone: the handler may remove the node.
        QMetaObject::invokeMethod(
            tree, [tree, key = EventTree::Key(node), text = line->text()] { emit tree->AfterLabelEdit(key, text); },
            Qt::QueuedConnection);
    }
};

} // namespace

EventTree::EventTree(const ImageList& images, QWidget* parent) : QTreeWidget(parent), images_(images)
{
    setColumnCount(1);
    setHeaderHidden(true);
    // Qt's own sorting stays off; the order comes from Add(), insertSorted() and setSorted().
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A label opens for editing on a click on the selected node or on the platform's edit key,
    // never on a double click.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new LabelDelegate(this));
    connect(this, &QTreeWidget::itemExpanded, this, &EventTree::opened);
}

// While '*' opens a whole branch, keys are only collected; at any other time each opening is
// reported at once.
void EventTree::opened(QTreeWidgetItem* node)
{
    if (openingMany_)
        opened_ << Key(node);
    else
        emit Expand(node);
}

// Reports the openings collected during '*'. For event nodes and the nodes below them, only the
// first collected node under each event is reported; applications and categories are each
// reported. Keys that no longer resolve, because an earlier handler removed their node, are
// skipped.
void EventTree::reportOpened()
{
    // Each event once: its first node opened stands for it.
    QSet<const QTreeWidgetItem*> events;
    // The list is taken and emptied before any signal goes out.
    const QStringList keys = std::exchange(opened_, {});
    for (const QString& key : keys) {
        QTreeWidgetItem* node = find(key);
        if (!node)
            continue;
        if (Level(node) >= 3) {
            const QTreeWidgetItem* event = node;
            while (Level(event) > 3)
                event = event->parent();
            if (events.contains(event))
                continue;
            events.insert(event);
        }
        emit Expand(node);
    }
}

bool EventTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // BeforeLabelEdit fires only when this call would open an editor: a valid index, no edit
    // already open, and an enabled trigger or AllEditTriggers. A handler that sets cancel stops
    // the edit.
    const bool opens = index.isValid() && state() != EditingState
        && (trigger == AllEditTriggers || (trigger & editTriggers()) != 0);
    if (opens) {
        bool cancel = false;
        emit BeforeLabelEdit(cancel);
        if (cancel)
            return false;
    }
    return QTreeWidget::edit(index, trigger, event);
}

void EventTree::keyPressEvent(QKeyEvent* event)
{
    // A plain Delete with a current node goes to the form instead of the view's own key handling.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && currentItem()) {
        emit DeleteKeyPressed(currentItem());
        return;
    }
    if (event->key() == Qt::Key_Asterisk) {
        // Every node below opens first; then each is reported.
        openingMany_ = true;
        QTreeWidget::keyPressEvent(event);
        openingMany_ = false;
        reportOpened();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void EventTree::mousePressEvent(QMouseEvent* event)
{
    // The tree view would open or close a node pressed on its arrow with
    // any button; other buttons press on the node as anywhere else.
    if (event->button() != Qt::LeftButton) {
        QAbstractItemView::mousePressEvent(event);
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void EventTree::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases take the same route as presses, so the tree view never sees a non-left release
    // either.
    if (event->button() != Qt::LeftButton) {
        QAbstractItemView::mouseReleaseEvent(event);
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

// Keys are folded the same way when stored and when looked up. A missing key gives null here,
// while Item() throws instead.
QTreeWidgetItem* EventTree::find(const QString& key) const { return byKey_.value(fold(key), nullptr); }

QTreeWidgetItem* EventTree::Item(const QString& key) const
{
    QTreeWidgetItem* node = find(key);
    if (!node)
        elementNotFound();
    return node;
}

QTreeWidgetItem* EventTree::Item(qint32 index) const
{
    if (index < 1 || index > Count())
        elementNotFound();
    // Gaps are closed first, so the index counts live nodes only. After adding A, B and C and
    // removing B, Item(2) is C.
    closeGaps();
    return nodes_[index - 1];
}

QTreeWidgetItem* EventTree::Add(const QString& relative, int relationship, const QString& key, const QString& text,
                                const QString& image)
{
    // Empty keys may repeat, and such nodes are never put in the key map.
    if (!key.isEmpty() && find(key))
        throw guard::RuntimeFailure(35602, QStringLiteral("Key is not unique in collection"));
    // A relative key that is not found throws through Item(). Without a relative, the relationship
    // is not checked and the node is appended at the top level.
    QTreeWidgetItem* anchor = relative.isEmpty() ? nullptr : Item(relative);
    if (anchor && relationship != Child && relationship != First && relationship != Last && relationship != Next
        && relationship != Previous)
        throw guard::RuntimeFailure(guard::InvalidCall);

    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, kKeyRole, key);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setData(0, kImageRole, image);
    node->setIcon(0, images_.icon(image));

    QTreeWidgetItem* parent = nullptr;
    // Last and Child keep -1. First is 0, Next is the anchor's index + 1, and Previous is the
    // anchor's own index.
    int position = -1; // -1: after the last
    if (anchor && relationship == Child) {
        parent = anchor;
    } else if (anchor) {
        parent = anchor->parent();
        const int at = parent ? parent->indexOfChild(anchor) : indexOfTopLevelItem(anchor);
        if (relationship == First)
            position = 0;
        else if (relationship == Next)
            position = at + 1;
        else if (relationship == Previous)
            position = at;
    }
    // A sorted parent ignores the position, and top-level nodes are never sorted.
    if (parent && Sorted(parent)) {
        insertSorted(parent, node);
    } else if (parent) {
        parent->insertChild(position < 0 ? parent->childCount() : position, node);
    } else {
        insertTopLevelItem(position < 0 ? topLevelItemCount() : position, node);
    }
    if (!key.isEmpty())
        byKey_.insert(fold(key), node);
    // The slot is the node's index in nodes_. Only closeGaps() changes it later.
    slots_.insert(node, nodes_.size());
    nodes_.append(node);
    return node;
}

// Finds the first child that sorts after the new text, so equal texts keep their insertion order.
// For children [a, c] and new text b: middle 1 sets high to 1; middle 0 sets low to 1; b goes in
// at 1.
void EventTree::insertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node)
{
    // The children are in order: the node goes after every child it does not
    // sort before, found by halving.
    const QString text = node->text(0);
    int low = 0;
    int high = parent->childCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (before(text, parent->child(middle)->text(0)))
            high = middle;
        else
            low = middle + 1;
    }
    parent->insertChild(low, node);
}

// Recursive, because deleting a node deletes its children too, and each of them must leave the key
// map and the numbering. A nulled slot leaves a gap: nodes_ keeps its length while slots_ shrinks.
void EventTree::forget(QTreeWidgetItem* node)
{
    for (int i = 0; i < node->childCount(); ++i)
        forget(node->child(i));
    const QString key = Key(node);
    if (!key.isEmpty())
        byKey_.remove(fold(key));
    if (const auto slot = slots_.constFind(node); slot != slots_.cend()) {
        nodes_[*slot] = nullptr;
        slots_.erase(slot);
    }
}

void EventTree::closeGaps() const
{
    // Equal sizes mean no gaps. Otherwise the nulls are dropped and every node's slot is
    // renumbered.
    if (nodes_.size() == slots_.size())
        return;
    nodes_.removeAll(nullptr);
    for (qsizetype i = 0; i < nodes_.size(); ++i)
        slots_[nodes_[i]] = i;
}

void EventTree::Remove(QTreeWidgetItem* node)
{
    forget(node);
    delete node;
    // Gaps are closed once they outnumber the nodes, whether or not the
    // numbering is asked for.
    if (nodes_.size() > 2 * slots_.size())
        closeGaps();
}

void EventTree::Remove(const QString& key) { Remove(Item(key)); }

void EventTree::Clear()
{
    // Bookkeeping is emptied before clear() deletes the items.
    byKey_.clear();
    nodes_.clear();
    slots_.clear();
    clear();
}

QString EventTree::Key(const QTreeWidgetItem* node) { return node->data(0, kKeyRole).toString(); }

QString EventTree::Tag(const QTreeWidgetItem* node) { return node->data(0, kTagRole).toString(); }

void EventTree::setTag(QTreeWidgetItem* node, const QString& tag) { node->setData(0, kTagRole, tag); }

QString EventTree::Image(const QTreeWidgetItem* node) { return node->data(0, kImageRole).toString(); }

int EventTree::Level(const QTreeWidgetItem* node)
{
    // Top-level nodes are level 1. In this form, applications are level 1, categories 2 and events
    // 3.
    int level = 1;
    for (const QTreeWidgetItem* up = node->parent(); up; up = up->parent())
        ++level;
    return level;
}

bool EventTree::Sorted(const QTreeWidgetItem* node) { return node->data(0, kSortedRole).toBool(); }

void EventTree::setSorted(QTreeWidgetItem* node, bool sorted)
{
    node->setData(0, kSortedRole, sorted);
    // Turning sorting off leaves the order as it is, and fewer than two children need no sorting.
    if (!sorted || node->childCount() < 2)
        return;
    QList<QTreeWidgetItem*> children = node->takeChildren();
    // A stable sort keeps children with equal text in their earlier order, as insertSorted() does.
    std::stable_sort(children.begin(), children.end(),
                     [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return before(a->text(0), b->text(0)); });
    node->addChildren(children);
}

} // namespace tracelet::addin
