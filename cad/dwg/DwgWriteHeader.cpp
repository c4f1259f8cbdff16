// The sections around the objects: header variables, classes, the object map and the small
// sections of an AC1021 file.

#include "cad/Error.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Dictionary.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/detail/HandleMap.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgCodePage.h"
#include "cad/dwg/DwgCrc.h"
#include "cad/dwg/DwgHeaderVars.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgUtil.h"
#include "cad/dwg/DwgWriterImpl.h"
#include <QScopeGuard>

#include <QDateTime>
#include <QUuid>
#include <cmath>

namespace cad::dwg {

namespace dwg_write_header {

// A kept record can be written back only when it was read from this version and names the
// object's own handle (a copy under a new handle would not match the object map).
bool keptRecordFits(const db::ProxyData& pd, uint64_t handle)
{
    // An empty record, or one read from another file version, is turned down before any of its
    // bytes are parsed.
    if (pd.record.isEmpty() || pd.fileVersion != int(FileVersion::R2007))
        return false;
    // A truncated or damaged record makes the reader throw. Catching the error turns that into
    // "does not fit", so the caller can go on to its other ways of saving the object.
    try {
        BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        // The two leading fields are read just to move the reader up to the object's own handle,
        // which is compared below.
        r.BS();
        r.RL();
        return r.H().value == handle;
    } catch (const Error&) {
        return false;
    }
}

// Julian date of a moment: days and milliseconds of the day.
std::pair<uint32_t, uint32_t> julianParts(double julian)
{
    // The negated comparison also catches NaN, which a plain julian < 0.0 would let through. The
    // upper bound keeps the day count within 32 bits. Values outside the range become day 0, time
    // 0.
    if (!(julian >= 0.0) || julian > 1e8)
        julian = 0.0;
    double days = std::floor(julian);
    // For 2440587.75 this gives day 2440587 and 0.75 * 86400000 = 64800000 ms.
    int64_t ms = std::llround((julian - days) * 86400000.0);
    // Rounding can lift a time just before midnight to a full 86400000 ms. It is carried into the
    // next day so that the milliseconds stay below one day.
    if (ms >= 86400000) {
        days += 1.0;
        ms -= 86400000;
    }
    return {uint32_t(days), uint32_t(ms)};
}

// 2440587.5 is the Julian date of the Unix epoch, 1970-01-01 00:00 UTC, so the result is in UTC,
// not local time.
double julianNow() { return 2440587.5 + double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0; }

// A sentinel-framed section: sentinel, size, the body, CRC, the inverse sentinel.
QByteArray framedSection(const uint8_t* sentinel, const BitWriter& body)
{
    // The caller must have finished the body, including any size field inside it, because the CRC
    // is taken over the bytes as they stand here.
    QByteArray out;
    const size_t size = body.sizeBytes();
    out.reserve(qsizetype(size) + 16 + 4 + 2 + 16);
    out.append(reinterpret_cast<const char*>(sentinel), 16);
    const uint32_t sz = uint32_t(size);
    const char szBytes[4] = {char(sz), char(sz >> 8), char(sz >> 16), char(sz >> 24)};
    out.append(szBytes, 4);
    out.append(reinterpret_cast<const char*>(body.data()), qsizetype(size));
    // The CRC covers the four size bytes and the body but not the sentinel, hence the start at 16
    // and the length of 4 + size. It is stored low byte first, unlike the CRC of the object map
    // pages.
    const uint16_t crc = dwgCrc16(reinterpret_cast<const uint8_t*>(out.constData()) + 16, 4 + size, 0xC0C1);
    out.append(char(crc));
    out.append(char(crc >> 8));
    for (int i = 0; i < 16; ++i)
        out.append(char(~sentinel[i]));
    return out;
}

// Appends the lowest bytes of v, least significant first, and drops the rest: 0x1F in 2 bytes
// becomes 1F 00. A count above 8 would shift by more than the width of v.
void putLe(QByteArray& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(v >> (8 * i)));
}

// The count in front is in UTF-16 units and includes the closing zero, so an empty string takes
// four bytes, 01 00 00 00, and a 15-character one has the count 16.
void putUtf16(QByteArray& out, const QString& s)
{
    putLe(out, uint64_t(s.size() + 1), 2);
    for (QChar c : s)
        putLe(out, c.unicode(), 2);
    putLe(out, 0, 2);
}

} // namespace dwg_write_header

using namespace dwg_write_header;

