#include "TLViewer/dialogs/SysInfo.h"

#include "platform/dialogs/DialogService.h"
#include "platform/registry/RegistryReader.h"

#include <QFileInfo>
#include <QProcess>

namespace tracelet::viewer {

bool GetKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal)
{
    KeyVal.clear();
    const registryreader::OpenKey key = registryreader::openKey(KeyRoot, KeyName);
    // The key is opened for writing too: a hive the user cannot change does not open.
    if (!key.hive || !QFileInfo(registry::hive(*key.hive).path()).isWritable())
        return false;
    QVariant value;
    if (registryreader::QueryValueEx(key, SubKeyRef, value) != 0 || value.typeId() != QMetaType::QString)
        return false;
    KeyVal = value.toString();
    if (KeyVal.endsWith(QChar(u'\0')))
        KeyVal.chop(1);
    return true;
}

void StartSysInfo()
{
    QString value;
    QString program;
    if (GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                    QStringLiteral("PATH"), value))
        program = value;
    else if (GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                         QStringLiteral("MSINFO"), value)
             && QFileInfo::exists(value + QStringLiteral("/MSINFO32.EXE")))
        program = value + QStringLiteral("/MSINFO32.EXE");
    // An empty value, a missing file, a folder or a file that cannot run all fail to start.
    if (program.isEmpty() || QFileInfo(program).isDir() || !QProcess::startDetached(program, {}))
        dialogs::msgBox(QStringLiteral("System Information Is Unavailable At This Time"), dialogs::OkOnly,
                        QStringLiteral("Tracelet 2000"));
}

} // namespace tracelet::viewer
