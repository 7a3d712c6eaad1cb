#pragma once

#include "platform/looks/Fonts.h"

#include <QFont>
#include <QString>

#include <array>

// The viewer's preferences in the settings store, application
// "BWEventViewer": the section and key names, and the readers that apply each
// key's default. A value that does not convert reads as its default.
namespace tracelet::viewer {

inline const QString kViewerApp = QStringLiteral("BWEventViewer");

namespace section {
inline const QString Config = QStringLiteral("Config");
inline const QString Filter = QStringLiteral("Filter");
inline const QString FilterValues = QStringLiteral("FilterValues");
inline const QString Column = QStringLiteral("Column");
inline const QString Reports = QStringLiteral("Reports");
} // namespace section

// Switch words, compared exactly.
inline const QString kFilterOn = QStringLiteral("filter");
inline const QString kFilterOff = QStringLiteral("dontfilter");
inline const QString kShow = QStringLiteral("show");
inline const QString kDontShow = QStringLiteral("dontshow");

// "Config" section (read and written directly, each read with its default).
namespace config {
inline const QString FontName = QStringLiteral("FontName");
inline const QString FontBold = QStringLiteral("FontBold");
inline const QString FontItalic = QStringLiteral("FontItalic");
inline const QString FontSize = QStringLiteral("FontSize");
inline const QString FontStrikethru = QStringLiteral("FontStrikethru");
inline const QString FontUnderline = QStringLiteral("FontUnderline");
inline const QString AutoSize = QStringLiteral("AutoSize");
inline const QString ColumnDividers = QStringLiteral("ColumnDividers");

inline const QString kDefaultFontName = QStringLiteral("Courier");
inline constexpr double kDefaultFontSize = 10;
} // namespace config

// The grid font as stored (Courier, 10 points, without effects when absent).
looks::StoredFont defaultViewerFont();

// Reads a "Config" text with its default.
QString readConfig(const QString& key, const QString& defaultValue);
void writeConfig(const QString& key, const QString& value);
// A "True"/"False" key; text that is no truth value reads as the default.
bool readConfigFlag(const QString& key, bool defaultValue);
void writeConfigFlag(const QString& key, bool value);

// The six font keys; a key that is absent or does not convert reads as its
// default.
looks::StoredFont readViewerFont();
QFont viewerQFont(const looks::StoredFont& font);
// Writes all six font keys.
void writeViewerFont(const looks::StoredFont& font);
// "AutoSize" (default true) and "ColumnDividers" (default true).
bool readAutoSize();
bool readColumnDividers();

// "Filter" / "FilterValues" keys of the switchable filters, in the order the
// filter terms are joined.
namespace filter {
inline const QString Severity = QStringLiteral("Severity");
inline const QString Event = QStringLiteral("Event");
inline const QString Category = QStringLiteral("Category");
inline const QString Application = QStringLiteral("Application");
inline const QString Machine = QStringLiteral("Machine");
inline const QString User = QStringLiteral("User");
inline const QString Time = QStringLiteral("Time");
inline const QString Flagged = QStringLiteral("Flagged");
inline const QString MaxEvents = QStringLiteral("MaxEvents");

inline const std::array<QString, 8> kTermKeys{Severity, Event, Category, Application, Machine, User, Time, Flagged};
} // namespace filter

// True exactly when the key of section "Filter" holds "filter".
bool filterIsOn(const QString& key);
// The "FilterValues" value of a term; empty while its switch is not "filter".
QString filterValue(const QString& key);

// The event limit for a "MaxEvents" text: absent, empty or not a number gives
// 100; a fraction goes to the nearest whole number, halves to the even one;
// beyond 32 bits it is clamped (large: 2,147,483,647; negative: all). A
// result below 1 means every event.
qint32 maxEventsFromText(const QString& text);
qint32 readMaxEvents();
inline constexpr qint32 kDefaultMaxEvents = 100;

// "Column" section keys; a group is shown only when its key holds "show".
namespace column {
inline const QString Flag = QStringLiteral("Flag");
inline const QString Severity = QStringLiteral("Severity");
inline const QString Date = QStringLiteral("Date");
inline const QString Application = QStringLiteral("Application");
inline const QString Project = QStringLiteral("Project");
inline const QString Event = QStringLiteral("Event");
inline const QString Category = QStringLiteral("Category");
inline const QString Function = QStringLiteral("Function");
inline const QString Variables = QStringLiteral("Variables");
inline const QString Description = QStringLiteral("Description");
inline const QString Machine = QStringLiteral("Machine");
inline const QString User = QStringLiteral("User");

inline const std::array<QString, 12> kKeys{Flag,     Severity,  Date,        Application, Project, Event,
                                           Category, Function, Variables, Description, Machine, User};
} // namespace column

bool columnIsShown(const QString& key);

// "Reports" section key "Template" (see reports/ReportChoice.h).
namespace reports {
inline const QString Template = QStringLiteral("Template");
}

} // namespace tracelet::viewer
