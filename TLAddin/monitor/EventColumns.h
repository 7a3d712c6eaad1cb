#pragma once

#include "platform/grid/LongestTexts.h"

#include <QString>
#include <QStringList>

#include <array>

// The layout of the tool window's event array: 18 columns, one row per event
// and, under an opened event, one row per further captured variable.
namespace tracelet::monitor {

enum Col : int {
    VariableNumber = 0,
    Expand = 1,
    ID = 2,
    Flag = 3,
    Severity = 4,
    Time = 5,
    Application = 6,
    Icon = 7,
    Category = 8,
    Name = 9,
    Project = 10,
    Function = 11,
    Description = 12,
    User = 13,
    Computer = 14,
    Notified = 15,
    Variable = 16,
    Value = 17,
};
inline constexpr int kColumnCount = 18;

// The columns' captions, by index.
inline const QStringList& captions()
{
    static const QStringList list = {
        QStringLiteral("Variable Number"), QStringLiteral("Expand"), QStringLiteral("ID"),
        QStringLiteral("Flag"), QStringLiteral("Severity"), QStringLiteral("Time"),
        QStringLiteral("Application"), QStringLiteral("Icon"), QStringLiteral("Category"),
        QStringLiteral("Name"), QStringLiteral("Project"), QStringLiteral("Function"),
        QStringLiteral("Description"), QStringLiteral("User"), QStringLiteral("Computer"),
        QStringLiteral("Notified"), QStringLiteral("Variable"), QStringLiteral("Value")};
    return list;
}

// The outline values of the "Expand" column; above Minus is a variable row.
inline constexpr int Blank = 0, Plus = 1, Minus = 2, Vertical = 3, Horizontal = 4;

// The greatest text length ever loaded into each column, and the longest
// texts themselves, measured in the grid font for the widths; it only grows.
struct ColMaxLen {
    std::array<qint32, kColumnCount> lengths{};
    grid::LongestTexts texts;
    qint32 operator[](std::size_t column) const { return lengths[column]; }
};

} // namespace tracelet::monitor
