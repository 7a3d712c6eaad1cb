/*
 * Builds the list of caption faults for a shown window in one pass at construction. walk descends
 * the widget tree, skipping windows, hidden widgets and anything the skip predicate names. It
 * hands each widget to measure, which checks the caption's width and height against its room and
 * records an Ink, the drawn rectangle in the parent's coordinates, under that parent. After the
 * walk, checkCrowding compares each parent's inks with one another and with the parent's
 * rectangle. faults then returns the lines in the order found: size faults from the walk first,
 * crowding faults after.
 */
#pragma once

#include "platform/widgets/FlatPictureButton.h"
#include "platform/widgets/PicturePage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <map>
#include <vector>

namespace tracelet::testing {

// Finds the captions of a shown window that a user cannot read whole: the
// texts of labels, buttons, check boxes, option buttons, list headers and
// the tabs and labels drawn on picture pages, each measured with its font
// against the room it has, and texts that run into a neighbouring control
// or over their parent's edge. Widgets `skip` names are left out with
// everything inside them.
class CaptionCheck {
public:
    using Skip = std::function<bool(const QWidget&)>;

    // Every ink must be gathered before any parent's crowding can be judged, so the list of faults
    // is complete once the object exists.
    explicit CaptionCheck(QWidget& window, Skip skip = {}) : window_(window), skip_(std::move(skip))
    {
        walk(window);
        for (const auto& [parent, inks] : inks_)
            checkCrowding(*parent, inks);
    }

    // One line per fault; empty when every caption fits.
    const QStringList& faults() const { return faults_; }

private:
    // Where something is drawn, in its parent's pixels; `text` is empty for
    // a control's own face.
    struct Ink {
        QRect rect;
        // A caption and its control's face share this widget pointer, which lets checkCrowding
        // ignore a text standing on its own control.
        const QWidget* widget;
        QString text;
    };

    static QString shownText(QString text)
    {
        // A doubled ampersand is parked as \x01 so that removing the single mnemonic markers
        // cannot remove it. For example, "&Save && Close" becomes "Save & Close".
        text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
        text.remove(u'&');
        text.replace(u'\x01', u'&');
        return text;
    }

    QString nameOf(const QWidget& widget) const
    {
        // Falls back to the class name so that unnamed widgets still show up in faults.
        QString name = widget.objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(widget.metaObject()->className());
        return name;
    }

    void walk(QWidget& widget)
    {
        for (QObject* child : widget.children()) {
            auto* control = qobject_cast<QWidget*>(child);
            // Child windows draw elsewhere, and widgets hidden relative to this window draw
            // nothing in it. A skipped widget is dropped with everything it holds, because walk
            // never enters it.
            if (!control || control->isWindow() || !control->isVisibleTo(&window_) || (skip_ && skip_(*control)))
                continue;
            measure(*control);
            // Only containers are entered. A control's children are its own parts and are judged
            // as one piece through the control.
            if (!isControl(*control))
                walk(*control);
        }
    }

    // A control is drawn as one piece; anything else is a background that
    // holds controls.
    static bool isControl(const QWidget& widget)
    {
        // Picture pages, group boxes and toolbars always count as containers. Any other widget is
        // a control when it has no children or is a compound type such as a combo box, spin box,
        // scroll area or button.
        return !qobject_cast<const widgets::PicturePage*>(&widget) && !widget.inherits("QGroupBox")
            && !widget.inherits("QToolBar") && (widget.children().isEmpty() || widget.inherits("QAbstractButton")
                                                 || widget.inherits("QAbstractScrollArea") || widget.inherits("QComboBox")
                                                 || widget.inherits("QAbstractSpinBox") || widget.inherits("QLineEdit"));
    }

    // `text` drawn in `room` (the widget's pixels) with `alignment`.
    void caption(QWidget& widget, const QString& text, QRect room, Qt::Alignment alignment, int extra = 0)
    {
        const QFontMetrics metrics(widget.font());
        // extra adds room needed beside the text, such as an icon's width.
        const int needed = metrics.horizontalAdvance(text) + extra;
        if (needed > room.width())
            faults_ << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(nameOf(widget), text).arg(needed).arg(room.width());
        // Height gets 2 pixels of slack before it counts as a fault.
        if (metrics.height() > room.height() + 2)
            faults_ << QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                           .arg(nameOf(widget), text)
                           .arg(metrics.height())
                           .arg(room.height());
        // The drawn box starts at the room's left edge. Right alignment moves its right edge to
        // the room's right; centring shifts it by half the spare width, so a room 100 wide with a
        // text of 60 gives a left of 20. A text wider than its room has negative spare width and
        // starts left of the room.
        QRect drawn(room.left(), room.top(), needed, room.height());
        if (alignment & Qt::AlignRight)
            drawn.moveRight(room.right());
        else if (alignment & Qt::AlignHCenter)
            drawn.moveLeft(room.left() + (room.width() - needed) / 2);
        // Painting stops at the widget's edge.
        drawn &= widget.rect();
        // Clipping to the widget and shifting by its position puts the ink in the parent's pixels,
        // the space in which inks are compared.
        addInk(widget, drawn.translated(widget.pos()), text);
    }

