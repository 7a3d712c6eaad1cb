/*
 * Writes and reads the logging call as text. scanArgument() is the single scanner: cutArgument()
 * uses it to cut one argument off a string, and parse() calls it repeatedly over a whole line,
 * then checks the count and form of the arguments and the name pairs before filling ParsedLine.
 * readNumber() and isDigits() decide what ParsedLine::strict() accepts. indentation() measures the
 * line above an insert point.
 */
#include "TLAddin/instrument/LogLine.h"

#include "TLAddin/host/VbStrings.h"
#include "platform/ide/VbText.h"

namespace tracelet::addin::logline {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

void skipBlanks(const QString& s, qsizetype& pos)
{
    while (pos < s.size() && isBlank(s[pos]))
        ++pos;
}

// An argument found in `s` from `pos`, and where its text ends (after the
// closing quote, or after the last non-blank of a bare argument).
struct Scanned {
    Argument argument;
    qsizetype valueEnd = 0;
};

Scanned scanArgument(const QString& s, qsizetype& pos)
{
    Scanned found;
    Argument& arg = found.argument;
    skipBlanks(s, pos);
    // A quoted argument runs to the first quote not followed by another; a doubled quote adds one
    // quote and scanning resumes after the pair. For "a""b", x the value is a"b, the end is Comma
    // and pos stops at the blank before x.
    if (pos < s.size() && s[pos] == u'"') {
        arg.quoted = true;
        ++pos;
        for (;;) {
            const qsizetype quote = s.indexOf(u'"', pos);
            // Without a closing quote, the rest of the line becomes the value and closed is false,
            // which parse() reports as damage.
            if (quote < 0) {
                arg.value += s.mid(pos);
                arg.closed = false;
                pos = s.size();
                break;
            }
            arg.value += s.mid(pos, quote - pos);
            if (quote + 1 < s.size() && s[quote + 1] == u'"') {
                arg.value += u'"';
                pos = quote + 2;
                continue;
            }
            pos = quote + 1;
            break;
        }
        found.valueEnd = pos;
        // Blanks after the closing quote are skipped so a following comma still counts, while
        // valueEnd stays just after the quote.
        skipBlanks(s, pos);
    } else {
        const qsizetype start = pos;
        // A bare argument stops at a comma or an apostrophe, and its trailing blanks are left out
        // of both value and valueEnd.
        while (pos < s.size() && s[pos] != u',' && s[pos] != u'\'')
            ++pos;
        qsizetype end = pos;
        while (end > start && isBlank(s[end - 1]))
            --end;
        arg.value = s.mid(start, end - start);
        found.valueEnd = end;
    }
    // The character at pos decides what ended the argument. Only a comma is consumed, so a
    // comment's apostrophe stays at pos.
    if (pos >= s.size()) {
        arg.end = Argument::End::LineEnd;
    } else if (s[pos] == u',') {
        arg.end = Argument::End::Comma;
        ++pos;
    } else if (s[pos] == u'\'') {
        arg.end = Argument::End::Comment;
    } else {
        arg.end = Argument::End::Junk;
    }
    return found;
}

// A name the line can pass as a value: identifiers joined by points.
bool isCallName(const QString& name, const ide::CodePage& codePage)
{
    if (name.isEmpty())
        return false;
    // Each dotted part must be non-empty, at most 255 characters long, begin with a letter or a
    // double-byte character, and hold only name characters; a..b fails on its empty part.
    for (const QString& part : name.split(u'.')) {
        if (part.isEmpty() || part.size() > 255 || !(part[0].isLetter() || codePage.isDoubleByte(part[0])))
            return false;
        for (QChar c : part) {
            if (!ide::vbtext::isNameChar(c, codePage))
                return false;
        }
    }
    return true;
}

ParsedLine damaged(ParsedLine line, const QString& problem)
{
    line.kind = LineKind::Damaged;
    line.problem = problem;
    return line;
}

} // namespace

