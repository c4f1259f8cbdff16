#pragma once

// Internals of DwgReader shared by its source files.

#include "cad/Error.h"
#include "cad/db/Entity.h"
#include "cad/db/Object.h"
#include "cad/db/detail/HandleMap.h"
#include "cad/dwg/DwgHeaderVars.h"
#include "cad/dwg/DwgReader.h"

#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace cad::db {
struct ProxyData;
struct ViewData;
class AlignedDimension;
class Angular2LineDimension;
class Angular3PointDimension;
class Arc;
class ArcDimension;
class BlockReference;
class BlockTableRecord;
class Circle;
class DetailViewStyle;
class DiametricDimension;
class Dictionary;
class DictionaryVar;
class DictionaryWithDefault;
class DimAssoc;
class DimStyleTableRecord;
class Dimension;
class Ellipse;
class Face;
class FaceRecord;
class Fcf;
class Group;
class Hatch;
class LayerTableRecord;
class Layout;
class Leader;
class Light;
class Line;
class LinetypeTableRecord;
class MInsertBlock;
class MLeader;
class MLeaderStyle;
class MText;
class Material;
class Mline;
class MlineStyle;
class ModelerGeometry;
class OrdinateDimension;
class PlaceHolder;
class Point;
class PolyFaceMesh;
class PolyFaceMeshVertex;
class PolygonMesh;
class PolygonMeshVertex;
class Polyline;
class Polyline2d;
class Polyline3d;
class ProxyEntity;
class RadialDimension;
class RegAppTableRecord;
class RotatedDimension;
class Scale;
class SectionViewStyle;
class SequenceEnd;
class Solid;
class SortentsTable;
class Spline;
class Sun;
class SymbolTable;
class SymbolTableRecord;
class Table;
class TableStyle;
class Text;
class TextStyleTableRecord;
class UCSTableRecord;
class Vertex2d;
class Vertex3d;
class ViewTableRecord;
class Viewport;
class ViewportTableRecord;
class VisualStyle;
class Wipeout;
class WipeoutVariables;
class Xrecord;
} // namespace cad::db

namespace cad::dwg {

// What an object read tells the final pass.
struct DwgObjectInfo {
    uint64_t owner = 0;
    int8_t entMode = -1; // entities: 0 owner handle, 1 paper space, 2 model space
    bool isEntity = false;
    bool marker = false; // BLOCK, ENDBLK, SEQEND
};

struct DwgReadKind;
struct DwgRecordRead;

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
    // Entity -> its previous and next entity, where a file of 2000 or older stores them.
    db::detail::HandleMap<std::pair<uint64_t, uint64_t>> links;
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
        bool rebuilt = false;        // the control's own data did not read: its records are those it owns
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
    void countMissingMembers(const std::function<std::span<const uint64_t>(uint64_t)>& entitiesOf);
    std::vector<uint64_t> memberOrder(bool ownedList, const std::vector<uint64_t>& owned, uint64_t first, uint64_t last,
                                      std::span<const uint64_t> mine) const;
    std::unordered_map<uint64_t, QString> appNames;        // APPID handle -> name
    std::unordered_map<uint64_t, cm::Color> bookColors;    // DBCOLOR handle -> its colour
    std::unordered_map<uint64_t, uint64_t> bookColorUsers; // entity -> the DBCOLOR of its colour
    std::vector<uint64_t> xdataObjects;                    // objects whose XData names are resolved at the end
    db::detail::HandleMap<QString> blockEntityNames;       // BLOCK entity -> its name
    // Block -> its BLOCK and ENDBLK kept as handles on the block record.
    db::detail::HandleMap<std::pair<uint64_t, uint64_t>> plainMarkers;
    uint64_t layerZeroHandle = 0; // layer "0", once a marker met it

