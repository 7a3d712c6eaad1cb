#include "BWDataLog/PauseFlags.h"

#include "BWDataLog/Conversions.h"
#include "BWDataLog/SettingsWatch.h"
#include "platform/base/Error.h"
#include "platform/registry/Registry.h"
#include "platform/registry/SettingsStore.h"

#include <QHash>
#include <QMutex>

namespace tracelet::bwdatalog::PauseFlags {

namespace {

const QString kApp = QLatin1String(kApplication);
const QString kPause = QLatin1String(kSection);
const QString kAllKey = QLatin1String(kAll);

// The flags as last read from the settings store, read again only when its
// file changed: every logging call asks; the file is looked at only when the
// settings folder saw a change.
class Snapshot {
public:
    // The stored texts of the flags of `project` and of "All".
    std::pair<QString, QString> flags(const QString& project, quint64 generation)
    {
        QMutexLocker lock(&mutex_);
        if (file_.changed(generation)) {
            flags_.clear();
            try {
                for (const auto& [name, value] : settings::all(kApp, kPause))
                    flags_.insert(name.toCaseFolded(), value); // the first of equal names holds, as in the store
            } catch (...) {
                file_.unread();
                throw;
            }
        }
        static const QString allFolded = kAllKey.toCaseFolded();
        return {flag(project.toCaseFolded()), flag(allFolded)};
    }

private:
    QString flag(const QString& foldedKey) const { return flags_.value(foldedKey, QStringLiteral("False")); }

    QMutex mutex_;
    SettingsWatch::HiveChange file_{registry::Hive::CurrentUser};
    QHash<QString, QString> flags_;
};

Snapshot& snapshot()
{
    static Snapshot instance;
    return instance;
}

bool flag(const QString& text, const QString& key)
{
    // The common texts first: the message for a text that is no Boolean is
    // built only when it is needed.
    if (text == QLatin1String("True"))
        return true;
    if (text == QLatin1String("False"))
        return false;
    return conversions::toBoolean(text, QStringLiteral("the pause flag of '%1'").arg(key));
}

} // namespace

void TLPause(bool Pause, const QString& ProjName)
{
    if (ProjName.isEmpty())
        throw invalidArgument(QStringLiteral("TLPause needs a project name, or \"All\""));
    if (ProjName.size() > kMaxProjectName)
        throw invalidArgument(QStringLiteral("TLPause takes a project name of at most %1 characters, not %2")
                                  .arg(kMaxProjectName)
                                  .arg(ProjName.size()));
    if (Pause)
        settings::save(kApp, kPause, ProjName, QStringLiteral("True"));
    else if (ProjName == kAllKey)
        settings::removeSection(kApp, kPause);
    else
        settings::remove(kApp, kPause, ProjName); // an absent flag is not paused
}

bool isPaused(const QString& project)
{
    return isPaused(project, SettingsWatch::generation());
}

bool isPaused(const QString& project, quint64 settingsGeneration)
{
    // Both flags are read on every call, so a stored value that is not a
    // Boolean fails every call that reads it.
    const auto [ownText, allText] = snapshot().flags(project, settingsGeneration);
    const bool own = !project.isEmpty() && flag(ownText, project);
    const bool all = flag(allText, kAllKey);
    return own || all;
}

} // namespace tracelet::bwdatalog::PauseFlags
