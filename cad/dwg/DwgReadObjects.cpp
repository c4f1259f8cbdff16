// Objects of a DWG file: framing, common data, XData, and the non-graphical objects
// (symbol tables, dictionaries, Xrecords, groups, layouts).

#include "cad/db/BlockTable.h"
#include "cad/db/Dictionary.h"
#include "cad/db/DictionaryVar.h"
#include "cad/db/DimAssoc.h"
#include "cad/db/Group.h"
#include "cad/db/HostAppServices.h"
#include "cad/db/Layout.h"
#include "cad/db/MLeader.h"
#include "cad/db/Material.h"
#include "cad/db/Mline.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/Scale.h"
#include "cad/db/SortentsTable.h"
#include "cad/db/Sun.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/TableStyle.h"
#include "cad/db/ViewStyles.h"
#include "cad/db/VisualStyle.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgCodePage.h"
#include "cad/dwg/DwgDimStyleFields.h"
#include "cad/dwg/DwgKeptImage.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgKeptShape.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgUtil.h"
#include "cad/dwg/DwgXrecordData.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace cad::dwg {

using db::ObjectPtr;
using db::ResBuf;

namespace {

// Turns the object map of a drawing into database objects. For each handle and offset the record
// is framed into data, string and handle streams, matched to a row of the kinds table, read by
// that row's method and added under its owner. A record that fails is rolled back and kept as a
// proxy, or noted and left out. Table, block and late-name fixes gather in shared lists to be
// settled after the loop. The kinds must be resolved before the first object, and each reader must
// take its values in stored order.
[[noreturn]] void corruptObject(uint64_t handle, const char* why)
{
    throw Error(ErrorCode::CorruptFile,
                QStringLiteral("corrupt object %1: %2").arg(db::Handle(handle).ascii(), QLatin1String(why)));
}

// An empty table of a control object's type; null for other types.
ObjectPtr<db::Object> emptyTableControl(int type)
{
    // decodeObject asks here when a record failed to read. A null result tells it to keep the
    // record as a proxy instead, so a new control type has to be added here to be rebuilt.
    switch (type) {
    case kTypeBlockControl: return ObjectPtr<db::Object>(db::BlockTable::createObject());
    case kTypeLayerControl: return ObjectPtr<db::Object>(db::LayerTable::createObject());
    case kTypeStyleControl: return ObjectPtr<db::Object>(db::TextStyleTable::createObject());
    case kTypeLtypeControl: return ObjectPtr<db::Object>(db::LinetypeTable::createObject());
    case kTypeViewControl: return ObjectPtr<db::Object>(db::ViewTable::createObject());
    case kTypeUcsControl: return ObjectPtr<db::Object>(db::UCSTable::createObject());
    case kTypeVportControl: return ObjectPtr<db::Object>(db::ViewportTable::createObject());
    case kTypeAppidControl: return ObjectPtr<db::Object>(db::RegAppTable::createObject());
    case kTypeDimstyleControl: return ObjectPtr<db::Object>(db::DimStyleTable::createObject());
    default: return {};
    }
}

// Merge style of a stored cloning value (unknown values: ignore).
db::DuplicateRecordCloning mergeStyleOf(int v)
{
    // The range is tested before the cast, so a stored 6 or -1 becomes kDrcIgnore and not an
    // enumerator that does not exist.
    return v >= 0 && v <= 5 ? db::DuplicateRecordCloning(v) : db::kDrcIgnore;
}

// Names of the fixed object types as QStrings, made once.
struct FixedTypeQNames {
    // The DXF name and the class name of one row of kFixedTypes.
    QString dxf, cls;
};

// The row number comes from the pointer's distance to the start of kFixedTypes, so t must point
// into that array. The names keep the order of the rows for this to hold.
const FixedTypeQNames& fixedTypeQNames(const FixedTypeName* t)
{
    static const std::vector<FixedTypeQNames> names = [] {
        std::vector<FixedTypeQNames> v;
        for (const FixedTypeName& f : kFixedTypes)
            v.push_back({QLatin1String(f.dxf), QLatin1String(f.cls)});
        return v;
    }();
    return names[size_t(t - kFixedTypes)];
}

// A bounded count: each element needs at least minBits of the reader.
uint32_t boundedCount(BitReader& r, uint64_t count, unsigned minBits)
{
    // The cap is tested first and keeps the product far from overflowing. With minBits 0 the
    // second test passes for each count, so callers whose elements lie in the handle stream check
    // again once that stream is in place. With minBits 8 and 80 bits left, a count of 10 passes
    // and 11 throws.
    if (count > 0xFFFFFF || count * minBits > r.remaining())
        throwCorrupt("count out of range");
    return uint32_t(count);
}

} // namespace

// ---- the object loop -----------------------------------------------------------------

void DwgReader::Impl::readObjects()
{
    // readRecord looks kinds up by type number, so the table must be filled before the first
    // object is read.
    resolveKinds();
    meterStep();
    objects = sections.section(QStringLiteral("AcDb:AcDbObjects"));
    if (!objects)
        throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt file: objects missing"));
    if (objectMap.empty())
        throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt file: no objects found"));
    // The highest handle sizes both the info table and the database's handle table ahead of the
    // loop.
    uint64_t maxHandle = 0;
    for (const auto& [handle, offset] : objectMap)
        maxHandle = std::max(maxHandle, handle);
    meterStep();
    info.reserve(objectMap.size(), maxHandle);
    meterStep();
    // The larger of the highest handle found and the file's handle seed is used, as either may lie
    // above the other.
    db->reserveHandles(objectMap.size() + 64, std::max(maxHandle, handseed));
    meterStep();
    // Byte ranges of the section that could not be recovered. Without an entry lostObjectBytes
    // stays as it was and the loop checks against that.
    if (auto it = sections.lostBytes.find(QStringLiteral("AcDb:AcDbObjects")); it != sections.lostBytes.end())
        lostObjectBytes = it->second;
    // One damaged object never ends the read: it is kept unread or left out.
    size_t inLostPages = 0;
    // On threads only a map in handle order (as files list it).
    if (const size_t threads = objectThreads(); threads > 1 && std::is_sorted(objectMap.begin(), objectMap.end())) {
        // This path counts the objects in lost pages into the same variable, so the total below
        // holds for both ways of reading.
        readObjectsOnThreads(threads, inLostPages);
    } else {
        // The map's own order decides which records come first. An application record that comes
        // after an object using it is handled by the placeholder names of readEed.
        for (const auto& [handle, offset] : objectMap) {
            meterStep();
            // Such an object is only counted, since a note for each could fill the list of
            // warnings with one cause.
            if (startsInLostPages(offset)) {
                ++inLostPages;
                continue;
            }
            readObjectNoting(handle, offset);
        }
    }
    // One line tells of all objects lost this way, while the counter still grows by their number.
    if (inLostPages > 0) {
        damage.skippedObjects += int(inLostPages);
        noteDamage(QStringLiteral("%1 objects lay in pages left out").arg(inLostPages));
    }
}

// Tests the one byte where the record begins. An offset before the section's base gives false
// here, so that decodeObject reports it as out of range. A record that begins in good bytes and
// runs into lost ones is caught there too.
bool DwgReader::Impl::startsInLostPages(int64_t offset) const
{
    const int64_t pos = offset - sections.objectsBase;
    return pos >= 0 && liesInLostBytes(uint64_t(pos), uint64_t(pos) + 1);
}

// Keeps the loop going past a bad record. Only Error is handled here; what decodeObject already
// recovered as a proxy does not arrive as an error.
void DwgReader::Impl::readObjectNoting(uint64_t handle, int64_t offset)
{
    try {
        readObject(handle, offset);
    } catch (const Error& e) {
        noteSkippedObject(handle, e);
    }
}

// Counts the object as left out and makes sure that its handle is named in the note.
void DwgReader::Impl::noteSkippedObject(uint64_t handle, const Error& e)
{
    ++damage.skippedObjects;
    // Errors of corruptObject carry the handle already and pass as they are. Others, such as
    // "count out of range", get the prefix and the handle added, so no line has the prefix twice.
    noteDamage(e.description().startsWith(QLatin1String("corrupt object"))
                   ? e.description()
                   : QStringLiteral("corrupt object %1: %2").arg(db::Handle(handle).ascii(), e.description()));
}

// Both ranges are half open. With 100 to 200 lost, a record from 190 to 210 overlaps, while one
// from 200 to 220 only touches the end and does not.
bool DwgReader::Impl::liesInLostBytes(uint64_t begin, uint64_t end) const
{
    for (const DwgSections::ByteRange& r : lostObjectBytes)
        if (begin < r.end && r.begin < end)
            return true;
    return false;
}

// Remembers how long the shared lists are before a record is read. Record readers append to these
// lists, so cutting them back to the marks removes just what the failed record added. The order of
// the values must match the fields of ReadMarks.
DwgReader::Impl::ReadMarks DwgReader::Impl::readMarks() const
{
    return ReadMarks{xdataObjects.size(),
                     subs.size(),
                     tables.size(),
                     blocks.size(),
                     tablesTakingStyles.size(),
                     mlineStyleLinetypes.size(),
                     tableStylesWithoutTextStyle.size()};
}

// Undoes the traces of a record that failed partway. Without it the record's second reading, as a
// proxy or an empty table, would leave its fixes in the lists twice or leave fixes for an object
// of another kind. A further list that readers append to needs its mark here and in readMarks.
void DwgReader::Impl::rollBack(const ReadMarks& m, uint64_t handle)
{
    xdataObjects.resize(m.xdataObjects);
    subs.resize(m.subs);
    tables.resize(m.tables);
    blocks.resize(m.blocks);
    tablesTakingStyles.resize(m.tablesTakingStyles);
    mlineStyleLinetypes.resize(m.mlineStyleLinetypes);
    tableStylesWithoutTextStyle.resize(m.tableStylesWithoutTextStyle);
    // These tables are keyed by handle, so the entry is removed by key instead of by length.
    appNames.erase(handle);
    bookColorUsers.erase(handle);
    if (QString* name = blockEntityNames.find(handle))
        name->clear();
}