QString quoted(const QString& value)
{
    QString text = value;
    // For example, say "hi" becomes "say ""hi""" with the outer quotes added.
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

Argument cutArgument(QString& text)
{
    qsizetype pos = 0;
    const Scanned found = scanArgument(text, pos);
    // The rest is trimmed; after a comment its apostrophe stays at the front.
    text = text.mid(pos).trimmed();
    return found.argument;
}

bool isDigits(const QString& token)
{
    if (token.isEmpty())
        return false;
    for (QChar c : token) {
        // QChar::isDigit() also accepts non-ASCII digits, so the code point check keeps only 0 to
        // 9.
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    return true;
}

bool readNumber(const QString& token, qint32& value)
{
    // A sign is skipped only for the digit check. toInt() reads the whole token and fails on
    // overflow: "+12" gives 12, and "99999999999" gives false.
    const QString digits = (token.startsWith(u'-') || token.startsWith(u'+')) ? token.mid(1) : token;
    if (!isDigits(digits))
        return false;
    bool ok = false;
    value = token.toInt(&ok);
    return ok;
}

bool ParsedLine::strict() const
{
    qint32 options = 0;
    qint32 number = 0;
    // Stricter than readNumber() alone, because isDigits() on the written text rejects a sign, so
    // "-1" or "+5" does not pass.
    return kind == LineKind::Call && isDigits(sysOpts) && readNumber(sysOpts, options) && isDigits(icon)
        && readNumber(icon, number) && number >= kFirstIcon && number <= kLastIcon;
}

ParsedLine parse(const QString& line, const ide::CodePage& codePage)
{
    ParsedLine parsed;
    qsizetype pos = 0;
    skipBlanks(line, pos);
    parsed.indentation = line.left(pos);
    // One apostrophe marks a disabled call, and the blanks after it are skipped.
    if (pos < line.size() && line[pos] == u'\'') {
        parsed.enabled = false;
        ++pos;
        skipBlanks(line, pos);
    }
    if (line.mid(pos, kMarker.size()).compare(kMarker, Qt::CaseInsensitive) != 0)
        return parsed;
    pos += kMarker.size();
    // The marker must end at a name boundary: the marker followed by a further letter or digit is
    // some other name, not a call.
    if (pos < line.size() && ide::vbtext::isNameChar(line[pos], codePage))
        return parsed; // another name that begins like the marker
    // The marker alone, or the marker followed by anything but a blank or tab, counts as a damaged
    // call.
    if (pos >= line.size() || !isBlank(line[pos]))
        return damaged(parsed, QStringLiteral("the call has no arguments"));

    QList<Argument> args;
    Scanned last;
    // Arguments are scanned until one ends in something other than a comma.
    do {
        last = scanArgument(line, pos);
        if (!last.argument.closed)
            return damaged(parsed, QStringLiteral("a quoted argument is not closed"));
        args.append(last.argument);
    } while (last.argument.end == Argument::End::Comma);
    if (last.argument.end == Argument::End::Junk)
        return damaged(parsed, QStringLiteral("text follows the arguments"));
    if (last.argument.end == Argument::End::Comment)
        parsed.trailingComment = line.mid(last.valueEnd);

    if (args.size() < 10)
        return damaged(parsed, QStringLiteral("arguments are missing"));
    // Arguments 1 and 9, the two numbers, must be bare; the other eight of the first ten must be
    // quoted.
    for (int i = 0; i < 10; ++i) {
        const bool wantQuoted = i != 0 && i != 8;
        if (args[i].quoted != wantQuoted)
            return damaged(parsed, QStringLiteral("argument %1 is not in its form").arg(i + 1));
    }
    if ((args.size() - 10) % 2 != 0)
        return damaged(parsed, QStringLiteral("a variable's name has no variable after it"));
    // Each pair is a quoted name followed by that name bare, compared as the code page makes
    // names; only the quoted name is kept.
    for (qsizetype i = 10; i < args.size(); i += 2) {
        const Argument& name = args[i];
        const Argument& bare = args[i + 1];
        if (!name.quoted || bare.quoted || !isCallName(bare.value, codePage)
            || !ide::vbtext::sameName(name.value, bare.value, codePage))
            return damaged(parsed, QStringLiteral("variable %1 is not its name and itself").arg((i - 10) / 2 + 1));
        parsed.variables.append(name.value);
    }
    // Fields are filled only once every check has passed, so a damaged line carries just its
    // indentation and enabled flag.
    parsed.sysOpts = args[0].value;
    parsed.application = args[1].value;
    parsed.project = args[2].value;
    parsed.category = args[3].value;
    parsed.eventName = args[4].value;
    parsed.methodName = args[5].value;
    parsed.comment = args[6].value;
    parsed.severity = args[7].value;
    parsed.icon = args[8].value;
    parsed.flag = args[9].value;
    parsed.kind = LineKind::Call;
    return parsed;
}

int indentation(const QString& above)
{
    const QString trimmed = vbstr::trim(above);
    const QChar c = trimmed.isEmpty() ? QChar(u' ') : trimmed[0];
    // The column counts from 1 and is found in the raw line. "    x = 1" has x at index 4, so n is
    // 5 and the result is 4.
    qsizetype n = above.indexOf(c, 0, Qt::CaseInsensitive) + 1;
    // For a comment, the text behind the apostrophe counts. For "  ' note", the apostrophe gives n
    // = 3, and "note" sits at offset 1 in the rest, adding 2 for n = 5 and a result of 4.
    if (c == u'\'') {
        const QString rest = above.mid(n);
        const QString restTrimmed = vbstr::trim(rest);
        const QChar c2 = restTrimmed.isEmpty() ? QChar(u' ') : restTrimmed[0];
        n += rest.indexOf(c2, 0, Qt::CaseInsensitive) + 1;
    }
    // An empty line above gives 0, and a line of blanks only gives 1.
    if (n > 1)
        --n;
    return int(n);
}

} // namespace tracelet::addin::logline
