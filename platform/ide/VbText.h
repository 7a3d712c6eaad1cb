#pragma once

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
// The identifier at the start of the text, without a type character.
QString leadingIdentifier(const QString& text);
// Whether the name is a valid identifier: a letter, then letters, digits and
// underscores, at most 40 characters.
bool isIdentifier(const QString& name);

} // namespace tracelet::ide::vbtext