    db::ObjectId idOf(uint64_t h)
    {
        if (onWorker())
            return existingIdOf(h);
        return h ? db->getObjectId(db::Handle(h), true) : db::ObjectId();
    }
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
    void readHeaderSection(const QByteArray& data);
    // Header variables read, in file order, set together at the section's end: by the place
    // of their name among those of the header table, and others by name.
    std::vector<std::pair<int, db::ResBuf>> headerRead;
    std::vector<std::pair<QString, db::ResBuf>> headerReadOther;
    void setHeaderRead(const char* name, db::ResBuf value);
    void readHeaderSpecial(HeaderSpecial which, DwgStreams& s);
    uint64_t* headerObject(db::WellKnown o);
    void readObjectMap();
    void walkObjectMap();
    // The records of the objects section found one after the other (handle, offset), in
    // handle order; lastEnd: where the last one found ends.
    std::vector<std::pair<uint64_t, int64_t>> walkObjects(uint64_t& lastEnd) const;
    void readPreview();
    void readObjects();
    // The host's meter over the read: kHeadSteps for the header, the classes, the object map
    // (kMapSteps as its bytes go) and the object loop's set-up, a step an object, then
    // kTailSteps for the work after the objects (read() stops it, also when the read fails).
    static constexpr qsizetype kMapSteps = 16;
    static constexpr qsizetype kHeadSteps = 2 + kMapSteps + 4;
    static constexpr qsizetype kTailSteps = 8;
    bool metering = false;
    qsizetype headSteps = 0;
    void meterStep()
    {
        if (metering)
            services->progressMeter();
    }
    // Steps the head of the read on to its step `to`.
    void headStepTo(qsizetype to)
    {
        for (; headSteps < to; ++headSteps)
            meterStep();
    }
    void stopMeter()
    {
        if (metering)
            services->progressStop();
        metering = false;
    }
    // Bodies kept in the data-storage section (DwgReadDataStorage.cpp).
    void readDataStorage();
    void readObject(uint64_t handle, int64_t offset);
    // readObject in two parts: the record decoded into an object (null: none), then the
    // object added to the database with its owner.
    void decodeObject(uint64_t handle, int64_t offset, db::ObjectPtr<db::Object>& obj, DwgObjectInfo& oi);
    void addReadObject(uint64_t handle, const db::ObjectPtr<db::Object>& obj, const DwgObjectInfo& oi);

    // ---- objects decoded on several threads (DwgReadParallel.cpp)
    // Threads that decode the objects: 0 takes QThread::idealThreadCount() for big drawings,
    // 1 only the calling thread. The database read is the same for any number.
    int maxThreads = 0;
    size_t objectThreads() const;
    // The loop over the object map: chunks decoded on the workers, then added in file order.
    void readObjectsOnThreads(size_t threads, size_t& inLostPages);
    // Whether an object map's offset starts in pages left out.
    bool startsInLostPages(int64_t offset) const;
    // readObject; a damaged object is counted and noted, and the read goes on.
    void readObjectNoting(uint64_t handle, int64_t offset);
    void noteSkippedObject(uint64_t handle, const Error& e);
    // On a worker: the reader of the main thread, whose state it only reads while it runs.
    const Impl* mainReader = nullptr;
    bool onWorker() const { return mainReader != nullptr; }
    // On a worker: the first handle of its chunk. The map is in handle order there, so an
    // application handle outside the chunk's handles up to the object's own is not named on
    // the main thread by then either.
    uint64_t chunkFirstHandle = 0;
    // Thrown on a worker by what only the main thread may do (a new id, damage to note, a
    // kind not decoded off the main thread): the main thread reads that object in turn.
    struct DeferToMain {};
    // Types whose records are decoded on workers (by type number, as `kinds`).
    std::vector<char> workerKinds;
    void resolveWorkerKinds();
    // The id of a handle: on a worker only one that exists already.
    db::ObjectId existingIdOf(uint64_t h);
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
    // With checked, a checksum that fails sets it false instead of refusing the section.
    void sectionStreams(DwgStreams& s, const QByteArray& data, const uint8_t* sentinel, const char* what,
                        bool* checked = nullptr);

    // Objects (DwgReadObjects.cpp)
    void readCommonObjectData(DwgStreams& s, db::Object* obj, DwgObjectInfo& oi, int& numReactors, bool& xdicMissing);
    void readEed(DwgStreams& s, db::Object* obj);
    void readEedItems(DwgStreams& s, uint64_t startBit, uint64_t endBit, db::XDataBuilder& out);
    // One block of XData being read, and what readEed reuses from object to object.
    struct EedBlock {
        uint64_t startBit = 0;
        uint64_t endBit = 0;
        const QString* name = nullptr; // the APPID record's, or null: placeholder
        QString placeholder;
        bool done = false;
        const QString& appName() const { return name ? *name : placeholder; }
    };
    std::vector<EedBlock> eedBlocks;
    db::XDataBuilder eedBuilder;
    std::u16string eedText;
    void readObjectHandles(DwgStreams& s, db::Object* obj, DwgObjectInfo& oi, int numReactors, bool xdicMissing);
    // Entities (DwgReadEntities.cpp)
    void readEntityCommon(DwgStreams& s, db::Entity* ent, DwgEntityFlags& f);
    void readEntityHandles(DwgStreams& s, db::Entity* ent, DwgObjectInfo& oi, const DwgEntityFlags& f);