// Adds a line to the damage report. The total keeps counting after the list of lines is full.
void DwgReader::Impl::noteDamage(const QString& line)
{
    // Thrown before the counters below are touched, so a worker that meets damage leaves the
    // report alone and hands the object to the main thread.
    if (onWorker())
        throw DeferToMain{};
    // A badly damaged file could list a line per object: the first ones tell enough.
    ++damage.warningCount;
    // At 100 lines the list stops growing, while warningCount goes on: 250 notes give 100 lines
    // and a count of 250.
    if (damage.warnings.size() < 100)
        damage.warnings << line;
}

// For records that were read with some values defaulted, as opposed to those kept unread or left
// out.
void DwgReader::Impl::notePartlyRead(const QString& line)
{
    ++damage.partlyRead;
    noteDamage(line);
}

void DwgReader::Impl::nameProxyAfterClass(db::ProxyData& pd, uint64_t handle) const
{
    // A proxy record is named after the class whose object it holds, unless its round-trip
    // XData named it already (older files name a wrapper class in the record).
    if (!pd.dxfName.startsWith(QLatin1String("ACAD_PROXY_")))
        return;
    // Class numbers start at 500, so 503 means the fourth entry of classes. A number below 500 or
    // past the list leaves the names alone.
    const int number = keptProxyClassNumber(pd, handle);
    if (number < 500 || size_t(number - 500) >= classes.size())
        return;
    const DwgClass& c = classes[size_t(number - 500)];
    // The class must have a name, must not be a proxy class itself, and must agree with the record
    // on being an entity: a class id of 0x1F2 has to go with kTypeProxyEntity, and another id with
    // another type.
    if (c.dxfName.isEmpty() || c.dxfName.startsWith(QLatin1String("ACAD_PROXY_"))
        || (c.itemClassId == 0x1F2) != (pd.objectType == kTypeProxyEntity))
        return;
    pd.dxfName = c.dxfName;
    pd.className = c.cppName;
    pd.appName = c.appName;
    pd.proxyFlags = c.proxyFlags;
}

// Returns v when it lies within lo and hi, both included, and otherwise the nearer bound, with a
// note in the damage report. For a range of 0 to 1, 1.5 is read as 1 and -2 as 0. lo must not be
// above hi.
double DwgReader::Impl::inRange(double v, double lo, double hi, uint64_t handle, const char* kind, const char* what)
{
    if (v >= lo && v <= hi)
        return v;
    // NaN fails both comparisons above and gets here. std::clamp would hand it back unchanged, so
    // it is replaced by lo first.
    const double read = std::isnan(v) ? lo : std::clamp(v, lo, hi);
    notePartlyRead(QStringLiteral("object %1 (%2): %3 %4 out of range (%5 to %6), read as %7")
                       .arg(db::Handle(handle).ascii(), QLatin1String(kind), QLatin1String(what))
                       .arg(v)
                       .arg(lo)
                       .arg(hi)
                       .arg(read));
    return read;
}

// Decoding fills obj and oi without putting the object in the database; addReadObject does that as
// a separate step. A record may decode without an error and still give no object, and then nothing
// is added.
void DwgReader::Impl::readObject(uint64_t handle, int64_t offset)
{
    ObjectPtr<db::Object> obj;
    DwgObjectInfo oi;
    decodeObject(handle, offset, obj, oi);
    if (obj)
        addReadObject(handle, obj, oi);
}

// Frames one record, finds its type, reads it and, if that fails, reads just the common part into
// a proxy or an empty table. Proxies then get the raw bytes of the record. Damage to the frame
// itself throws, as nothing could be kept without it; on a worker, what it should not settle ends
// in DeferToMain.
void DwgReader::Impl::decodeObject(uint64_t handle, int64_t offset, ObjectPtr<db::Object>& obj, DwgObjectInfo& oi)
{
    const auto* base = reinterpret_cast<const uint8_t*>(objects->constData());
    const size_t n = size_t(objects->size());
    // Map offsets count from the section's base. A negative difference has to be refused before
    // the cast to an unsigned value.
    const int64_t pos = offset - sections.objectsBase;
    if (pos < 0 || uint64_t(pos) >= n)
        corruptObject(handle, "offset out of range");

    DwgStreams s;
    s.ver = ver;
    s.dec = &dec;
    s.handle = handle;
    s.dat = BitReader(base, n);
    s.dat.setPos(uint64_t(pos) * 8);
    // The size counts bytes, from the end of the size fields to the end of the record.
    const uint64_t size = s.dat.MS();
    uint64_t hsize = 0;
    // From 2010 on the length of the handle stream, in bits, is stored ahead of the record's data
    // and is not part of its size.
    if (ver >= FileVersion::R2010)
        hsize = s.dat.UMC();
    const uint64_t start = s.dat.pos();
    const uint64_t dataStart = ver >= FileVersion::R2010 ? start : start;
    // The size is held against the section's length first, so that multiplying by 8 cannot
    // overflow in the second test.
    if (size > n || dataStart + size * 8 > uint64_t(n) * 8)
        corruptObject(handle, "size out of range");
    const uint64_t end = dataStart + size * 8;
    s.dat.setEnd(end);
    // The bit end is rounded up to whole bytes and two more are counted in. An end at bit 803
    // gives (803 + 7) / 8 = 101, so bytes before 103 must be present.
    if (liesInLostBytes(uint64_t(pos), (end + 7) / 8 + 2))
        corruptObject(handle, "record runs into a page left out");

    const int type = s.dat.OT(ver);
    uint64_t handleStart = end;
    if (ver >= FileVersion::R2010) {
        if (hsize > size * 8)
            corruptObject(handle, "handle stream size out of range");
        // The handles fill the last hsize bits. With data from bit 8000, a size of 100 bytes and
        // an hsize of 120, the record ends at 8800 and its handles start at 8680.
        handleStart = end - hsize;
    } else if (ver >= FileVersion::R2000) {
        // From 2000 to before 2010 the record says instead how many bits lie before its handles,
        // counted from dataStart.
        const uint64_t bits = s.dat.RL();
        if (dataStart + bits > end)
            corruptObject(handle, "bit size out of range");
        handleStart = dataStart + bits;
    }
    // The record repeats its own handle. A mismatch means that the offset does not lead to this
    // object, so nothing after it can be relied on.
    const HandleRef own = s.dat.H();
    if (own.value != handle)
        corruptObject(handle, "handle does not match the object map");

    // Class of the object.
    QString dxfName;
    QString className;
    bool isEntity = false;
    // Stays null for a fixed type. Later steps test it to tell whether there is a class to take
    // names from, so a value left by the previous object must not remain.
    objClass = nullptr;
    if (type >= 500) {
        // Numbers from 500 on index the file's class list. Having checked the index here,
        // readRecord can use the type as an index into kinds.
        const size_t idx = size_t(type - 500);
        if (idx >= classes.size())
            corruptObject(handle, "unknown class");
        objClass = &classes[idx];
        dxfName = objClass->dxfName;
        className = objClass->cppName;
        isEntity = objClass->itemClassId == 0x1F2;
    } else if (const FixedTypeName* t = fixedType(type)) {
        const FixedTypeQNames& names = fixedTypeQNames(t);
        dxfName = names.dxf;
        className = names.cls;
        isEntity = t->entity;
    } else {
        corruptObject(handle, "unknown object type");
    }

    // Gives the record its separate streams: handles run from hstart to the end, and data stops at
    // hstart. Strings have a stream of their own from 2007 on; before that they sit among the
    // data, so str points at the data reader and both advance together.
    auto setupHandles = [&](uint64_t hstart) {
        if (hstart > end)
            corruptObject(handle, "handle stream out of range");
        s.hdl = BitReader(base, n);
        s.hdl.setEnd(end);
        s.hdl.setPos(hstart);
        s.hp = &s.hdl;
        // With its end moved here, a data reader that asks for too much cannot run on into the
        // handles.
        s.dat.setEnd(hstart);
        if (ver >= FileVersion::R2007)
            s.setupStringStream(hstart);
        else
            s.str = &s.dat;
    };
    // For R14 and before the split is not known yet, as its position comes after the XData.
    // readCommonObjectData sets up the handles then.
    if (ver >= FileVersion::R2000)
        setupHandles(handleStart);

    // Being static, the environment is looked up once and not for each object.
    static const bool trace = qEnvironmentVariableIsSet("MORVA_DWG_TRACE");
    if (trace)
        fprintf(stderr, "obj %llx type %d (%s) size %llu start %llu hstart %llu\n", (unsigned long long)handle, type,
                qPrintable(dxfName), (unsigned long long)size, (unsigned long long)dataStart,
                (unsigned long long)handleStart);
    // Kept as members for readers deeper down. For R14 and before, readCommonObjectData works out
    // the handle position from the start and checks it against the end.
    objStartBit = dataStart;
    objHandleBit = handleStart;
    objEndBit = end;

    // Workers read only the kinds marked for them. Leaving here, before the record is read, means
    // that there is nothing to roll back.
    if (onWorker() && !workerKinds[size_t(type)])
        throw DeferToMain{};
    oi = DwgObjectInfo();
    oi.isEntity = isEntity;
    obj.reset();
    // Cleared so that the bit range of an earlier kept entity is not taken for this one's further
    // down.
    keptEntityBits = {0, 0};
    // The streams and the list lengths as they are before the record is read. The second attempt
    // starts from both.
    const DwgStreams framed = s;
    const ReadMarks marks = readMarks();
    try {
        // keepUnread must be sorted for the binary search. Throwing sends a requested record down
        // the same path as a damaged one, so it ends up as a proxy too.
        if (!keepUnread.empty() && std::binary_search(keepUnread.begin(), keepUnread.end(), handle))
            throw Error(ErrorCode::CorruptFile, QStringLiteral("kept unread on request"));
        readRecord(s, type, isEntity, handle, oi, obj);
    } catch (const Error& e) {
        // The recovery below changes the damage report and shared lists, so a worker gives the
        // object up and the main thread reads it from the start.
        if (onWorker())
            throw DeferToMain{};
        // Kept as an unreadable record of its kind when its common data and handles read:
        // it keeps its owner and is written back as it was read.
        rollBack(marks, handle);
        // All that the failed attempt moved goes back: stream positions, the handle position that
        // older versions change while reading, the object info and the half-filled object.
        s = framed;
        objHandleBit = handleStart;
        oi = DwgObjectInfo();
        oi.isEntity = isEntity;
        obj.reset();
        // The first error is what the report gives as the cause, even if the second attempt fails
        // as well.
        const QString why = e.description();
        try {
            if (isEntity) {
                auto p = db::ProxyEntity::createObject();
                readKeptEntity(s, p.get(), oi);
                obj = p;
            } else {
                // A drawing cannot do without its tables: an unreadable control is made
                // anew, holding the records that name it as their owner.
                ObjectPtr<db::Object> table = emptyTableControl(type);
                // A table is read like a kept object: common data and handles only, with none of
                // its record list.
                ObjectPtr<db::Object> p = table ? table : ObjectPtr<db::Object>(db::ProxyObject::createObject());
                readKeptObject(s, p.get(), oi);
                // The rollback dropped any fix of the failed attempt, so the table gets a new one.
                // It has no records listed and is marked rebuilt, which tells that they are to be
                // found by their owner.
                if (table) {
                    TableFix fix;
                    fix.table = handle;
                    fix.rebuilt = true;
                    tables.push_back(std::move(fix));
                }
                obj = p;
            }
        } catch (const Error&) {
            // Even the common data cannot be read. The second attempt's traces go too, and the
            // error leads to the object being left out.
            rollBack(marks, handle);
            throw Error(ErrorCode::CorruptFile,
                        QStringLiteral("corrupt object %1 (%2): %3").arg(db::Handle(handle).ascii(), dxfName, why));
        }
        // A rebuilt table counts under skippedObjects, as its own record is lost. A proxy counts
        // as unreadable and its handle is listed.
        if (obj->isKindOf<db::SymbolTable>()) {
            ++damage.skippedObjects;
            noteDamage(QStringLiteral("table %1 (%2) rebuilt from its records: %3")
                           .arg(db::Handle(handle).ascii(), dxfName, why));
        } else {
            ++damage.unreadableObjects;
            damage.unreadableHandles.push_back(handle);
            noteDamage(QStringLiteral("object %1 (%2) kept unread: %3").arg(db::Handle(handle).ascii(), dxfName, why));
        }
    }
    // A reader may drop its record on purpose. That is no error, and the caller adds nothing.
    if (!obj)
        return;
    // At most one of the two pointers is set. Both the kinds without a reader and the failed
    // records come through here.
    auto* pe = obj->isKindOf<db::ProxyEntity>() ? static_cast<db::ProxyEntity*>(obj.get()) : nullptr;
    auto* po = !pe && obj->isKindOf<db::ProxyObject>() ? static_cast<db::ProxyObject*>(obj.get()) : nullptr;
    // An empty record means that the raw bytes are not attached yet. A proxy whose reader filled
    // them in already is left as it is.
    if (pe && pe->proxyData().record.isEmpty()) {
        db::ProxyData pd;
        pd.dxfName = dxfName;
        pd.className = className;
        if (objClass) {
            pd.appName = objClass->appName;
            pd.proxyFlags = objClass->proxyFlags;
        }
        pd.fileVersion = int(ver);
        pd.maintenanceVersion = maint;
        pd.objectType = type;
        // The size fields take whole bytes, so start falls on a byte boundary and the shift loses
        // no bits. The copy leaves out those size fields.
        pd.record = QByteArray(objects->constData() + (start >> 3), qsizetype(size));
        // For R14 and before, handleStart is still the record's end at this point, so the whole
        // length is counted: 100 bytes give 800 bits.
        pd.recordBits = handleStart - dataStart;
        // setProxyData replaces the proxy's data as a whole, so the graphics read earlier must be
        // carried over.
        pd.graphics = pe->proxyData().graphics; // read with the common entity data
        // The range of the entity's own data, made relative to the record. The test leaves it
        // unset when the reader recorded no range, as both values are then 0.
        if (keptEntityBits.first > dataStart && keptEntityBits.second > keptEntityBits.first) {
            pd.ownDataBit = keptEntityBits.first - dataStart;
            pd.ownHandlesBit = keptEntityBits.second - dataStart;
        }
        nameProxyAfterClass(pd, handle);
        decodeKeptImage(pd, handle, 0);
        decodeKeptShape(pd, handle);
        pe->setProxyData(pd);
    } else if (po && po->proxyData().record.isEmpty()) {
        // A worker does not finish proxy objects; the main thread reads them whole.
        if (onWorker())
            throw DeferToMain{};
        db::ProxyData pd;
        pd.dxfName = dxfName;
        pd.className = className;
        if (objClass) {
            pd.appName = objClass->appName;
            pd.proxyFlags = objClass->proxyFlags;
        }
        pd.fileVersion = int(ver);
        pd.maintenanceVersion = maint;
        pd.objectType = type;
        pd.record = QByteArray(objects->constData() + (start >> 3), qsizetype(size));
        pd.recordBits = handleStart - dataStart;
        if (type == kTypeProxyObject) {
            // Named after the class it wraps, when its writer said which.
            if (const DwgClass* c = wrappedProxyClass(po, classes)) {
                pd.dxfName = c->dxfName;
                pd.className = c->cppName;
                pd.appName = c->appName;
                pd.proxyFlags = c->proxyFlags;
            }
        }
        nameProxyAfterClass(pd, handle);
        // Filled by readKeptObject when this very record was a DBCOLOR whose colour could be read.
        if (const auto book = bookColors.find(handle); book != bookColors.end())
            pd.bookColor = book->second;
        // The name is tested after both renamings, so an image definition that came wrapped in a
        // proxy is found as well.
        if (pd.dxfName == QLatin1String("IMAGEDEF"))
            decodeKeptImage(pd, handle, codePageIndex(db->getDWGCODEPAGE()));
        po->setProxyData(pd);
    }
}

