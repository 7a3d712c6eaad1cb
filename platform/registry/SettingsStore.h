#pragma once

#include <QList>
#include <QString>

#include <utility>

// The per-user settings store: named text values addressed by application,
// section and key, with a default when absent. Names match without regard to
// case and may hold any character ('/', '\', "General" included).
namespace tracelet::settings {

QString get(const QString& application, const QString& section, const QString& key,
            const QString& defaultValue = QString());
void save(const QString& application, const QString& section, const QString& key, const QString& value);
void remove(const QString& application, const QString& section, const QString& key);
// Deletes a whole section with every key in it.
void removeSection(const QString& application, const QString& section);
// Every key of a section with its value, in the order they were first saved.
QList<std::pair<QString, QString>> all(const QString& application, const QString& section);

} // namespace tracelet::settings
