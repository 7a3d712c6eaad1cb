#pragma once

#include "platform/ide/CodePage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tracelet::ide {

// How one physical line ended on disk, so that a file is written back exactly
// as it was read. New lines end in CR LF, as the environment writes them.
enum class LineEnd : quint8 { CrLf, Lf, Cr, None };

struct TextLine {
    QString text;
    LineEnd end = LineEnd::CrLf;
    // The bytes as read, kept only when the code page would write the text
    // back differently (a character with two codes, as some of 932 have):
    // they are written while the text is unchanged.
    QByteArray bytes = {};
};

using TextLines = QList<TextLine>;

namespace textfile {

// Splits bytes into lines of the code page; the last line ends in
// LineEnd::None only when the file does not end with a line break. No code
// page this reads uses CR or LF inside a character.
TextLines parse(const QByteArray& bytes, const CodePage& codePage = CodePage());
// RuntimeError 5 naming the file, the line and the character when the code
// page cannot hold a line.
QByteArray serialize(const TextLines& lines, const CodePage& codePage = CodePage(), const QString& fileName = {});

// The line end a line inserted before `lines[at]` takes: that of the nearest
// line above it that has one, else of the nearest below, else CR LF. A file
// keeps the line ends it was written with.
template <typename Lines, typename EndOf>
LineEnd neighbourEnd(const Lines& lines, qsizetype at, EndOf endOf)
{
    for (qsizetype k = at - 1; k >= 0; --k) {
        if (endOf(lines[k]) != LineEnd::None)
            return endOf(lines[k]);
    }
    for (qsizetype k = at; k < lines.size(); ++k) {
        if (endOf(lines[k]) != LineEnd::None)
            return endOf(lines[k]);
    }
    return LineEnd::CrLf;
}

// The most a project or component file may hold.
inline constexpr qint64 kMaxFileBytes = qint64(64) << 20;

// The whole file; RuntimeError 53 when it is missing, 75 when it cannot be
// read, is no regular file (a folder, a FIFO, a device) or holds more than
// kMaxFileBytes.
QByteArray read(const QString& path);
// Writes through a temporary file in the same folder that then replaces the
// target, so a failure leaves the old file whole; RuntimeError 75 on failure.
// An existing file keeps its mode; a new one takes that of `modeOf` when
// that file exists (a component file that of its project file).
void write(const QString& path, const QByteArray& bytes, const QString& modeOf = {});

// Whether the file no longer holds the bytes last read from or written to
// it (a file gone counts as changed); false when nothing was (nullopt).
bool changedOnDisk(const QString& path, const std::optional<QByteArray>& bytes);

// A path of a project file ("Forms\frmMain.frm", relative to `baseDir`) as a
// local path; when the exact name is missing, a name that differs only in
// letter case is taken, as the original file system would.
QString resolve(const QString& baseDir, const QString& projectPath);

} // namespace textfile

} // namespace tracelet::ide