// Puts a decoded object under its owner and stores its info by handle. It works on a copy of the
// info, since the owner written there may differ from the one that was read.
void DwgReader::Impl::addReadObject(uint64_t handle, const ObjectPtr<db::Object>& obj, const DwgObjectInfo& read)
{
    DwgObjectInfo oi = read;
    const bool isEntity = oi.isEntity;
    // Mode 1 is paper space and mode 2 model space, whatever owner the record gives. Entities of
    // other modes and objects use the owner handle that was read.
    const uint64_t ownerHandle = !isEntity ? oi.owner : oi.entMode == 1 ? hPs : oi.entMode == 2 ? hMs : oi.owner;
    const db::ObjectId& ownerId = idOf(ownerHandle, lastOwner);
    if (isEntity && ownerId.isNull() && oi.entMode != 0)
        oi.owner = oi.entMode == 1 ? hPs : hMs;
    // The info must name the same owner as the one the object was added under.
    if (oi.entMode == 1)
        oi.owner = hPs;
    else if (oi.entMode == 2)
        oi.owner = hMs;
    db->addObject(obj, ownerId, db::Handle(handle), false);
    info[handle] = oi;
}

// ---- common object data --------------------------------------------------------------

void DwgReader::Impl::readEed(DwgStreams& s, db::Object* obj)
{
    // Reads the XData in two passes: the first notes where each application's block lies, the
    // second reads the items grouped by application. The list of blocks and the builder are
    // members that are cleared and used again for the next object.
    BitReader& r = s.dat;
    // The blocks first, then their items by application: several blocks of one application
    // are merged into it.
    std::vector<EedBlock>& blocks = eedBlocks;
    blocks.clear();
    bool unnamed = false;
    for (;;) {
        // Blocks follow one another, each with its size in bytes and its application's handle,
        // until a size of 0.
        const unsigned size = r.BS();
        if (size == 0)
            break;
        const uint64_t appHandle = r.H().value;
        // Makes sure that the whole block is there before its end is used as a limit for the
        // items.
        r.need(uint64_t(size) * 8);
        EedBlock b;
        b.startBit = r.pos();
        b.endBit = b.startBit + uint64_t(size) * 8;
        // An application whose APPID record is not read yet is named at the end.
        const auto& names = mainReader ? mainReader->appNames : appNames;
        if (auto known = names.find(appHandle); known != names.end()) {
            b.name = &known->second;
        } else {
            // A record between the chunk's first handle and this object would be known by now if
            // objects were read one by one. The main reader's names lack it while the chunk is
            // being read, so the main thread takes over to give the same result.
            if (onWorker() && appHandle >= chunkFirstHandle && appHandle <= s.handle)
                throw DeferToMain{};
            // A control character and the handle in hex stand in for the name. Handle 0x1F gives
            // the character 1 followed by "1f", which no two applications share.
            b.placeholder = QStringLiteral("\x01%1").arg(appHandle, 0, 16);
            unnamed = true;
        }
        r.setPos(b.endBit);
        blocks.push_back(std::move(b));
    }
    if (blocks.empty())
        return;
    // The position after the closing zero, where the rest of the record goes on.
    const uint64_t after = r.pos();
    db::XDataBuilder& out = eedBuilder;
    out.clear();
    // Takes the applications in order of first appearance and gathers their later blocks at once.
    // Blocks of A, B and A give A with the items of the first and third block, then B with those
    // of the second.
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].done)
            continue;
        const QString& name = blocks[i].appName();
        out.beginApp(name);
        for (size_t j = i; j < blocks.size(); ++j) {
            // The name needs no comparison with itself, and a block already taken into an earlier
            // application is passed over.
            if (blocks[j].done || (j != i && blocks[j].appName() != name))
                continue;
            blocks[j].done = true;
            readEedItems(s, blocks[j].startBit, blocks[j].endBit, out);
        }
    }
    r.setPos(after);
    obj->setPackedXData(out.take());
    // Lists the object so that its placeholder can be replaced when all application records are
    // read. rollBack takes it off again if the rest of the record fails.
    if (unnamed)
        xdataObjects.push_back(s.handle);
}

