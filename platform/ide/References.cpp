/*
 * Builds a project's reference list from its "Reference=" lines; a new file reference is added by
 * writing such a line to the project and then parsing it like one read from the file. Each
 * Reference parses its line once, in its constructor.
 */
#include "platform/ide/References.h"

#include "platform/ide/RuntimeError.h"
#include "platform/ide/VBProject.h"

#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

// Names the generated identity of a library referenced from a file.
const QUuid referenceNamespace(QStringLiteral("{6f1c5a52-3c1e-4f57-9a57-0d2f2d5b7a10}"));

QString baseName(const QString& path)
{
    QString name = path.section(u'\\', -1).section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot > 0 keeps a name like ".lib" whole; "C:\Libs\BWDataLog.Exe" gives "BWDataLog".
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

// "Reference=*\G{guid}#version#lcid#path#description" or "Reference=*\A<project path>".
Reference::Reference(References& collection, QString line) : collection_(collection), line_(std::move(line))
{
    // Section from field 1 onward keeps any further '=' in the value.
    const QString value = line_.section(u'=', 1);
    const QStringList parts = value.split(u'#');
    if (parts.size() >= 4) {
        const QString head = parts[0];
        const qsizetype brace = head.indexOf(u'{');
        guid_ = brace >= 0 ? head.mid(brace) : QString();
        path_ = parts[3];
        // Rejoined because the description may itself contain '#'.
        description_ = parts.mid(4).join(u'#');
    } else {
        path_ = value.startsWith("*\\A"_L1) ? value.mid(3) : value;
    }
}

QString Reference::Name() const { return baseName(path_); }

Reference& References::Item(int index) const { return itemAt(items_, index); }

Reference& References::Item(const QString& name) const { return itemNamed(items_, name, &Reference::Name); }

Reference& References::AddFromFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        throw RuntimeError(FileNotFound, fileName);
    const QString name = baseName(fileName);
    if (findNamed(items_, name, &Reference::Name))
        throw RuntimeError(NameConflict, name);
    // A name-based UUID from the lowercased name, so the same library name in any case gives the
    // same GUID.
    const QUuid guid = QUuid::createUuidV5(referenceNamespace, name.toLower());
    const QString line = QStringLiteral("Reference=*\\G%1#1.0#0#%2#%3")
                             .arg(guid.toString(QUuid::WithBraces).toUpper(), fileName, name);
    parent_.insertProjectLine(line, {u"Reference"_s});
    // Parsed from the line just written, so the reference matches the project file.
    adopt(line);
    return *items_.back();
}

void References::adopt(const QString& line) { items_.push_back(std::make_unique<Reference>(*this, line)); }

} // namespace tracelet::ide
