#pragma once

// Internals of DwgWriter shared by its source files.

#include "cad/cm/Color.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/Object.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgBitWriter.h"
#include "cad/dwg/DwgHeaderVars.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgWriter.h"

#include <QHash>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace cad::db {
class Attribute;
class AttributeDefinition;
class Arc;
class BlockReference;
class BlockTableRecord;
class Circle;
class Dictionary;
class DimStyleTableRecord;
class Ellipse;
class Face;
class Group;
class LayerTableRecord;
class Layout;
class Leader;
class Line;
class LinetypeTableRecord;
class MText;
class Point;
class RegAppTableRecord;
class SequenceEnd;
class Solid;
class SortentsTable;
class Spline;
class SymbolTable;
class TextStyleTableRecord;
class UCSTableRecord;
class Vertex2d;
class Vertex3d;
class ViewTableRecord;
class ViewportTableRecord;
class Xrecord;
struct ViewData;
class Dimension;
class Hatch;
class MLeader;
class MLeaderStyle;
class Polyline;
class Text;
class Viewport;
class ModelerGeometry;
struct Vertex2dData;
struct FaceRecordData;
class DictionaryVar;
class DimAssoc;
class FaceRecord;
class Fcf;
class Light;
class Material;
class Mline;
class MlineStyle;
class ModelDocViewStyle;
class PlaceHolder;
class PolyFaceMesh;
class PolygonMesh;
class ProxyEntity;
class ProxyObject;
class Scale;
class Sun;
class VisualStyle;
class Wipeout;
class WipeoutVariables;
class Table;
class TableStyle;
struct ProxyData;
} // namespace cad::db

namespace cad::dwg {

// Handle reference codes.
enum DwgRefCode : unsigned { kSoftOwner = 2, kHardOwner = 3, kSoftPointer = 4, kHardPointer = 5 };

// The object as T when it is one, by its class record (cheaper than a failing dynamic_cast).
template <class T, class U>
T* kindCast(U* o)
{
    return o && o->template isKindOf<std::remove_const_t<T>>() ? static_cast<T*>(o) : nullptr;
}

struct DwgWriteKind;

struct DwgWriter::Impl {
    explicit Impl(db::Database* database);

    db::Database* db;
    DwgSections out;

    // The object being written: data, strings and handles.
    BitWriter dat, str, hdl;
    uint64_t objHandle = 0;
    int objType = 0;
    uint64_t objSizeField = 0; // bit position of the size-in-bits field in dat
    // The AcDbObjects section and the object map (handle, offset), in writing order. The
    // section is made of pieces: runs of `objects` and of the workers' buffers. A byte of
    // `objects` is at objectsBase + its place in the section.
    BitWriter objects;
    std::vector<std::pair<uint64_t, uint64_t>> objectMap;
    struct Piece {
        const BitWriter* from;
        size_t begin, end;
    };
    std::vector<Piece> objectPieces;
    uint64_t objectsBase = 0;
    size_t objectsRunStart = 0;                         // start in `objects` of the run not yet in objectPieces
    std::vector<std::unique_ptr<Impl>> finishedWorkers; // their buffers, until joined
    // Appends bytes [begin, end) of another buffer to the section.
    void appendPiece(const BitWriter* from, size_t begin, size_t end);
    // The whole section, joined.
    QByteArray joinObjects();
    uint64_t objectsSize() const { return objectsBase + objects.sizeBytes(); }

    // Classes of the classes section, by DXF name.
    std::vector<DwgClass> classes;
    QHash<QString, int> classByName;
    std::vector<uint32_t> classInstances;

