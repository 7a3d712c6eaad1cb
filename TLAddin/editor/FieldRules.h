#pragma once

#include <QString>

// What the editor's text fields may hold: every value ends up inside one
// line of a Visual Basic source file written in its code page.
namespace tracelet::addin::fieldrules {

inline const QString kCommaMessage = QStringLiteral(
    "Commas and Apostrophes are not allowed in Category,\r\nName or Description Fields.  Removing.");
inline const QString kCodePageMessage = QStringLiteral(
    "Characters that a Visual Basic source file cannot hold are not allowed in Application, Name, Category or "
    "Description fields.");
inline const QString kValidationTitle = QStringLiteral("Validation Error");
inline const QString kNameExistsMessage = QStringLiteral("Name already exists.\r\nPlease choose another");

// The longest line a Visual Basic source file holds.
constexpr qsizetype kLongestLine = 1023;

bool hasCommaOrApostrophe(const QString& text);
// Each comma becomes "-", each apostrophe goes.
QString withoutCommas(const QString& text);
// Each line break (CR LF, CR, LF or a paragraph break) becomes one blank.
QString withoutLineBreaks(const QString& text);
// Whether the source file's code page holds every character of the text.
bool sourceCanHold(const QString& text);
// Tells the user and answers true when the logging line is longer than a
// source line can be.
bool refuseTooLong(const QString& line);

} // namespace tracelet::addin::fieldrules