void DwgReader::Impl::readEedItems(DwgStreams& s, uint64_t startBit, uint64_t endBit, db::XDataBuilder& out)
{
    // Works on a copy of the reader, limited to the block, so a wrong length inside cannot run
    // into the next block and the caller's position does not move.
    BitReader e = s.dat;
    e.setPos(startBit);
    e.setEnd(endBit);
    // An item begins with a code byte. Fewer than 8 bits left cannot hold one and are ignored.
    while (e.remaining() >= 8) {
        const int code = e.RC();
        switch (code) {
        case 0: {
            if (s.r2007()) {
                // From 2007 on the length counts 16-bit units, so a length of 5 needs 80 bits. The
                // text buffer is a member and keeps its memory between items.
                unsigned len = e.RS();
                e.need(uint64_t(len) * 16);
                std::u16string& str = eedText;
                str.resize(len);
                for (unsigned i = 0; i < len; ++i)
                    str[i] = char16_t(e.RS());
                out.addString(1000, QStringView(str.data(), qsizetype(len)));
            } else {
                unsigned len = e.RC();
                unsigned cp = e.RS();
                e.need(uint64_t(len) * 8);
                QByteArray bytes(qsizetype(len), Qt::Uninitialized);
                e.bytes(reinterpret_cast<uint8_t*>(bytes.data()), len);
                // The code page number is stored with its bytes swapped: 0x1E00 becomes 0x001E,
                // which is 30. If swapping gives 0 or more than 44, the number is taken as read,
                // so a plain 30, which swaps to 7680, still works.
                int cpIndex = int(((cp & 0xFF) << 8) | (cp >> 8));
                if (cpIndex <= 0 || cpIndex > 44)
                    cpIndex = int(cp);
                out.addString(1000, dec.decodeWith(cpIndex, bytes.constData(), size_t(bytes.size())));
            }
            break;
        }
        // Zero opens a list and another value closes it.
        case 2: out.addLatin1(1002, e.RC() ? QLatin1StringView("}") : QLatin1StringView("{")); break;
        case 3:
        case 5: {
            uint8_t b[8];
            e.bytes(b, 8);
            // The handle comes with its highest byte first, so each byte is pushed in from the
            // right: 00 00 00 00 00 00 01 2F gives 0x12F.
            uint64_t v = 0;
            for (int i = 0; i < 8; ++i)
                v = (v << 8) | b[i];
            out.addHandle(code == 3 ? 1003 : 1005, db::Handle(v));
            break;
        }
        case 4: {
            unsigned len = e.RC();
            e.need(uint64_t(len) * 8);
            // The length is a single byte, so 255 is the most it can say and the buffer holds it.
            uint8_t bytes[255];
            e.bytes(bytes, len);
            out.addBinary(1004, reinterpret_cast<const char*>(bytes), len);
            break;
        }
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19: out.addPoint(1000 + code, e.RD3()); break;
        case 40:
        case 41:
        case 42: out.addDouble(1000 + code, e.RD()); break;
        case 70: out.addInt(1070, int64_t(e.RSs())); break;
        // Cast to 32 bits first to bring back the sign: 0xFFFFFFFF becomes -1 and not 4294967295.
        case 71: out.addInt(1071, int64_t(int32_t(e.RL()))); break;
        // The length of an unknown item cannot be told, so the rest of the block is skipped. What
        // was read before it stays, and the loop ends because nothing remains.
        default: e.setPos(endBit); continue;
        }
    }
}

void DwgReader::Impl::readCommonObjectData(DwgStreams& s, db::Object* obj, DwgObjectInfo& oi, int& numReactors,
                                           bool& xdicMissing)
{
    // XData comes first in the stored order. For R14 and before, the length that places the
    // handles follows it.
    readEed(s, obj);
    BitReader& r = s.dat;
    // What decodeObject does for later versions happens here: the bits before the handles are
    // counted from the start of the record, the handle stream is opened there and the data is cut
    // off at the same place.
    if (ver <= FileVersion::R14) {
        const uint64_t bits = r.RL();
        if (objStartBit + bits > objEndBit)
            corruptObject(s.handle, "bit size out of range");
        objHandleBit = objStartBit + bits;
        s.hdl = BitReader(r.data(), r.sizeBytes());
        s.hdl.setEnd(objEndBit);
        s.hdl.setPos(objHandleBit);
        s.hp = &s.hdl;
        s.dat.setEnd(objHandleBit);
    }
    // Only the general cap applies here. readObjectHandles compares the number with the bits left
    // in the handle stream.
    numReactors = int(boundedCount(r, r.BL(), 0));
    // Before 2004 there is no such flag and the handle of the extension dictionary is stored even
    // if null, so it must count as present.
    xdicMissing = false;
    if (s.r2004())
        xdicMissing = r.B();
    // Read only to move past it.
    if (s.r2013())
        r.B(); // binary data present
    (void)oi;
}

void DwgReader::Impl::readObjectHandles(DwgStreams& s, db::Object* obj, DwgObjectInfo& oi, int numReactors,
                                        bool xdicMissing)
{
    // The order is fixed: owner, reactors, extension dictionary. A handle skipped or read twice
    // would shift the ones the caller reads next.
    oi.owner = s.Habs();
    if (numReactors > 0) {
        // A handle takes at least 8 bits, so a count that cannot fit is refused before the loop.
        if (uint64_t(numReactors) * 8 > s.hp->remaining())
            corruptObject(s.handle, "too many reactors");
        for (int i = 0; i < numReactors; ++i) {
            const uint64_t h = s.Habs();
            // Null reactors are passed over, but they have been read and count towards the number.
            if (h)
                obj->addPersistentReactor(idOf(h));
        }
    }
    if (!xdicMissing) {
        // A null handle here means that there is no dictionary, the same as the flag.
        const uint64_t x = s.Habs();
        if (x)
            obj->setExtensionDictionary(idOf(x));
    }
}

// ---- non-graphical objects -----------------------------------------------------------

namespace {

// Whether the error is a record's data running out.
bool endsEarly(const Error& e) { return e.description().endsWith(QLatin1String("data ends early")); }

// Common table record flags; returns the flags of DXF group 70 (xref bits).
int readTableFlags(DwgStreams& s, QString& name)
{
    // Reads the name and the xref bits that begin each table record. The result uses the bits of
    // group 70, so callers can add their own: 16 for a dependent record, 64 for a referenced one,
    // 80 for both.
    BitReader& r = s.dat;
    name = s.T();
    const bool xrefRef = r.B();
    bool xrefDep;
    int xrefIndex = 0;
    // Up to 2004 the index is stored in each case and comes before the flag. From 2007 on the flag
    // comes first and the index follows only when it is set.
    if (!s.r2007()) {
        xrefIndex = r.BS();
        xrefDep = r.B();
    } else {
        xrefDep = r.B();
        if (xrefDep)
            xrefIndex = r.BS();
    }
    (void)xrefIndex;
    return (xrefDep ? 16 : 0) | (xrefRef ? 64 : 0);
}

} // namespace

// ---- table controls and records -------------------------------------------------------

// A control holds the handles of its records, and those of the block or linetype records that
// are not among them (model and paper space; ByBlock and ByLayer).
template <bool longCount, int extra>
void DwgReader::Impl::readTableControl(DwgRecordRead& rec, db::SymbolTable&)
{
    // longCount tells whether the number of records is stored as BL or BS, and extra how many
    // handles follow the list. The handles go into a TableFix because the records they name may
    // not be read yet.
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint32_t count = boundedCount(r, longCount ? r.BL() : r.BS(), 0);
    if (rec.type == kTypeDimstyleControl && s.r2000())
        r.RC();
    // The common handles lie ahead of the record list in the same stream.
    readHandles(rec);
    TableFix fix;
    fix.table = rec.handle;
    // Checked before reserve, so that a wrong count cannot ask for memory that the record could
    // not fill.
    if (uint64_t(count) * 8 > s.hp->remaining())
        corruptObject(rec.handle, "too many table entries");
    fix.records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        fix.records.push_back(s.Habs());
    // These are read even when the list is empty, and are kept apart from it so that later steps
    // can tell them from ordinary records.
    for (int i = 0; i < extra; ++i)
        fix.extra.push_back(s.Habs());
    tables.push_back(std::move(fix));
}

// The name and the flags every table record starts with; returns the flags of DXF group 70
// (xref bits).
int DwgReader::Impl::readRecordName(DwgRecordRead& rec, db::SymbolTableRecord& record, QString& name)
{
    // Sets the name on the record at once, so that it is kept even if a later part of the record
    // ends early. The flags go back to the caller, who completes them.
    const int flags = readTableFlags(rec.s, name);
    record.setNameRaw(name);
    return flags;
}

