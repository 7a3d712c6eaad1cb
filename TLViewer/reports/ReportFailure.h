#pragma once

#include "TLViewer/reports/ReportDefinition.h"

#include <QString>

#include <exception>

class QWidget;

// What the user is told when a report cannot be read, printed or written: a
// message box titled "Tracelet 2000" naming the problem.
namespace tracelet::viewer {

void tellFailure(const QString& text, QWidget* owner = nullptr);
void tellLoadFailure(ReportKind kind, const std::exception& failure);
// "No Printer Available" when there is nowhere to print.
void tellPrintFailure(ReportKind kind, const std::exception& failure, QWidget* owner = nullptr);

} // namespace tracelet::viewer
