#pragma once

#include <QString>

namespace tracelet::grid {

// A grid's print setting record ("Default"). Page header and footer: "\t"
// starts the next of three parts (left, centre, right), "\p" is the page
// number and "\P" the number of pages; other text prints as written.
struct PrintSettings {
    QString pageHeader;
    QString pageFooter;
    bool repeatColumnHeaders = true; // else the column headers print on the first page only
    QString previewCaption = QStringLiteral("Page \\p of \\P");
};

} // namespace tracelet::grid