void DwgReader::Impl::readBlockRecord(DwgRecordRead& rec, db::BlockTableRecord& btr)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    QString name;
    int flags = readRecordName(rec, btr, name);
    // Set before the risky part, so a record that ends at once still has its xref bits.
    btr.setFlags(flags);
    BlockFix fix;
    fix.block = handle;
    // A record that ends early keeps what it has; the rest is a new block's. Its
    // entities name it as their owner, so a list cut short loses none of them.
    try {
        const bool anonymous = r.B();
        const bool hasAttrs = r.B();
        const bool isXref = r.B();
        const bool overlaid = r.B();
        // Bits of group 70 on top of the xref bits: an anonymous block with attributes adds 1 and
        // 2, which makes 3.
        flags |= (anonymous ? 1 : 0) | (hasAttrs ? 2 : 0) | (isXref ? 4 : 0) | (overlaid ? 8 : 0);
        btr.setFlags(flags);
        btr.setHasAttributeDefinitions(hasAttrs);
        btr.setIsFromExternalReference(isXref);
        if (s.r2000())
            r.B(); // loaded
        uint32_t numOwned = 0;
        if (s.r2004())
            numOwned = boundedCount(r, r.BL(), 0);
        btr.setOrigin(r.BD3());
        btr.setPathName(s.T());
        uint32_t numInserts = 0;
        if (s.r2000()) {
            // The number of references is stored as a run of nonzero bytes closed by a zero. Three
            // such bytes announce three handles near the end of the handle stream.
            while (r.RC() != 0) {
                ++numInserts;
                if (numInserts > 0xFFFFFF)
                    corruptObject(handle, "too many inserts");
            }
            btr.setComments(s.T());
            const uint32_t previewSize = r.BL();
            // This error is not one of data ending early, so it passes the handler below and makes
            // the whole record fail.
            if (uint64_t(previewSize) * 8 > r.remaining())
                corruptObject(handle, "preview size out of range");
            if (previewSize) {
                QByteArray preview(qsizetype(previewSize), Qt::Uninitialized);
                r.bytes(reinterpret_cast<uint8_t*>(preview.data()), previewSize);
                btr.setPreviewIcon(preview);
            }
        }
        if (s.r2007()) {
            btr.setBlockInsertUnits(r.BS());
            btr.setExplodable(r.B());
            btr.setBlockScaling(r.RC());
        }
        readHandles(rec);
        s.Habs(); // xref
        fix.begin = s.Habs();
        // Before 2004 the block names the first and the last of its entities, and has neither if
        // it is an external reference or an overlay. From 2004 on each owned entity is listed.
        if (!s.r2004()) {
            if (!isXref && !overlaid) {
                fix.first = s.Habs();
                fix.last = s.Habs();
            }
        } else {
            // Handles beyond the record's end make it one that ends early.
            fix.ownedList = true;
            // Room is made for no more handles than the rest of the stream can hold at 8 bits
            // each. The loop still runs to the stored count and throws when the handles run out.
            fix.owned.reserve(std::min<uint64_t>(numOwned, s.hp->remaining() / 8));
            for (uint32_t i = 0; i < numOwned; ++i)
                fix.owned.push_back(s.Habs());
        }
        fix.end = s.Habs();
        if (s.r2000()) {
            db::ObjectIdArray refs;
            refs.reserve(std::min<uint64_t>(numInserts, s.hp->remaining() / 8));
            try {
                // If the references are cut short, those read so far are stored and the error goes
                // on to the outer handler, which notes it.
                for (uint32_t i = 0; i < numInserts; ++i)
                    refs.push_back(idOf(s.Habs()));
            } catch (const Error&) {
                btr.setBlockReferenceIds(refs);
                throw;
            }
            btr.setBlockReferenceIds(refs);
            const uint64_t layout = s.Habs();
            if (layout)
                btr.setLayoutId(idOf(layout));
        }
    } catch (const Error& e) {
        // Only a record that ends early is kept in part. Other errors go on to decodeObject, which
        // rolls back and keeps the record as a proxy.
        if (!endsEarly(e))
            throw;
        notePartlyRead(QStringLiteral("block %1 \"%2\": the record ends early, the rest defaulted")
                           .arg(db::Handle(handle).ascii(), name));
    }
    // Reached after a short record too, so the block is put in order with whatever handles were
    // found.
    blocks.push_back(std::move(fix));
}

void DwgReader::Impl::readLayer(DwgRecordRead& rec, db::LayerTableRecord& l)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    QString name;
    const int flags = readRecordName(rec, l, name);
    // A record that ends early keeps what it has; the rest is a new layer's.
    l.setFlags(flags);
    // A starting value for a layer whose record ends before its linetype handle, which is the last
    // one.
    if (hLtContinuous)
        l.setLinetypeObjectId(idOf(hLtContinuous));
    try {
        bool frozen, off = false, vpdflt, locked, plot = true;
        int lw = -3;
        if (!s.r2000()) {
            frozen = r.B();
            r.B(); // "on" bit; layers that are off have a negative colour instead
            vpdflt = r.B();
            locked = r.B();
            // No plot flag before 2000: Defpoints is the one layer not plotted.
            plot = name.compare(QLatin1String("Defpoints"), Qt::CaseInsensitive) != 0;
        } else {
            // From 2000 on one number holds the states and the line weight. 0x3B0 has bit 16 set,
            // so the layer plots; bits 1, 2, 4 and 8 are clear; and (0x3B0 & 0x3E0) >> 5 gives
            // line weight index 29.
            const int f = r.BS();
            frozen = f & 1;
            off = f & 2;
            vpdflt = f & 4;
            locked = f & 8;
            plot = f & 16;
            lw = lineWeightFromIndex((f & 0x3E0) >> 5);
        }
        cm::Color c;
        if (!s.r2004()) {
            // Before 2004 a negative colour also turns the layer off: -3 is read as colour 3 with
            // the layer off.
            const int index = r.BSs();
            if (index < 0)
                off = true;
            c = colorFromIndex(index < 0 ? -index : index);
        } else {
            c = s.CMC();
        }
        // The values are set only when the data up to the colour has been read, so a record cut
        // before that keeps its defaults for all of them. A cut among the handles below no longer
        // affects them.
        l.setColor(c);
        l.setIsFrozen(frozen);
        l.setIsOff(off);
        l.setVPDFLT(vpdflt);
        l.setIsLocked(locked);
        l.setIsPlottable(plot);
        l.setLineWeight(db::LineWeight(lw));
        // Bits of group 70: frozen 1, frozen in new viewports 2, locked 4. A frozen and locked
        // layer adds 5.
        l.setFlags(flags | (frozen ? 1 : 0) | (vpdflt ? 2 : 0) | (locked ? 4 : 0));
        readHandles(rec);
        s.Habs(); // xref
        if (s.r2000())
            l.setPlotStyleName(idOf(s.Habs()));
        if (s.r2007())
            l.setMaterialId(idOf(s.Habs()));
        // The linetype is the last handle in each version, with those for plot style and material
        // ahead of it where the version has them.
        l.setLinetypeObjectId(idOf(s.Habs()));
    } catch (const Error& e) {
        if (!endsEarly(e))
            throw;
        notePartlyRead(QStringLiteral("layer %1 \"%2\": the record ends early, the rest defaulted")
                           .arg(db::Handle(handle).ascii(), name));
    }
}

void DwgReader::Impl::readTextStyle(DwgRecordRead& rec, db::TextStyleTableRecord& st)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    QString name;
    const int flags = readRecordName(rec, st, name);
    const bool shape = r.B();
    const bool vertical = r.B();
    st.setIsShapeFile(shape);
    st.setIsVertical(vertical);
    st.setTextSize(r.BD());
    st.setXScale(r.BD());
    st.setObliquingAngle(r.BD());
    st.setGenerationFlags(r.RC());
    st.setPriorSize(r.BD());
    st.setFileName(s.T());
    st.setBigFontFileName(s.T());
    // The flags repeat two states that are also set on their own: 1 for a shape file and 4 for
    // vertical text. A vertical style from an xref has 16 + 4 = 20.
    st.setFlags(flags | (shape ? 1 : 0) | (vertical ? 4 : 0));
    readHandles(rec);
}

void DwgReader::Impl::readLinetype(DwgRecordRead& rec, db::LinetypeTableRecord& lt)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    QString name;
    const int flags = readRecordName(rec, lt, name);
    // A record that ends early keeps the dashes it has; one whose handles end early
    // (the data stream whole) keeps all its dashes, those past the cut without a style.
    std::vector<db::LinetypeDash> dashes;
    bool endedEarly = false;
    // Reads the text style of the next dash. Once the handles have run out it returns 0 without
    // trying again, so the loop can go on reading dashes from the data stream.
    auto styleHandle = [&]() -> uint64_t {
        if (endedEarly)
            return 0;
        try {
            return s.Habs();
        } catch (const Error& e) {
            if (!endsEarly(e))
                throw;
            endedEarly = true;
            return 0;
        }
    };
    try {
        lt.setComments(s.T());
        lt.setPatternLength(r.BD());
        const int align = r.RC();
        // The alignment is a letter, and just 'S' stands for scaled to fit.
        lt.setIsScaledToFit(align == 'S');
        const int numDashes = r.RC();
        // The common handles must be read before the loop, as the style handles of the dashes come
        // after them. Data and handles are separate streams, so this does not move the position in
        // the data.
        readHandles(rec);
        s.Habs(); // xref
        std::vector<int> shapeFlags;
        bool hasText = false;
        for (int i = 0; i < numDashes; ++i) {
            db::LinetypeDash d;
            d.length = r.BD();
            d.shapeNumber = r.BS();
            const double x = r.RD();
            const double y = r.RD();
            d.offset = ge::Vector2d(x, y);
            d.scale = r.BD();
            d.rotation = r.BD();
            const int sf = r.BS();
            d.rotationIsAbsolute = sf & 1;
            // Kept beside the dashes, since the text area that needs the flags comes after the
            // last dash.
            shapeFlags.push_back(sf);
            if (sf & 2)
                hasText = true;
            if (const uint64_t style = styleHandle())
                d.shapeStyle = idOf(style);
            // Without the shape bit (4) or the text bit (2) the number means nothing and is
            // cleared.
            if (!(sf & 4) && !(sf & 2))
                d.shapeNumber = 0;
            // Added only when read in full, so a dash that is cut halfway does not appear in the
            // list.
            dashes.push_back(d);
        }
        // The text area is 256 bytes before 2007 whether or not a dash has text. From 2007 on it
        // is 512 bytes and present only if one has.
        const unsigned areaSize = s.r2007() ? (hasText ? 512 : 0) : 256;
        if (areaSize && r.remaining() >= uint64_t(areaSize) * 8) {
            QByteArray area(qsizetype(areaSize), Qt::Uninitialized);
            r.bytes(reinterpret_cast<uint8_t*>(area.data()), areaSize);
            lt.setStrings(area);
            // Texts of the dashes, in order, from the area.
            int off = 0;
            for (size_t i = 0; i < dashes.size(); ++i) {
                if (!(shapeFlags[i] & 2))
                    continue;
                int at = dashes[i].shapeNumber; // offset of the text in the area
                // An offset outside the area is replaced by the place after the previous text, as
                // the texts follow one another.
                if (at < 0 || at >= int(areaSize))
                    at = off;
                QString text;
                if (s.r2007()) {
                    // Characters take two bytes from 2007 on, so an odd offset is moved down to an
                    // even one: 7 becomes 6. The loop stops at a zero character or at the end of
                    // the area.
                    int k = at & ~1;
                    while (k + 1 < int(areaSize)) {
                        char16_t c = char16_t(uint8_t(area[k]) | uint8_t(area[k + 1]) << 8);
                        if (!c)
                            break;
                        text += QChar(c);
                        k += 2;
                    }
                    // The place past the closing zero, for a following text whose own offset is of
                    // no use.
                    off = k + 2;
                } else {
                    int k = at;
                    while (k < int(areaSize) && area[k])
                        ++k;
                    text = dec.decode(area.constData() + at, size_t(k - at));
                    off = k + 1;
                }
                dashes[i].text = text;
                // The number was an offset into the area. With the text stored it has served its
                // purpose, and it must not pass for a shape number.
                dashes[i].shapeNumber = 0;
            }
        }
    } catch (const Error& e) {
        if (!endsEarly(e))
            throw;
        endedEarly = true;
    }
    // Covers both ways of ending early, so a linetype gets one note even if data and handles are
    // both short.
    if (endedEarly)
        notePartlyRead(QStringLiteral("linetype %1 \"%2\": the record ends early, the rest defaulted")
                           .arg(db::Handle(handle).ascii(), name));
    // Set after the handler, so that the dashes read before a cut are kept.
    lt.setDashes(dashes);
    lt.setFlags(flags);
}

