/*
 * Converts component and project files between bytes and lines, and reads, writes and locates them
 * on disk. parse() splits on CR, LF or CR LF, recording each line's end and, where decoding and
 * encoding again would change the bytes, the raw bytes; serialize() reverses this, so unedited
 * lines are written as they were read. read() and write() report failures as RuntimeError 53 or
 * 75, and resolve() maps project paths by letter case when the exact name is missing.
 */
#include "platform/ide/TextFile.h"

#include "platform/ide/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tracelet::ide::textfile {

namespace {

TextLine decoded(QByteArrayView bytes, const CodePage& codePage, LineEnd end)
{
    TextLine line{codePage.decode(bytes), end};
    if (codePage.number() == CodePage::kDefault) // every byte has its own character
        return line;
    // A failed or differing encode means the text alone cannot give back these bytes, so they are
    // kept.
    const std::optional<QByteArray> back = codePage.tryEncode(line.text);
    if (!back || QByteArrayView(*back).compare(bytes) != 0)
        line.bytes = bytes.toByteArray();
    return line;
}

} // namespace

TextLines parse(const QByteArray& bytes, const CodePage& codePage)
{
    TextLines lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    // "a\r\nb\nc" gives "a" CrLf, "b" Lf and "c" None; "x\r\r\n" gives "x" Cr and an empty line
    // with CrLf.
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        TextLine line = decoded(QByteArrayView(bytes).sliced(start, i - start), codePage, LineEnd::Lf);
        if (c == '\r') {
            const bool crlf = i + 1 < n && bytes[i + 1] == '\n';
            line.end = crlf ? LineEnd::CrLf : LineEnd::Cr;
            if (crlf)
                ++i;
        }
        lines.append(line);
        start = i + 1;
    }
    // Bytes after the last break form a final line with no end; a file that ends in a break, or
    // empty input, adds none.
    if (start < n)
        lines.append(decoded(QByteArrayView(bytes).sliced(start), codePage, LineEnd::None));
    return lines;
}

QByteArray serialize(const TextLines& lines, const CodePage& codePage, const QString& fileName)
{
    QByteArray bytes;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const TextLine& line = lines[n];
        if (!line.bytes.isNull() && codePage.decode(line.bytes) == line.text) {
            bytes += line.bytes;
        } else if (const std::optional<QByteArray> encoded = codePage.tryEncode(line.text)) {
            bytes += *encoded;
        } else {
            QString reason = codePage.unheldReason(line.text);
            if (reason.isEmpty())
                reason = QStringLiteral("code page %1 cannot hold the line \"%2\"").arg(codePage.number()).arg(line.text);
            const QString place = fileName.isEmpty() ? QStringLiteral("line %1").arg(n + 1)
                                                     : QStringLiteral("%1, line %2").arg(fileName).arg(n + 1);
            throw RuntimeError(InvalidCall, place + QStringLiteral(": ") + reason);
        }
        switch (line.end) {
        case LineEnd::CrLf: bytes += "\r\n"; break;
        case LineEnd::Lf: bytes += '\n'; break;
        case LineEnd::Cr: bytes += '\r'; break;
        case LineEnd::None: break;
        }
    }
    return bytes;
}

QByteArray read(const QString& path)
{
    // Opened without waiting, so a FIFO cannot hold the open up; only a
    // regular file is read, and only as much of it as a project file may be.
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file or folder on the path is 53; any other failure, such as missing
        // permission, is 75 with the system's text.
        if (errno == ENOENT || errno == ENOTDIR)
            throw RuntimeError(FileNotFound, path);
        throw RuntimeError(PathFileAccess, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw RuntimeError(PathFileAccess, path + QStringLiteral(": ") + file.errorString());
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw RuntimeError(PathFileAccess, path + QStringLiteral(": not a regular file"));
    const auto tooLarge = [&] {
        return RuntimeError(PathFileAccess, path + QStringLiteral(": larger than %1 MiB").arg(kMaxFileBytes >> 20));
    };
    if (status.st_size > kMaxFileBytes)
        throw tooLarge();
    // Read to the end, whatever the size said: some files report none.
    QByteArray bytes;
    bytes.reserve(qsizetype(status.st_size));
    char chunk[65536];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0)
            throw RuntimeError(PathFileAccess, path + QStringLiteral(": ") + file.errorString());
        if (got == 0)
            return bytes;
        // Checked before each append, so a file that grows while it is read still stops at the
        // limit.
        if (bytes.size() + got > kMaxFileBytes)
            throw tooLarge();
        bytes.append(chunk, qsizetype(got));
    }
}

void write(const QString& path, const QByteArray& bytes, const QString& modeOf)
{
    struct stat model {};
    // The mode is copied only when the target does not exist yet and the model file can be
    // stat'ed.
    const bool takesMode = !modeOf.isEmpty() && !QFileInfo::exists(path)
        && ::stat(QFile::encodeName(modeOf).constData(), &model) == 0;
    QSaveFile file(path);
    // fchmod sets the temporary file before commit moves it into place, copying only the
    // permission bits; any failing step throws 75 with the file's error text.
    if (!file.open(QIODevice::WriteOnly) || (takesMode && ::fchmod(file.handle(), model.st_mode & 0777) != 0)
        || file.write(bytes) != bytes.size() || !file.commit())
        throw RuntimeError(PathFileAccess, path + QStringLiteral(": ") + file.errorString());
}

bool changedOnDisk(const QString& path, const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return false;
    try {
        return read(path) != *bytes;
    } catch (const RuntimeError&) {
        return true; // gone, or no longer a file that can be read
    }
}

QString resolve(const QString& baseDir, const QString& projectPath)
{
    QString path = projectPath;
    path.replace(u'\\', u'/');
    if (QFileInfo(path).isRelative())
        path = QDir(baseDir).filePath(path);
    path = QDir::cleanPath(path);
    if (QFileInfo::exists(path))
        return path;
    // Walk the path, matching each missing part without regard to case.
    const QStringList parts = path.split(u'/');
    // An absolute path splits with an empty first part, which stands for the root.
    QString found = parts.first().isEmpty() ? QStringLiteral("/") : parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString exact = QDir(found).filePath(parts[i]);
        if (QFileInfo::exists(exact)) {
            found = exact;
            continue;
        }
        const QStringList entries = QDir(found).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const auto match = std::find_if(entries.begin(), entries.end(), [&](const QString& e) {
            return e.compare(parts[i], Qt::CaseInsensitive) == 0;
        });
        // With no match the cleaned path is returned as given, not the part found so far.
        if (match == entries.end())
            return path;
        // Base "/p", "Forms\frmMain.frm", disk "/p/forms/FRMMAIN.FRM": "/p" exists, "Forms"
        // matches "forms", then "frmMain.frm" matches "FRMMAIN.FRM".
        found = QDir(found).filePath(*match);
    }
    return found;
}

} // namespace tracelet::ide::textfile