    void addInk(const QWidget& widget, const QRect& rect, const QString& text = {})
    {
        // Inks are grouped by parent, because only widgets on the same parent are checked against
        // each other.
        inks_[widget.parentWidget()].push_back({rect, &widget, text});
    }

    void measure(QWidget& widget)
    {
        // A picture page is handled before the control test because it is a container whose own
        // drawing still holds captions.
        if (auto* page = qobject_cast<widgets::PicturePage*>(&widget))
            return measurePage(*page);
        if (!isControl(widget))
            return;
        // A tree's header is measured here; the tree then falls through to an ink covering its
        // whole face.
        if (auto* tree = qobject_cast<QTreeView*>(&widget); tree && !tree->isHeaderHidden())
            measureHeader(*tree->header());
        if (auto* label = qobject_cast<QLabel*>(&widget))
            return measureLabel(*label);
        if (auto* button = qobject_cast<QAbstractButton*>(&widget))
            return measureButton(*button);
        // A control without a caption leaves only its face, which nearby texts must keep clear of.
        addInk(widget, widget.geometry());
    }

    void measureLabel(QLabel& label)
    {
        // A picture is a background the controls stand on.
        if (label.text().isEmpty())
            return;
        if (label.wordWrap()) {
            // A wrapped label is judged by height: the height its text needs at its current width
            // against the height it has. Its whole box then becomes the ink.
            if (label.heightForWidth(label.width()) > label.height())
                faults_ << QStringLiteral("%1: \"%2\" wraps onto more lines than fit").arg(nameOf(label), label.text());
            addInk(label, label.geometry(), label.text());
            return;
        }
        // A negative indent counts as none.
        const int margin = label.margin() + std::max(label.indent(), 0);
        // Ampersands are treated as mnemonic markers and dropped only when the label has a buddy;
        // otherwise they count as written.
        const QString text = label.buddy() ? shownText(label.text()) : label.text();
        caption(label, text, label.contentsRect().adjusted(margin, 0, -margin, 0), label.alignment());
    }

