/*
 * Reads Visual Basic statement text one character at a time and tracks whether each position is
 * inside a double-quoted string, so that apostrophes, colons and commas inside literals are left
 * alone. The comment and statement readers work on one line of text. The name helpers decide what
 * may form an identifier and how two names compare: characters the code page writes in two bytes
 * match exactly, other letters match without regard to case.
 */
#include "platform/ide/VbText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace vbtext {

QString stripComment(const QString& statement)
{
    const QString trimmed = statement.trimmed();
    // Rem counts only at the start of the trimmed text, and "Remark" does not match because "Rem "
    // needs the space.
    if (trimmed.compare("Rem"_L1, Qt::CaseInsensitive) == 0 || trimmed.startsWith("Rem "_L1, Qt::CaseInsensitive))
        return {};
    bool inString = false;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        // A doubled quote inside a literal flips the state twice, so it ends up right: in `a =
        // "say ""hi""" ' c` six quotes leave the apostrophe outside the string.
        if (c == u'"')
            inString = !inString;
        else if (c == u'\'' && !inString)
            return statement.left(i);
    }
    return statement;
}

bool continues(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    // The underscore must stand alone after a space: "x _" continues, "x_" does not. A line
    // holding only "_" also continues, which is the end == 1 case.
    return end > 0 && line[end - 1] == u'_' && (end == 1 || line[end - 2].isSpace());
}

QStringList splitList(const QString& text)
{
    QStringList parts;
    // depth counts open parentheses, so "a, f(b, c), d" gives "a", "f(b, c)" and "d".
    int depth = 0;
    bool inString = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"')
            inString = !inString;
        else if (inString)
            continue;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            parts.append(text.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    // The last part is always appended, so empty text gives one empty string and a trailing comma
    // gives an empty last part.
    parts.append(text.mid(start).trimmed());
    return parts;
}

QStringList splitStatements(const QString& code)
{
    QStringList parts;
    bool inString = false;
    qsizetype start = 0;
    // Returns false for a Rem statement, which tells the caller to stop, because everything after
    // it is comment.
    auto add = [&](qsizetype end) {
        const QString part = code.mid(start, end - start).trimmed();
        const bool rem = part.compare("Rem"_L1, Qt::CaseInsensitive) == 0 || part.startsWith("Rem "_L1, Qt::CaseInsensitive);
        // An empty statement (a colon with nothing before it) is no statement.
        if (!rem && !part.isEmpty())
            parts.append(part);
        return !rem;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            inString = !inString;
        else if (c == u':' && !inString && (i + 1 >= code.size() || code[i + 1] != u'=')) {
            if (!add(i))
                return parts;
            start = i + 1;
        }
    }
    add(code.size());
    return parts;
}

bool isNameChar(QChar c, const CodePage& codePage)
{
    return c.isLetterOrNumber() || c == u'_' || codePage.isDoubleByte(c);
}

QString leadingIdentifier(const QString& text, const CodePage& codePage)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    // Stops at the first character that is not a name character: "count$ = 1" gives "count".
    while (end < trimmed.size() && isNameChar(trimmed[end], codePage))
        ++end;
    return trimmed.left(end);
}

bool isIdentifier(const QString& name, const CodePage& codePage)
{
    // "_x" and "1x" fail the first-character test.
    if (name.isEmpty() || name.size() > 40 || !(name[0].isLetter() || codePage.isDoubleByte(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [&](QChar c) { return isNameChar(c, codePage); });
}

QString nameKey(const QString& name, const CodePage& codePage)
{
    // Each double-byte position is then overwritten with its original character, so only the other
    // characters stay folded.
    QString key = name.toCaseFolded(); // character for character
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (codePage.isDoubleByte(name[i]))
            key[i] = name[i];
    }
    return key;
}

bool sameName(QStringView a, QStringView b, const CodePage& codePage)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        // Two differing characters match only if they fold alike and neither is double-byte.
        if (a[i].toCaseFolded() != b[i].toCaseFolded() || codePage.isDoubleByte(a[i]) || codePage.isDoubleByte(b[i]))
            return false;
    }
    return true;
}

} // namespace vbtext

} // namespace tracelet::ide
