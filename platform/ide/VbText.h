#pragma once

#include "platform/ide/CodePage.h"

#include <QString>
#include <QStringList>

// Small readers of Visual Basic statement text.
namespace tracelet::ide::vbtext {

// The statement without its comment (an apostrophe outside a string, or Rem).
QString stripComment(const QString& statement);
// Whether a physical line continues on the next one (ends in " _").
bool continues(const QString& line);
// Splits at commas outside parentheses and strings.
QStringList splitList(const QString& text);
// The statements of one line of code (already without its comment), split at
// colons outside strings ("a:=1" names an argument, no split); each trimmed,
// empty ones left out. A "Rem" statement ends the line.
QStringList splitStatements(const QString& code);
// Whether the character may stand in a name: a letter, a digit, an
// underscore, or any character the code page writes in two bytes.
bool isNameChar(QChar c, const CodePage& codePage);
// The identifier at the start of the text, without a type character.
QString leadingIdentifier(const QString& text, const CodePage& codePage);
// Whether the name is a valid identifier: a letter (or a character the code
// page writes in two bytes), then name characters, at most 40 characters.
bool isIdentifier(const QString& name, const CodePage& codePage);
// The name as names compare: letters of one byte in the code page without
// regard to case, characters of two bytes exactly (γa and Γa are two names).
QString nameKey(const QString& name, const CodePage& codePage);
// Whether two names are one: nameKey(a) == nameKey(b), without building them.
bool sameName(QStringView a, QStringView b, const CodePage& codePage);

} // namespace tracelet::ide::vbtext
