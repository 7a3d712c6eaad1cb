#include "BWDataLog/PauseFlags.h"

#include "BWDataLog/Conversions.h"
#include "common/SettingsStore.h"
#include "platform/base/Error.h"

namespace tracelet::bwdatalog::PauseFlags {

namespace {

const QString kApp = QLatin1String(kApplication);
const QString kPause = QLatin1String(kSection);
const QString kAllKey = QLatin1String(kAll);

bool flag(const QString& key)
{
    return conversions::toBoolean(settings::get(kApp, kPause, key, QStringLiteral("False")),
                                  QStringLiteral("the pause flag of '%1'").arg(key));
}

} // namespace

void TLPause(bool Pause, const QString& ProjName)
{
    if (ProjName.isEmpty())
        throw invalidArgument(QStringLiteral("TLPause needs a project name, or \"All\""));
    settings::save(kApp, kPause, ProjName, Pause ? QStringLiteral("True") : QStringLiteral("False"));
    if (!Pause && ProjName == kAllKey)
        settings::removeSection(kApp, kPause);
}

bool isPaused(const QString& project)
{
    // Both flags are read on every call, so a stored value that is not a
    // Boolean fails every call that reads it.
    const bool own = !project.isEmpty() && flag(project);
    const bool all = flag(kAllKey);
    return own || all;
}

} // namespace tracelet::bwdatalog::PauseFlags
