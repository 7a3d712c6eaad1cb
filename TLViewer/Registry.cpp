/*
 * Moves the one setting between this object and the settings store, under its application, section
 * and key.
 */
#include "TLViewer/Registry.h"

#include "platform/registry/SettingsStore.h"

namespace tracelet::viewer {

void Registry::RegGet() { setting_ = settings::get(appname_, section_, key_); }

void Registry::RegSave() { settings::save(appname_, section_, key_, setting_); }

} // namespace tracelet::viewer
