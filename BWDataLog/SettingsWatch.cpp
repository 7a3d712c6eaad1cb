/*
 * Keeps one shared Watch, built on the first call and locked by its own mutex, holding an inotify
 * descriptor on the configuration folder and a counter. generation() drains queued notices without
 * blocking and raises the counter when any came, when no watch is set, or when the folder path
 * differs. HiveChange compares a hive file's stamp only for a generation it has not seen.
 */
#include "BWDataLog/SettingsWatch.h"

#include "platform/base/Error.h"
#include "platform/base/Paths.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace tracelet::bwdatalog::SettingsWatch {

namespace {

constexpr quint32 kChanges = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

class Watch {
public:
    ~Watch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    quint64 generation()
    {
        const QString folder = paths::configDir(); // moves only when the environment is changed (tests)
        const std::lock_guard lock(mutex_);
        if (folder != folder_)
            watch(folder);
        // Without a descriptor every call raises the counter, so every reader compares its stamp.
        if (fd_ < 0 || changed())
            ++generation_;
        return generation_;
    }

private:
    void watch(const QString& folder)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        // folder_ is set before the attempt, so a folder that cannot be made or watched is not
        // tried again until the path differs; meanwhile fd_ stays -1.
        folder_ = folder;
        ++generation_; // whatever was read before may be another folder's
        try {
            paths::ensurePrivateDir(folder); // the settings are written there
        } catch (const Error&) {
            return;
        }
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), kChanges) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // Reads every queued notice; true when there was any.
    bool changed()
    {
        bool any = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return any;
            any = true;
            // Each notice is its header plus len bytes of name, so the next starts after both.
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_IGNORED)
                    folder_.clear(); // the folder went: watched afresh at the next look
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::mutex mutex_;
    QString folder_;
    int fd_ = -1;
    quint64 generation_ = 0;
};

} // namespace

quint64 generation()
{
    static Watch watch;
    return watch.generation();
}

bool HiveChange::changed(quint64 settingsGeneration)
{
    // The first call, or one after unread(), reads the stamp and answers true; the same generation
    // again answers false without a stat, and a new generation with an unchanged stamp only
    // records that generation.
    if (read_ && settingsGeneration == generation_)
        return false;
    generation_ = settingsGeneration;
    const IniFile::Stamp stamp = registry::hive(hive_).stamp();
    if (read_ && stamp == stamp_)
        return false;
    stamp_ = stamp;
    read_ = true;
    return true;
}

} // namespace tracelet::bwdatalog::SettingsWatch
