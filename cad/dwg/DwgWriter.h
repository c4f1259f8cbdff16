#pragma once

// The object-level DWG writer: header variables, classes, the objects and the object map of
// a database, as the sections of an AC1021 file. The mirror of DwgReader; internal to cad/dwg.

#include "cad/dwg/DwgSections.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace cad::db {
class Database;
class Object;
} // namespace cad::db

namespace cad::dwg {

class DwgWriter {
public:
    explicit DwgWriter(db::Database* db);
    ~DwgWriter();

    // The sections of the file (version, code page and maintenance version set); the
    // database is not changed. Raises cad::Error when an object cannot be written.
    DwgSections write();
    // Only what write() decides first: afterwards droppedKinds() lists what a save would
    // leave out. The database is not changed. progress is told on the calling thread how
    // far the plan is (it never goes back; done reaches total at the end).
    void plan(const std::function<void(size_t done, size_t total)>& progress = {});
    // Threads that write the objects: 0 (the default) takes up to 4 by the drawing's size,
    // 1 only the calling thread. The sections are the same for any number.
    void setMaxThreads(int threads);
    // Told during write(), on the calling thread only, how many of the objects are written
    // (an estimate while other threads write their part; it never goes back).
    void setProgress(std::function<void(size_t done, size_t total)> progress);
    // After write(): the objects left out, by DXF class name (kept data of unmodelled
    // classes from files of other versions).
    const std::map<QString, int>& droppedKinds() const;
    // After write(): whether the object of this handle is one of those left out.
    bool dropped(uint64_t handle) const;

    // Whether the writer has a form for objects of this class (kept proxies aside).
    static bool canWrite(const db::Object* obj);

    // Internal: used by the object writers.
    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace cad::dwg