// A color variable holds either a packed color, whose top byte is its method, or a plain index.
// 0xC2FF0000 has method 0xC2 and is unpacked; 7 has method 0 and is taken as an index. Negative
// values such as -1 have the top byte 0xFF and so also count as an index.
cm::Color colorOfVariable(int64_t v)
{
    const uint32_t u = uint32_t(v);
    const unsigned method = u >> 24;
    if (method >= 0xC0 && method <= 0xC8)
        return cm::Color::fromPacked(u);
    return colorFromIndex(int(v));
}

DwgWriter::Impl::Impl(db::Database* database) : db(database) {}

DwgWriter::DwgWriter(db::Database* db) : d(std::make_unique<Impl>(db)) {}

DwgWriter::~DwgWriter() = default;

const std::map<QString, int>& DwgWriter::droppedKinds() const { return d->droppedKinds; }

bool DwgWriter::dropped(uint64_t handle) const { return d->dropped.count(handle) != 0; }

// Negative counts are stored as 0.
void DwgWriter::setMaxThreads(int threads) { d->maxThreads = std::max(threads, 0); }

void DwgWriter::plan(const std::function<void(size_t done, size_t total)>& progress)
{
    d->planProgress = progress;
    // The guard clears the callback even when prepare() throws, so that a later write(), which
    // runs prepare() too, does not call into a caller's function that may be gone.
    const auto quiet = qScopeGuard([this] { d->planProgress = {}; });
    d->prepare();
}

// The order matters. Objects go first because they settle the handles and object offsets that the
// later sections record: the header stores the next free handle, the object map needs every
// offset, and the free-space section needs the object count and size. The finished sections are
// moved out to the caller, so the writer does not hold them afterwards.
DwgSections DwgWriter::write()
{
    d->prepare();
    d->writeObjects();
    // Applications that XData names but the table lacks have no database object, so writeObjects()
    // has nothing to write for them. Their records are made here under the handles prepare() gave
    // them, owned by the application table.
    for (const auto& [handle, name] : d->extraAppIds) {
        d->beginObject(kTypeAppid, handle);
        d->dat.BS(0); // no XData
        d->dat.BL(0);
        d->dat.B(true);
        d->tableRecordFlags(name, 0);
        d->dat.RC(0);
        d->H(kSoftPointer, d->db->getRegAppTableId());
        d->H(kHardPointer, uint64_t(0));
        d->endObject();
    }
    d->writeHeader();
    d->writeClasses();
    d->writeObjectMap();
    d->writeOtherSections();
    d->out.sections[QStringLiteral("AcDb:AcDbObjects")] = d->joinObjects();
    return std::move(d->out);
}

// ---- preparation ---------------------------------------------------------------------

int DwgWriter::Impl::classNumber(const QString& dxfName, const QString& cppName, const QString& appName, int proxyFlags,
                                 bool entity)
{
    // The DXF name alone is the key. A later call with the same DXF name gets the existing number,
    // whatever other arguments it passes.
    auto it = classByName.constFind(dxfName);
    if (it != classByName.constEnd())
        return 500 + it.value();
    // Adding a class changes lists that all threads share and would make the numbers depend on
    // thread timing. A worker therefore gives up the object by throwing, and leaves it to the main
    // thread.
    if (onWorker)
        throw DeferToMain{};
    DwgClass c;
    // Numbers follow the position in the list, starting at 500: the first class is 500, the third
    // 502. classes must therefore not be reordered or have entries removed once a number has been
    // handed out.
    c.number = 500 + int(classes.size());
    c.dxfName = dxfName;
    c.cppName = cppName;
    c.appName = appName;
    c.proxyFlags = proxyFlags;
    c.itemClassId = entity ? 0x1F2 : 0x1F3;
    // The index is taken before the push below, so it is the position the new class is about to
    // get.
    classByName.insert(dxfName, int(classes.size()));
    classes.push_back(c);
    return c.number;
}

