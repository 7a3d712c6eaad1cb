/*
 * Programs a grid::GridView as the event grid. SetupGrid gives it its one-time styles, value-item
 * pictures and locked columns, then applies the Column settings. MoveGridColumns sets the display
 * order, and Autosize sets widths from a ColMaxLen and the grid font. Columns are addressed by
 * their col index, which must match the caption order of gridCaptions. Value items turn a cell's
 * stored text into a picture or other text; this draws the expander, Flag, Severity and Category
 * cells. Visibility and auto-sizing are read from the settings store on each call, so a changed
 * setting applies at the next call.
 */
#include "TLViewer/ViewerGrid.h"

#include "TLViewer/ViewerSettings.h"
#include "platform/grid/GridView.h"
#include "platform/grid/NumberFormat.h"
#include "platform/looks/Fonts.h"
#include "platform/pictures/CategoryPictures.h"
#include "platform/pictures/Pictures.h"

#include <utility>

namespace tracelet::viewer {

namespace {

using grid::GridView;
using grid::ValueItem;

// Turns a font's point size into an estimated pixel width of one character; a 10-point font gives
// 8.765.
constexpr float kPixelsPerPoint = 0.8765f;
// Characters allowed for the time column's least width.
constexpr int kTimeCharacters = 20;
// The expander column's fixed width in pixels.
constexpr int kExpanderWidth = 20;

// The twelve blanks an empty category shows.
const QString kEmptyCategory(12, QLatin1Char(' '));

// Makes a column locked and not resizable; `visible` false hides it, as SetupGrid does for the
// VariableNumber, ID and Icon columns.
void lockFixed(GridView& grid, int column, bool visible = true)
{
    grid::GridColumn& c = grid.column(column);
    c.setLocked(true);
    c.setResizable(false);
    c.setVisible(visible);
}

void pictureStyle(GridView& grid, const QString& name, const QString& pictureKey)
{
    grid::GridStyle& style = grid.addStyle(name);
    // An empty key gives a style with no picture, which is what the Icon header uses.
    style.picture = pictureKey.isEmpty() ? QPixmap() : pictures::pixmap(pictureKey);
}

// The expander column maps the cell texts 0 to 4 to the Blank, Plus, Minus, Vertical and
// Horizontal pictures, the same numbers as ExpandCol. It is left out of exports.
void setupExpander(GridView& grid)
{
    grid.addStyle(QStringLiteral("Expand"));
    grid.addStyle(QStringLiteral("ExpandCol"));
    grid::GridColumn& expand = grid.column(col::Expand);
    expand.setHeaderStyle(QStringLiteral("Expand"));
    lockFixed(grid, col::Expand);
    expand.setCellStyle(QStringLiteral("ExpandCol"));
    // These keys must stay in ExpandCol order, because each key's index becomes its cell text.
    static const std::array<const char*, 5> keys{"Blank", "Plus", "Minus", "Vertical", "Horizontal"};
    for (int value = 0; value < int(keys.size()); ++value)
        expand.addValueItem(ValueItem::ofPicture(QString::number(value), pictures::pixmap(QLatin1String(keys[value]))));
    expand.setTranslate(true);
    expand.setExported(false);
    expand.setWidth(kExpanderWidth);
}

// Flag cells show the flag picture for "True" and a single blank for "False", centred; the header
// draws the FlagHead picture.
void setupFlag(GridView& grid)
{
    pictureStyle(grid, QStringLiteral("Flag"), QStringLiteral("FlagHead"));
    grid::GridColumn& flag = grid.column(col::Flag);
    flag.setHeaderStyle(QStringLiteral("Flag"));
    lockFixed(grid, col::Flag);
    flag.clearValueItems();
    flag.addValueItem(ValueItem::ofPicture(QStringLiteral("True"), pictures::pixmap(QStringLiteral("Flag"))));
    flag.addValueItem(ValueItem::ofText(QStringLiteral("False"), QStringLiteral(" ")));
    flag.setTranslate(true);
    flag.setAlignment(Qt::AlignCenter);
    flag.setNumberFormat(QStringLiteral("True/False"));
    flag.setFitToItems(true);
}

// Severity cells holding Low, Moderate or High show the picture named with " Severity" added, e.g.
// "High Severity".
void setupSeverity(GridView& grid)
{
    pictureStyle(grid, QStringLiteral("Severity"), QStringLiteral("SeverityHead"));
    grid::GridColumn& severity = grid.column(col::Severity);
    severity.clearValueItems();
    for (const char* level : {"Low", "Moderate", "High"}) {
        const QString word = QLatin1String(level);
        severity.addValueItem(ValueItem::ofPicture(word, pictures::pixmap(word + QStringLiteral(" Severity"))));
    }
    severity.setTranslate(true);
    severity.setHeaderStyle(QStringLiteral("Severity"));
    lockFixed(grid, col::Severity);
    severity.setAlignment(Qt::AlignCenter);
    severity.setFitToItems(true);
}

void setupCategory(GridView& grid)
{
    grid::GridColumn& category = grid.column(col::Category);
    category.setLocked(true);
    category.clearValueItems();
    // An empty category shows twelve blanks; named categories get their pictures later through
    // addCategoryItems.
    category.addValueItem(ValueItem::ofText(QString(), kEmptyCategory));
    category.setTranslate(true);
    category.setAnnotate(true);
}

// Column setting key -> the columns it shows.
const std::array<std::pair<QString, QList<int>>, 12>& switchableColumns()
{
    // The Variables key switches three columns together: the expander, Variable and Value.
    static const std::array<std::pair<QString, QList<int>>, 12> table{{
        {column::Variables, {col::Expand, col::Variable, col::Value}},
        {column::Project, {col::Project}},
        {column::Severity, {col::Severity}},
        {column::Date, {col::Time}},
        {column::Flag, {col::Flag}},
        {column::Category, {col::Category}},
        {column::Function, {col::Function}},
        {column::Description, {col::Description}},
        {column::User, {col::User}},
        {column::Machine, {col::Computer}},
        {column::Application, {col::Application}},
        {column::Event, {col::Name}},
    }};
    return table;
}

// Rounds to whole pixels: 8.765 per character over 20 characters is 175.3, so 175.
int widthOf(float perCharacter, int characters) { return qRound(perCharacter * float(characters)); }

} // namespace

// These captions set the 18 columns in the order col relies on; InValueList finds columns by these
// texts.
const QStringList& gridCaptions()
{
    static const QStringList captions{
        QStringLiteral("Variable Number"), QStringLiteral(" "),         QStringLiteral("ID"),
        QStringLiteral("Icon"),            QStringLiteral("Time"),      QStringLiteral("Computer"),
        QStringLiteral("Flag"),            QStringLiteral("Application"), QStringLiteral("Category"),
        QStringLiteral("Function"),        QStringLiteral("Name"),      QStringLiteral("Description"),
        QStringLiteral("Severity"),        QStringLiteral("Project"),   QStringLiteral("User"),
        QStringLiteral("Notified"),        QStringLiteral("Variable"),  QStringLiteral("Value"),
    };
    return captions;
}

void SetupGrid(GridView& grid)
{
    // The columns are created from the captions first, since every later call indexes them.
    grid.setColumns(gridCaptions());
    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);

