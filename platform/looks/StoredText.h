#pragma once

#include <QString>

// Reading the text of a stored setting as the windows' settings code does:
// a failed conversion is a run-time error the guard reports, 13 ("Type
// mismatch") for text that is no truth value or number, 6 ("Overflow") for
// a number beyond the type. Blanks around the text are ignored.
namespace tracelet::looks {

// "True" or "False" in any letter case, or a number (non-zero is true).
bool toBoolean(const QString& text);
// A decimal number (fraction and exponent allowed, "." as the separator)
// as a single-precision number: "8.25" stays 8.25.
float toSingle(const QString& text);
// A number as a 32-bit whole number, a fraction rounded half to even.
qint32 toLong(const QString& text);

// How a truth value is stored: "True" or "False".
QString booleanText(bool value);
// How a single-precision number is stored: up to seven significant digits,
// read back the same by toSingle ("8.5", "10", "8.25").
QString singleText(float value);

} // namespace tracelet::looks