// Gathers what the writing steps look up: the objects in order, well-known handles, names to
// handles, block markers and class numbers. New handles are drawn from the seed upward, so it has
// to run before anything is written.
void DwgWriter::Impl::prepare()
{
    out.version = FileVersion::R2007;
    out.versionText = "AC1021";
    out.maintenanceVersion = 50;
    const int cp = codePageIndex(db->getDWGCODEPAGE());
    // An unknown code page, or one with index 0, is written as 30.
    out.codepage = cp > 0 ? cp : 30;

    // Handle 0 means "no object", so numbering starts at 1 even when the database has no seed yet.
    nextHandle = std::max<uint64_t>(db->handseed().value(), 1);
    // These lists are filled by appending, so they are emptied first; otherwise a plan() followed
    // by write() would enter each object twice.
    keptConverted.clear();
    keptTableRecords.clear();
    inHandleOrder.clear();
    inHandleOrder.reserve(size_t(db->numObjects()));
    // The plan's steps: the objects gathered, then scanned (see scanObjects).
    const size_t objectCount = size_t(db->numObjects());
    // Gathering is the first half of the progress: with 10000 objects the total is 20000 and this
    // loop reports up to 10000. The min() keeps the report within that half.
    db->forEachObject([&](db::Object* o) {
        inHandleOrder.push_back(o);
        if (planProgress && inHandleOrder.size() % kPlanStepObjects == 0)
            planProgress(std::min(inHandleOrder.size(), objectCount), 2 * objectCount);
    });
    auto h = [](const db::ObjectId& id) { return id.isNull() ? uint64_t(0) : id.getHandle().value(); };
    hModelSpace = h(db->getModelSpaceId());
    hPaperSpace = h(db->getPaperSpaceId());
    hLtByLayer = h(db->getLinetypeByLayerId());
    hLtByBlock = h(db->getLinetypeByBlockId());
    hLtContinuous = h(db->getLinetypeContinuousId());
    hLtControl = h(db->getLinetypeTableId());
    hBlockControl = h(db->getBlockTableId());

    // Registered applications and layers by name.
    if (auto t = db->getRegAppTableId().tryOpen<db::RegAppTable>(db::kForRead)) {
        // Names are keyed in upper case because symbol names are compared without regard to case.
        for (const db::ObjectId& id : t->recordIds(true))
            if (auto r = id.tryOpen<db::SymbolTableRecord>(db::kForRead))
                appIds.insert(r->getName().toUpper(), h(id));
    }
    if (auto t = db->getLayerTableId().tryOpen<db::LayerTable>(db::kForRead)) {
        for (const db::ObjectId& id : t->recordIds(true))
            if (auto r = id.tryOpen<db::SymbolTableRecord>(db::kForRead))
                layerByName.insert(r->getName().toUpper(), h(id));
    }
    // Kinds left out, BLOCK and ENDBLK entities kept from a file (by their block), XData
    // applications the table lacks.
    std::vector<std::pair<QString, QString>> newApps;
    // Runs before the marker handles are settled below, since a BLOCK or ENDBLK entity kept from a
    // file takes precedence over a stored or new marker handle.
    scanObjects(newApps);
    dropKeptWithLostReferences();
    if (auto bt = db->getBlockTableId().tryOpen<db::BlockTable>(db::kForRead)) {
        const db::ObjectIdArray records = bt->recordIds(false);
        markers.reserve(markers.size() + records.size());
        // A block keeps the marker handles it was read with while no object of the database
        // and no other block has them, and they lie below the handle seed.
        const uint64_t seed = db->handseed().value();
        db::detail::HandleSet keptMarkers;
        // The insert comes last on purpose: it claims the handle, and it fails if an earlier block
        // already has it. If two blocks were both read with marker 0x1F, the first keeps it and
        // the second gets a new handle.
        auto free = [&](db::Handle k) {
            return !k.isNull() && k.value() < seed && !db->getObjectId(k).isValid() && keptMarkers.insert(k.value());
        };
        for (const db::ObjectId& id : records) {
            Markers& m = markers[h(id)];
            // Markers that already have a handle are left alone, and the record is opened only
            // when one is lacking.
            if (!m.begin || !m.end)
                if (auto btr = id.tryOpen<db::BlockTableRecord>(db::kForRead)) {
                    if (!m.begin && free(btr->beginMarkerHandle()))
                        m.begin = btr->beginMarkerHandle().value();
                    if (!m.end && free(btr->endMarkerHandle()))
                        m.end = btr->endMarkerHandle().value();
                }
            if (!m.begin)
                m.begin = newHandle();
            if (!m.end)
                m.end = newHandle();
        }
    }

    for (const auto& [key, app] : newApps) {
        // The same application may be listed more than once. The check sees names added by earlier
        // rounds, so each gets one handle and one record.
        if (!appIds.contains(key)) {
            const uint64_t handle = newHandle();
            appIds.insert(key, handle);
            extraAppIds.emplace_back(handle, app);
        }
    }

    // The classes of the writer's own objects come first, as drawings have them.
    classNumber(QStringLiteral("ACDBDICTIONARYWDFLT"), QStringLiteral("AcDbDictionaryWithDefault"),
                QStringLiteral("ObjectDBX Classes"), 0, false);
}

