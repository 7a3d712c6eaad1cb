/*
 * Builds a GridView bound to a GridArray of twenty event rows by default, set up the way the event
 * windows do it. The number and ID columns are hidden, Expand is a fixed 20-pixel picture column,
 * Flag and Severity are translated through value items, and Time is shown as a date. Tests
 * construct it, optionally call show(), and find cells on screen through cellCentre.
 */
#pragma once

#include "platform/grid/GridArray.h"
#include "platform/grid/GridView.h"

#include <QDateTime>
#include <QPixmap>
#include <QTest>

// A small event grid as the windows set one up: eight columns, the outline
// column showing pictures, flags and severities translated, every row an
// event of its own.
struct GridFixture {
    // Column numbers in the array, in the same order as the names given to setColumns.
    enum Column { VariableNumber, Expand, Id, Flag, Severity, Time, Name, Description };

    tracelet::grid::GridArray array{8};
    tracelet::grid::GridView grid;
    // Solid 16-pixel squares, green and red, so a picture shown in a cell can be told by its
    // colour.
    QPixmap plus = picture(Qt::darkGreen);
    QPixmap flag = picture(Qt::red);

    static QPixmap picture(Qt::GlobalColor colour)
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        return pixmap;
    }

    // Row n is stamped n minutes after 9:00 on one fixed day, so times rise with the row; row 3 is
    // 9:03.
    static QDateTime timeOf(int row) { return QDateTime(QDate(2024, 3, 5), QTime(9, 0).addSecs(row * 60)); }

    explicit GridFixture(int rows = 20)
    {
        using namespace tracelet::grid;
        grid.setColumns({QStringLiteral("Variable Number"), QStringLiteral("Expand"), QStringLiteral("ID"),
                         QStringLiteral("Flag"), QStringLiteral("Severity"), QStringLiteral("Time"),
                         QStringLiteral("Name"), QStringLiteral("Description")});
        array.resize(rows, 8);
        for (int row = 0; row < rows; ++row) {
            array.setValue(row, VariableNumber, CellValue(0));
            array.setValue(row, Expand, CellValue(1));
            array.setValue(row, Id, CellValue(100 + row));
            // Every third row is flagged (0, 3, 6 and so on). Odd rows are High and even rows Low.
            array.setValue(row, Flag, CellValue(row % 3 == 0));
            array.setValue(row, Severity, CellValue(row % 2 ? QStringLiteral("High") : QStringLiteral("Low")));
            array.setValue(row, Time, CellValue(timeOf(row)));
            array.setValue(row, Name, CellValue(QStringLiteral("Saved %1").arg(row)));
            array.setValue(row, Description, CellValue(QStringLiteral("Short")));
        }
        GridColumn& number = grid.column(QStringLiteral("Variable Number"));
        number.setVisible(false);
        grid.column(QStringLiteral("ID")).setVisible(false);
        GridColumn& expand = grid.column(QStringLiteral("Expand"));
        expand.setResizable(false);
        expand.setWidth(20);
        expand.setExported(false);
        expand.setTranslate(true);
        // A cell holding 1 shows the green picture in place of its value.
        expand.addValueItem(ValueItem::ofPicture(QStringLiteral("1"), plus));
        GridColumn& flags = grid.column(QStringLiteral("Flag"));
        flags.setNumberFormat(QStringLiteral("True/False"));
        flags.setTranslate(true);
        flags.setAnnotate(true);
        // True shows the red flag and False a single space, so unflagged rows look empty.
        flags.addValueItem(ValueItem::ofPicture(QStringLiteral("True"), flag));
        flags.addValueItem(ValueItem::ofText(QStringLiteral("False"), QStringLiteral(" ")));
        grid.column(QStringLiteral("Severity")).setTranslate(true);
        grid.column(QStringLiteral("Severity")).addValueItem(ValueItem::ofPicture(QStringLiteral("High"), flag));
        grid.column(QStringLiteral("Time")).setNumberFormat(QStringLiteral("General Date"));
        grid.column(QStringLiteral("Time")).setWidth(160);
        grid.column(QStringLiteral("Description")).setWidth(120);
        grid.bind(&array);
        grid.resize(700, 400);
    }

    // Shows the grid on the screen.
    bool show()
    {
        grid.show();
        // Returns whether the grid was exposed in time, as qWaitForWindowExposed reports.
        return QTest::qWaitForWindowExposed(&grid);
    }

    // The centre of a cell in the viewport's coordinates.
    QPoint cellCentre(int row, int column) const { return grid.visualRect(grid.model()->index(row, column)).center(); }
};
