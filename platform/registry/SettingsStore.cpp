/*
 * Each application and section is a section of the CurrentUser hive under "Software\VB and VBA
 * Program Settings", and the key is the INI key. Every operation goes straight to that hive's
 * IniFile, and nothing is kept between calls.
 */
#include "platform/registry/SettingsStore.h"

#include "platform/registry/Registry.h"

namespace tracelet::settings {

namespace {

// One path component: a '\' inside a name must not open a sub-key.
QString component(QString name)
{
    // '%' must be encoded first: otherwise the '%' of an inserted "%5C" would become "%255C".
    // Example: "a\b%" gives "a%5Cb%25", and the '\' then cannot split the path.
    return name.replace(u'%', QStringLiteral("%25")).replace(u'\\', QStringLiteral("%5C"));
}

QString keyPath(const QString& application, const QString& section)
{
    return QStringLiteral("Software\\VB and VBA Program Settings\\") + component(application) + u'\\'
        + component(section);
}

IniFile store() { return registry::hive(registry::Hive::CurrentUser); }

} // namespace

QString get(const QString& application, const QString& section, const QString& key, const QString& defaultValue)
{
    // A missing key or section gives `defaultValue`.
    return store().value(keyPath(application, section), key).value_or(defaultValue);
}

void save(const QString& application, const QString& section, const QString& key, const QString& value)
{
    store().setValue(keyPath(application, section), key, value);
}

void remove(const QString& application, const QString& section, const QString& key)
{
    store().remove(keyPath(application, section), key);
}

void removeSection(const QString& application, const QString& section)
{
    store().removeSection(keyPath(application, section));
}

QList<std::pair<QString, QString>> all(const QString& application, const QString& section)
{
    return store().entries(keyPath(application, section));
}

} // namespace tracelet::settings
