#include "TLAddin/editor/Controls.h"

#include "platform/pictures/ImageList.h"
#include "common/RuntimeGuard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tracelet::addin {

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kTagRole = Qt::UserRole + 2;

// What a page picture draws below its tab strip: text at a place.
struct Caption {
    int x;
    int y;
    const char* text;
};

const QList<Caption>& captions(int page)
{
    static const QList<Caption> description{
        {10, 42, "Application"}, {10, 70, "Name"}, {10, 102, "Category"}, {10, 162, "Severity"}, {10, 190, "Comment"}};
    static const QList<Caption> location{
        {10, 42, "Project"},
        {10, 77, "Component"},
        {10, 111, "Function"},
        {14, 152, "Insert Location"},
        {40, 170, "Top - Insert after any 'DIM' or Comment block."},
        {40, 188, "Middle - Insert between first and last line of function."},
        {40, 205, "End - Insert before 'End' statement."}};
    static const QList<Caption> variables{};
    static const QList<Caption> system{
        {14, 48, "Computer Resources"}, {40, 67, "Operating System"}, {181, 66, "OS Version"},
        {40, 86, "Processor Type"},     {181, 86, "Number of Processors"}, {40, 105, "Filesystem Type"},
        {40, 124, "Available Space On Application Drive"}, {14, 166, "Memory"}, {98, 172, "Total"},
        {163, 172, "Available"},        {22, 185, "Virtual"}, {22, 204, "Physical"}, {22, 222, "Page File"},
        {39, 254, "Current User"}};
    static const QList<QList<Caption>> all{description, location, variables, system};
    return all[page];
}

const char* const kTabTitles[] = {"Description", "Location", "Variables", "System"};

} // namespace

SortedCombo::SortedCombo(QWidget* parent) : QComboBox(parent) { setEditable(false); }

void SortedCombo::AddItem(const QString& text, int index)
{
    const int chosen = currentIndex();
    int at = index;
    if (at < 0) {
        at = count();
        while (at > 0 && text.compare(itemText(at - 1), Qt::CaseInsensitive) < 0)
            --at;
    }
    insertItem(at, text);
    // A list gains no choice by being filled.
    if (chosen < 0)
        setCurrentIndex(-1);
}

void SortedCombo::showPopup()
{
    if (!locked_)
        QComboBox::showPopup();
}

void SortedCombo::keyPressEvent(QKeyEvent* event)
{
    if (locked_ && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return;
    QComboBox::keyPressEvent(event);
}

void SortedCombo::wheelEvent(QWheelEvent* event)
{
    if (!locked_)
        QComboBox::wheelEvent(event);
}

ImageCombo::ImageCombo(const ImageList& images, QWidget* parent) : QComboBox(parent), images_(images)
{
    setEditable(false);
}

void ImageCombo::AddItem(const QString& key, const QString& text, const QString& image)
{
    const int chosen = currentIndex();
    addItem(images_.icon(image), text);
    setItemData(count() - 1, key, kKeyRole);
    setItemData(count() - 1, image, kImageRole);
    if (chosen < 0)
        setCurrentIndex(-1);
}

QString ImageCombo::ItemKey(int index) const { return itemData(index, kKeyRole).toString(); }

QString ImageCombo::ItemImage(int index) const { return itemData(index, kImageRole).toString(); }

VariableList::VariableList(const ImageList& images, QWidget* parent) : QListWidget(parent), images_(images)
{
    setSelectionMode(QAbstractItemView::MultiSelection);
    setViewMode(QListView::ListMode);
    setIconSize(QSize(16, 16));
}

QListWidgetItem* VariableList::Add(const QString& key, const QString& text, const QString& smallIcon)
{
    if (!key.isEmpty()) {
        for (int i = 0; i < count(); ++i) {
            if (Key(item(i)).compare(key, Qt::CaseInsensitive) == 0)
                throw guard::RuntimeFailure(35602, QStringLiteral("Key is not unique in collection"));
        }
    }
    auto* added = new QListWidgetItem(images_.icon(smallIcon), text);
    added->setData(kKeyRole, key);
    added->setData(kImageRole, smallIcon);
    addItem(added);
    return added;
}

QListWidgetItem* VariableList::Item(const QString& key) const
{
    for (int i = 0; i < count(); ++i) {
        if (Key(item(i)).compare(key, Qt::CaseInsensitive) == 0)
            return item(i);
    }
    throw guard::RuntimeFailure(35601, QStringLiteral("Element not found"));
}

QString VariableList::Key(const QListWidgetItem* item) { return item->data(kKeyRole).toString(); }

QString VariableList::SmallIcon(const QListWidgetItem* item) { return item->data(kImageRole).toString(); }

QString VariableList::Tag(const QListWidgetItem* item) { return item->data(kTagRole).toString(); }

void VariableList::setTag(QListWidgetItem* item, const QString& tag) { item->setData(kTagRole, tag); }

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent) { setAutoExclusive(false); }

void OptionButton::setValue(bool value)
{
    if (!value) {
        setChecked(false);
        return;
    }
    for (OptionButton* other : group_) {
        if (other != this)
            other->setChecked(false);
    }
    setChecked(true);
    emit Click();
}

void OptionButton::nextCheckState()
{
    // A click chooses the option; it never clears it.
    setValue(true);
}

EventPage::EventPage(int index, QWidget* parent) : QWidget(parent), index_(index)
{
    setFixedSize(331, 281);
    setAutoFillBackground(true);
}

void EventPage::setPicture(const QString& key)
{
    picture_ = key;
    update();
}

void EventPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool gray = picture_.endsWith(QLatin1String("Gray"));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The tab strip: four tabs of 81.75 pixels, this page's tab raised.
    for (int tab = 0; tab < 4; ++tab) {
        const QRectF box(2 + tab * 81.75, 2, 81.75, 18);
        painter.fillRect(box, palette().color(tab == index_ ? QPalette::Window : QPalette::Button));
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(box);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(box, Qt::AlignCenter, QString::fromLatin1(kTabTitles[tab]));
    }
    painter.setPen(palette().color(gray ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
    for (const Caption& caption : captions(index_)) {
        QString text = QString::fromLatin1(caption.text);
        if (gray && index_ == 0 && text == QLatin1String("Comment"))
            text = QStringLiteral("Description");
        painter.drawText(QPoint(caption.x, caption.y + 11), text);
    }
}

void EventPage::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(int(event->button()), int(event->modifiers() >> 25), event->position().x(), event->position().y());
}

} // namespace tracelet::addin
