#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The windows' picture set: every 16 x 16 picture the editor's tree, combos
// and variable list and the event grids show, each under one key. Keys match
// without regard to case. The set holds:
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
//   which an event's icon number picks (categoryPictureKey()).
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

// The toolbar pictures, apart from the set: one 16 x 16 picture per command,
// named by the command, for every window's toolbar: "Resume", "Pause",
// "Maintain Events", "Close", "Page Setup", "Print Preview", "Print",
// "Export", "Configure", "Delete", "Filter", "Print Report", "Report
// Preview", "Select Report", "Options", "NT Events", and the preview's
// "First Page", "Previous Page", "Next Page", "Last Page", "Zoom In",
// "Zoom Out", "Fit Width". Keys match without regard
// to case; an unknown one is run-time error 35601.
const QStringList& commandKeys();
QIcon commandIcon(const QString& command);
QPixmap commandPixmap(const QString& command);
QImage commandImage(const QString& command);

} // namespace tracelet::pictures
