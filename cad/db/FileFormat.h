#pragma once

// How drawing files are read and written. The core's database knows no file format: the
// format's layer registers its reader and writer once at start-up (see
// cad::dwg::registerDwgFileFormat), and HostAppServices::readFile and Database::writeFile
// go through them.

#include "cad/RefPtr.h"

#include <QString>

namespace cad::db {

class Database;
class HostAppServices;

struct FileFormat {
    // Reads a file into a new database; raises cad::Error on failure.
    RefPtr<Database> (*read)(const QString& path, HostAppServices* services) = nullptr;
    // Writes a database, atomically; raises cad::Error on failure.
    void (*write)(Database* db, const QString& path) = nullptr;
};

// Sets the format that reads and writes drawing files (replacing the one before).
void registerFileFormat(const FileFormat& format);
// The registered format; raises cad::Error when none is.
const FileFormat& fileFormat();

} // namespace cad::db
