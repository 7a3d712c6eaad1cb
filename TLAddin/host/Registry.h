#pragma once

#include "platform/registry/RegistryReader.h"

#include <QString>
#include <QVariant>

// The add-in's registry value reader: the shared reader, with its failures
// going to the error report as module "Registry".
namespace tracelet::addin::Registry {

// The value of `sValueName` under key `sKeyName` of the root whose handle
// `sRootKey` gives as signed decimal text; an invalid variant when nothing
// was read. A root that is not a number is a type mismatch (13).
QVariant QueryValue(const QString& sKeyName, const QString& sValueName, const QString& sRootKey);

// Reads a value of an open key into `vValue`: 0, the registry's error code,
// or -1 for a type it does not handle.
qint32 QueryValueEx(const registryreader::OpenKey& hKey, const QString& sValueName, QVariant& vValue);

} // namespace tracelet::addin::Registry
