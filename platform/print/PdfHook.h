#pragma once

#include <QString>

#include <optional>

// The one way to print without a print queue: with TRACELET_PRINT_TO_PDF set
// to a folder, every print job of every window lands there as a numbered PDF
// ("print-0001.pdf", "print-0002.pdf", ...) instead of going to the window's
// printer.
namespace tracelet::print {

// The hook's folder, or nullopt when the variable is unset or empty.
std::optional<QString> pdfHookFolder();

// Reserves the next free numbered file in `folder` (creating the folder) and
// returns its path; numbers follow the highest one there, so jobs of several
// processes never share a file. Throws tracelet::Error when the folder cannot
// be written.
QString reserveHookFile(const QString& folder);

} // namespace tracelet::print
