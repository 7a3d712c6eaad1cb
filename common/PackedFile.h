#pragma once

#include <QByteArray>

// A hand-over's bytes carried in a memory file whose descriptor goes over the
// bus instead of the bytes themselves: the bus daemon and both connections
// then move a few hundred bytes, not a megabyte in small pieces.
namespace tracelet::packedfile {

// A new memory file holding `bytes`, read from its start; -1 when one cannot
// be made (the caller sends the bytes instead). The caller closes it.
int create(const QByteArray& bytes);

// The contents of the regular file `fd` from its start. Throws
// tracelet::Error "InvalidArgument" when `fd` is no regular file (a pipe or
// socket could keep the reader waiting), holds more than `maxBytes`, or cannot
// be read.
QByteArray read(int fd, qsizetype maxBytes);

} // namespace tracelet::packedfile
