/*
 * Reads and writes INI settings files, held as ordered sections of ordered key/value pairs. Reads
 * go through a process-wide cache keyed by path and checked against the file's stat stamp, so an
 * unchanged file is parsed once. Writes take a lock file, parse the file afresh, apply one edit
 * and save through QSaveFile. Sections and keys match without regard to case. Text is
 * percent-encoded on write and decoded on read, so characters the line format would misread
 * survive.
 */
#include "platform/registry/IniFile.h"

#include "platform/base/Error.h"
#include "platform/base/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>

#include <sys/stat.h>

namespace tracelet {

namespace {

struct Section {
    QString name;
    IniFile::Entries entries;
};
using Document = QList<Section>;

// Percent-encodes '%', control characters, `special` characters and, when
// `edges`, white space at either end (which the parser would otherwise trim):
// "%XX" for a character below 256, "%uXXXX" above.
QString encode(const QString& text, QStringView special, bool edges)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Both ends count as edges, so a one-character text is at both.
        const bool atEdge = i == 0 || i == text.size() - 1;
        const bool escape = c == u'%' || c.unicode() < 0x20 || c.unicode() == 0x7f || special.contains(c)
            || (edges && atEdge && c.isSpace());
        if (!escape)
            out += c;
        else if (c.unicode() <= 0xff)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("%u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString decode(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "%u" announces four hex digits, any other "%" two. A sequence that does not parse is
        // copied literally, one character at a time, so "%zz" stays "%zz".
        const bool wide = text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'u';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype from = i + (wide ? 2 : 1);
        bool ok = false;
        const ushort code = text[i] == u'%' && from + digits <= text.size()
            ? text.mid(from, digits).toUShort(&ok, 16) : 0;
        if (ok) {
            out += QChar(code);
            // Moves to the last digit consumed; the loop's increment steps past it.
            i = from + digits - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Section names are written inside brackets on a line trimmed as a whole, so their own edges need
// no escaping, only the brackets.
QString encodeSection(const QString& s) { return encode(s, u"[]", false); }
// '=' would split the key, a leading '[' could make the line look like a section header, and ';'
// or '#' at the start would make it a comment.
QString encodeKey(const QString& s) { return encode(s, u"=[];#", true); }
// The parser splits at the first '=', so a value may contain '=' unescaped.
QString encodeValue(const QString& s) { return encode(s, u"", true); }

Document parse(const QByteArray& bytes)
{
    Document doc;
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Accepts CRLF files as well as LF.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        // Checked before looking for '=', so a bracketed line is always a header.
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            doc.append({decode(trimmed.mid(1, trimmed.size() - 2)), {}});
            continue;
        }
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq < 0)
            continue;
        // Entries before any header go into a leading section with a null name.
        if (doc.isEmpty())
            doc.append({QString(), {}});
        // Both sides are trimmed before decoding, so spaces encoded at an edge survive while
        // written padding does not.
        doc.last().entries.append({decode(trimmed.left(eq).trimmed()), decode(trimmed.mid(eq + 1).trimmed())});
    }
    return doc;
}

QByteArray serialise(const Document& doc)
{
    QString out;
    for (const Section& section : doc) {
        // Empty sections are not written, so removing a section's last key drops its header on
        // that write.
        if (section.entries.isEmpty())
            continue;
        out += u'[' + encodeSection(section.name) + QStringLiteral("]\n");
        for (const auto& [key, value] : section.entries)
            out += encodeKey(key) + u'=' + encodeValue(value) + u'\n';
        out += u'\n';
    }
    return out.toUtf8();
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

Section* findSection(Document& doc, const QString& name)
{
    // The first match wins; a later section whose name differs only in case is unreachable here,
    // although sections() still lists it.
    for (Section& s : doc)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

using Stamp = IniFile::Stamp;

Stamp stampOf(const QString& path)
{
    struct stat st {};
    // A file that cannot be stat'ed yields a default Stamp; load() treats a negative size as no
    // file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Device, inode, size and nanosecond modification time. A rename into place, as QSaveFile
    // does, changes the inode even when size and time match.
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

Document readFresh(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

Document load(const QString& path)
{
    struct Cached {
        Stamp stamp;
        Document doc;
    };
    static QMutex mutex;
    static QHash<QString, Cached> cache;

    // Stat runs before taking the mutex, so the file system call does not block other readers.
    const Stamp stamp = stampOf(path);
    QMutexLocker lock(&mutex);
    auto it = cache.find(path);
    // Returns a copy, so callers never share or alter the cached document.
    if (it != cache.end() && it->stamp == stamp)
        return it->doc;
    Document doc = stamp.size < 0 ? Document{} : readFresh(path);
    // A missing file is cached too, under its stamp, so repeated misses do not touch the file
    // again.
    cache.insert(path, {stamp, doc});
    return doc;
}

template <typename Edit>
void update(const QString& path, Edit edit)
{
    paths::ensurePrivateDir(QFileInfo(path).absolutePath());
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock older than 10 seconds counts as stale and is taken over; tryLock waits up to 10
    // seconds before giving up.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(10000))
        throw Error(QStringLiteral("Settings"), QStringLiteral("cannot lock '%1'").arg(path));
    // Reads from disk under the lock, not from the cache, so changes other processes made since
    // this one last read are kept.
    Document doc = readFresh(path);
    edit(doc);
    QSaveFile file(path);
    // QSaveFile writes a temporary file and commit renames it into place, so readers see the whole
    // old file or the whole new one. The lock is released only after this.
    if (!file.open(QIODevice::WriteOnly) || file.write(serialise(doc)) < 0 || !file.commit())
        throw Error(QStringLiteral("Settings"), QStringLiteral("cannot write '%1': %2").arg(path, file.errorString()));
}

} // namespace

IniFile::IniFile(QString path)
    : path_(std::move(path))
{
}

IniFile::Stamp IniFile::stamp() const
{
    return stampOf(path_);
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    Document doc = load(path_);
    if (const Section* s = findSection(doc, section))
        for (const auto& [k, v] : s->entries)
            if (sameName(k, key))
                return v;
    return std::nullopt;
}

IniFile::Entries IniFile::entries(const QString& section) const
{
    Document doc = load(path_);
    const Section* s = findSection(doc, section);
    return s ? s->entries : Entries{};
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section& s : load(path_))
        names.append(s.name);
    return names;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    update(path_, [&](Document& doc) {
        Section* s = findSection(doc, section);
        if (!s) {
            // A new section goes at the end, under the name as given; encoding happens only when
            // written.
            doc.append({section, {}});
            s = &doc.last();
        }
        for (auto& entry : s->entries) {
            // Replaces the first match in place, keeping its position; any later duplicate is left
            // alone.
            if (sameName(entry.first, key)) {
                entry.second = value;
                return;
            }
        }
        s->entries.append({key, value});
    });
}

void IniFile::remove(const QString& section, const QString& key)
{
    update(path_, [&](Document& doc) {
        if (Section* s = findSection(doc, section))
            s->entries.removeIf([&](const auto& entry) { return sameName(entry.first, key); });
    });
}

void IniFile::removeSection(const QString& section)
{
    // Removes every section whose name matches, not only the first.
    update(path_, [&](Document& doc) { doc.removeIf([&](const Section& s) { return sameName(s.name, section); }); });
}

} // namespace tracelet