    void measureButton(QAbstractButton& button)
    {
        const QString text = shownText(button.text());
        if (auto* flat = qobject_cast<widgets::FlatPictureButton*>(&button)) {
            // The whole face is one ink. A caption is measured only when no picture is set, with 3
            // pixels kept clear on each side.
            addInk(button, button.geometry());
            if (!flat->hasPicture())
                caption(button, text, button.rect().adjusted(3, 0, -3, 0), Qt::AlignHCenter);
            return;
        }
        const bool check = qobject_cast<QCheckBox*>(&button);
        if (check || qobject_cast<QRadioButton*>(&button)) {
            QStyleOptionButton option;
            option.initFrom(&button);
            option.text = button.text();
            option.icon = button.icon();
            option.iconSize = button.iconSize();
            QStyle* style = button.style();
            // The indicator gets its own ink, so a neighbour's text that reaches it is caught. The
            // caption is measured in the style's contents rectangle, plus 4 pixels beyond an
            // icon's width when there is one.
            const QRect indicator =
                style->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, &button);
            addInk(button, indicator.translated(button.pos()));
            if (!text.isEmpty()) {
                const QRect room =
                    style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, &button);
                const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
                caption(button, text, room, Qt::AlignLeft, icon);
            }
            return;
        }
        addInk(button, button.geometry());
        if (text.isEmpty())
            return;
        // A push button's text is checked for width only, against the style's contents rectangle.
        // It adds no ink of its own, because the button's face already stands for it.
        if (qobject_cast<QPushButton*>(&button)) {
            QStyleOptionButton option;
            option.initFrom(&button);
            option.text = button.text();
            const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
            const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
            const int needed = QFontMetrics(button.font()).horizontalAdvance(text) + icon;
            if (needed > room.width())
                faults_ << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(nameOf(button), text).arg(needed).arg(room.width());
            return;
        }
        auto* tool = qobject_cast<QToolButton*>(&button);
        // A tool button that shows only its icon has no caption to check.
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        // Any other button is judged by its size hint against its actual width.
        if (button.sizeHint().width() > button.width())
            faults_ << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                           .arg(nameOf(button), text)
                           .arg(button.sizeHint().width())
                           .arg(button.width());
    }

    void measureHeader(QHeaderView& header)
    {
        if (header.orientation() != Qt::Horizontal)
            return;
        const QFontMetrics metrics(header.font());
        // The header margin counts on both sides of the text, hence it is doubled.
        const int margin = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
        for (int section = 0; section < header.count(); ++section) {
            if (header.isSectionHidden(section))
                continue;
            const QString text = header.model()->headerData(section, Qt::Horizontal).toString();
            const int needed = metrics.horizontalAdvance(text) + margin;
            if (needed > header.sectionSize(section))
                faults_ << QStringLiteral("%1 column \"%2\": needs %3 px, has %4")
                               .arg(nameOf(*header.parentWidget()), text)
                               .arg(needed)
                               .arg(header.sectionSize(section));
        }
    }

    // The tabs of the strip and the labels a page's picture draws.
    void measurePage(widgets::PicturePage& page)
    {
        const QFontMetrics metrics(page.font());
        const widgets::TabStrip& strip = page.strip();
        // The last tab reaches to the page width less one border on each side.
        const qreal right = page.width() - 2 * page.border();
        for (int tab = 0; tab < strip.titles.size(); ++tab) {
            // Tab n spans from limit n - 1 to limit n, the first tab starting at 0 and the last
            // ending at right. With limits 81.75, 163.5 and 245.25, the second of four tabs has
            // 81.75 px. A limit that is absent is taken as right.
            const qreal left = tab == 0 ? 0 : strip.limits.value(tab - 1, right);
            const qreal end = tab < strip.limits.size() ? strip.limits[tab] : right;
            // A title needs 6 pixels beyond its own width.
            const int needed = metrics.horizontalAdvance(strip.titles[tab]) + 6;
            if (needed > end - left)
                faults_ << QStringLiteral("%1 tab \"%2\": needs %3 px, has %4")
                               .arg(nameOf(page), strip.titles[tab])
                               .arg(needed)
                               .arg(end - left);
        }
        const QRect inside = page.rect().adjusted(page.border(), page.border(), -page.border(), -page.border());
        for (const widgets::PageLabel& label : page.pageLabels()) {
            // A label's point is measured from inside the border, and its box is one line high and
            // as wide as its text.
            const QRect drawn(label.at.toPoint() + inside.topLeft(),
                              QSize(metrics.horizontalAdvance(label.text), metrics.height()));
            if (!inside.contains(drawn))
                faults_ << QStringLiteral("%1 label \"%2\" runs over the page's edge").arg(nameOf(page), label.text);
            // Page labels go into the page's own list, where the page's child controls are also
            // filed, so labels are checked against those controls and against each other.
            inks_[&page].push_back({drawn, &page, label.text});
        }
    }

    // A text that runs into another control, or over its parent's edge.
    void checkCrowding(const QWidget& parent, const std::vector<Ink>& inks)
    {
        for (const Ink& text : inks) {
            if (text.text.isEmpty())
                continue;
            // A text that leaves its parent's rectangle is cut off.
            if (!parent.rect().contains(text.rect))
                faults_ << QStringLiteral("%1: \"%2\" is cut at the edge of %3")
                               .arg(nameOf(*text.widget), text.text, nameOf(parent));
            // A text needs a little room beside it to read as its own.
            const QRect spaced = text.rect.adjusted(-kSpacing, 0, kSpacing, 0);
            for (const Ink& other : inks) {
                // A control's text stands on its own face.
                if (&other == &text || (other.widget == text.widget && other.text.isEmpty()))
                    continue;
                // Room is added only to the left and right, so texts stacked above and below one
                // another count only when they actually overlap.
                if (spaced.intersects(other.rect))
                    faults_ << QStringLiteral("%1: \"%2\" runs into %3%4")
                                   .arg(nameOf(*text.widget), text.text, nameOf(*other.widget),
                                        other.text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(other.text));
            }
        }
    }

    // A text's box is widened by this many pixels on each side before testing for overlap.
    static constexpr int kSpacing = 6;

    QWidget& window_;
    Skip skip_;
    QStringList faults_;
    // Keyed by parent widget; a picture page is the key both for its drawn labels and for its
    // children.
    std::map<const QWidget*, std::vector<Ink>> inks_;
};

} // namespace tracelet::testing
