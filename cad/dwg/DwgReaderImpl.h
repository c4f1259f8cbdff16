#pragma once

// Internals of DwgReader shared by its source files.

#include "cad/Error.h"
#include "cad/db/Entity.h"
#include "cad/db/Object.h"
#include "cad/db/detail/HandleMap.h"
#include "cad/dwg/DwgReader.h"

#include <span>
#include <unordered_map>
#include <unordered_set>

namespace cad::db {
struct ProxyData;
}

namespace cad::dwg {

// What an object read tells the final pass.
struct DwgObjectInfo {
    uint64_t owner = 0;
    uint64_t prev = 0, next = 0;
    int entMode = -1; // entities: 0 owner handle, 1 paper space, 2 model space
    bool isEntity = false;
    bool marker = false; // BLOCK, ENDBLK, SEQEND
};

struct DwgReader::Impl {
    Impl(const DwgSections& s, db::HostAppServices* services);

    const DwgSections& sections;
    FileVersion ver;
    int maint;
    db::HostAppServices* services;
    RefPtr<db::Database> db;
    DwgTextDecoder dec;
    std::vector<DwgClass> classes;
    std::vector<std::pair<uint64_t, int64_t>> objectMap; // handle, offset
    db::detail::HandleMap<DwgObjectInfo> info;
    const QByteArray* objects = nullptr;

    // Handles from the header.
    uint64_t handseed = 0;
    uint64_t hBlockCtrl = 0, hLayerCtrl = 0, hStyleCtrl = 0, hLtypeCtrl = 0, hViewCtrl = 0, hUcsCtrl = 0,
             hVportCtrl = 0, hAppidCtrl = 0, hDimstyleCtrl = 0, hNod = 0, hMs = 0, hPs = 0, hLtByLayer = 0,
             hLtByBlock = 0, hLtContinuous = 0;

    // Table records and block contents, resolved at the end.
    struct TableFix {
        uint64_t table;
        std::vector<uint64_t> records;
        std::vector<uint64_t> extra; // block table: model and paper space; linetypes: ByBlock, ByLayer
        bool rebuilt = false;         // the control's own data did not read: its records are those it owns
    };
    std::vector<TableFix> tables;
    struct BlockFix {
        uint64_t block = 0;
        uint64_t first = 0, last = 0;
        std::vector<uint64_t> owned;
        bool ownedList = false;
        uint64_t begin = 0, end = 0;
    };
    std::vector<BlockFix> blocks;
    // Sub-entity lists (polyline vertices, insert attributes), resolved at the end.
    struct SubFix {
        uint64_t parent = 0;
        uint64_t first = 0, last = 0;
        std::vector<uint64_t> owned;
        bool ownedList = false;
        uint64_t seqend = 0;
    };
    std::vector<SubFix> subs;
    void readPointVertex(DwgStreams& s, db::Entity* e, DwgObjectInfo& oi, int& flags, ge::Point3d& position);
    void readSubEntities(DwgStreams& s, uint64_t handle, uint32_t numOwned, const char* tooMany);
    std::vector<uint64_t> memberOrder(bool ownedList, const std::vector<uint64_t>& owned, uint64_t first, uint64_t last,
                                      std::span<const uint64_t> mine) const;
    std::unordered_map<uint64_t, QString> appNames; // APPID handle -> name
    std::vector<uint64_t> xdataObjects;             // objects whose XData names are resolved at the end
    db::detail::HandleMap<QString> blockEntityNames; // BLOCK entity -> its name

    db::ObjectId idOf(uint64_t h) { return h ? db->getObjectId(db::Handle(h), true) : db::ObjectId(); }
    // The id of a handle that many objects in a row name (their layer, linetype, owner): the
    // last one asked for is kept, so that handing it on costs one reference count, not three.
    struct LastId {
        uint64_t handle = 0;
        db::ObjectId id;
    };
    LastId lastLayer, lastLinetype, lastOwner;
    const db::ObjectId& idOf(uint64_t h, LastId& last)
    {
        if (h != last.handle) {
            last.id = idOf(h);
            last.handle = h;
        }
        return last.id;
    }

