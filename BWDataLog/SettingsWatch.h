#pragma once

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

} // namespace tracelet::bwdatalog::SettingsWatch