    grid.addStyle(QStringLiteral("Variable Number"));
    grid.column(col::VariableNumber).setHeaderStyle(QStringLiteral("Variable Number"));
    // VariableNumber, ID and Icon are locked and hidden; no Column setting switches them.
    lockFixed(grid, col::VariableNumber, false);
    lockFixed(grid, col::ID, false);
    setupExpander(grid);
    pictureStyle(grid, QStringLiteral("Icon"), QString());
    grid.column(col::Icon).setHeaderStyle(QStringLiteral("Icon"));
    lockFixed(grid, col::Icon, false);
    setupFlag(grid);
    setupSeverity(grid);
    setupCategory(grid);
    // The remaining text columns are locked but stay resizable, and visible until hideGridColumns
    // runs.
    for (int column : {col::Time, col::Computer, col::Application, col::Project, col::Function, col::Name,
                       col::Description, col::User, col::Variable, col::Value})
        grid.column(column).setLocked(true);
    // The time is shown for every event, one at midnight included.
    grid.column(col::Time).setNumberFormat(QStringLiteral("Short Date Long Time"));
    // Comes last, so the Column settings override the visibility lockFixed gave the Expand, Flag
    // and Severity columns.
    hideGridColumns(grid);
}

void MoveGridColumns(GridView& grid)
{
    static constexpr std::array order{col::VariableNumber, col::Expand,    col::ID,          col::Flag,
                                      col::Severity,       col::Icon,      col::Time,        col::Project,
                                      col::Application,    col::Name,      col::Category,    col::Function,
                                      col::Variable,       col::Value,     col::Description, col::User,
                                      col::Computer};
    // The display position is the index in `order`. Notified is not listed, so its position is
    // left unchanged.
    for (int position = 0; position < int(order.size()); ++position)
        grid.column(order[std::size_t(position)]).setDisplayPosition(position);
}

