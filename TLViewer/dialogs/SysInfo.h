#pragma once

#include <QString>

// Starting the system information tool named in the machine's registry.
namespace tracelet::viewer {

inline constexpr qint32 HKEY_LOCAL_MACHINE = qint32(0x80000002u);

// Reads the text value `SubKeyRef` of key `KeyName` under `KeyRoot` into
// `KeyVal`; false with `KeyVal` empty when the key cannot be opened for
// reading and writing or the value is missing or not text.
bool GetKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);

// Starts the program of "PATH" under "SOFTWARE\Microsoft\Shared Tools\MSINFO",
// else "MSINFO32.EXE" in the folder of "MSINFO" under
// "SOFTWARE\Microsoft\Shared Tools Location", without arguments and without
// waiting; otherwise, or when it cannot start, says "System Information Is
// Unavailable At This Time".
void StartSysInfo();

} // namespace tracelet::viewer
