/*
 * Splits a component file into a hidden header and numbered code lines, and edits both while
 * keeping the file's layout on disk. parse() finds where the header ends and flags each hidden
 * line; reindex() then rebuilds visible_, the map from code line number to physical index, and
 * every edit that adds or removes lines ends by calling it. Edits check each new line against the
 * code page before touching lines_. serialize() writes every physical line, hidden ones included,
 * back through textfile.
 */
#include "platform/ide/ModuleSource.h"

#include "platform/ide/VbText.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

QString firstWord(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(QRegularExpression(QStringLiteral("\\s")));
    return blank < 0 ? trimmed : trimmed.left(blank);
}

bool is(const QString& word, QLatin1StringView keyword)
{
    return word.compare(keyword, Qt::CaseInsensitive) == 0;
}

bool opensBlock(const QString& word) { return is(word, "Begin"_L1) || is(word, "BeginProperty"_L1); }
bool closesBlock(const QString& word) { return is(word, "End"_L1) || is(word, "EndProperty"_L1); }

// Matches only at column 0 and needs the trailing space, so an indented line or a word such as
// "Attributes" is no attribute line.
bool isAttributeLine(const QString& text) { return text.startsWith("Attribute "_L1, Qt::CaseInsensitive); }

QStringList words(const QString& text) { return text.simplified().split(u' ', Qt::SkipEmptyParts); }

} // namespace

ModuleSource ModuleSource::parse(const QByteArray& bytes, const CodePage& codePage)
{
    ModuleSource source;
    source.codePage_ = codePage;
    const TextLines lines = textfile::parse(bytes, codePage);
    const int n = int(lines.size());
    int i = 0;
    auto lineAt = [&](int k) -> const QString& { return lines[k].text; };
    // The header is recognised in this order: an optional VERSION line, then Object=... lines,
    // then a designer block, then Attribute lines; i stops at the first line that fits none of
    // these.
    if (i < n && lineAt(i).startsWith("VERSION "_L1, Qt::CaseInsensitive))
        ++i;
    while (i < n && lineAt(i).startsWith("Object"_L1, Qt::CaseInsensitive) && lineAt(i).contains(u'='))
        ++i;
    // Depth keeps nested Begin/End and BeginProperty/EndProperty pairs inside the block, and a
    // class's "BEGIN" ... "END" counts too because the compare ignores case. If the file ends
    // before depth is back to 0, every line is header.
    if (i < n && is(firstWord(lineAt(i)), "Begin"_L1)) {
        int depth = 0;
        do {
            const QString word = firstWord(lineAt(i));
            if (opensBlock(word))
                ++depth;
            else if (closesBlock(word))
                --depth;
            ++i;
        } while (i < n && depth > 0);
    }
    while (i < n && isAttributeLine(lineAt(i)))
        ++i;
    source.headerLines_ = i;

    bool continued = false;
    for (int k = 0; k < n; ++k) {
        // After the header, an Attribute line is hidden only when the line above does not continue
        // onto it; such a continued line stays visible as part of its statement.
        const bool hidden = k < i || (!continued && isAttributeLine(lineAt(k)));
        source.lines_.append({lines[k], hidden});
        // Continuation is followed only in code, so no header line can unhide the first code line.
        continued = k >= i && vbtext::continues(lineAt(k));
    }
    source.reindex();
    return source;
}

QByteArray ModuleSource::serialize(const QString& fileName) const
{
    TextLines lines;
    lines.reserve(lines_.size());
    for (const Line& line : lines_)
        lines.append(line.text);
    return textfile::serialize(lines, codePage_, fileName);
}

void ModuleSource::reindex()
{
    // visible_[n - 1] is the physical index of code line n; with a 10-line header and a hidden
    // attribute at index 12, visible_ starts 10, 11, 13.
    visible_.clear();
    for (int k = 0; k < lines_.size(); ++k) {
        if (!lines_[k].hidden)
            visible_.append(k);
    }
}

const QString& ModuleSource::line(int n) const { return lines_[visible_[n - 1]].text.text; }

QStringList ModuleSource::lines() const
{
    QStringList result;
    result.reserve(visible_.size());
    for (int k : visible_)
        result.append(lines_[k].text.text);
    return result;
}

void ModuleSource::insert(int n, const QStringList& lines)
{
    // Every line is checked before any is inserted, so a refused line leaves the source unchanged.
    for (const QString& line : lines)
        codePage_.checkHeld(line);
    // The physical index of code line n puts the new lines right above it, below any hidden lines
    // before it; count() + 1 appends at the physical end, after trailing hidden lines.
    insertPhysical(n <= count() ? visible_[n - 1] : int(lines_.size()), lines, false);
}

LineEnd ModuleSource::endNear(int at) const
{
    return textfile::neighbourEnd(lines_, at, [](const Line& line) { return line.text.end; });
}

void ModuleSource::insertPhysical(int at, const QStringList& lines, bool hidden)
{
    if (lines.isEmpty())
        return;
    // Taken before inserting, so all new lines share their nearest neighbour's end.
    const LineEnd end = endNear(at);
    // Lines added after a last line without a break: it gets one, the new
    // last line goes without, as the file did.
    const bool noFinalBreak = at == lines_.size() && at > 0 && lines_.last().text.end == LineEnd::None;
    // Example: "a\r\nb" with b ending in None, appending "c": end is CrLf from a, b gets CrLf, c
    // is inserted with CrLf and then set to None, giving "a\r\nb\r\nc".
    if (noFinalBreak)
        lines_.last().text.end = end;
    for (const QString& text : lines)
        lines_.insert(at++, {TextLine{text, end}, hidden});
    if (noFinalBreak)
        lines_[at - 1].text.end = LineEnd::None;
    reindex();
}

