#pragma once

// The object-level DWG reader: header variables, classes, the object map and the objects of
// a file's sections, into a database. Internal to cad/dwg.

#include "cad/RefPtr.h"
#include "cad/cm/Color.h"
#include "cad/db/Database.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgCodePage.h"
#include "cad/dwg/DwgSections.h"

#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cad::db {
class Entity;
class Object;
} // namespace cad::db

namespace cad::dwg {

// A class of the classes section.
struct DwgClass {
    int number = 0;
    int proxyFlags = 0;
    QString appName;
    QString cppName;
    QString dxfName;
    bool wasZombie = false;
    int itemClassId = 0; // 0x1F2 entity, 0x1F3 object
};

// The three streams of an object or a section: data, strings (R2007+) and handles.
struct DwgStreams {
    BitReader dat;
    BitReader strData;
    BitReader hdl;
    BitReader* str = &dat;
    BitReader* hp = &hdl; // where handles come from (the data itself in pre-2007 sections)
    FileVersion ver = FileVersion::R2000;
    DwgTextDecoder* dec = nullptr;
    uint64_t handle = 0; // the object's own handle (relative references)

    bool r2000() const { return ver >= FileVersion::R2000; }
    bool r2004() const { return ver >= FileVersion::R2004; }
    bool r2007() const { return ver >= FileVersion::R2007; }
    bool r2010() const { return ver >= FileVersion::R2010; }
    bool r2013() const { return ver >= FileVersion::R2013; }
    bool r2018() const { return ver >= FileVersion::R2018; }

    // Text: 8-bit in the code page before 2007, UTF-16 in the string stream after.
    QString T();
    // 8-bit text of a reader whatever the version.
    QString TV(BitReader& r);
    QString TU(BitReader& r);
    HandleRef H() { return hp->H(); }
    uint64_t Habs() { return hp->H().absolute(handle); }
    cm::Color CMC();
    // Locates the R2007+ string stream that ends at endBit of dat; without strings, str
    // reads from an empty range.
    void setupStringStream(uint64_t endBit);
};

// Entity flags of the common entity data that the handle part needs.
struct DwgEntityFlags {
    int entMode = 0;
    int numReactors = 0;
    bool xdicMissing = false;
    bool noLinks = true;
    bool byLayerLt = true;
    int ltypeFlags = 0;
    int plotFlags = 0;
    int materialFlags = 0;
    int shadowFlags = 0;
    bool fullVs = false, faceVs = false, edgeVs = false;
    bool colorHandle = false;
};

class DwgReader {
public:
    DwgReader(const DwgSections& sections, db::HostAppServices* services);
    // Reads sections of its own, each dropped once read (the objects before the end).
    DwgReader(DwgSections&& sections, db::HostAppServices* services);
    ~DwgReader();

    // Reads everything into a new database; raises cad::Error on damage.
    RefPtr<db::Database> read();

    const std::vector<DwgClass>& classes() const;
    // The records of these handles are kept unread as if their data could not be read (for
    // tests of what a save makes of such records).
    void keepUnread(std::vector<uint64_t> handles);
    // Threads that decode the objects: 0 (the default) takes QThread::idealThreadCount() for
    // big drawings, 1 only the calling thread. The database read is the same for any number.
    void setMaxThreads(int threads);

    // Internal: used by the object readers.
    struct Impl;

private:
    std::unique_ptr<DwgSections> m_owned; // null: the caller's sections
    std::unique_ptr<Impl> d;
};

} // namespace cad::dwg