    // Handles the file needs beyond the database's: BLOCK and ENDBLK entities of blocks that
    // have none, registered applications for XData names the table lacks.
    uint64_t nextHandle = 0;
    struct Markers {
        uint64_t begin = 0, end = 0;
        const db::Entity* beginEntity = nullptr;
        const db::Entity* endEntity = nullptr;
    };
    std::unordered_map<uint64_t, Markers> markers; // block record -> BLOCK and ENDBLK
    // Kept records of a table (which the database's table does not list), in handle order.
    std::unordered_map<uint64_t, std::vector<uint64_t>> keptTableRecords;
    QHash<QString, uint64_t> appIds; // upper-case application name -> APPID
    std::vector<std::pair<uint64_t, QString>> extraAppIds;
    QHash<QString, uint64_t> layerByName; // upper-case layer name -> layer (XData 1003)

    // Well-known handles.
    uint64_t hModelSpace = 0, hPaperSpace = 0, hLtByLayer = 0, hLtByBlock = 0, hLtContinuous = 0;
    uint64_t hLtControl = 0, hBlockControl = 0;

    // ---- sections (DwgWriteHeader.cpp)
    void prepare();
    void writeHeader();
    void writeHeaderSpecial(HeaderSpecial which);
    db::ResBuf headerDefault(const DwgHeaderVar& row, bool metric, double now) const;
    void writeClasses();
    void writeObjectMap();
    void writeOtherSections();
    int classNumber(const QString& dxfName, const QString& cppName, const QString& appName, int proxyFlags,
                    bool entity);
    // New handles go in writing order: a worker leaves the object to the main thread.
    uint64_t newHandle()
    {
        if (onWorker)
            throw DeferToMain{};
        return nextHandle++;
    }

    // ---- framing and common data (DwgWriteObjects.cpp)
    // Starts an object of a type with its own handle: the type, the size field and the handle.
    void beginObject(int type, uint64_t handle);
    // Closes the object: string stream, handle stream, size and CRC into the objects section.
    // The string stream after the data, with its size and flag; false when it is too long.
    bool appendStrings();
    void endObject();
    void T(const QString& s);
    void TU(BitWriter& w, const QString& s);
    void CMC(const cm::Color& c);
    // References to objects that are not written go out as null.
    void H(unsigned code, const db::ObjectId& id) { H(code, id.isNull() ? 0 : id.getHandle().value()); }
    void H(unsigned code, uint64_t h) { hdl.H(code, h && !dropped.empty() && dropped.count(h) ? 0 : h); }
    // Handles of the ids whose objects are written (not null, erased or dropped).
    std::vector<uint64_t> liveHandles(const db::ObjectIdArray& ids) const;
    bool isLive(const db::ObjectId& id) const;
    bool hasXdic(const db::Object* obj) const { return isLive(obj->extensionDictionary()); }
    void writeEed(const db::Object* obj);
    void commonObject(const db::Object* obj);
    void commonObjectHandles(const db::Object* obj, uint64_t ownerOverride = 0);
    void tableRecordFlags(const QString& name, int flags);
    void writeObject(db::Object* obj);
    // Writes a record with its row: its type, the common data, what the kind writes, the end.
    void writeRecord(const DwgWriteKind& kind, db::Object* obj);
    // What each kind writes of its own after the common data; each writes the common handles
    // (commonObjectHandles, commonEntityHandles) before its own. The rows end
    // DwgWriteObjects.cpp and DwgWriteEntities.cpp.
    template <int Type>
    void writeTableControl(const db::SymbolTable& t);
    void writeBlockRecord(const db::BlockTableRecord& btr);
    void writeLayer(const db::LayerTableRecord& l);
    void writeTextStyle(const db::TextStyleTableRecord& st);
    void writeLinetype(const db::LinetypeTableRecord& lt);
    // The view of a view record and of a viewport record, up to their lighting, and the
    // handles they share after the xref.
    void writeViewHead(const db::ViewData& vd);
    void writeViewHandles(const db::ViewData& vd);
    void writeView(const db::ViewTableRecord& v);
    void writeUcs(const db::UCSTableRecord& u);
    void writeViewportRecord(const db::ViewportTableRecord& vp);
    void writeRegApp(const db::RegAppTableRecord& a);
    void writeDimStyle(const db::DimStyleTableRecord& ds);
    void writeDictionary(const db::Dictionary& d);
    void writeXrecord(const db::Xrecord& x);
    void writeGroup(const db::Group& g);
    void writeLayout(const db::Layout& lo);
    void writeSortentsTable(const db::SortentsTable& t);
    void writeProxyObject(db::ProxyObject& p);
    // Scales, dictionary variables, place holders (DwgWriteDrawingObjects.cpp).
    void writePlaceHolder(const db::PlaceHolder* p);
    void writeScale(const db::Scale* sc);
    void writeDictionaryVar(const db::DictionaryVar* v);
    // Dimension associations (DwgWriteAssoc.cpp).
    void writeDimAssoc(const db::DimAssoc* a);
    // Visual styles, materials, the sun (DwgWriteVisualStyle.cpp).
    void writeVisualStyle(const db::VisualStyle* vs);
    void writeMaterialObject(const db::Material* m);
    void writeSun(const db::Sun* sun);
    // Detail and section view styles (DwgWriteViewStyles.cpp).
    void writeViewStyle(const db::ModelDocViewStyle* st);
    void writeProxy(const db::Object* obj, const db::ProxyData& pd, bool entity);
    // A kept record of another version in the 2007 layout (DwgWriteKeptObjects.cpp); false
    // when its kind or version has no such form.
    bool writeKeptObject(const db::ProxyObject* obj);
    // A kept entity of another version with a 2007 header; false when it has no 2007 form.
    bool writeKeptEntity(const db::ProxyEntity* e);
    // A kept record of a class as the format's proxy entity or object (DwgWriteKeptObjects.cpp);
    // false when it has no such form.
    bool writeKeptProxy(const db::Object* obj, const db::ProxyData& pd);
    // The own data of a kept record into the data stream, with its rewritten fields.
    void copyKeptData(BitReader& r, const KeptConversion& c);
    // The own handles of a kept record into the handle stream, with those 2007 adds.
    void copyKeptHandles(BitReader& r, const KeptConversion& c);
    // Leaves out the converted kept objects that refer to objects left out.
    void dropKeptWithLostReferences();
    void writeMarkers(const db::BlockTableRecord* btr);
    // The BLOCK and ENDBLK entities of a kept block record, as they were read.
    void writeKeptMarkers(uint64_t block);