// Decides how an object kept as raw data is saved: converted, written back as it was read, written
// as a proxy, or left out and counted. Objects and entities take separate paths, and BLOCK and
// ENDBLK entities become the markers of their owner instead.
void DwgWriter::Impl::prepareProxy(db::Object* o)
{
    auto h = [](const db::ObjectId& id) { return id.isNull() ? uint64_t(0) : id.getHandle().value(); };
    // Records the handle, which dropped() answers from, and counts the loss under the DXF name for
    // droppedKinds().
    auto drop = [&](const db::ProxyData& pd) {
        dropped.insert(o->getHandle().value());
        ++droppedKinds[pd.dxfName];
    };
    auto* p = kindCast<db::ProxyEntity>(o);
    if (!p) {
        // Stored data of another version cannot be written back.
        if (auto* po = kindCast<db::ProxyObject>(o)) {
            const db::ProxyData& pd = po->proxyData();
            // Book colors are indexed by value, color name and book name, which leads from a color
            // to the handle of the record that holds it.
            if (pd.bookColor)
                bookColorRecords[{pd.bookColor->rgb(), pd.bookColor->colorName(), pd.bookColor->bookName()}] =
                    o->getHandle().value();
            // A kept record owned by a symbol table is noted under that table's handle, because
            // the table's own list has to account for it too.
            if (!po->ownerId().isNull() && po->ownerId().tryOpen<db::SymbolTable>(db::kForRead))
                keptTableRecords[h(po->ownerId())].push_back(o->getHandle().value());
            const bool convertible =
                keptRecordConvertible(pd, o->getHandle().value(), po->xData(QStringLiteral("ACAD")));
            KeptProxy k;
            // For objects, conversion comes first, even if the raw record would fit. Next comes
            // writing the record back unchanged, which needs no entry here, then saving it as a
            // proxy, and dropping is the last resort.
            if (convertible)
                keptConverted.push_back(po);
            else if (!keptRecordFits(pd, o->getHandle().value()) && !keptProxy(po, pd, k))
                drop(pd);
            else if (!keptRecordFits(pd, o->getHandle().value()))
                asProxy.insert(o->getHandle().value());
        }
        return;
    }
    const int type = p->proxyData().objectType;
    const QString& name = p->originalDxfName();
    // Both the type number and the name must agree. An entity that matches in just one of them is
    // handled as an ordinary kept entity.
    const bool begin = type == kTypeBlock && name == QLatin1String("BLOCK");
    const bool end = type == kTypeEndblk && name == QLatin1String("ENDBLK");
    if (!begin && !end) {
        const db::ProxyData& pd = p->proxyData();
        KeptConversion c;
        KeptProxy k;
        // Entities test the raw record first, the reverse of the order used for objects. Either
        // success needs no note here.
        if (keptRecordFits(pd, o->getHandle().value()) || keptEntityConversion(p, c))
            return;
        if (keptProxy(p, pd, k))
            asProxy.insert(o->getHandle().value());
        else
            drop(pd);
        return;
    }
    // The first BLOCK and the first ENDBLK found for an owner win, and later ones do not replace
    // them. The entity is remembered with its handle so its kept data can be used when the marker
    // is written.
    Markers& m = markers[h(p->ownerId())];
    if (begin && !m.begin) {
        m.begin = p->getHandle().value();
        m.beginEntity = p;
    } else if (end && !m.end) {
        m.end = p->getHandle().value();
        m.endEntity = p;
    }
}

// ---- header variables ----------------------------------------------------------------

