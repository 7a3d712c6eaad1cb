#pragma once

#include "platform/registry/Registry.h"

#include <QString>
#include <QVariant>

#include <optional>

// Reads single values of the registry layer the way programs of the suite
// read the Windows registry: a root given as the signed decimal text of its
// predefined handle, a key path, a value name. A value is text (REG_SZ) unless
// its stored text says otherwise as a .reg file would: "dword:0000002a" is the
// number 42 (REG_DWORD); "hex:..." and "hex(n):..." are types this reader does
// not handle. Machine values that the configuration does not set (the
// computer name) come from the operating system. The data marshal and the
// add-in both carry this reader.
namespace tracelet::registryreader {

inline constexpr qint32 kRegSz = 1;
inline constexpr qint32 kRegDword = 4;

// Predefined roots, as their handles' signed values.
inline constexpr qint32 kCurrentUser = qint32(0x80000001u);
inline constexpr qint32 kLocalMachine = qint32(0x80000002u);

// Result codes of QueryValueEx besides 0 (success).
inline constexpr qint32 kFileNotFound = 2;
inline constexpr qint32 kInvalidHandle = 6;
inline constexpr qint32 kUnhandledType = -1;

// Where the computer name is read.
inline constexpr const char* kComputerNameKey = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
inline constexpr const char* kComputerNameValue = "ComputerName";

// A key opened for reading; no hive when the open failed (a null handle).
struct OpenKey {
    std::optional<registry::Hive> hive;
    QString path;
};

// Opens `keyName` under the predefined root `root`; an unknown root or a
// missing key gives a failed open.
OpenKey openKey(qint32 root, const QString& keyName);

// Reads `sValueName` of an open key into `vValue`: 0 on success (text, or a
// 32-bit number for REG_DWORD), kFileNotFound for a missing value,
// kInvalidHandle for a failed open, kUnhandledType for another type; `vValue`
// is untouched unless the read succeeds.
qint32 QueryValueEx(const OpenKey& hKey, const QString& sValueName, QVariant& vValue);

// The value under `sRootKey` (a predefined root as signed decimal text), key
// `sKeyName`; an invalid variant when nothing was read. Throws
// tracelet::Error "TypeMismatch" when `sRootKey` is not a number.
QVariant QueryValue(const QString& sKeyName, const QString& sValueName, const QString& sRootKey);

// This computer's name, or the empty text.
QString GetComputerName();

} // namespace tracelet::registryreader