    // ---- entities (DwgWriteEntities.cpp)
    // The common entity data; entMode 0 writes the owner into the handles.
    void commonEntity(const db::Entity* e, const QByteArray* graphics = nullptr);
    void commonEntityHandles(const db::Entity* e);
    int entMode(const db::Entity* e) const;
    void writeLine(const db::Line& e);
    void writeCircle(const db::Circle& e);
    void writeArc(const db::Arc& e);
    void writeEllipse(const db::Ellipse& e);
    template <class RayOrXline>
    void writeRayOrXline(const RayOrXline& e);
    void writeSpline(const db::Spline& e);
    void writeText(const db::Text& e);
    void writeAttribute(const db::Attribute& e);
    void writeAttributeDefinition(const db::AttributeDefinition& e);
    void writeTextStyleHandle(const db::ObjectId& style);
    void writeMText(const db::MText& e);
    // References and heavy polylines write the records they own after their own.
    void writeBlockReference(const db::BlockReference& e);
    template <class HeavyPolyline>
    void writeHeavyPolyline(const HeavyPolyline& p);
    void writeVertex2d(const db::Vertex2d& v);
    void writeVertex3d(const db::Vertex3d& v);
    void writeSequenceEnd(const db::SequenceEnd& e);
    void writePoint(const db::Point& e);
    void writeSolid(const db::Solid& e);
    void writeFace(const db::Face& e);
    void writeLeader(const db::Leader& e);
    void writeProxyEntity(db::ProxyEntity& p);
    // Starts an entity with its common data. handle and owner given: an entity the file
    // needs that the database lacks (vertex, sequence end), with the properties of e and,
    // when bare, without XData, reactors or extension dictionary.
    void beginEntity(int type, const db::Entity* e, uint64_t handle = 0, uint64_t owner = 0, bool bare = false);
    void endEntity(const db::Entity* e);
    void writeSeqend(const db::Entity* like, uint64_t handle, uint64_t owner);
    uint64_t subSeqend(const db::Entity* parent, const db::ObjectId& seqend);
    void writeTextData(const db::Text* t);
    void writeVertex2dData(const db::Vertex2dData& d);
    void writeLwPolyline(const db::Polyline* e);
    void writeDimension(const db::Dimension* e);
    void writeHatch(const db::Hatch* e);
    void writeViewport(const db::Viewport* e);
    // Multileaders and their styles (DwgWriteMLeader.cpp).
    void writeMLeader(const db::MLeader* e);
    void writeMLeaderStyle(const db::MLeaderStyle* st);
    void writeTable(const db::Table* t); // DwgWriteTable.cpp
    void writeTableStyle(const db::TableStyle* st);
    // Polyface and polygon meshes, their points and faces (DwgWriteMeshes.cpp); a mesh
    // writes the records it owns after its own.
    template <class MeshVertex>
    void writeMeshVertex(const MeshVertex& v);
    void writeFaceRecord(const db::FaceRecord& f);
    void writePolyFaceMesh(const db::PolyFaceMesh* m);
    void writePolygonMesh(const db::PolygonMesh* m);
    void writeMeshPoint(int flags, const ge::Point3d& position);
    void writeFaceIndices(const db::FaceRecordData& d);
    // Multilines, tolerances, wipeouts, lights and their objects (DwgWriteAnnot.cpp)
    void writeMline(const db::Mline* e);
    void writeFcf(const db::Fcf* e);
    void writeWipeout(const db::Wipeout* e);
    void writeLight(const db::Light* e);
    void writeMlineStyle(const db::MlineStyle* st);
    void writeWipeoutVariables(const db::WipeoutVariables* v);
    void writeModelerGeometry(const db::ModelerGeometry* e); // DwgWriteModeler.cpp

