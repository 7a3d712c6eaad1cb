/*
 * Locates the program's data and config folders from environment variables with fallbacks under
 * the home folder, creates folders and files that only their owner can read, and gives paths one
 * canonical spelling. Creation failures throw Error of kind DataDirectory.
 */
#include "platform/base/Paths.h"

#include "platform/base/Error.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tracelet::paths {

namespace {

QString xdgDir(const char* variable, const char* fallbackUnderHome)
{
    const QString set = qEnvironmentVariable(variable);
    if (!set.isEmpty())
        return set;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

} // namespace

QString dataDir()
{
    const QString home = qEnvironmentVariable("TRACELET_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    return QDir::cleanPath(xdgDir("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Tracelet2000"));
}

QString configDir()
{
    return QDir::cleanPath(xdgDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/Tracelet2000"));
}

void ensurePrivateDir(const QString& dir)
{
    if (QFileInfo(dir).isDir())
        return;
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QDir().mkpath(parent))
        throw Error(QStringLiteral("DataDirectory"), QStringLiteral("cannot create folder '%1'").arg(parent));
    // Only the last folder gets mode 0700, while its parents get default permissions. EEXIST is
    // accepted only when a folder stands there now, because another process may have made it after
    // the check.
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && (errno != EEXIST || !QFileInfo(dir).isDir()))
        throw Error(QStringLiteral("DataDirectory"),
                    QStringLiteral("cannot create folder '%1': %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
}

bool createPrivateFile(const QString& file)
{
    // O_EXCL checks for the file and creates it in one step, so EEXIST means the file was already
    // there.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST)
        return false;
    throw Error(QStringLiteral("DataDirectory"),
                QStringLiteral("cannot create file '%1': %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
}

QString resolved(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // When the folder is missing too, its canonical path is empty, and the cleaned absolute path
    // is used with links left unresolved.
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

} // namespace tracelet::paths
