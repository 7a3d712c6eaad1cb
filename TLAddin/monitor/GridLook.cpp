// The grid's columns and look, the status line and the column widths.

#include "TLAddin/monitor/ConfigSettings.h"
#include "TLAddin/monitor/docAddIn.h"
#include "platform/base/RuntimeGuard.h"
#include "platform/grid/GridView.h"
#include "platform/grid/NumberFormat.h"
#include "platform/looks/Colours.h"
#include "platform/looks/Fonts.h"
#include "platform/looks/StoredText.h"
#include "platform/pictures/Pictures.h"

#include <QLabel>

namespace tracelet::monitor {

namespace {

// Autosize never makes a column wider than this.
constexpr int kWidestColumn = 2000; // pixels

bool setting(const QString& key, const QString& defaultValue)
{
    return looks::toBoolean(config::get(key, defaultValue));
}

} // namespace

// The grid as designed: widths (twips), number formats, the named styles.
void designGrid(grid::GridView& grid)
{
    // Widths are divided by 15 to get pixels, with the remainder dropped; for example, 2725 twips
    // give 181 pixels.
    const int widths[kColumnCount] = {609, 397, 820, 529, 529, 2963, 2725, 556, 2725,
                                      2725, 2725, 2725, 2064, 2725, 2725, 2725, 2725, 2725};
    for (int c = 0; c < kColumnCount; ++c)
        grid.column(c).setWidth(widths[c] / 15);
    grid.column(Flag).setNumberFormat(QStringLiteral("True/False"));
    // The time is shown for every event, one at midnight included.
    grid.column(Time).setNumberFormat(QStringLiteral("Short Date Long Time"));
    grid.column(Variable).setNumberFormat(QStringLiteral("Standard"));
    grid.column(Value).setNumberFormat(QStringLiteral("Standard"));
    // The outline glyphs are no data: a CSV file leaves them out.
    grid.column(Expand).setExported(false);
    // The named styles that SetupGrid uses as header styles and as the Expand cell style.
    for (const char* name : {"Expand", "Icon", "Severity", "Flag", "Variable Number", "ExpandCol"})
        grid.addStyle(QString::fromLatin1(name));
    grid.style(QStringLiteral("ExpandCol")).alignment = Qt::AlignCenter;
    // Translucent backgrounds for the selected and highlighted rows, used by UpdateSettings when
    // background bitmaps are on.
    grid.addStyle(QStringLiteral("BackBitmapSelected")).background = QColor(255, 255, 204, 160);
    grid.addStyle(QStringLiteral("BackBitmapHighlight")).background = QColor(204, 221, 255, 160);
    grid.setCellTips(true);
    grid.setCellTipDelay(500);
}

void docAddIn::WriteSysMessage(const QString& Text)
{
    run(QStringLiteral("WriteSysMessage"), [&](guard::Procedure& p) {
        // The clear timer is stopped before the text changes and started again after, so each
        // message gets a full period from when it was written.
        p(1, [this] { tmrClearMessage.stop(); });
        p(2, [&] { lblSysMessage->setText(Text); });
        p(3, [this] { lblSysMessage->setVisible(true); });
        p(4, [this] { tmrClearMessage.start(); });
    });
}

void docAddIn::tmrClearMessage_Timer()
{
    handle(QStringLiteral("tmrClearMessage_Timer"), [this](guard::Procedure& p) {
        // Hides the message and stops the timer, so the timer fires once per message.
        p(1, [this] { lblSysMessage->setVisible(false); });
        p(2, [this] { tmrClearMessage.stop(); });
    });
}

void docAddIn::Autosize(const QString& Which)
{
    run(QStringLiteral("Autosize"), [&](guard::Procedure& p) {
        float S = 0;
        // S is 90 percent of the grid font's point size, the pixels per unit of width. Example: at
        // 8.5 points S is 7.65, so 20 units give at least 153 pixels.
        p(1, [&] { S = looks::pointSize(TDBGrid1->font()) * 0.9f; });
        bool on = false;
        // AutoSize is off unless it is stored; with it off, or with fewer than two rows, no width
        // changes.
        p(2, [&] { on = setting(QStringLiteral("AutoSize"), QStringLiteral("False")); });
        if (!on || EventArray.rowCount() < 2)
            return;
        // The rule's width is the least; a column is made wider when its
        // longest texts or its header need more in the grid font.
        const auto width = [&](const char* caption, double units) {
            // The time column is measured with the widest dates, because writeColumn never records
            // time texts.
            const int column = TDBGrid1->columnIndex(QString::fromLatin1(caption));
            const QStringList texts = column == Time ? grid::widestDates() : colMaxLen.texts.of(column);
            const double pixels = std::max<double>(S * units, TDBGrid1->widthToShow(column, texts));
            TDBGrid1->column(column).setWidth(int(std::min<double>(pixels, kWidestColumn)));
        };
        const auto len = [this](int c) { return double(colMaxLen[std::size_t(c)]); };
        if (Which == QStringLiteral("Variables")) {
            p(4, [&] {
                width("Variable", len(Variable));
                width("Value", len(Value));
            });
            return;
        }
        p(5, [&] {
            // Time gets a fixed 14 units. Category and Description get 5 and 3 units over their
            // longest length, and Variable and Value a fixed 8 in this pass.
            width("Time", 14);
            width("Application", len(Application));
            width("Category", len(Category) + 5);
            width("Name", len(Name));
            width("Project", len(Project));
            width("Function", len(Function));
            width("Description", len(Description) + 3);
            width("User", len(User));
            width("Computer", len(Computer));
            width("Notified", len(Notified));
            width("Variable", 8);
            width("Value", 8);
        });
    });
}

bool docAddIn::InValueList(const QString& ColumnName, const QString& ItemValue)
{
    bool found = false;
    run(QStringLiteral("InValueList"), [&](guard::Procedure& p) {
        // Every value item is compared exactly. If the scan fails, found keeps whatever it had
        // reached.
        p(1, [&] {
            const grid::GridColumn& column = TDBGrid1->column(ColumnName);
            for (int i = 0; i < column.valueItemCount(); ++i)
                if (column.valueItem(i).value == ItemValue)
                    found = true;
        });
    });
    return found;
}

void docAddIn::SetupGrid()
{
    run(QStringLiteral("SetupGrid"), [this](guard::Procedure& p) {
        grid::GridView& g = *TDBGrid1;
        const auto column = [&g](const char* caption) -> grid::GridColumn& {
            return g.column(QString::fromLatin1(caption));
        };
        const auto picture = [](const char* key) { return pictures::pixmap(QString::fromLatin1(key)); };
        p(2, [&] {
            // Variable Number, ID and Icon are locked, hidden and fixed in width: they hold values
            // the grid keeps but never shows.
            grid::GridColumn& c = column("Variable Number");
            c.setHeaderStyle(QStringLiteral("Variable Number"));
            c.setLocked(true);
            c.setVisible(false);
            c.setResizable(false);
        });
        p(3, [&] {
            grid::GridColumn& c = column("ID");
            c.setVisible(false);
            c.setLocked(true);
            c.setResizable(false);
        });
        p(4, [&] {
            grid::GridColumn& c = column("Expand");
            c.setHeaderStyle(QStringLiteral("Expand"));
            c.setLocked(true);
            c.setResizable(false);
            c.setCellStyle(QStringLiteral("ExpandCol"));
            // The item values 0 to 4 follow Blank, Plus, Minus, Vertical and Horizontal in
            // EventColumns.h, so a stored 3 shows the Vertical picture.
            c.clearValueItems();
            const char* glyphs[] = {"Blank", "Plus", "Minus", "Vertical", "Horizontal"};
            for (int v = 0; v < 5; ++v)
                c.addValueItem(grid::ValueItem::ofPicture(QString::number(v), picture(glyphs[v])));
            c.setTranslate(true);
            c.setFitToItems(true);
        });
        p(5, [&] {
            grid::GridColumn& c = column("Icon");
            c.setHeaderStyle(QStringLiteral("Icon"));
            c.setLocked(true);
            c.setResizable(false);
            c.setVisible(false);
        });
        p(6, [&] { g.style(QStringLiteral("Flag")).picture = picture("FlagHead"); });
        p(7, [&] {
            grid::GridColumn& c = column("Flag");
            c.setHeaderStyle(QStringLiteral("Flag"));
            c.setLocked(true);
            // Flag shows a picture for True and a blank for False, matching its True/False number
            // format in designGrid.
            c.clearValueItems();
            c.addValueItem(grid::ValueItem::ofPicture(QStringLiteral("True"), picture("Flag")));
            c.addValueItem(grid::ValueItem::ofText(QStringLiteral("False"), QStringLiteral(" ")));
            c.setTranslate(true);
            c.setAnnotate(true);
            c.setResizable(false);
            c.setFitToItems(true);
        });
        p(8, [&] { g.style(QStringLiteral("Severity")).picture = picture("SeverityHead"); });
        p(9, [&] {
            grid::GridColumn& c = column("Severity");
            c.clearValueItems();
            // The three severity texts each translate to a picture.
            c.addValueItem(grid::ValueItem::ofPicture(QStringLiteral("Low"), picture("Low Severity")));
            c.addValueItem(grid::ValueItem::ofPicture(QStringLiteral("Moderate"), picture("Moderate Severity")));
            c.addValueItem(grid::ValueItem::ofPicture(QStringLiteral("High"), picture("High Severity")));
            c.setTranslate(true);
            c.setAnnotate(true);
            c.setHeaderStyle(QStringLiteral("Severity"));
            c.setLocked(true);
            c.setResizable(false);
            c.setFitToItems(true);
        });
        p(10, [&] {
            grid::GridColumn& c = column("Category");
            // Unlike Flag and Severity, Category gets no value items in this step.
            c.setLocked(true);
            c.setAnnotate(true);
            c.setTranslate(true);
        });
        p(11, [&] { column("Time").setLocked(true); });
        p(12, [&] {
            // After this step every column except Notified is locked.
            for (const char* caption : {"Computer", "Application", "Project", "Function", "Name", "Description", "User",
                                        "Variable", "Value"})
                column(caption).setLocked(true);
        });
    });
}

void docAddIn::UpdateSettings()
{
    run(QStringLiteral("UpdateSettings"), [this](guard::Procedure& p) {
        grid::GridView& g = *TDBGrid1;
        p(1, [&] {
            // HeadRows must be 0 or 1; any other value throws RuntimeFailure 380 and leaves the
            // header lines as they were.
            const qint32 headRows = looks::toLong(config::get(QStringLiteral("HeadRows"), QStringLiteral("0")));
            if (headRows != 0 && headRows != 1)
                throw guard::RuntimeFailure(380);
            g.setMultipleLines(headRows == 1);
        });
        p(2, [&] {
            const QString display = config::get(QStringLiteral("GridDisplay"), QStringLiteral("Project"));
            // An unknown GridDisplay value leaves both columns' visibility unchanged.
            if (display == QStringLiteral("Project")) {
                g.column(QStringLiteral("Project")).setVisible(true);
                g.column(QStringLiteral("Application")).setVisible(false);
            } else if (display == QStringLiteral("Application")) {
                g.column(QStringLiteral("Project")).setVisible(false);
                g.column(QStringLiteral("Application")).setVisible(true);
            } else if (display == QStringLiteral("Both")) {
                g.column(QStringLiteral("Project")).setVisible(true);
                g.column(QStringLiteral("Application")).setVisible(true);
            }
        });
        p(3, [&] {
            // The stored font falls back to MS Sans Serif at 8.5 points.
            const looks::StoredFont defaults{QStringLiteral("MS Sans Serif"), 8.5f};
            g.setFont(looks::font(looks::readFont(config::kApplication, config::kSection, defaults)));
        });
        // Column dividers default to on and row dividers to off; each column gets the same divider
        // setting.
        const bool columnDividers = p.test(4, [] { return setting(QStringLiteral("ColumnDividers"), QStringLiteral("True")); });
        p(4, [&] {
            for (int c = 0; c < g.columnCount(); ++c)
                g.column(c).setDivider(columnDividers);
        });
        const bool rowDividers = p.test(5, [] { return setting(QStringLiteral("RowDividers"), QStringLiteral("False")); });
        p(5, [&] { g.setRowDividers(rowDividers); });
        // Background bitmaps switch both the paper picture and the translucent styles from
        // designGrid. Turning them off restores the Selected and HighlightRow styles.
        if (p.test(6, [] { return setting(QStringLiteral("BackgroundBitmaps"), QStringLiteral("False")); })) {
            p(6, [&] {
                g.setBackgroundPicture(pictures::pixmap(QStringLiteral("Paper")));
                g.setSelectedStyle(QStringLiteral("BackBitmapSelected"));
                g.setHighlightRowStyle(QStringLiteral("BackBitmapHighlight"));
            });
        } else {
            p(6, [&] {
                g.setBackgroundPicture(QPixmap());
                g.setSelectedStyle(QStringLiteral("Selected"));
                g.setHighlightRowStyle(QStringLiteral("HighlightRow"));
            });
        }
        if (p.test(7, [] { return setting(QStringLiteral("AltRowColors"), QStringLiteral("True")); })) {
            p(7, [&] {
                g.setAlternatingRows(true);
                // With no stored AltColorValue, the even rows take the button-face colour.
                const qint32 colour = looks::toLong(
                    config::get(QStringLiteral("AltColorValue"), QString::number(looks::kButtonFace)));
                g.style(QStringLiteral("EvenRow")).background = looks::colour(colour);
            });
        } else {
            p(7, [&] { g.setAlternatingRows(false); });
        }
        p(8, [&] {
            grid::PrintSettings& print = g.printSettings();
            // The header defaults to empty, and column headers repeat on each page unless
            // RepeatColHeaders is stored as false.
            print.pageHeader = config::get(QStringLiteral("PrintHead"));
            print.pageFooter = config::get(QStringLiteral("PrintFoot"), QStringLiteral("\\t\\p"));
            print.repeatColumnHeaders = setting(QStringLiteral("RepeatColHeaders"), QStringLiteral("True"));
        });
        // One refresh after every change shows them all together.
        p(9, [&] { g.refresh(); });
    });
}

} // namespace tracelet::monitor
