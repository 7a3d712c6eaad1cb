#pragma once
// Pages of a database file written over, as a failing disk or another
// program leaves them: the engine finds what lies on them malformed.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace tracelet::testing {

// The text as the packed event lists hold it (UTF-16, this machine's order).
inline QByteArray packedText(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The page size a database file's header, at the start of `bytes`, gives.
inline qint64 pageSizeIn(const QByteArray& bytes)
{
    const quint16 raw = qFromBigEndian<quint16>(bytes.constData() + 16);
    return raw == 1 ? 65536 : raw;
}

// Writes over the whole page of the database file `path` that holds the
// first `marker`; whether there was one.
inline bool overwritePageHolding(const QString& path, const QByteArray& marker)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0 || bytes.size() < 100)
        return false;
    const qint64 page = pageSizeIn(bytes);
    const qint64 start = at / page * page;
    return file.seek(start) && file.write(QByteArray(page, '\xff')) == page;
}

} // namespace tracelet::testing