void hideGridColumns(GridView& grid)
{
    // Reads each key anew from the store; any value other than exactly "show", an absent key
    // included, hides that key's columns.
    for (const auto& [key, columns] : switchableColumns()) {
        const bool shown = columnIsShown(key);
        for (int column : columns)
            grid.column(column).setVisible(shown);
    }
}

// Depends only on the point size, so two fonts of the same size get the same width per character.
float characterWidth(const GridView& grid) { return looks::pointSize(grid.font()) * kPixelsPerPoint; }

void Autosize(GridView& grid, const ColMaxLen& lengths, const QString& Which)
{
    // With AutoSize off, every width stays as it is.
    if (!readAutoSize())
        return;
    const float perCharacter = characterWidth(grid);
    const auto size = [&](int column, int characters) {
        // The time column is measured against the widest date texts the grid can produce, not
        // against the loaded texts.
        const QStringList texts = column == col::Time ? grid::widestDates() : lengths.longestTexts(column);
        // The larger of the rule width and the width the grid needs to show the texts wins. With a
        // 10-point font and an entry of 9, the rule gives 79 pixels.
        grid.column(column).setWidth(std::max(widthOf(perCharacter, characters), grid.widthToShow(column, texts)));
    };
    // "Variables" sizes only the two variable columns and returns; any other text sizes the event
    // columns.
    if (Which == QLatin1String("Variables")) {
        for (int column : {col::Variable, col::Value})
            size(column, lengths[column]);
        return;
    }
    // The time column uses the fixed 20 characters instead of a ColMaxLen entry.
    size(col::Time, kTimeCharacters);
    for (int column : {col::Computer, col::Application, col::Category, col::Function, col::Name, col::Project,
                       col::User})
        size(column, lengths[column]);
    // Description gets three characters more than its longest text: an entry of 40 is sized as 43
    // characters, 377 pixels at 10 points.
    size(col::Description, lengths[col::Description] + 3);
}

bool InValueList(const GridView& grid, const QString& Column, const QString& Text)
{
    // Finds the column by its caption, so `Column` must be one of gridCaptions.
    const int index = grid.columnIndex(Column);
    return grid.column(index).findValueItem(Text) != nullptr;
}

void addCategoryItems(GridView& grid, const QList<std::pair<QString, QVariant>>& categories)
{
    QList<ValueItem> items;
    for (const auto& [category, icon] : categories) {
        // A category already in the column's value list is skipped, so it keeps its first picture.
        if (!InValueList(grid, QStringLiteral("Category"), category))
            items.append(ValueItem::ofPicture(category, pictures::pixmap(pictures::categoryPictureKey(icon))));
    }
    // The new items are added in one call after the scan.
    grid.column(col::Category).addValueItems(items);
}

void setColumnDividers(GridView& grid)
{
    // Every column gets a divider, hidden ones included.
    for (int column = 0; column < grid.columnCount(); ++column)
        grid.column(column).setDivider(true);
}

} // namespace tracelet::viewer
