#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The windows' picture set: every 16 x 16 picture the editor's tree, combos
// and variable list, the event grids and the viewer's toolbar show, each
// under one key. Keys match without regard to case. The set holds:
//
// - the editor's pictures "EventEnabled", "EventDisabled", "Application",
//   "Low", "Moderate", "High", "Flagged", "SysInfo", "Function",
//   "GlobalVar", "LocalVar", "ModuleVar", "Description", "Project",
//   "Property", "Module";
// - the grids' pictures "Description", "Paper" (a tile for the paper
//   background), "FlagHead", "Blank" (empty), "Flag", "SeverityHead",
//   "Low Severity", "Moderate Severity", "High Severity", "Minus", "Plus",
//   "Vertical", "Horizontal";
// - "Other" and the 59 category pictures (categoryKeys(), "a" to "ggg"),
//   which an event's icon number picks (categoryPictureKey());
// - the viewer's toolbar pictures, each named for its command: "Print
//   Report", "Select Report", "Report Preview", "Page Setup", "Print
//   Preview", "Print", "Export", "Filter", "Options", "NT Events", "Delete".
//
// Pictures are drawn the first time they are asked for; the pixmap and icon
// calls need the GUI application, the key calls do not. GUI thread only.
namespace tracelet::pictures {

// The run-time error of a key the set or an image list does not hold.
inline constexpr qint32 kElementNotFound = 35601;

// Every key of the set, in the order listed above (no key twice).
const QStringList& keys();
bool contains(const QString& key);

// The picture under `key`; an unknown key is run-time error 35601
// ("Element not found").
QIcon icon(const QString& key);
QPixmap pixmap(const QString& key);
QImage image(const QString& key);

} // namespace tracelet::pictures