    // Records by kind: the row of a record's type (its fixed type, or its class by name) for
    // this file's version, found once per file; see DwgReadKind.
    std::vector<const DwgReadKind*> kinds; // by type number
    void resolveKinds();
    // Reads a record with its row, or, without one, keeps it as a proxy with its data.
    void readRecord(DwgStreams& s, int type, bool isEntity, uint64_t handle, DwgObjectInfo& oi,
                    db::ObjectPtr<db::Object>& out);
    void readKind(const DwgReadKind& kind, DwgStreams& s, int type, uint64_t handle, DwgObjectInfo& oi,
                  db::ObjectPtr<db::Object>& out);
    // The handles every record has, read where a kind's own data puts them.
    void readHandles(DwgRecordRead& rec);
    // A record kept with its data: its common data and handles read, the rest kept as read.
    void readKeptEntity(DwgStreams& s, db::ProxyEntity* e, DwgObjectInfo& oi);
    void readKeptObject(DwgStreams& s, db::Object* obj, DwgObjectInfo& oi);

    // What each kind reads of its own, after the common data its row read (the table of
    // entities ends DwgReadEntities.cpp, that of objects DwgReadObjects.cpp).
    void readText(DwgRecordRead& rec, db::Text& e);
    template <class Att>
    void readAttribute(DwgRecordRead& rec, Att& e);
    void readTextData(DwgRecordRead& rec, db::Text& e);
    void readBlockMarker(DwgRecordRead& rec, db::ProxyEntity& e);
    // The entity is on layer "0" (whose record is read already).
    bool onLayerZero(const db::Entity& e);
    void readSequenceEnd(DwgRecordRead& rec, db::SequenceEnd& e);
    void readInsert(DwgRecordRead& rec, db::BlockReference& e);
    void readMInsert(DwgRecordRead& rec, db::MInsertBlock& e);
    void readBlockReference(DwgRecordRead& rec, db::BlockReference& e, db::MInsertBlock* mi);
    void readVertex2d(DwgRecordRead& rec, db::Vertex2d& e);
    void readVertex3d(DwgRecordRead& rec, db::Vertex3d& e);
    void readPolyline2d(DwgRecordRead& rec, db::Polyline2d& e);
    void readPolyline3d(DwgRecordRead& rec, db::Polyline3d& e);
    void readArc(DwgRecordRead& rec, db::Arc& e);
    void readCircle(DwgRecordRead& rec, db::Circle& e);
    void readLine(DwgRecordRead& rec, db::Line& e);
    void readPoint(DwgRecordRead& rec, db::Point& e);
    void readFace(DwgRecordRead& rec, db::Face& e);
    void readSolid(DwgRecordRead& rec, db::Solid& e);
    void readEllipse(DwgRecordRead& rec, db::Ellipse& e);
    void readSpline(DwgRecordRead& rec, db::Spline& e);
    template <class RayOrXline>
    void readRayOrXline(DwgRecordRead& rec, RayOrXline& e);
    void readMText(DwgRecordRead& rec, db::MText& e);
    void readLeader(DwgRecordRead& rec, db::Leader& e);
    void readViewport(DwgRecordRead& rec, db::Viewport& e);
    void readLwPolyline(DwgRecordRead& rec, db::Polyline& e);
    void readHatch(DwgRecordRead& rec, db::Hatch& e);
    // Dimensions: the part every kind has, the kind's own points, then the rest they share.
    struct DimensionHead {
        ge::Point2d textPosition;
        double elevation = 0.0;
        int flags = 0;
    };
    DimensionHead readDimensionHead(DwgRecordRead& rec, db::Dimension& e);
    void readDimensionTail(DwgRecordRead& rec, db::Dimension& e, const DimensionHead& head);
    void readOrdinateDimension(DwgRecordRead& rec, db::OrdinateDimension& e);
    void readRotatedDimension(DwgRecordRead& rec, db::RotatedDimension& e);
    void readAlignedDimension(DwgRecordRead& rec, db::AlignedDimension& e);
    void readAngular3PointDimension(DwgRecordRead& rec, db::Angular3PointDimension& e);
    void readAngular2LineDimension(DwgRecordRead& rec, db::Angular2LineDimension& e);
    void readRadialDimension(DwgRecordRead& rec, db::RadialDimension& e);
    void readDiametricDimension(DwgRecordRead& rec, db::DiametricDimension& e);
    void readArcDimension(DwgRecordRead& rec, db::ArcDimension& e);
    // A vertex that holds only its flags and position (3-D polyline and mesh vertices).
    void readPointVertex(DwgRecordRead& rec, int& flags, ge::Point3d& position);
    // The vertices (or attributes) an entity owns, after its common handles: first and last
    // before 2004, a list after; then its sequence end.
    void readSubEntities(DwgStreams& s, uint64_t handle, uint32_t numOwned, const char* tooMany);
    // The end of a polyline or mesh: its vertex count from 2004 on, its handles, its vertices.
    void readVertexOwner(DwgRecordRead& rec);
    // REGION, 3DSOLID, BODY (DwgReadModeler.cpp)
    void readModelerGeometry(DwgRecordRead& rec, db::ModelerGeometry& e);
    // Multileaders and their styles (DwgReadMLeader.cpp)
    void readMLeader(DwgRecordRead& rec, db::MLeader& e);
    void readMLeaderStyle(DwgRecordRead& rec, db::MLeaderStyle& st);
    // ACAD_TABLE and TABLESTYLE before 2010 (DwgReadTable.cpp) and from 2010 on
    // (DwgReadTable2010.cpp).
    void readTable(DwgRecordRead& rec, db::Table& e);
    void readTableStyle(DwgRecordRead& rec, db::TableStyle& st);
    void readTable2010(DwgRecordRead& rec, db::Table& e);
    void readTableStyle2010(DwgRecordRead& rec, db::TableStyle& st);
    std::vector<uint64_t> tableStylesWithoutTextStyle; // rows take the Standard text style
    void resolveTableStyleTextStyles();
    // Tables that take what they do not override from their style (DwgReadTableDefaults.cpp).
    struct TableStyleUse {
        uint64_t table = 0;
        uint32_t tableOverrides = 0; // table-wide override bits of the 2007 form
    };
    std::vector<TableStyleUse> tablesTakingStyles;
    void applyTableStyles();
    // Polyface and polygon meshes with their points and faces (DwgReadMeshes.cpp)
    void readPolyFaceMeshVertex(DwgRecordRead& rec, db::PolyFaceMeshVertex& e);
    void readFaceRecord(DwgRecordRead& rec, db::FaceRecord& e);
    void readPolygonMeshVertex(DwgRecordRead& rec, db::PolygonMeshVertex& e);
    void readPolyFaceMesh(DwgRecordRead& rec, db::PolyFaceMesh& e);
    void readPolygonMesh(DwgRecordRead& rec, db::PolygonMesh& e);
    // Multilines, tolerances, wipeouts, lights and their objects (DwgReadAnnot.cpp)
    void readMline(DwgRecordRead& rec, db::Mline& e);
    void readFcf(DwgRecordRead& rec, db::Fcf& e);
    void readWipeout(DwgRecordRead& rec, db::Wipeout& e);
    void readLight(DwgRecordRead& rec, db::Light& e);
    void readMlineStyle(DwgRecordRead& rec, db::MlineStyle& st);
    void readWipeoutVariables(DwgRecordRead& rec, db::WipeoutVariables& v);
    // Table controls and records, dictionaries, Xrecords, groups, layouts, draw order.
    template <bool longCount, int extra>
    void readTableControl(DwgRecordRead& rec, db::SymbolTable& table);
    int readRecordName(DwgRecordRead& rec, db::SymbolTableRecord& record, QString& name);
    void readBlockRecord(DwgRecordRead& rec, db::BlockTableRecord& btr);
    void readLayer(DwgRecordRead& rec, db::LayerTableRecord& l);
    void readTextStyle(DwgRecordRead& rec, db::TextStyleTableRecord& st);
    void readLinetype(DwgRecordRead& rec, db::LinetypeTableRecord& lt);
    // The view of a view record and of a viewport record, up to the lighting of 2007.
    void readViewHead(DwgRecordRead& rec, db::ViewData& vd);
    void readViewHandles(DwgRecordRead& rec, db::ViewData& vd);
    void readView(DwgRecordRead& rec, db::ViewTableRecord& v);
    void readUcs(DwgRecordRead& rec, db::UCSTableRecord& u);
    void readViewportRecord(DwgRecordRead& rec, db::ViewportTableRecord& vp);
    void readRegApp(DwgRecordRead& rec, db::RegAppTableRecord& a);
    void readDimStyle(DwgRecordRead& rec, db::DimStyleTableRecord& ds);
    void readDictionary(DwgRecordRead& rec, db::Dictionary& d);
    void readDictionaryWithDefault(DwgRecordRead& rec, db::DictionaryWithDefault& d);
    void readDictionaryOf(DwgRecordRead& rec, db::Dictionary& d, db::DictionaryWithDefault* withDefault);
    void readXrecord(DwgRecordRead& rec, db::Xrecord& x);
    void readGroup(DwgRecordRead& rec, db::Group& g);
    void readLayout(DwgRecordRead& rec, db::Layout& lo);
    void readSortentsTable(DwgRecordRead& rec, db::SortentsTable& t);
    // Scales, dictionary variables, place holders (DwgReadDrawingObjects.cpp)
    void readPlaceHolder(DwgRecordRead& rec, db::PlaceHolder& p);
    void readScale(DwgRecordRead& rec, db::Scale& sc);
    void readDictionaryVar(DwgRecordRead& rec, db::DictionaryVar& v);
    // DIMASSOC (DwgReadAssoc.cpp)
    void readDimAssoc(DwgRecordRead& rec, db::DimAssoc& a);
    // Visual styles, materials and the sun (DwgReadVisualStyle.cpp)
    void readVisualStyle(DwgRecordRead& rec, db::VisualStyle& vs);
    void readMaterialObject(DwgRecordRead& rec, db::Material& m);
    void readSun(DwgRecordRead& rec, db::Sun& sun);
    // Detail and section view styles (DwgReadViewStyles.cpp)
    void readDetailViewStyle(DwgRecordRead& rec, db::DetailViewStyle& st);
    void readSectionViewStyle(DwgRecordRead& rec, db::SectionViewStyle& st);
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
        size_t xdataObjects, subs, tables, blocks, tablesTakingStyles, mlineStyleLinetypes, tableStylesWithoutTextStyle;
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

// A record of a modelled kind as its kind's read function gets it: the object its row made,
// with the common data read.
struct DwgRecordRead {
    DwgStreams& s;
    DwgObjectInfo& oi;
    uint64_t handle;
    int type;
    db::Object* obj;
    bool entity;
    uint64_t stringsBegin; // where the string stream stood before the common data
    DwgEntityFlags f{};    // what an entity's common data tells its handles
    int numReactors = 0;   // the same of an object
    bool xdicMissing = false;
    bool dropped = false; // the record lives on in another object: no object of its own
};

// How one kind of record is read: a row per fixed type or class DXF name and range of
// versions. The row makes the object and reads the common data; read() reads the rest.
struct DwgReadKind {
    int type = 0;                  // the fixed type; 0 for a class
    const char* dxfName = nullptr; // the class of a row without a fixed type
    bool entity = false;
    db::ObjectPtr<db::Object> (*make)() = nullptr;
    void (*read)(DwgReader::Impl&, DwgRecordRead&) = nullptr;
    // A record whose own data does not read is kept as a proxy with its data; otherwise the
    // error ends the read of the record, which is then kept unread.
    bool keptOnFailure = false;
    FileVersion from = FileVersion::R13, to = FileVersion::R2018;
};

// The rows (DwgReadEntities.cpp, DwgReadObjects.cpp).
std::span<const DwgReadKind> entityReadKinds();
std::span<const DwgReadKind> objectReadKinds();

namespace dwg_read_kinds {

// A row's key: a fixed type or the DXF name of a class.
struct Key {
    int type = 0;
    const char* dxfName = nullptr;
    constexpr Key(int t) : type(t) {}
    constexpr Key(const char* name) : dxfName(name) {}
};

inline constexpr bool kKeptOnFailure = true;

template <class T>
db::ObjectPtr<db::Object> make()
{
    return T::createObject();
}

template <class T, auto Read>
void readAs(DwgReader::Impl& in, DwgRecordRead& rec)
{
    (in.*Read)(rec, static_cast<T&>(*rec.obj));
}

// The row of objects of class T read by Read, a member of the reader taking a T (or a base).
template <class T, auto Read>
constexpr DwgReadKind entityKind(Key key, bool keptOnFailure = false, FileVersion from = FileVersion::R13,
                                 FileVersion to = FileVersion::R2018)
{
    return {key.type, key.dxfName, true, &make<T>, &readAs<T, Read>, keptOnFailure, from, to};
}

template <class T, auto Read>
constexpr DwgReadKind objectKind(Key key, bool keptOnFailure = false, FileVersion from = FileVersion::R13,
                                 FileVersion to = FileVersion::R2018)
{
    return {key.type, key.dxfName, false, &make<T>, &readAs<T, Read>, keptOnFailure, from, to};
}

} // namespace dwg_read_kinds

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

// The dimension settings of R13/R14 in the variables that took their place in 2000: `get`
// gives a setting as read, `set` stores one. The decimal separator was always a point.
void setR14DimensionVars(const std::function<int(const char*)>& get,
                         const std::function<void(const char*, int, int)>& set);

// The marks a binary modeler body (ACIS, then ASM) ends with; the words as binary identifiers.
const QByteArray (&binaryModelerEnds())[2];

} // namespace cad::dwg
