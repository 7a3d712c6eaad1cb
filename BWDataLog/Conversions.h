#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The text conversions of the logging call. Failures are tracelet::Error of
// kind "TypeMismatch" or "Overflow" naming `what` and the text.
namespace tracelet::bwdatalog::conversions {

// A 32-bit signed number from decimal text; blanks around it are ignored and
// a fraction rounds to even (" 12" is 12, "2.5" is 2).
qint32 toLong(const QString& text, const QString& what);

// "True" or "False" in any case, or a number (0 is false).
bool toBoolean(const QString& text, const QString& what);

// Throws tracelet::Error "InvalidArgument" naming `what` when `text` holds a
// lone UTF-16 surrogate: stored, it would be no valid UTF-8, which other
// readers of the database cannot decode (the bus refuses such text too).
void requireWholeCharacters(QStringView text, const QString& what);

// The text of a plain value: text unchanged, numbers in decimal, Booleans as
// "True" or "False". Empty for anything else (arrays, structures, paths).
std::optional<QString> plainText(const QVariant& value);

// The least UTF-16 units plainText(value) holds, found without converting it:
// a text's own, a whole number's digits, "True" or "False", one for any other
// number, none for what has no plain text.
qsizetype leastTextUnits(const QVariant& value);

} // namespace tracelet::bwdatalog::conversions
