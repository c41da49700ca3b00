#pragma once

#include <QString>

class QFile;

// Opens a day file for reading only, unbuffered (the reads are large or few), in a
// way that never stands in the capture's way: on Windows with every share flag, so
// that the capture keeps appending and the file can still be renamed or deleted
// while it is open here. Only a regular file is opened: a named pipe, a socket or
// a device under a day file's name is refused, and the open never waits for one.
namespace SharedReadFile {
// False, with the reason, when it cannot be opened or is no regular file.
bool open(QFile &file, const QString &path, QString *why);
}