    // Objects left out: kept records that have no form in a 2007 file.
    std::unordered_set<uint64_t> dropped;
    // Kept records of other versions written as proxies: those without a 2007 form, and
    // those whose 2007 form would refer to objects that are proxies or not written.
    std::unordered_set<uint64_t> asProxy;
    // DBCOLOR records kept from the drawing read, by the colour-book colour they hold.
    std::map<std::tuple<uint32_t, QString, QString>, uint64_t> bookColorRecords;
    // Every object of the database in handle order, taken once per save.
    std::vector<db::Object*> inHandleOrder;
    std::map<QString, int> droppedKinds;

    // Kept objects of another version that are converted, in handle order (from prepare()).
    std::vector<const db::ProxyObject*> keptConverted;
    const db::XData* eedApps = nullptr; // written by writeEed instead of the object's
    // The APPID of an application of XData; appIdsAsSpelt keeps the names met, as spelt.
    uint64_t appIdOf(const db::XDataAppView& app);
    std::vector<std::pair<QString, uint64_t>> appIdsAsSpelt;
    // Scratch streams of writeEed, kept between objects.
    BitWriter eedBlock, eedItem;

    // ---- objects on several threads (DwgWriteParallel.cpp)
    // Writes every object in handle order into `objects` and `objectMap`, on up to
    // maxThreads threads (0: as many as useful); the bytes do not depend on the number.
    void writeObjects();
    int maxThreads = 0;
    // Told on the calling thread how many objects are written (see DwgWriter::setProgress).
    std::function<void(size_t done, size_t total)> progress;
    // Told how far prepare() is (see DwgWriter::plan), every that many objects.
    static constexpr size_t kPlanStepObjects = 1024;
    std::function<void(size_t done, size_t total)> planProgress;
    size_t objectThreads() const;
    // prepare()'s pass over the objects, on the same threads: kinds without a writer are
    // left out, proxies go through prepareProxy in handle order, and newApps gets the XData
    // applications appIds lacks as (upper-case key, name), in the order of first use.
    void scanObjects(std::vector<std::pair<QString, QString>>& newApps);
    void prepareProxy(db::Object* o);
    // Thrown on a worker by what only the main thread may do (a new handle or class, an object
    // of a kind not written off the main thread): the main thread writes that object in turn.
    struct DeferToMain {};
    bool onWorker = false;
    // Class indices counted by the object being written on a worker, undone when it is deferred.
    std::vector<size_t> instanceLog;
    // The block markers to read: a worker reads those of the main thread's writer.
    const std::unordered_map<uint64_t, Markers>* markerTable = &markers;
    void countInstance(int type);