void DwgReader::Impl::readViewHead(DwgRecordRead& rec, db::ViewData& vd)
{
    // The fields that view and viewport records share, in the same order for both. Callers go on
    // right after them, so a change here moves both.
    BitReader& r = rec.s.dat;
    vd.height = r.BD();
    vd.width = r.BD();
    vd.center = r.RD2();
    vd.target = r.BD3();
    vd.viewDirection = r.BD3v();
    vd.viewTwist = r.BD();
    vd.lensLength = r.BD();
    vd.frontClip = r.BD();
    vd.backClip = r.BD();
    // The view mode is four single bits with no length of its own.
    vd.viewMode = int(r.bits(4));
    if (rec.s.r2000())
        vd.renderMode = r.RC();
}

// The handles of a view and a viewport record up to their UCS: the common ones, the xref, and
// from 2007 on the background, the visual style and the sun.
void DwgReader::Impl::readViewHandles(DwgRecordRead& rec, db::ViewData& vd)
{
    DwgStreams& s = rec.s;
    readHandles(rec);
    s.Habs(); // xref
    // The sun's handle is read to keep the place; the UCS handles come next.
    if (s.r2007()) {
        vd.backgroundId = idOf(s.Habs());
        vd.visualStyleId = idOf(s.Habs());
        s.Habs(); // sun
    }
}

void DwgReader::Impl::readView(DwgRecordRead& rec, db::ViewTableRecord& v)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    QString name;
    const int flags = readRecordName(rec, v, name);
    db::ViewData vd;
    readViewHead(rec, vd);
    if (s.r2007()) {
        // default lighting: kept by viewport records only
        r.B();
        r.RC();
        r.BD();
        r.BD();
        s.CMC();
    }
    const bool pspace = r.B();
    bool assocUcs = false;
    if (s.r2000()) {
        assocUcs = r.B();
        // The UCS is stored only when the view has one. The flag is kept for later, as it also
        // decides whether the two UCS handles are there.
        if (assocUcs) {
            vd.ucsOrigin = r.BD3();
            vd.ucsXAxis = r.BD3v();
            vd.ucsYAxis = r.BD3v();
            vd.elevation = r.BD();
            vd.orthographicView = r.BS();
        }
        vd.ucsSaved = assocUcs;
    }
    if (s.r2007())
        r.B(); // camera plottable
    readViewHandles(rec, vd);
    if (s.r2000() && assocUcs) {
        // A view stores the base UCS first and the UCS second; a viewport record has them the
        // other way round.
        vd.baseUcsId = idOf(s.Habs());
        vd.ucsId = idOf(s.Habs());
    }
    if (s.r2007())
        vd.liveSectionId = idOf(s.Habs());
    v.setView(vd);
    v.setIsPaperspaceView(pspace);
    // Bit 1 of group 70 marks a view of paper space.
    v.setFlags(flags | (pspace ? 1 : 0));
}

void DwgReader::Impl::readUcs(DwgRecordRead& rec, db::UCSTableRecord& u)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    QString name;
    const int flags = readRecordName(rec, u, name);
    u.setOrigin(r.BD3());
    u.setXAxis(r.BD3v());
    u.setYAxis(r.BD3v());
    if (s.r2000()) {
        u.setElevation(r.BD());
        // A number between the elevation and the orthographic type, read to keep the place and not
        // stored.
        r.BS();
        u.setOrthographicType(r.BS());
    }
    u.setFlags(flags);
    readHandles(rec);
}

void DwgReader::Impl::readViewportRecord(DwgRecordRead& rec, db::ViewportTableRecord& vp)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    QString name;
    const int flags = readRecordName(rec, vp, name);
    db::ViewData vd;
    // The settings are written straight into the record through this reference, while the view
    // data is gathered in vd and set at the end.
    auto& st = vp.settings();
    readViewHead(rec, vd);
    if (s.r2007()) {
        st.defaultLighting = r.B();
        st.defaultLightingType = r.RC();
        st.brightness = r.BD();
        st.contrast = r.BD();
        st.ambientColor = s.CMC().packed();
    }
    const ge::Point2d ll = r.RD2();
    const ge::Point2d ur = r.RD2();
    vp.setCorners(ll, ur);
    vd.ucsFollow = r.B();
    st.circleSides = r.BS();
    st.fastZoom = r.B();
    // Two bits in one value: 1 shows the icon and 2 puts it at the origin, so 3 does both.
    const int icon = r.BB();
    st.ucsIconVisible = icon & 1;
    st.ucsIconAtOrigin = icon & 2;
    st.gridOn = r.B();
    const ge::Point2d grid = r.RD2();
    st.gridIncrements = ge::Vector2d(grid.x, grid.y);
    st.snapOn = r.B();
    st.snapIsometric = r.B();
    st.snapIsoPair = r.BS();
    st.snapAngle = r.BD();
    st.snapBase = r.RD2();
    const ge::Point2d snap = r.RD2();
    st.snapIncrements = ge::Vector2d(snap.x, snap.y);
    if (s.r2000()) {
        // Unlike in a view, the UCS values follow in each case and do not depend on a flag.
        r.B();
        vd.ucsSaved = r.B();
        vd.ucsOrigin = r.BD3();
        vd.ucsXAxis = r.BD3v();
        vd.ucsYAxis = r.BD3v();
        vd.elevation = r.BD();
        vd.orthographicView = r.BS();
    }
    if (s.r2007()) {
        st.gridFlags = r.BS();
        st.gridMajor = r.BS();
    }
    readViewHandles(rec, vd);
    if (s.r2000()) {
        // The UCS comes before the base UCS here, the reverse of the order in readView.
        vd.ucsId = idOf(s.Habs());
        vd.baseUcsId = idOf(s.Habs());
    }
    vp.setView(vd);
    vp.setFlags(flags);
}

void DwgReader::Impl::readRegApp(DwgRecordRead& rec, db::RegAppTableRecord& a)
{
    BitReader& r = rec.s.dat;
    QString name;
    const int flags = readRecordName(rec, a, name);
    r.RC();
    a.setFlags(flags);
    readHandles(rec);
    // readEed looks up application names here by handle. The entry is made last, after the handles
    // have been read, and rollBack erases it if the record is given up.
    appNames[rec.handle] = name;
}

// Values under upper-case literal names, in name order, a later value of a name winning.
static std::vector<std::pair<QString, ResBuf>> inNameOrder(std::vector<std::pair<const char*, ResBuf>>& vars)
{
    // Sorts row numbers instead of the values themselves, which then move just once. The values
    // are moved out of vars, so the caller must not use them afterwards.
    std::vector<uint32_t> order(vars.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto name = [&](uint32_t i) { return vars[i].first; };
    // A stable sort leaves equal names in the order they were read, which is what makes the last
    // of a run the latest value.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return std::strcmp(name(a), name(b)) < 0; });
    std::vector<std::pair<QString, ResBuf>> out;
    out.reserve(order.size());
    // Takes a row only if the next one has another name. DIMTXT 1, DIMASZ 2 and DIMTXT 3 sort to
    // DIMASZ 2, DIMTXT 1, DIMTXT 3 and give DIMASZ 2 and DIMTXT 3.
    for (size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || std::strcmp(name(order[i]), name(order[i + 1])) != 0)
            out.emplace_back(QString::fromLatin1(name(order[i])), std::move(vars[order[i]].second));
    return out;
}

void DwgReader::Impl::readDimStyle(DwgRecordRead& rec, db::DimStyleTableRecord& ds)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    QString name;
    const int flags = readRecordName(rec, ds, name);
    // The variables go in together at the end.
    std::vector<std::pair<const char*, ResBuf>> vars;
    vars.reserve(96);
    // Names are kept as plain pointers, so they must outlive vars.
    auto set = [&](const char* n, ResBuf v) { vars.emplace_back(n, std::move(v)); };
    // Reads one variable in the form asked for and files it under its name and group code. A form
    // of None takes nothing from the stream and adds nothing.
    auto read = [&](const DimStyleField& f, DimForm form) {
        const int code = f.code;
        ResBuf v;
        switch (form) {
        case DimForm::None: return;
        case DimForm::B: v = ResBuf(code, int(r.B())); break;
        case DimForm::RC: v = ResBuf(code, int(r.RC())); break;
        case DimForm::BS: v = ResBuf(code, int(r.BSs())); break;
        case DimForm::BD: v = ResBuf(code, r.BD()); break;
        case DimForm::T: v = ResBuf(code, s.T()); break;
        case DimForm::CMC: v = ResBuf(code, int64_t(s.CMC().packed())); break;
        case DimForm::H: v = ResBuf(code, idOf(s.Habs())); break;
        }
        set(f.name, std::move(v));
    };
    if (!s.r2000()) {
        // R14 and before store the variables in an order of their own, given as row numbers of the
        // field table.
        for (const uint8_t i : kDimStyleR14Order)
            read(kDimStyleFields[i], kDimStyleFields[i].r14Form);
        auto get = [&](const char* n) {
            // Searches from the end, so that the latest value of a name is found. A name that was
            // not read counts as 0.
            for (auto it = vars.rbegin(); it != vars.rend(); ++it)
                if (std::strcmp(it->first, n) == 0)
                    return it->second.getInt32();
            return 0;
        };
        // Values worked out from those read are added behind them, so under the same name the
        // derived one wins in inNameOrder.
        setR14DimensionVars(get, [&](const char* n, int code, int value) { set(n, ResBuf(code, value)); });
    } else {
        // From 2000 on the order of the table is the stored order, and each row says whether the
        // version has it.
        for (const DimStyleField& f : kDimStyleFields)
            if (dimStyleDataIn(f, s.ver))
                read(f, f.form);
    }
    const bool bit0 = r.B();
    ds.setFlags(flags | (bit0 ? 1 : 0));
    readHandles(rec);
    s.Habs(); // xref
    // Variables that are handles come from the handle stream after the xref, so they need a second
    // walk through the table.
    for (const DimStyleField& f : kDimStyleFields)
        if (dimStyleHandleIn(f, s.ver))
            read(f, DimForm::H);
    ds.setDimVarsRead(inNameOrder(vars));
}

