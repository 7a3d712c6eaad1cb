#pragma once

#include "platform/ide/RuntimeError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include <functional>

// The Visual Basic 6 fixture projects, copied where a test may change them.
namespace tracelet::testing::vb6 {

inline QString fixturesDir() { return QStringLiteral(TRACELET_VB6_FIXTURES); }

// Copies <fixtures>/<name> (tests/fixtures/vb6 when `fixtures` is empty) into
// `target` and returns the copy's folder.
inline QString copyFixture(const QString& name, const QString& target, const QString& fixtures = {})
{
    const QDir source((fixtures.isEmpty() ? fixturesDir() : fixtures) + u'/' + name);
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = target + u'/' + name + u'/' + source.relativeFilePath(file);
        QDir().mkpath(QFileInfo(copy).absolutePath());
        QFile::copy(file, copy);
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return target + u'/' + name;
}

inline QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `dir`, by relative path, with its bytes.
inline QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.insert(QDir(dir).relativeFilePath(file), bytes(file));
    }
    return files;
}

// The run-time error number a call throws, 0 when it throws none.
inline int errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const tracelet::ide::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

} // namespace tracelet::testing::vb6
