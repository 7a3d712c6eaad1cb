/*
 * Wraps the shared registry reader so that each failure goes to the error report as module
 * "Registry". QueryValue turns the root's text into a handle, opens the key and reads through this
 * module's own QueryValueEx, so a read failure is reported under that procedure's name.
 */
#include "TLAddin/host/Registry.h"

#include "TLAddin/host/AddinGuard.h"

namespace tracelet::addin::Registry {

namespace {

const QString kModule = QStringLiteral("Registry");

qint32 rootHandle(const QString& text)
{
    bool ok = false;
    // The text is parsed as a 64-bit number, so a value that is too large is told apart from a
    // non-number. For example "12 " gives 12, "abc" gives a type mismatch and "3000000000" gives
    // an overflow.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw guard::RuntimeFailure(guard::TypeMismatch);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw guard::RuntimeFailure(guard::Overflow);
    return qint32(value);
}

} // namespace

QVariant QueryValue(const QString& sKeyName, const QString& sValueName, const QString& sRootKey)
{
    QVariant value;
    procedure(kModule, QStringLiteral("QueryValue"), [&](guard::Procedure& p) {
        // The key is declared outside both steps, so step 2 reads the key that step 1 opened.
        registryreader::OpenKey key;
        p(1, [&] { key = registryreader::openKey(rootHandle(sRootKey), sKeyName); });
        // The status code is dropped here, so `value` stays an invalid variant when nothing is
        // read.
        p(2, [&] { Registry::QueryValueEx(key, sValueName, value); });
    });
    return value;
}

qint32 QueryValueEx(const registryreader::OpenKey& hKey, const QString& sValueName, QVariant& vValue)
{
    qint32 result = 0;
    procedure(kModule, QStringLiteral("QueryValueEx"), [&](guard::Procedure& p) {
        p(1, [&] { result = registryreader::QueryValueEx(hKey, sValueName, vValue); });
    });
    return result;
}

} // namespace tracelet::addin::Registry