    void readHeader();
    void readTemplate();
    void readClasses();
    void readObjectMap();
    void walkObjectMap();
    void readPreview();
    void readObjects();
    // Bodies kept in the data-storage section (DwgReadDataStorage.cpp).
    void readDataStorage();
    void readObject(uint64_t handle, int64_t offset);
    // A kept proxy record (ACAD_PROXY_ENTITY, ACAD_PROXY_OBJECT) takes the names of the class
    // it holds an object of.
    void nameProxyAfterClass(db::ProxyData& pd, uint64_t handle) const;
    // Bytes of the objects section whose pages were left out; whether [begin, end) meets them.
    std::vector<DwgSections::ByteRange> lostObjectBytes;
    bool liesInLostBytes(uint64_t begin, uint64_t end) const;
    void finish();
    // Tables, model and paper space, layer "0" and the standard linetypes a damaged file lost,
    // made anew (DwgReadRepair.cpp); each is noted in damage.repairs.
    void repairStructure();
    void findSpacesByName();
    template <class Table, class Record>
    void rebuildTable(db::WellKnown role, uint64_t handle, const char* what);
    void rebuildSpace(db::WellKnown role, uint64_t handle, int entMode, const QString& name);
    void noteRepair(const QString& what);
    // Reads a record of a modelled kind with read(), which reads it whole or throws. On an
    // Error the streams, the object info, the XData list and the sub-entity lists go back
    // to what they were and the result is false: the caller keeps the record as a proxy.
    // Lists that read() fills after its last check need no mark.
    template <class Read>
    bool tryRead(DwgStreams& s, DwgObjectInfo& oi, Read&& read);

    // Sets up the streams of a sentinel-framed section (header, classes); returns the
    // end of the data in bits.
    void sectionStreams(DwgStreams& s, const QByteArray& data, const uint8_t* sentinel, const char* what);