    // Streams of an entity's common data kept between the data and the handle part.
    int curEntMode = 0;
    bool curBare = false;
    uint64_t curOwner = 0;
    int curLtFlags = 0, curPlotFlags = 0, curMatFlags = 0, curShadow = 0;
    uint64_t curBookColor = 0; // the DBCOLOR record the entity's colour names (0: none)
    uint64_t bookColorRecord(const db::Entity* e) const;
};

// How one class of object is written: a row per class, found by the object's class. The
// wrapper (writeRecord) begins the record with its type and common data, write() adds the
// kind's own, and the wrapper ends it; rows without a type write whole records themselves
// (kept records, and kinds that write the records they own after their own).
struct DwgWriteKind {
    const db::ClassInfo& (*desc)() = nullptr;
    bool entity = false;
    int type = 0; // a fixed type; kWriteClass: the class below; kWriteWhole: write() frames it
    const char* dxfName = nullptr;
    const char* cppName = nullptr;
    const char* appName = nullptr;
    int proxyFlags = 0;
    void (*write)(DwgWriter::Impl&, db::Object&) = nullptr;
    bool (*can)(const db::Object&) = nullptr; // null: every object of the class
};

inline constexpr int kWriteClass = -1;
inline constexpr int kWriteWhole = -2;

// The row of the object's class; null when the writer has no form for it.
const DwgWriteKind* writeKindOf(const db::Object* obj);
// The rows (DwgWriteEntities.cpp, DwgWriteObjects.cpp).
std::span<const DwgWriteKind> entityWriteKinds();
std::span<const DwgWriteKind> objectWriteKinds();

namespace dwg_write_kinds {

inline constexpr const char* kDbx = "ObjectDBX Classes";

// Write takes a T (or a base) by reference or by pointer.
template <class T, auto Write>
void writeAs(DwgWriter::Impl& w, db::Object& o)
{
    if constexpr (std::is_invocable_v<decltype(Write), DwgWriter::Impl&, T&>)
        (w.*Write)(static_cast<T&>(o));
    else
        (w.*Write)(static_cast<T*>(&o));
}

template <class T, auto Write>
constexpr DwgWriteKind fixedKind(bool entity, int type, bool (*can)(const db::Object&) = nullptr)
{
    return {&T::desc, entity, type, nullptr, nullptr, nullptr, 0, &writeAs<T, Write>, can};
}

template <class T, auto Write>
constexpr DwgWriteKind classKind(bool entity, const char* dxfName, const char* cppName, const char* appName,
                                 int proxyFlags)
{
    return {&T::desc, entity, kWriteClass, dxfName, cppName, appName, proxyFlags, &writeAs<T, Write>, nullptr};
}

template <class T, auto Write>
constexpr DwgWriteKind wholeKind(bool entity, bool (*can)(const db::Object&) = nullptr)
{
    return {&T::desc, entity, kWriteWhole, nullptr, nullptr, nullptr, 0, &writeAs<T, Write>, can};
}

} // namespace dwg_write_kinds

// Whether a region, solid or body can be written truthfully (DwgWriteModeler.cpp).
bool canWriteModelerGeometry(const db::ModelerGeometry* e);


// Colour of a colour variable (header, dimension style): a packed value or a colour index.
cm::Color colorOfVariable(int64_t v);

} // namespace cad::dwg