// The header fields of their own form.
void DwgWriter::Impl::writeHeaderSpecial(HeaderSpecial which)
{
    // Variant index 0 means the database has no value for the variable. Testing that keeps a
    // stored 0 apart from a missing value, which gets the default.
    auto flag = [&](const char* n, int dflt) {
        const db::ResBuf v = db->getSysVar(QLatin1String(n));
        return v.value().index() != 0 ? int(v.getInt64()) : dflt;
    };
    switch (which) {
    // The seed goes straight into the data stream, not through H() like other references. The
    // objects are written by now, so nextHandle is past the handles handed out for them.
    case HeaderSpecial::HandSeed:
        // Above every handle of the file.
        dat.H(0, nextHandle);
        break;
    case HeaderSpecial::Flags: {
        // Bits 0-4 hold the lineweight index, 5-6 ENDCAPS and 7-8 JOINSTYLE: ENDCAPS 2 and
        // JOINSTYLE 1 give 0x40 + 0x80 = 0xC0. The masks keep an out-of-range value from spilling
        // into its neighbors.
        uint32_t flags = uint32_t(lineWeightToIndex(flag("CELWEIGHT", -1))) & 0x1F;
        flags |= uint32_t(flag("ENDCAPS", 0) & 3) << 5;
        flags |= uint32_t(flag("JOINSTYLE", 0) & 3) << 7;
        // LWDISPLAY and XEDIT are stored inverted: their bits are set when the variable is off.
        // With none of the on/off variables present, the defaults give 0x200 + 0x800 + 0x2000 =
        // 0x2A00.
        if (!flag("LWDISPLAY", 0))
            flags |= 0x200;
        if (!flag("XEDIT", 1))
            flags |= 0x400;
        if (flag("EXTNAMES", 1))
            flags |= 0x800;
        if (flag("PSTYLEMODE", 1))
            flags |= 0x2000;
        if (flag("OLESTARTUP", 0))
            flags |= 0x4000;
        dat.BL(flags);
        break;
    }
    case HeaderSpecial::PlotStyle: {
        const int type = flag("CEPSNTYPE", 0);
        dat.BSs(type);
        // The handle exists just for type 3. Writing it for another type would shift the handles
        // that follow, as a reader takes them in order.
        if (type == 3)
            H(kHardPointer, db->getSysVar(QStringLiteral("CPSNID")).getObjectId());
        break;
    }
    case HeaderSpecial::Trailer:
        for (int i = 0; i < 4; ++i)
            dat.BS(0);
        break;
    case HeaderSpecial::R14DimVars:
    case HeaderSpecial::None: break;
    }
}

