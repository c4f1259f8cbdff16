#pragma once

#include "cad/RefPtr.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>

namespace cad::db {
class Database;
class HostAppServices;
} // namespace cad::db

namespace cad::dwg {

// File versions the writer can produce.
enum class DwgVersion { AC1015, AC1021 };

// Reads a DWG file into a new database; raises cad::Error with a short reason on failure.
RefPtr<db::Database> readDwgFile(const QString& path, db::HostAppServices* services);
// The same from the bytes of a file.
RefPtr<db::Database> readDwgData(const QByteArray& data, db::HostAppServices* services = nullptr);

// Writes the database as a DWG file, atomically: the old file is replaced only when the
// whole new file was written; on failure it is untouched and cad::Error is raised.
void writeDwgFile(db::Database* db, const QString& path, DwgVersion version = DwgVersion::AC1021);
// The bytes of the file writeDwgFile writes.
QByteArray writeDwgData(db::Database* db, DwgVersion version = DwgVersion::AC1021);

// Makes DWG the format of HostAppServices::readFile and Database::writeFile (AC1021). Every
// program that opens or saves drawings through them calls it once at start-up.
void registerDwgFileFormat();

// What a save as AC1021 would leave out of the drawing: objects by DXF class name, the
// R13-2000 viewport entity table (which AC1021 has no place for) aside, and how many of them
// are records the read kept unread.
struct SaveLoss {
    std::map<QString, int> kinds;
    int unreadable = 0;
};
// progress is told how far the plan is, on the calling thread.
SaveLoss whatASaveLeavesOut(db::Database* db, const std::function<void(size_t done, size_t total)>& progress = {});
std::map<QString, int> kindsASaveLeavesOut(db::Database* db);

} // namespace cad::dwg
