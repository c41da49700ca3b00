#pragma once

#include <QString>

class QFile;

// Opens a day file for reading only, unbuffered (the reads are large or few), in a
// way that never stands in the capture's way: on Windows with every share flag, so
// that the capture keeps appending and the file can still be renamed or deleted
// while it is open here.
namespace SharedReadFile {
// False, with the reason, when it cannot be opened.
bool open(QFile &file, const QString &path, QString *why);
}