// The value a save writes for a row the drawing has no value of.
db::ResBuf DwgWriter::Impl::headerDefault(const DwgHeaderVar& row, bool metric, double now) const
{
    switch (row.dflt) {
    case HeaderDefault::Value: break;
    case HeaderDefault::Metric: return db::ResBuf(40, metric ? row.metricValue : row.value);
    case HeaderDefault::DimStyle: return db::DimStyleTableRecord::defaultDimVar(QLatin1String(row.name), metric);
    case HeaderDefault::Now: return db::ResBuf(40, now);
    case HeaderDefault::NewGuid: return db::ResBuf(1, QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    case HeaderDefault::Text: return db::ResBuf(1, QString::fromLatin1(row.text));
    case HeaderDefault::Origin: return db::ResBuf(10, ge::Point3d());
    case HeaderDefault::XAxis: return db::ResBuf(10, ge::Point3d(1, 0, 0));
    case HeaderDefault::YAxis: return db::ResBuf(10, ge::Point3d(0, 1, 0));
    // The minimum lies above the maximum, the usual form of empty extents: the first point added
    // replaces both.
    case HeaderDefault::ExtMin: return db::ResBuf(10, ge::Point3d(1e20, 1e20, 1e20));
    case HeaderDefault::ExtMax: return db::ResBuf(10, ge::Point3d(-1e20, -1e20, -1e20));
    case HeaderDefault::LimMax:
        // A metric drawing gets an A3 sheet, 420 x 297 mm; an imperial one gets 12 x 9 inches.
        return db::ResBuf(10, metric ? ge::Point3d(420.0, 297.0, 0.0) : ge::Point3d(12.0, 9.0, 0.0));
    }
    // The plain value is returned as a real whatever the type of the row; writeHeader() reads it
    // through the getter that suits the row.
    return db::ResBuf(40, row.value);
}

// Walks the table of header variables in order, which is the order of the fields in the file, so a
// row skipped or added by mistake would misplace all that follow. Each value comes from the
// database or else from headerDefault().
void DwgWriter::Impl::writeHeader()
{
    // The data, strings and handles of the header, in their streams.
    dat.clear();
    str.clear();
    hdl.clear();
    const bool metric = db->getMEASUREMENT() == db::kMetric;
    auto has = [&](const db::ResBuf& rb) { return rb.value().index() != 0; };
    // Taken once, so that all time fields defaulting to the present agree.
    const double now = julianNow();

    dat.RL(0); // size in bits, set at the end
    for (const DwgHeaderVar& row : headerVars()) {
        if (!row.in(out.version))
            continue;
        if (row.type == HeaderType::Special) {
            writeHeaderSpecial(row.special);
            continue;
        }
        if (row.type == HeaderType::Object) {
            H(kHardOwner, db->wellKnownId(row.object));
            continue;
        }
        if (row.type == HeaderType::Dictionary) {
            // A missing dictionary or entry yields a null id, and the handle is still written to
            // keep its place in the stream.
            auto nod = db->getNamedObjectsDictionaryId().tryOpen<db::Dictionary>(db::kForRead);
            const db::ObjectId id = nod ? nod->getAt(QLatin1String(row.name)) : db::ObjectId();
            H(kHardPointer, id);
            continue;
        }
        // A row without a name has no variable to ask for and goes directly to its default.
        db::ResBuf v = row.name ? db->getSysVar(QLatin1String(row.name)) : db::ResBuf();
        if (!has(v))
            v = headerDefault(row, metric, now);
        switch (row.type) {
        case HeaderType::B: dat.B(v.getInt64() != 0); break;
        case HeaderType::BS:
        case HeaderType::BSs: dat.BSs(int(v.getInt64())); break;
        case HeaderType::BL: dat.BLs(int32_t(v.getInt64())); break;
        case HeaderType::BLL: dat.BLL(uint64_t(v.getInt64())); break;
        case HeaderType::BD: dat.BD(v.getDouble()); break;
        case HeaderType::RC:
        case HeaderType::RCs: dat.RC(uint8_t(v.getInt64())); break;
        case HeaderType::T: T(v.getString()); break;
        case HeaderType::P3: dat.BD3(v.getPoint3d()); break;
        case HeaderType::P2: {
            // The point is stored as two raw doubles; z is discarded.
            const ge::Point3d p = v.getPoint3d();
            dat.RD2(ge::Point2d(p.x, p.y));
            break;
        }
        case HeaderType::CMC: CMC(colorOfVariable(v.getInt64())); break;
        case HeaderType::TIME: {
            const auto [days, ms] = julianParts(v.getDouble());
            dat.BL(days);
            dat.BL(ms);
            break;
        }
        case HeaderType::H: H(kHardPointer, v.getObjectId()); break;
        // These kinds were dealt with before the switch, and are listed to keep it complete.
        case HeaderType::Object:
        case HeaderType::Dictionary:
        case HeaderType::Special: break;
        }
    }

    // strings, their size and flag; the handles after them
    if (!appendStrings())
        throw Error(ErrorCode::InvalidInput,
                    QStringLiteral("cannot save: the header texts are too long for a DWG file"));
    // The position is taken after the strings but before the handles are appended, so the stored
    // bit count also tells a reader where the handles begin. Appending the handles first would
    // break that.
    dat.overwriteRL(0, uint32_t(dat.pos()));
    dat.append(hdl);
    out.sections[QStringLiteral("AcDb:Header")] = framedSection(kHeaderSentinel, dat);
    // The streams are shared with the other writing steps, so they are left empty.
    dat.clear();
    str.clear();
    hdl.clear();
}

// ---- classes -------------------------------------------------------------------------

void DwgWriter::Impl::writeClasses()
{
    dat.clear();
    str.clear();
    dat.RL(0);
    // This is the highest class number, not the count: three classes give 502.
    dat.BS(uint16_t(499 + classes.size()));
    dat.RC(0);
    dat.RC(0);
    dat.B(true);
    for (size_t i = 0; i < classes.size(); ++i) {
        const DwgClass& c = classes[i];
        dat.BS(uint16_t(c.number));
        dat.BS(uint16_t(c.proxyFlags));
        T(c.appName);
        T(c.cppName);
        T(c.dxfName);
        dat.B(c.wasZombie);
        dat.BS(uint16_t(c.itemClassId));
        // The instance counts may cover fewer classes than are registered; the remaining ones are
        // written as 0.
        dat.BL(i < classInstances.size() ? classInstances[i] : 0);
        dat.BL(27);
        dat.BL(0);
        dat.BL(0);
        dat.BL(0);
    }
    if (!appendStrings())
        throw Error(ErrorCode::InvalidInput,
                    QStringLiteral("cannot save: the class names are too long for a DWG file"));
    // The size is filled in once the strings are in place. No handles follow in this section.
    dat.overwriteRL(0, uint32_t(dat.pos()));
    out.sections[QStringLiteral("AcDb:Classes")] = framedSection(kClassesSentinel, dat);
    dat.clear();
    str.clear();
}

// ---- object map ----------------------------------------------------------------------

void DwgWriter::Impl::writeObjectMap()
{
    // Handles are stored as unsigned differences, so they must ascend. Offsets may go either way
    // and use the signed form.
    std::sort(objectMap.begin(), objectMap.end());
    QByteArray outMap;
    outMap.reserve(qsizetype(objectMap.size()) * 5 + 64);
    BitWriter page;
    size_t i = 0;
    // A page is its size, the entries and a CRC. The size counts its own two bytes but not the
    // CRC, and both numbers are stored high byte first, unlike those of framedSection().
    auto flush = [&](const BitWriter& w) {
        const size_t n = w.sizeBytes() + 2;
        QByteArray sec;
        sec.append(char(n >> 8));
        sec.append(char(n));
        sec.append(reinterpret_cast<const char*>(w.data()), qsizetype(w.sizeBytes()));
        const uint16_t crc = dwgCrc16(reinterpret_cast<const uint8_t*>(sec.constData()), size_t(sec.size()), 0xC0C1);
        sec.append(char(crc >> 8));
        sec.append(char(crc));
        outMap.append(sec);
    };
    while (i < objectMap.size()) {
        page.clear();
        // Both bases restart at zero on each page, so that a page can be decoded without the ones
        // before it.
        uint64_t lastHandle = 0;
        int64_t lastOffset = 0;
        // The limit is tested before an entry is added, so room for one more is held back: two
        // values of up to ten bytes each. A page can reach 2009 + 20 bytes, which with its size
        // field is 2031, within 2032.
        while (i < objectMap.size() && page.sizeBytes() < 2032 - 2 - 20) {
            // Entries (0x1A, 100) and (0x1C, 60) at the start of a page are stored as 26, +100 and
            // then 2, -40.
            page.UMC(objectMap[i].first - lastHandle);
            page.MC(int64_t(objectMap[i].second) - lastOffset);
            lastHandle = objectMap[i].first;
            lastOffset = int64_t(objectMap[i].second);
            ++i;
        }
        flush(page);
    }
    // An empty page, whose size is 2, ends the map. It is written even if there are no objects.
    page.clear();
    flush(page);
    out.sections[QStringLiteral("AcDb:Handles")] = outMap;
}

// ---- the small sections --------------------------------------------------------------

void DwgWriter::Impl::writeOtherSections()
{
    // Template: an empty description and the measurement system.
    {
        QByteArray t;
        putUtf16(t, QString());
        putLe(t, db->getMEASUREMENT() == db::kMetric ? 1 : 0, 2);
        out.sections[QStringLiteral("AcDb:Template")] = t;
    }
    const double now = julianNow();
    // A missing time falls back to the present moment, taken once above so the created and updated
    // times agree if both are absent.
    auto timeVar = [&](const char* n) {
        const db::ResBuf v = db->getSysVar(QLatin1String(n));
        return julianParts(v.value().index() != 0 ? v.getDouble() : now);
    };
    const auto created = timeVar("TDCREATE");
    const auto updated = timeVar("TDUPDATE");
    // Summary: empty texts, the times, no properties.
    {
        QByteArray s;
        for (int i = 0; i < 8; ++i)
            putUtf16(s, QString());
        putLe(s, 0, 8);
        putLe(s, created.first, 4);
        putLe(s, created.second, 4);
        putLe(s, updated.first, 4);
        putLe(s, updated.second, 4);
        putLe(s, 0, 2);
        putLe(s, 0, 4);
        putLe(s, 0, 4);
        out.sections[QStringLiteral("AcDb:SummaryInfo")] = s;
    }
    // Preview: a header entry and the bitmap (a stored image of type 2), addresses from the
    // section's start (the container moves them to the file's).
    const QByteArray& preview = db->previewImage();
    // The first byte is the image type and is cut off below. Other types, or a type byte with no
    // data after it, produce no preview section.
    if (preview.size() > 1 && preview.at(0) == 2) {
        const QByteArray bitmap = preview.mid(1);
        const int headerBytes = 80;
        QByteArray p(reinterpret_cast<const char*>(kPreviewSentinel), 16);
        // The length leaves out both sentinels and its own four bytes. It counts the entry count,
        // two directory entries of 9 bytes (type, address, size), the header and the bitmap: 1099
        // for a bitmap of 1000 bytes.
        putLe(p, uint64_t(1 + 2 * 9 + headerBytes + bitmap.size()), 4);
        p.append(char(2));
        p.append(char(1));
        // The header starts right after the directory, at 16 + 4 + 1 + 18 = 39, so the bitmap
        // starts at 119. Adding a directory entry means changing the length and both addresses
        // together.
        putLe(p, 16 + 4 + 1 + 2 * 9, 4);
        putLe(p, headerBytes, 4);
        p.append(char(2));
        putLe(p, uint64_t(16 + 4 + 1 + 2 * 9 + headerBytes), 4);
        putLe(p, uint64_t(bitmap.size()), 4);
        p.append(QByteArray(headerBytes, '\0'));
        p.append(bitmap);
        for (uint8_t b : kPreviewSentinel)
            p.append(char(~b));
        out.sections[QStringLiteral("AcDb:Preview")] = p;
    }
    // Auxiliary header: versions, save count, times and the handle seed.
    {
        QByteArray a;
        a.append(char(0xFF));
        a.append(char(0x77));
        a.append(char(0x01));
        putLe(a, 0x1F, 2); // version of the writing application
        putLe(a, 0x08, 2); // its maintenance release
        putLe(a, 1, 4);    // number of saves
        putLe(a, 0xFFFFFFFF, 4);
        putLe(a, 1, 2);
        putLe(a, 0, 2);
        putLe(a, 0, 4);
        for (int i = 0; i < 2; ++i) {
            putLe(a, 0x1F, 2);
            putLe(a, 0x08, 2);
        }
        putLe(a, 0x0005, 2);
        putLe(a, 0x0893, 2);
        putLe(a, 0x0005, 2);
        putLe(a, 0x0893, 2);
        putLe(a, 0x0000, 2);
        putLe(a, 0x0001, 2);
        for (int i = 0; i < 5; ++i)
            putLe(a, 0, 4);
        putLe(a, created.first, 4);
        putLe(a, created.second, 4);
        putLe(a, updated.first, 4);
        putLe(a, updated.second, 4);
        // The field has four bytes; a seed above 0x7FFFFFFF is written as 0xFFFFFFFF instead of
        // being cut to its low bytes.
        putLe(a, nextHandle <= 0x7FFFFFFF ? nextHandle : 0xFFFFFFFF, 4);
        putLe(a, 0, 4); // plot stamp
        putLe(a, 0, 2);
        putLe(a, 2, 2); // saves + 1
        putLe(a, 0, 4);
        putLe(a, 0, 4);
        putLe(a, 0, 4);
        putLe(a, 1, 4); // saves
        for (int i = 0; i < 4; ++i)
            putLe(a, 0, 4);
        // The fields above already add up to 123 bytes, so this pads just when one of them is
        // removed or shortened.
        while (a.size() < 123)
            a.append('\0');
        out.sections[QStringLiteral("AcDb:AuxHeader")] = a;
    }
    // Application info (the list's name, then version, comment and product, each after a
    // checksum; all left empty), its history and the revision history: there, as other
    // readers of 2007 files expect them.
    {
        QByteArray i;
        putLe(i, 3, 4);
        putUtf16(i, QStringLiteral("AppInfoDataList"));
        putLe(i, 2, 4);
        for (int k = 0; k < 3; ++k) {
            i.append(QByteArray(16, '\0'));
            putUtf16(i, QString());
        }
        out.sections[QStringLiteral("AcDb:AppInfo")] = i;
        out.sections[QStringLiteral("AcDb:AppInfoHistory")] = QByteArray(16, '\0');
        out.sections[QStringLiteral("AcDb:RevHistory")] = QByteArray(16, '\0');
    }
    // Free space: the object count, the time and the fixed free-space table.
    {
        QByteArray f;
        putLe(f, 0, 4);
        // The count is capped at the largest 32-bit value so that it cannot wrap to a small
        // number.
        putLe(f, objectMap.size() <= 0xFFFFFFFF ? objectMap.size() : 0xFFFFFFFF, 4);
        putLe(f, updated.first, 4);
        putLe(f, updated.second, 4);
        putLe(f, objectsSize(), 4);
        // The number of table entries, which has to match the list below; each is written in 8
        // bytes.
        f.append(char(4));
        for (uint64_t v : {uint64_t(0x32), uint64_t(0x64), uint64_t(0x200), uint64_t(0xFFFFFFFF)})
            putLe(f, v, 8);
        out.sections[QStringLiteral("AcDb:ObjFreeSpace")] = f;
    }
}

} // namespace cad::dwg
