#pragma once

#include "TLViewer/reports/ReportDefinition.h"

#include <QString>

#include <optional>

// The analysis report the user chose: its word kept under "BWEventViewer",
// section "Reports", key "Template" of the settings store, and compared as
// exact text.
namespace tracelet::viewer {

// "User", "Machine", "Application", "Event" or "Severity".
QString choiceWord(ReportKind kind);

// The stored word; empty when none is stored.
QString storedReportChoice();
void storeReportChoice(ReportKind kind);

// The report the stored word names (read once), or nullopt for no or any
// other text.
std::optional<ReportKind> chosenReport();

} // namespace tracelet::viewer
