#pragma once

#include "platform/ide/CodePage.h"

#include <QString>
#include <QStringList>

// The logging line as text: how it is written, cut into arguments and read
// strictly. Plain functions, no environment and no messages.
namespace tracelet::addin::logline {

// The call target that makes a line a logging line.
inline const QString kMarker = QStringLiteral("objBrackwell.LogEvent");
// The category pictures' icon numbers: 1 is "Other", 2 to 60 the rest.
inline constexpr qint32 kFirstIcon = 1;
inline constexpr qint32 kLastIcon = 60;

// The value between double quotes, a quote inside it doubled.
QString quoted(const QString& value);

// One argument cut off the front of a logging call's argument text.
struct Argument {
    // What ended the argument.
    enum class End { Comma, Comment, LineEnd, Junk };

    QString value;       // a quoted argument without its quotes, doubling undone
    bool quoted = false;
    bool closed = true;  // false for a quoted argument without its closing quote
    End end = End::LineEnd;
};

// Cuts the next argument off `text` (leading blanks skipped). A quoted one
// runs to its closing quote, so commas and apostrophes inside it are text;
// a bare one runs to a comma or an apostrophe (the start of a comment). The
// comma after it is consumed; a comment or other text is left in `text`.
Argument cutArgument(QString& text);

// What one line is to the instrumentation.
enum class LineKind {
    NotACall, // no logging call: the marker stands in a comment, a string or another statement
    Damaged,  // a logging call that does not read: reported, never rewritten
    Call,     // a logging call with all its arguments in place
};

// A logging call read from a line.
struct ParsedLine {
    LineKind kind = LineKind::NotACall;
    QString problem;         // for a damaged line: what does not read
    QString indentation;     // the line's leading blanks and tabs
    bool enabled = true;     // false behind a leading apostrophe
    QString sysOpts;         // as written
    QString application;
    QString project;
    QString category;
    QString eventName;
    QString methodName;
    QString comment;
    QString severity;
    QString icon;            // as written
    QString flag;
    QStringList variables;   // the captured names, in order
    QString trailingComment; // the comment after the call with the blanks before it, as written

    // A call whose two numbers are well formed (digits, the icon 1 to 34):
    // only such a line may be rewritten.
    bool strict() const;
};

// Reads one line as it stands in a code module. A logging call is the
// marker (letter case ignored) at the start of the statement, optionally
// behind an apostrophe, then a blank and the arguments: the system-options
// number, seven quoted texts, the icon number, the quoted flag, then pairs
// of a quoted name and the same name bare; a comment may follow. Names are
// read as `codePage`, the code page of the line's module, makes them: any
// character it writes in two bytes belongs to a name, and compares exactly.
ParsedLine parse(const QString& line, const ide::CodePage& codePage = ide::CodePage());

// A whole number as the line writes it: digits, optionally signed, in range.
bool readNumber(const QString& token, qint32& value);
// Digits only.
bool isDigits(const QString& token);

// The number of blanks a line inserted below `above` gets: the column of the
// text of the line above (behind its apostrophe for a comment), less one.
int indentation(const QString& above);

} // namespace tracelet::addin::logline