void ModuleSource::remove(int n, int count)
{
    const bool noFinalBreak = !lines_.isEmpty() && lines_.last().text.end == LineEnd::None;
    // From the last line up, so the physical indexes stay valid.
    for (int k = n + count - 1; k >= n; --k)
        lines_.removeAt(visible_[k - 1]);
    // Whichever line is now last inherits the missing break: removing "c" from "a\r\nb\r\nc" with
    // c ending in None leaves "a\r\nb".
    if (noFinalBreak && !lines_.isEmpty())
        lines_.last().text.end = LineEnd::None;
    reindex();
}

void ModuleSource::replace(int n, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    for (const QString& line : lines)
        codePage_.checkHeld(line);
    // The line's end and any kept raw bytes stay; textfile::serialize writes those bytes only
    // while they still decode to the text, so a changed line is encoded anew.
    lines_[visible_[n - 1]].text.text = lines.first();
    // Further lines go below the hidden lines that belong to this one, as an
    // insert before the next code line would put them.
    insertPhysical(n < count() ? visible_[n] : int(lines_.size()), lines.mid(1), false);
}

QString ModuleSource::attribute(const QString& name) const
{
    static const QRegularExpression pattern(QStringLiteral("^Attribute\\s+(\\S+)\\s*=\\s*(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Only header attributes are searched, not member attributes hidden in the code.
    for (int k = 0; k < headerLines_; ++k) {
        const auto match = pattern.match(lines_[k].text.text);
        if (match.hasMatch() && match.captured(1).compare(name, Qt::CaseInsensitive) == 0) {
            QString value = match.captured(2).trimmed();
            // "Attribute VB_Name = \"Form1\"" yields Form1; an unquoted value such as False comes
            // back as it is, and a missing attribute as an empty string.
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

void ModuleSource::setAttribute(const QString& name, const QString& value)
{
    const QString text = QStringLiteral("Attribute %1 = \"%2\"").arg(name, value);
    // Checked first, so a refused value changes nothing.
    codePage_.checkHeld(text);
    const QString prefix = QStringLiteral("Attribute ") + name;
    for (int k = 0; k < headerLines_; ++k) {
        QString& line = lines_[k].text.text;
        // The character after the prefix must end the name, so setting "VB_Name" does not
        // overwrite a "VB_NameX" line.
        if (line.startsWith(prefix, Qt::CaseInsensitive)
            && (line.size() == prefix.size() || line[prefix.size()].isSpace() || line[prefix.size()] == u'=')) {
            line = text;
            return;
        }
    }
    // A new attribute goes hidden at the end of the header, and headerLines_ grows so attribute()
    // and the designer scans still reach it.
    insertPhysical(headerLines_, {text}, true);
    ++headerLines_;
}

int ModuleSource::designerLine() const
{
    // The designer line is the first header Begin line with a class and a name; a class module's
    // lone "BEGIN" has one word, so classes give -1.
    for (int k = 0; k < headerLines_; ++k) {
        const QStringList w = words(lines_[k].text.text);
        if (w.size() >= 3 && is(w[0], "Begin"_L1))
            return k;
    }
    return -1;
}

QString ModuleSource::designerClass() const
{
    const int k = designerLine();
    return k < 0 ? QString() : words(lines_[k].text.text).value(1);
}

QString ModuleSource::designerName() const
{
    const int k = designerLine();
    return k < 0 ? QString() : words(lines_[k].text.text).value(2);
}

void ModuleSource::setDesignerName(const QString& name)
{
    const int k = designerLine();
    if (k < 0)
        return;
    // Replace the third word in place, keeping the line's spacing.
    static const QRegularExpression pattern(QStringLiteral("^(\\s*\\S+\\s+\\S+\\s+)(\\S+)"));
    QString& text = lines_[k].text.text;
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return;
    QString renamed = text;
    renamed.replace(match.capturedStart(2), match.capturedLength(2), name);
    // Checked before it is stored, so a refused name leaves the line as it was.
    codePage_.checkHeld(renamed);
    text = renamed;
}

QList<DesignerControl> ModuleSource::designerControls() const
{
    QList<DesignerControl> controls;
    const int top = designerLine();
    if (top < 0)
        return controls;
    // Open blocks below the designer itself: the control's position in
    // `controls`, or -1 for a property block.
    QList<int> open;
    for (int k = top + 1; k < headerLines_; ++k) {
        const QStringList w = words(lines_[k].text.text);
        if (w.isEmpty())
            continue;
        // "Begin VB.CommandButton cmdOK" becomes a control, nested ones included in order; a Begin
        // with fewer words counts as a property block.
        if (is(w[0], "Begin"_L1) && w.size() >= 3) {
            controls.append({w[1], w[2], false});
            open.append(int(controls.size()) - 1);
        } else if (opensBlock(w[0])) {
            open.append(-1);
        } else if (closesBlock(w[0])) {
            // An End with nothing open closes the designer itself, which ends the scan.
            if (open.isEmpty())
                break;
            open.removeLast();
        } else if (!open.isEmpty() && open.last() >= 0 && is(w[0], "Index"_L1)) {
            controls[open.last()].indexed = true;
        }
    }
    return controls;
}

} // namespace tracelet::ide
