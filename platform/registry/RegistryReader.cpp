/*
 * Opening a key turns a numeric root into a hive and checks that the hive's file has a section of
 * that name. QueryValueEx then reads the value from that file and falls back to the operating
 * system for the computer name. It turns "dword:" text into a number and leaves other text as it
 * is. QueryValue and GetComputerName chain openKey and QueryValueEx but drop the result code, so a
 * failure shows only as an invalid variant.
 */
#include "platform/registry/RegistryReader.h"

#include "platform/base/Error.h"

#include <QSysInfo>

namespace tracelet::registryreader {

namespace {

// Key paths and value names match without regard to case, as the INI sections and keys they are
// compared with do.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isComputerNameKey(const OpenKey& key)
{
    return key.hive == registry::Hive::LocalMachine && sameName(key.path, QLatin1String(kComputerNameKey));
}

// A value the operating system provides when the configuration does not set it.
std::optional<QString> machineValue(const OpenKey& key, const QString& valueName)
{
    if (isComputerNameKey(key) && sameName(valueName, QLatin1String(kComputerNameValue)))
        return QSysInfo::machineHostName();
    return std::nullopt;
}

std::optional<registry::Hive> predefinedRoot(qint32 root)
{
    switch (root) {
    case kLocalMachine:
        return registry::Hive::LocalMachine;
    case kCurrentUser:
        return registry::Hive::CurrentUser;
    default:
        return std::nullopt;
    }
}

} // namespace

OpenKey openKey(qint32 root, const QString& keyName)
{
    const std::optional<registry::Hive> hive = predefinedRoot(root);
    if (!hive)
        return {};
    OpenKey key{hive, keyName};
    // The computer-name key opens even when the hive has no such section, so machineValue can
    // still supply the name.
    if (isComputerNameKey(key))
        return key;
    // A key whose name matches no section of the hive file fails to open, like a missing registry
    // key.
    for (const QString& section : registry::hive(*hive).sections())
        if (sameName(section, keyName))
            return key;
    return {};
}

qint32 QueryValueEx(const OpenKey& hKey, const QString& sValueName, QVariant& vValue)
{
    if (!hKey.hive)
        return kInvalidHandle;
    std::optional<QString> stored = registry::read(*hKey.hive, hKey.path, sValueName);
    // A stored value wins; the operating system's answer is only a fallback.
    if (!stored)
        stored = machineValue(hKey, sValueName);
    if (!stored)
        return kFileNotFound;

    // Example: "dword:0000002a" gives mid(6) "0000002a", read as hex, which is 42. Text that is
    // not hex, or that does not fit 32 bits, gives kUnhandledType. "dword:ffffffff" becomes qint32
    // -1.
    if (stored->startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const quint32 number = stored->mid(6).toUInt(&ok, 16);
        if (!ok)
            return kUnhandledType;
        vValue = qint32(number);
        return 0;
    }
    if (stored->startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)
        || stored->startsWith(QLatin1String("hex("), Qt::CaseInsensitive))
        return kUnhandledType;
    vValue = *stored;
    return 0;
}

QVariant QueryValue(const QString& sKeyName, const QString& sValueName, const QString& sRootKey)
{
    bool ok = false;
    // The text is trimmed before parsing. kLocalMachine arrives as "-2147483646", the signed value
    // of 0x80000002.
    const qint32 root = sRootKey.trimmed().toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("TypeMismatch"), QStringLiteral("Type mismatch: the registry root '%1' is not a number").arg(sRootKey));
    QVariant value;
    // The result code is ignored: `value` stays invalid on a failed open, a missing value or an
    // unhandled type.
    QueryValueEx(openKey(root, sKeyName), sValueName, value);
    return value;
}

QString GetComputerName()
{
    const QVariant name = QueryValue(QLatin1String(kComputerNameKey), QLatin1String(kComputerNameValue),
                                     QString::number(kLocalMachine));
    // Empty when the read fails, for example when a hex value is stored under the computer-name
    // key.
    return name.isValid() ? name.toString() : QString();
}

} // namespace tracelet::registryreader
