#pragma once

#include "platform/registry/IniFile.h"
#include "platform/registry/Registry.h"

#include <QtGlobal>

// Whether the settings files (the registry hives in the configuration folder,
// platform/registry/Registry.h: pause flags, computer name) may have changed:
// one inotify watch on their folder, asked without blocking, so a logging call
// costs one system call for both files instead of a stat of each. The kernel
// queues the news of a change before the writer's call returns, so a reader
// that asks sees every change made before it asked. Where no watch can be
// set, every answer counts as a change and readers compare their files'
// stamps as before. Any thread.
namespace tracelet::bwdatalog::SettingsWatch {

// A number that grows whenever a file in the settings folder changed (or may
// have): a copy read at an older number is to be checked again.
quint64 generation();

// Whether a hive's file changed since the last call that answered true (the
// first call, and the first after unread(), always does): its stamp is
// compared only when the settings folder saw a change since the last call.
// Not locked: the owner's lock guards it.
class HiveChange {
public:
    explicit HiveChange(registry::Hive hive) : hive_(hive) {}
    bool changed(quint64 settingsGeneration);
    // The file could not be read after all: the next call answers true.
    void unread() { read_ = false; }

private:
    registry::Hive hive_;
    bool read_ = false;
    quint64 generation_ = 0;
    IniFile::Stamp stamp_;
};

} // namespace tracelet::bwdatalog::SettingsWatch
