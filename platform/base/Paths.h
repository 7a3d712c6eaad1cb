#pragma once

#include <QString>

namespace tracelet::paths {

// Where the event database, its backups and the other data files live:
// $TRACELET_HOME, else $XDG_DATA_HOME/Tracelet2000 (~/.local/share/Tracelet2000).
QString dataDir();

// Where the registry and settings INI files and win.ini live:
// $XDG_CONFIG_HOME/Tracelet2000 (~/.config/Tracelet2000).
QString configDir();

// Creates `dir` (and its parents) readable by its owner only when it is missing;
// throws tracelet::Error naming the folder when that fails.
void ensurePrivateDir(const QString& dir);

// Creates `file` empty and readable by its owner only when it is missing, so
// that what is then written into it (a database, a log) is the owner's
// alone; returns whether it created it. Throws tracelet::Error naming the
// file when it can be neither found nor created.
bool createPrivateFile(const QString& file);

// The absolute path a file name resolves to, following links of the folder
// and of the file when they exist and taking out "." and "..": two names of
// one file resolve alike.
QString resolved(const QString& path);

} // namespace tracelet::paths