    // Objects (DwgReadObjects.cpp)
    void readCommonObjectData(DwgStreams& s, db::Object* obj, DwgObjectInfo& oi, int& numReactors,
                              bool& xdicMissing);
    void readEed(DwgStreams& s, db::Object* obj);
    void readObjectHandles(DwgStreams& s, db::Object* obj, DwgObjectInfo& oi, int numReactors, bool xdicMissing);
    bool readNonEntity(DwgStreams& s, int type, const QString& dxfName, uint64_t handle, DwgObjectInfo& oi,
                       db::ObjectPtr<db::Object>& out);
    db::ResBufChain decodeXrecordData(const QByteArray& bytes);
    // Scales, dictionary variables, place holders... (DwgReadDrawingObjects.cpp); false
    // for other kinds.
    bool readDrawingObject(DwgStreams& s, int type, const QString& dxfName, DwgObjectInfo& oi,
                           db::ObjectPtr<db::Object>& out);
    // DIMASSOC (DwgReadAssoc.cpp); false: keep it as a proxy.
    bool readDimAssoc(DwgStreams& s, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    // Visual styles, materials and the sun (DwgReadVisualStyle.cpp); false for other kinds
    // and for records that do not parse to their end.
    bool readRenderObject(DwgStreams& s, const QString& dxfName, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    // Detail and section view styles (DwgReadViewStyles.cpp); false for other kinds and
    // for records kept as proxies.
    bool readViewStyle(DwgStreams& s, const QString& dxfName, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    // Entities (DwgReadEntities.cpp)
    void readEntityCommon(DwgStreams& s, db::Entity* ent, DwgEntityFlags& f);
    void readEntityHandles(DwgStreams& s, db::Entity* ent, DwgObjectInfo& oi, const DwgEntityFlags& f);
    bool readEntity(DwgStreams& s, int type, const QString& dxfName, uint64_t handle, DwgObjectInfo& oi,
                    db::ObjectPtr<db::Object>& out);
    bool readLwPolyline(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readDimension(DwgStreams& s, int type, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    // REGION, 3DSOLID, BODY (DwgReadModeler.cpp)
    bool readModelerGeometry(DwgStreams& s, int type, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readViewport(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readHatch(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    // Multileaders and their styles (DwgReadMLeader.cpp); false leaves s as it was.
    bool readMLeader(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readMLeaderStyle(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    // ACAD_TABLE (DwgReadTable.cpp); false: keep it as a proxy.
    bool readTable(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readTableStyle(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    // The same from 2010 on (DwgReadTable2010.cpp).
    bool readTable2010(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readTableStyle2010(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    std::vector<uint64_t> tableStylesWithoutTextStyle; // rows take the Standard text style
    void resolveTableStyleTextStyles();
    // Tables that take what they do not override from their style (DwgReadTableDefaults.cpp).
    struct TableStyleUse {
        uint64_t table = 0;
        uint32_t tableOverrides = 0; // table-wide override bits of the 2007 form
    };
    std::vector<TableStyleUse> tablesTakingStyles;
    void applyTableStyles();
    // Polyface and polygon meshes with their points and faces (DwgReadMeshes.cpp); false
    // for other types.
    bool readMesh(DwgStreams& s, int type, uint64_t handle, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    // Multilines, tolerances, wipeouts, lights and their objects (DwgReadAnnot.cpp)
    bool readMline(DwgStreams& s, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readFcf(DwgStreams& s, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readWipeout(DwgStreams& s, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readLight(DwgStreams& s, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readMlineStyle(DwgStreams& s, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    bool readWipeoutVariables(DwgStreams& s, DwgObjectInfo& oi, db::ObjectPtr<db::Object>& out);
    struct MlineStyleLinetype {
        uint64_t style;
        int element;
        int index;
    };
    std::vector<MlineStyleLinetype> mlineStyleLinetypes; // linetypes given by number
    void resolveMlineStyleLinetypes();

    // What the read left aside (objects, sections), given to the database at the end.
    db::Database::ReadDamage damage;
    void noteDamage(const QString& line);
    // The same for an object read in part (a value out of range, a record that ends early).
    void notePartlyRead(const QString& line);
    std::vector<uint64_t> keepUnread; // sorted
    // A value outside the range its setter takes is clamped into it and noted, so that one
    // odd value does not leave the whole object unread.
    double inRange(double v, double lo, double hi, uint64_t handle, const char* kind, const char* what);
    // Sizes of the lists an object read appends to, to undo a read that failed half way.
    struct ReadMarks {
        size_t xdataObjects, subs, tables, blocks, tablesTakingStyles, mlineStyleLinetypes,
            tableStylesWithoutTextStyle;
    };
    ReadMarks readMarks() const;
    void rollBack(const ReadMarks& marks, uint64_t handle);
    // Reads an optional part (preview, template, data storage); damage there is a warning.
    template <class Read>
    void readOptional(const char* what, Read&& read);

    // The bits of an object: start of its data, where its handles start, its end.
    uint64_t objStartBit = 0, objHandleBit = 0, objEndBit = 0;
    bool objIsProxyClass = false;
    const DwgClass* objClass = nullptr;
    // Of an entity kept as a proxy: where its own data and own handles begin (absolute bits).
    std::pair<uint64_t, uint64_t> keptEntityBits{0, 0};
    // Bytes of the object record (after the size field) for proxies.
    QByteArray objRecord;
};

template <class Read>
bool DwgReader::Impl::tryRead(DwgStreams& s, DwgObjectInfo& oi, Read&& read)
{
    const DwgStreams savedStreams = s;
    const DwgObjectInfo savedInfo = oi;
    const size_t xdataMark = xdataObjects.size();
    const size_t subsMark = subs.size();
    try {
        read();
        return true;
    } catch (const Error&) {
        s = savedStreams;
        oi = savedInfo;
        xdataObjects.resize(xdataMark);
        subs.resize(subsMark);
        return false;
    }
}

template <class Read>
void DwgReader::Impl::readOptional(const char* what, Read&& read)
{
    try {
        read();
    } catch (const Error& e) {
        damage.skippedSections << QLatin1String(what);
        noteDamage(QStringLiteral("%1 left out: %2").arg(QLatin1String(what), e.description()));
    }
}

// Where the data of an object ends: from 2007 on at its strings, else at its handles.
inline uint64_t objectDataEnd(const DwgStreams& s, uint64_t handleBit)
{
    if (!s.r2007())
        return handleBit;
    return s.strData.end() > 0 ? s.strData.pos() : handleBit - 1;
}

// Whether the data was read exactly to dataEnd and the strings and handles not overrun.
inline bool readToDataEnd(const DwgStreams& s, uint64_t dataEnd)
{
    return s.dat.pos() == dataEnd && s.hp->pos() <= s.hp->end() && s.str->pos() <= s.str->end();
}

// A value of a table cell (2007 form, or with r2010 the later one); returns the text it
// shows (its string for a string value).
QString readTableValue(DwgStreams& s, bool r2010);

} // namespace cad::dwg
