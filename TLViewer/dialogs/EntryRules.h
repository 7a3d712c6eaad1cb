#pragma once

#include <QDate>
#include <QString>

#include <limits>

#include <optional>

// How the dialogs read and check what the user typed.
namespace tracelet::viewer {

// Not empty, at least one "@", no blank (nor line break or tab).
bool IsValidEmail(const QString& text);

// A pager ID the contacts page refuses: not a number (empty included), a
// hyphen, or an opening parenthesis with a closing one after it.
bool pagerIdRejected(const QString& text);

// The whole number a spin button steps from: a text that is not a number
// counts as 0, a fraction as its nearest whole number (halves to even).
qint64 spinValue(const QString& text);
// The text after an up or down arrow; down stops at 0, up at `most`.
QString spinUp(const QString& text, qint64 most = std::numeric_limits<qint64>::max());
QString spinDown(const QString& text);

// A limit typed as a whole number from 0 to 2147483647 (blanks around it
// allowed); nullopt otherwise.
std::optional<qint32> wholeLimit(const QString& text);

// A day as the log store and the settings take it: "#M/D/YYYY#".
QString dateLiteral(const QDate& day);
// The day of a "#M/D/YYYY#" text; nullopt for any other text or no such day.
std::optional<QDate> dayOfLiteral(const QString& text);

} // namespace tracelet::viewer