// ---- dictionaries, Xrecords, groups, layouts, draw order --------------------------------

void DwgReader::Impl::readDictionary(DwgRecordRead& rec, db::Dictionary& d) { readDictionaryOf(rec, d, nullptr); }

void DwgReader::Impl::readDictionaryWithDefault(DwgRecordRead& rec, db::DictionaryWithDefault& d)
{
    // The same object is passed twice: as the dictionary to fill and as the one to receive the
    // default entry.
    readDictionaryOf(rec, d, &d);
}

// A dictionary, and one with a default entry after its entries.
void DwgReader::Impl::readDictionaryOf(DwgRecordRead& rec, db::Dictionary& d, db::DictionaryWithDefault* withDefault)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    // Each entry is counted as at least 2 bits of data. The count also sizes the list of names, so
    // it is checked before.
    const uint32_t count = boundedCount(r, r.BL(), 2);
    int hardOwner = 0, cloning = 1;
    // Only R14 itself has this byte; R13 has neither it nor the cloning value. In a dictionary
    // with a default the byte is read but has no effect.
    if (ver == FileVersion::R14) {
        const int hard = r.RC();
        if (!withDefault)
            hardOwner = hard;
    }
    if (s.r2000()) {
        cloning = r.BS();
        hardOwner = r.RC();
    }
    // All names lie in the data or string stream and all handles in the handle stream, in the same
    // order, so the names are gathered first.
    std::vector<QString> names;
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(s.T());
    readHandles(rec);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t h = s.Habs();
        // An entry with a null handle is left out. Its name is skipped along with it, as both go
        // by the same i, so the later pairs still match.
        if (h)
            d.appendRawEntry(names[i], idOf(h));
    }
    // The default's handle follows those of the entries, so it can only be read after the loop.
    if (withDefault)
        withDefault->setDefaultId(idOf(s.Habs()));
    d.setTreatElementsAsHard(hardOwner & 1);
    d.setMergeStyle(mergeStyleOf(cloning));
}

void DwgReader::Impl::readXrecord(DwgRecordRead& rec, db::Xrecord& x)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint32_t numBytes = r.BL();
    // Checked before the buffer is made, so a wrong size does not ask for memory.
    if (uint64_t(numBytes) * 8 > r.remaining())
        corruptObject(rec.handle, "Xrecord data out of range");
    QByteArray bytes(qsizetype(numBytes), Qt::Uninitialized);
    r.bytes(reinterpret_cast<uint8_t*>(bytes.data()), numBytes);
    int cloning = 1;
    // The cloning value comes after the data bytes. Before 2000 there is none and 1 is used.
    if (s.r2000())
        cloning = r.BS();
    // The data is kept as read and decoded when first used; a byte after the last item is
    // no part of it.
    bytes.truncate(qsizetype(checkXrecordData(bytes, ver >= FileVersion::R2007)));
    // The format goes with the bytes, because decoding them later depends on the version and the
    // code page of this file.
    x.setFileData(std::move(bytes), xrecordDataFormat(ver, dec.codePage()));
    x.setMergeStyle(mergeStyleOf(cloning));
    readHandles(rec);
    // Handles referred to by the data follow; they are also in the data itself.
}

void DwgReader::Impl::readGroup(DwgRecordRead& rec, db::Group& g)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    g.setDescription(s.T());
    g.setAnonymous(r.BS() != 0);
    g.setSelectable(r.BS() != 0);
    const uint32_t count = boundedCount(r, r.BL(), 0);
    readHandles(rec);
    // The count was only capped when read. Here the handle stream is at the members, and 8 bits
    // for each must be left.
    if (uint64_t(count) * 8 > s.hp->remaining())
        corruptObject(rec.handle, "too many group members");
    db::ObjectIdArray members;
    members.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        members.push_back(idOf(s.Habs()));
    g.setRawMembers(members);
}

void DwgReader::Impl::readLayout(DwgRecordRead& rec, db::Layout& lo)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    // A reference into the layout: the plot settings are filled in place, ahead of the layout's
    // own values, as they are stored.
    db::PlotSettingsData& ps = lo.plotSettings();
    ps.pageSetupName = s.T();
    ps.plotConfigurationName = s.T();
    ps.flags = r.BS();
    ps.leftMargin = r.BD();
    ps.bottomMargin = r.BD();
    ps.rightMargin = r.BD();
    ps.topMargin = r.BD();
    ps.paperWidth = r.BD();
    ps.paperHeight = r.BD();
    ps.canonicalMediaName = s.T();
    ps.plotOrigin = r.BD2();
    ps.paperUnits = r.BS();
    ps.rotation = r.BS();
    ps.plotType = r.BS();
    ps.windowMin = r.BD2();
    ps.windowMax = r.BD2();
    // Before 2004 the plot view is given by name. From then on it is a handle, which is read past
    // further down.
    if (!s.r2004())
        ps.plotViewName = s.T();
    ps.numerator = r.BD();
    ps.denominator = r.BD();
    ps.currentStyleSheet = s.T();
    ps.standardScaleType = r.BS();
    ps.standardScale = r.BD();
    ps.paperImageOrigin = r.BD2();
    if (s.r2004()) {
        ps.shadePlotMode = r.BS();
        ps.shadePlotResLevel = r.BS();
        ps.shadePlotCustomDpi = r.BS();
    }
    lo.setLayoutName(s.T());
    lo.setTabOrder(r.BS());
    db::Layout::LayoutData& ld = lo.layoutData();
    ld.flags = r.BS();
    ld.ucsOrigin = r.BD3();
    ld.limMin = r.RD2();
    ld.limMax = r.RD2();
    ld.insBase = r.BD3();
    ld.ucsXAxis = r.BD3v();
    ld.ucsYAxis = r.BD3v();
    ld.elevation = r.BD();
    ld.orthoType = r.BS();
    ld.extMin = r.BD3();
    ld.extMax = r.BD3();
    uint32_t numViewports = 0;
    // The count is in the data, but the handles it counts are the last ones in the handle stream.
    if (s.r2004())
        numViewports = boundedCount(r, r.BL(), 0);
    readHandles(rec);
    // Both handles are read only to reach the block's handle behind them.
    if (s.r2004())
        s.Habs(); // plot view
    if (s.r2007())
        s.Habs(); // visual style
    const uint64_t block = s.Habs();
    lo.setBlockTableRecordId(idOf(block));
    ld.viewportId = idOf(s.Habs());
    ld.baseUcsId = idOf(s.Habs());
    ld.namedUcsId = idOf(s.Habs());
    if (s.r2004()) {
        // Tested only now, since the handles read before this point also use up the stream.
        if (uint64_t(numViewports) * 8 > s.hp->remaining())
            corruptObject(rec.handle, "too many viewports");
        for (uint32_t i = 0; i < numViewports; ++i)
            ld.viewportIds.push_back(idOf(s.Habs()));
    }
}

void DwgReader::Impl::readSortentsTable(DwgRecordRead& rec, db::SortentsTable& t)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    // Sort handles sit in the data, the entities they order in the handle stream.
    const uint32_t count = boundedCount(r, r.BL(), 8);
    std::vector<db::Handle> sortHandles;
    sortHandles.reserve(count);
    // The first of two lists of equal length. The second, the entities, is read after the block's
    // handle.
    for (uint32_t i = 0; i < count; ++i)
        sortHandles.push_back(db::Handle(r.H().value));
    readHandles(rec);
    t.setBlockId(idOf(s.Habs()));
    if (uint64_t(count) * 8 > s.hp->remaining())
        corruptObject(rec.handle, "too many sorted entities");
    std::vector<std::pair<db::Handle, db::ObjectId>> pairs;
    pairs.reserve(count);
    // The two lists are matched by position: the third sort handle belongs to the third entity.
    for (uint32_t i = 0; i < count; ++i)
        pairs.emplace_back(sortHandles[i], idOf(s.Habs()));
    t.setSortHandles(pairs);
}

// ---- records by kind -------------------------------------------------------------------

void DwgReader::Impl::readHandles(DwgRecordRead& rec)
{
    // Each reader calls this where its own handles are about to begin, since the common ones come
    // first in the stream. It also fills in the owner in rec.oi, without which the object would be
    // added under none.
    if (rec.entity)
        readEntityHandles(rec.s, static_cast<db::Entity*>(rec.obj), rec.oi, rec.f);
    else
        readObjectHandles(rec.s, rec.obj, rec.oi, rec.numReactors, rec.xdicMissing);
}

