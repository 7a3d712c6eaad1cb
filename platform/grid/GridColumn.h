#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

namespace tracelet::grid {

class GridView;

// One entry of a column's value items: a cell whose text equals `value`
// shows `picture` when it has one, else `text`.
struct ValueItem {
    QString value;
    QPixmap picture;
    QString text;

    bool isPicture() const { return !picture.isNull(); }
    static ValueItem ofPicture(QString value, QPixmap picture) { return {std::move(value), std::move(picture), {}}; }
    static ValueItem ofText(QString value, QString text) { return {std::move(value), {}, std::move(text)}; }
};

// A column of a GridView. Its index is the array column it shows and never
// changes; its display position (where it stands) is apart from it. Setters
// redraw the grid. A bad value item index or an unknown style name is
// run-time error 9.
class GridColumn {
public:
    int index() const { return index_; }
    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);

    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    // Nothing in the grid is ever edited; a locked column says so twice.
    bool isLocked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    // Whether the user can drag the column's border.
    bool isResizable() const { return resizable_; }
    void setResizable(bool resizable);
    // Width in pixels.
    int width() const;
    void setWidth(int pixels);
    // Where the column stands among all columns, hidden ones counted, from 0.
    int displayPosition() const;
    void setDisplayPosition(int position);

    // "True/False", "General Date", "Short Date Long Time", "Standard" or
    // empty (NumberFormat.h).
    const QString& numberFormat() const { return numberFormat_; }
    void setNumberFormat(const QString& format);
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);

    // Named styles of the header and of the cells; empty for the grid's own.
    const QString& headerStyle() const { return headerStyle_; }
    void setHeaderStyle(const QString& name);
    const QString& cellStyle() const { return cellStyle_; }
    void setCellStyle(const QString& name);
    // A dark grey line at the column's right side.
    bool hasDivider() const { return divider_; }
    void setDivider(bool divider);
    // The width follows the column's value items and header: as wide as
    // the widest of them needs, in the grid font, whatever font it gets.
    bool fitsItems() const { return fitsItems_; }
    void setFitToItems(bool fit);
    // A column that only carries outline pictures is left out of CSV files.
    bool isExported() const { return exported_; }
    void setExported(bool exported) { exported_ = exported; }

    // Value items: translation shows an item in place of the cell's text;
    // annotation draws a picture item followed by the cell's text.
    int valueItemCount() const { return int(items_.size()); }
    const ValueItem& valueItem(int position) const;
    void addValueItem(const ValueItem& item);
    // The same for many, with one redraw.
    void addValueItems(const QList<ValueItem>& items);
    void clearValueItems();
    // The first item whose value equals `text` exactly, or nullptr.
    const ValueItem* findValueItem(const QString& text) const;
    bool translates() const { return translate_; }
    void setTranslate(bool translate);
    bool annotates() const { return annotate_; }
    void setAnnotate(bool annotate);

private:
    friend class GridView;
    GridColumn(GridView& grid, int index, QString caption);
    void changed();

    GridView* grid_;
    int index_;
    QString caption_;
    bool visible_ = true;
    bool locked_ = false;
    bool resizable_ = true;
    QString numberFormat_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QString headerStyle_;
    QString cellStyle_;
    bool divider_ = false;
    bool exported_ = true;
    bool fitsItems_ = false;
    QList<ValueItem> items_;
    QHash<QString, int> firstItemOf_; // each value's first item, by position
    bool translate_ = false;
    bool annotate_ = false;
};

} // namespace tracelet::grid