// Reads just the part common to all objects, which gives the proxy its owner, reactors and
// dictionary. The raw bytes are attached afterwards by decodeObject.
void DwgReader::Impl::readKeptObject(DwgStreams& s, db::Object* obj, DwgObjectInfo& oi)
{
    int numReactors = 0;
    bool xdicMissing = false;
    readCommonObjectData(s, obj, oi, numReactors, xdicMissing);
    readObjectHandles(s, obj, oi, numReactors, xdicMissing);
    // Read from a copy of the streams, so the attempt leaves the kept record's own position alone.
    // If the colour cannot be read there is no entry, and the record is still kept.
    if (objClass && objClass->dxfName == QLatin1String("DBCOLOR")) {
        // Kept as it is; its colour goes to the entities that name it.
        DwgStreams c = s;
        try {
            bookColors[s.handle] = c.CMC();
        } catch (const Error&) {
        }
    }
}

void DwgReader::Impl::readKind(const DwgReadKind& kind, DwgStreams& s, int type, uint64_t handle, DwgObjectInfo& oi,
                               ObjectPtr<db::Object>& out)
{
    // Creates the object, reads the common data and leaves the rest to the kind's own method,
    // which also reads the handles. An error passes through with out untouched, so a half-read
    // object is not handed on.
    ObjectPtr<db::Object> obj = kind.make();
    // The start of the strings is noted here, before the first of them is read.
    DwgRecordRead rec{s, oi, handle, type, obj.get(), kind.entity, s.strData.pos()};
    if (kind.entity)
        readEntityCommon(s, static_cast<db::Entity*>(obj.get()), rec.f);
    else
        readCommonObjectData(s, obj.get(), oi, rec.numReactors, rec.xdicMissing);
    kind.read(*this, rec);
    // A dropped record leaves out null, which decodeObject takes as nothing to add.
    if (!rec.dropped)
        out = std::move(obj);
}

void DwgReader::Impl::readRecord(DwgStreams& s, int type, bool isEntity, uint64_t handle, DwgObjectInfo& oi,
                                 ObjectPtr<db::Object>& out)
{
    // The type is a valid index: fixed types lie below 500 and decodeObject has checked those of
    // classes. A null entry means that no reader fits this type in this version.
    if (const DwgReadKind* kind = kinds[size_t(type)]) {
        // Kinds not marked so let their errors out, and decodeObject then reports the record as
        // damaged. For the marked ones a failed attempt falls through to the proxy below with no
        // error.
        if (!kind->keptOnFailure) {
            readKind(*kind, s, type, handle, oi, out);
            return;
        }
        if (tryRead(s, oi, [&] { readKind(*kind, s, type, handle, oi, out); }))
            return;
    }
    // Anything else is kept as a proxy with its data.
    if (isEntity) {
        // The proxy gets the common data here and its raw record in decodeObject.
        auto p = db::ProxyEntity::createObject();
        readKeptEntity(s, p.get(), oi);
        out = p;
    } else {
        auto p = db::ProxyObject::createObject();
        readKeptObject(s, p.get(), oi);
        out = p;
    }
}

void DwgReader::Impl::resolveKinds()
{
    // The rows of the classes by name, made once.
    static const QHash<QString, std::vector<const DwgReadKind*>> byName = [] {
        // Rows are grouped by class name, since one name may have several, each for its own range
        // of versions. They keep the order of the tables.
        QHash<QString, std::vector<const DwgReadKind*>> h;
        for (std::span<const DwgReadKind> rows : {entityReadKinds(), objectReadKinds()})
            for (const DwgReadKind& k : rows)
                if (k.dxfName)
                    h[QLatin1String(k.dxfName)].push_back(&k);
        return h;
    }();
    // A row fits if it agrees on being an entity and the file's version lies within its range,
    // both ends included.
    auto fits = [&](const DwgReadKind& k, bool entity) { return k.entity == entity && ver >= k.from && ver <= k.to; };
    // The first 500 places are for fixed types and one follows for each class, so class i sits at
    // 500 + i. It has to be rebuilt when the version or the class list changes.
    kinds.assign(500 + classes.size(), nullptr);
    for (std::span<const DwgReadKind> rows : {entityReadKinds(), objectReadKinds()})
        for (const DwgReadKind& k : rows)
            if (const FixedTypeName* t = k.type ? fixedType(k.type) : nullptr; t && fits(k, t->entity))
                kinds[size_t(k.type)] = &k;
    for (size_t i = 0; i < classes.size(); ++i) {
        const auto found = byName.constFind(classes[i].dxfName);
        if (found == byName.constEnd())
            continue;
        const bool entity = classes[i].itemClassId == 0x1F2;
        // The first row that fits is taken. For TABLESTYLE a 2007 file gets readTableStyle, while
        // a 2010 file fails that row's upper limit and gets readTableStyle2010. If none fits, the
        // objects of the class are kept as proxies.
        for (const DwgReadKind* k : *found)
            if (fits(*k, entity)) {
                kinds[500 + i] = k;
                break;
            }
    }
}

namespace {

using namespace dwg_read_kinds;
using Impl = DwgReader::Impl;

// Objects by fixed type, then by class; a kind of a class may have rows of several ranges of
// versions. Rows marked kKeptOnFailure keep a record whose data they do not follow as a proxy
// with its data. The table controls with a long count and the handles they hold beyond
// their records.
constexpr DwgReadKind kObjectKinds[] = {
    objectKind<db::Dictionary, &Impl::readDictionary>(kTypeDictionary),
    objectKind<db::BlockTable, &Impl::readTableControl<true, 2>>(kTypeBlockControl),
    objectKind<db::BlockTableRecord, &Impl::readBlockRecord>(kTypeBlockHeader),
    objectKind<db::LayerTable, &Impl::readTableControl<true, 0>>(kTypeLayerControl),
    objectKind<db::LayerTableRecord, &Impl::readLayer>(kTypeLayer),
    objectKind<db::TextStyleTable, &Impl::readTableControl<true, 0>>(kTypeStyleControl),
    objectKind<db::TextStyleTableRecord, &Impl::readTextStyle>(kTypeStyle),
    objectKind<db::LinetypeTable, &Impl::readTableControl<false, 2>>(kTypeLtypeControl),
    objectKind<db::LinetypeTableRecord, &Impl::readLinetype>(kTypeLtype),
    objectKind<db::ViewTable, &Impl::readTableControl<true, 0>>(kTypeViewControl),
    objectKind<db::ViewTableRecord, &Impl::readView>(kTypeView),
    objectKind<db::UCSTable, &Impl::readTableControl<false, 0>>(kTypeUcsControl),
    objectKind<db::UCSTableRecord, &Impl::readUcs>(kTypeUcs),
    objectKind<db::ViewportTable, &Impl::readTableControl<false, 0>>(kTypeVportControl),
    objectKind<db::ViewportTableRecord, &Impl::readViewportRecord>(kTypeVport),
    objectKind<db::RegAppTable, &Impl::readTableControl<false, 0>>(kTypeAppidControl),
    objectKind<db::RegAppTableRecord, &Impl::readRegApp>(kTypeAppid),
    objectKind<db::DimStyleTable, &Impl::readTableControl<false, 0>>(kTypeDimstyleControl),
    objectKind<db::DimStyleTableRecord, &Impl::readDimStyle>(kTypeDimstyle),
    objectKind<db::Group, &Impl::readGroup>(kTypeGroup),
    objectKind<db::MlineStyle, &Impl::readMlineStyle>(kTypeMlinestyle),
    objectKind<db::Xrecord, &Impl::readXrecord>(kTypeXrecord),
    objectKind<db::PlaceHolder, &Impl::readPlaceHolder>(kTypePlaceholder),
    objectKind<db::Layout, &Impl::readLayout>(kTypeLayout),
    objectKind<db::WipeoutVariables, &Impl::readWipeoutVariables>("WIPEOUTVARIABLES"),
    objectKind<db::DictionaryWithDefault, &Impl::readDictionaryWithDefault>("ACDBDICTIONARYWDFLT"),
    objectKind<db::Xrecord, &Impl::readXrecord>("XRECORD"),
    objectKind<db::Layout, &Impl::readLayout>("LAYOUT"),
    objectKind<db::SortentsTable, &Impl::readSortentsTable>("SORTENTSTABLE"),
    objectKind<db::MLeaderStyle, &Impl::readMLeaderStyle>("MLEADERSTYLE", kKeptOnFailure),
    objectKind<db::TableStyle, &Impl::readTableStyle>("TABLESTYLE", kKeptOnFailure, FileVersion::R13,
                                                      FileVersion::R2007),
    objectKind<db::TableStyle, &Impl::readTableStyle2010>("TABLESTYLE", kKeptOnFailure, FileVersion::R2010),
    objectKind<db::PlaceHolder, &Impl::readPlaceHolder>("ACDBPLACEHOLDER"),
    objectKind<db::Scale, &Impl::readScale>("SCALE"),
    objectKind<db::DictionaryVar, &Impl::readDictionaryVar>("DICTIONARYVAR"),
    objectKind<db::DimAssoc, &Impl::readDimAssoc>("DIMASSOC", kKeptOnFailure),
    objectKind<db::VisualStyle, &Impl::readVisualStyle>("VISUALSTYLE", kKeptOnFailure),
    objectKind<db::Material, &Impl::readMaterialObject>("MATERIAL", kKeptOnFailure),
    objectKind<db::Sun, &Impl::readSun>("SUN", kKeptOnFailure),
    objectKind<db::DetailViewStyle, &Impl::readDetailViewStyle>("ACDBDETAILVIEWSTYLE", kKeptOnFailure),
    objectKind<db::SectionViewStyle, &Impl::readSectionViewStyle>("ACDBSECTIONVIEWSTYLE", kKeptOnFailure),
};

} // namespace

// The span looks into a constant table that lasts as long as the program, so pointers to its rows
// can be kept in kinds.
std::span<const DwgReadKind> objectReadKinds() { return kObjectKinds; }

} // namespace cad::dwg
