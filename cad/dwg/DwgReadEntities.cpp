// Entities of a DWG file: the common entity data and the entity kinds of the core, with the
// table of entity kinds at the end.

#include "cad/db/Arc.h"
#include "cad/db/Attribute.h"
#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Dimension.h"
#include "cad/db/Ellipse.h"
#include "cad/db/Fcf.h"
#include "cad/db/Hatch.h"
#include "cad/db/Leader.h"
#include "cad/db/Light.h"
#include "cad/db/Line.h"
#include "cad/db/MLeader.h"
#include "cad/db/MText.h"
#include "cad/db/Mline.h"
#include "cad/db/ModelerGeometry.h"
#include "cad/db/Point.h"
#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/RayXline.h"
#include "cad/db/Region.h"
#include "cad/db/Solid.h"
#include "cad/db/Spline.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Table.h"
#include "cad/db/Text.h"
#include "cad/db/Viewport.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgUtil.h"

namespace cad::dwg {

using db::ObjectPtr;

namespace {

// Throws instead of returning, so the size checks below need no other branch: code after them can
// rely on the count.
[[noreturn]] void corruptEntity(uint64_t handle, const char* why)
{
    throw Error(ErrorCode::CorruptFile,
                QStringLiteral("corrupt entity %1: %2").arg(db::Handle(handle).ascii(), QLatin1String(why)));
}

} // namespace

// Reads the part that stands before the data of each entity kind and leaves s.dat at the first bit
// of the kind's own data. What it learns about optional handles goes into f, which
// readEntityHandles needs later, once the kind has read its data.
void DwgReader::Impl::readEntityCommon(DwgStreams& s, db::Entity* ent, DwgEntityFlags& f)
{
    BitReader& r = s.dat;
    readEed(s, ent);
    // Proxy graphics.
    if (r.B()) {
        uint64_t size = s.r2010() ? r.BLL() : r.RL();
        // Dividing what is left avoids multiplying an untested 64-bit size, which could overflow.
        // With 100 bits left, at most 12 bytes pass. The multiplication in the skip below relies
        // on this check.
        if (size > r.remaining() / 8)
            corruptEntity(s.handle, "graphics size out of range");
        // A proxy keeps the graphics so that they can be drawn or written again. Other kinds are
        // built from their own data, so the bytes are passed over.
        if (auto* p = dynamic_cast<db::ProxyEntity*>(ent)) {
            db::ProxyData pd = p->proxyData();
            pd.graphics.resize(qsizetype(size));
            r.bytes(reinterpret_cast<uint8_t*>(pd.graphics.data()), size_t(size));
            p->setProxyData(pd);
        } else {
            r.skip(size * 8);
        }
    }
    // In R13 and R14 the start of the handles is known only from this size field, so the handle
    // reader is set up here, in the middle of the record. It runs over the same bytes from
    // objHandleBit on, and the data reader is cut off there so that it cannot run into the
    // handles.
    if (ver <= FileVersion::R14) {
        const uint64_t bits = r.RL();
        if (objStartBit + bits > objEndBit)
            corruptEntity(s.handle, "bit size out of range");
        objHandleBit = objStartBit + bits;
        s.hdl = BitReader(r.data(), r.sizeBytes());
        s.hdl.setEnd(objEndBit);
        s.hdl.setPos(objHandleBit);
        s.hp = &s.hdl;
        s.dat.setEnd(objHandleBit);
    }
    // Mode 0 means that an owner handle is stored. For the other modes readBlockMarker takes the
    // owner from the mode: paper space for 1, otherwise model space.
    f.entMode = r.BB();
    const uint32_t numReactors = r.BL();
    // A handle takes at least eight bits, so a larger count cannot be true. The check also makes
    // the conversion to int below harmless for any count that passes.
    if (uint64_t(numReactors) * 8 > s.hp->remaining())
        corruptEntity(s.handle, "too many reactors");
    f.numReactors = int(numReactors);
    if (ver <= FileVersion::R14)
        f.byLayerLt = r.B();
    // The flags on either side of this one exist only up to certain versions. A bit read for the
    // wrong version would shift every field after it.
    if (s.r2004())
        f.xdicMissing = r.B();
    if (ver <= FileVersion::R2000)
        f.noLinks = r.B();
    if (s.r2013())
        r.B(); // binary data present
    // Colour
    if (s.r2004()) {
        // The index lies in the low nine bits and the flags in the high byte: 0x8007 gives index 7
        // and flag 0x80, so a packed colour follows.
        const unsigned raw = r.BS();
        const int index = int(raw & 0x1FF);
        const unsigned flags = raw >> 8;
        cm::Color c = colorFromIndex(index);
        if (flags & 0x40) {
            // A colour-book colour: RGB and names are in the DBCOLOR object, taken at the end.
            f.colorHandle = true;
            // The handle is read in place, at this point of the handle stream. The map of users is
            // filled on the main thread only: a worker gives the entity up with DeferToMain before
            // it touches the map. A null handle is not noted.
            if (const uint64_t h = s.Habs()) {
                if (onWorker())
                    throw DeferToMain{};
                bookColorUsers[s.handle] = h;
            }
        } else if (flags & 0x80) {
            // With a zero top byte the value is taken as plain RGB: 0x00FF8000 gives red 255,
            // green 128 and blue 0. Otherwise colorFromPacked decides from the value and the
            // index.
            const uint32_t rgb = r.BL();
            c = colorFromPacked(rgb, index);
            if ((rgb >> 24) == 0)
                c = cm::Color::fromRgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        }
        // Transparency has its own flag and follows the colour value, whichever form the colour
        // took.
        if (flags & 0x20)
            ent->setTransparency(r.BL());
        QString name, book;
        // Both names need the book flag 0x40 beside their own bit: 0x41 brings a colour name, 0x42
        // a book name, 0x43 both, and 0x40 alone neither. The colour is set after this, so that it
        // carries the names.
        if ((flags & 0x41) == 0x41)
            name = s.T();
        if ((flags & 0x42) == 0x42)
            book = s.T();
        if (!name.isEmpty() || !book.isEmpty())
            c.setNames(name, book);
        ent->setColor(c);
    } else {
        ent->setColor(colorFromIndex(int(r.BSs())));
    }
    ent->setLinetypeScale(r.BD());
    if (s.r2000()) {
        f.ltypeFlags = r.BB();
        f.plotFlags = r.BB();
    }
    if (s.r2007()) {
        f.materialFlags = r.BB();
        f.shadowFlags = r.RC();
        ent->setShadowFlags(f.shadowFlags);
    }
    if (s.r2010()) {
        f.fullVs = r.B();
        f.faceVs = r.B();
        f.edgeVs = r.B();
    }
    // Only the lowest bit decides; the other bits are ignored.
    const int invisible = r.BS();
    ent->setVisibility((invisible & 1) ? db::kInvisible : db::kVisible);
    if (s.r2000())
        ent->setLineWeight(db::LineWeight(lineWeightFromIndex(r.RC())));
}

// Reads the handles of the parts an entity owns, such as attributes or vertices, and queues them
// in subs for a later step. Files before 2004 give the first and last part, newer ones give each
// part. Call it after the common handles and the entity's own ones, because it goes on from the
// current place in the handle stream.
void DwgReader::Impl::readSubEntities(DwgStreams& s, uint64_t handle, uint32_t numOwned, const char* tooMany)
{
    SubFix sub;
    sub.parent = handle;
    if (!s.r2004()) {
        sub.first = s.Habs();
        sub.last = s.Habs();
    } else {
        // numOwned comes from the data stream and is untested until here, so it is checked before
        // the reserve. Older files do not use it.
        if (uint64_t(numOwned) * 8 > s.hp->remaining())
            corruptEntity(handle, tooMany);
        sub.ownedList = true;
        sub.owned.reserve(numOwned);
        for (uint32_t i = 0; i < numOwned; ++i)
            sub.owned.push_back(s.Habs());
    }
    // The handle of the sequence end follows in both forms.
    sub.seqend = s.Habs();
    subs.push_back(std::move(sub));
}

// Takes the common handles in their stored order. Handles carry no tag that says what they are
// for, so each condition must match what readEntityCommon found: one handle too many or too few
// would give every later one the wrong meaning.
void DwgReader::Impl::readEntityHandles(DwgStreams& s, db::Entity* ent, DwgObjectInfo& oi, const DwgEntityFlags& f)
{
    oi.entMode = f.entMode;
    if (f.entMode == 0)
        oi.owner = s.Habs();
    // Null reactors are consumed but not added, so the entity may end up with fewer reactors than
    // the count says.
    for (int i = 0; i < f.numReactors; ++i) {
        const uint64_t h = s.Habs();
        if (h)
            ent->addPersistentReactor(idOf(h));
    }
    if (!f.xdicMissing) {
        const uint64_t x = s.Habs();
        if (x)
            ent->setExtensionDictionary(idOf(x));
    }
    // Up to R14 the layer and linetype stand before the links to the neighbours; from R2000 on the
    // layer comes after them. That is why the layer is read in two places.
    if (ver <= FileVersion::R14) {
        ent->setLayer(idOf(s.Habs(), lastLayer));
        if (!f.byLayerLt)
            ent->setLinetype(idOf(s.Habs(), lastLinetype));
        else
            ent->setLinetype(idOf(hLtByLayer, lastLinetype));
    }
    // The neighbours are kept as raw handles under this entity's handle. An entity with neither
    // gets no entry.
    if (ver <= FileVersion::R2000 && !f.noLinks) {
        const uint64_t prev = s.Habs();
        const uint64_t next = s.Habs();
        if (prev || next)
            links[s.handle] = {prev, next};
    }
    if (s.r2000()) {
        ent->setLayer(idOf(s.Habs(), lastLayer));
        // Codes 0 to 2 name ByLayer, ByBlock and Continuous without storing a handle. Only the
        // remaining code, 3, has one to read.
        switch (f.ltypeFlags) {
        case 0: ent->setLinetype(idOf(hLtByLayer, lastLinetype)); break;
        case 1: ent->setLinetype(idOf(hLtByBlock, lastLinetype)); break;
        case 2: ent->setLinetype(idOf(hLtContinuous, lastLinetype)); break;
        default: ent->setLinetype(idOf(s.Habs(), lastLinetype)); break;
        }
    }
    if (s.r2007()) {
        if (f.materialFlags == 3)
            ent->setMaterial(idOf(s.Habs()));
        // Read and dropped, as are the visual style handles below: the handles behind them would
        // otherwise be misread.
        if (f.shadowFlags == 3)
            s.Habs();
    }
    if (s.r2000() && f.plotFlags == 3)
        ent->setPlotStyleName(idOf(s.Habs()));
    if (s.r2010()) {
        if (f.fullVs)
            s.Habs();
        if (f.faceVs)
            s.Habs();
        if (f.edgeVs)
            s.Habs();
    }
}

// ---- entity kinds --------------------------------------------------------------------

void DwgReader::Impl::readLine(DwgRecordRead& rec, db::Line& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    ge::Point3d a, b;
    if (!s.r2000()) {
        a = r.BD3();
        b = r.BD3();
    } else {
        // From R2000 on the coordinates are stored in pairs, x of both ends and then y, and the
        // end is coded against the start: an end x equal to the start x need not be stored again.
        // With the flag set, no z is stored for either end.
        const bool zZero = r.B();
        a.x = r.RD();
        b.x = r.DD(a.x);
        a.y = r.RD();
        b.y = r.DD(a.y);
        if (!zZero) {
            a.z = r.RD();
            b.z = r.DD(a.z);
        }
    }
    e.setStartPoint(a);
    e.setEndPoint(b);
    e.setThickness(r.BT(ver));
    e.setNormal(r.BE(ver));
    readHandles(rec);
}

// Thickness and normal stand after the radius, and their coding depends on the version, so the
// version is passed along.
void DwgReader::Impl::readCircle(DwgRecordRead& rec, db::Circle& e)
{
    BitReader& r = rec.s.dat;
    e.setCenter(r.BD3());
    e.setRadius(r.BD());
    e.setThickness(r.BT(ver));
    e.setNormal(r.BE(ver));
    readHandles(rec);
}

// BLOCK and ENDBLK: markers of block definitions, whose data lives with the block record.
// A marker with nothing of its own (what a writer writes for a block anyway) is kept as its
// handle on the block record; any other is kept as it was read.
void DwgReader::Impl::readBlockMarker(DwgRecordRead& rec, db::ProxyEntity& e)
{
    DwgStreams& s = rec.s;
    // The bit position before the name is noted because a marker that is kept must be able to give
    // back its own data as it was read, from here to the end of the handles.
    const uint64_t ownData = s.dat.pos();
    QString name;
    if (rec.type == kTypeBlock)
        name = s.T();
    readHandles(rec);
    keptEntityBits = {ownData, s.hp->pos()};
    rec.oi.marker = true;

    // The full name of the block, kept for the end where its record has another.
    const DwgEntityFlags& f = rec.f;
    // Mode 0 gives the owner by handle, 1 means paper space and the rest model space. The block
    // may not have been read yet, so everything below must cope with a null block.
    const uint64_t owner = f.entMode == 0 ? rec.oi.owner : f.entMode == 1 ? hPs : hMs;
    auto block = owner ? idOf(owner).tryOpen<db::BlockTableRecord>(db::kForRead) : ObjectPtr<db::BlockTableRecord>();
    if (rec.type == kTypeBlock && (!block || block->getName() != name))
        blockEntityNames[rec.handle] = std::move(name);

    const cm::Color& c = e.color();
    // One difference is enough to keep the marker as an object of its own, since dropping it would
    // lose that value.
    const bool plainFlags = f.numReactors == 0 && !f.colorHandle && f.ltypeFlags == 0 && f.byLayerLt && f.plotFlags == 0
                            && f.materialFlags == 0 && f.shadowFlags == 0 && !f.fullVs && !f.faceVs && !f.edgeVs;
    const bool plain = plainFlags && e.packedXData().empty() && e.extensionDictionary().isNull()
                       && e.getPersistentReactors().empty() && e.proxyData().graphics.isEmpty() && c.isByLayer()
                       && c.colorName().isEmpty() && c.bookName().isEmpty() && e.transparency() == 0
                       && e.linetypeScale() == 1.0 && e.visibility() == db::kVisible
                       && e.lineWeight() == db::kLnWtByLayer && onLayerZero(e);
    if (!plain)
        return;
    // Its block is read already, and has no marker of this kind yet.
    if (!block)
        return;
    // One pair per block: the first handle is for BLOCK, the second for ENDBLK.
    std::pair<uint64_t, uint64_t>& m = plainMarkers[owner];
    uint64_t& slot = rec.type == kTypeBlock ? m.first : m.second;
    // The slot is taken by an earlier marker of the same kind, so this one stays an entity and its
    // handle is not lost.
    if (slot)
        return;
    slot = rec.handle;
    // Set only once the handle is stored in the slot, so the marker is never dropped without a
    // trace.
    rec.dropped = true;
}

// Recognises layer 0 by name once and by handle from then on. A layer that is not read yet gives
// false without being remembered, so the marker is kept and a later call tries again.
bool DwgReader::Impl::onLayerZero(const db::Entity& e)
{
    const db::ObjectId& layer = e.layerId();
    if (layer.isNull())
        return false;
    const uint64_t h = layer.getHandle().value();
    if (!layerZeroHandle) {
        // The layer's record when it is read already.
        auto l = layer.tryOpen<db::LayerTableRecord>(db::kForRead);
        if (!l || l->getName() != QLatin1String("0"))
            return false;
        layerZeroHandle = h;
    }
    return h == layerZeroHandle;
}

// Has no data of its own, only the common handles, and is flagged as a marker like BLOCK and
// ENDBLK.
void DwgReader::Impl::readSequenceEnd(DwgRecordRead& rec, db::SequenceEnd&)
{
    readHandles(rec);
    rec.oi.marker = true;
}

void DwgReader::Impl::readArc(DwgRecordRead& rec, db::Arc& e)
{
    BitReader& r = rec.s.dat;
    e.setCenter(r.BD3());
    e.setRadius(r.BD());
    e.setThickness(r.BT(ver));
    e.setNormal(r.BE(ver));
    // The angles follow the thickness and the normal, not the radius, which is why readCircle
    // cannot be reused up to this point: it goes straight on to the handles.
    e.setStartAngle(r.BD());
    e.setEndAngle(r.BD());
    readHandles(rec);
}

void DwgReader::Impl::readEllipse(DwgRecordRead& rec, db::Ellipse& e)
{
    BitReader& r = rec.s.dat;
    const ge::Point3d c = r.BD3();
    const ge::Vector3d major = r.BD3v();
    const ge::Vector3d normal = r.BD3v();
    const double ratio = r.BD();
    const double a0 = r.BD();
    const double a1 = r.BD();
    try {
        // The record stores the major axis before the normal, while set takes the normal first.
        e.set(c, normal, major, ratio, a0, a1);
    } catch (const Error&) {
        e.setCenter(c); // degenerate axes: keep what can be kept
    }
    readHandles(rec);
}

template <class RayOrXline>
void DwgReader::Impl::readRayOrXline(DwgRecordRead& rec, RayOrXline& e)
{
    BitReader& r = rec.s.dat;
    const ge::Point3d p = r.BD3();
    const ge::Vector3d v = r.BD3v();
    e.setBasePoint(p);
    // A zero vector cannot be made a unit direction, so the default direction stays.
    if (v.length() > 0)
        e.setUnitDir(v);
    readHandles(rec);
}

void DwgReader::Impl::readSpline(DwgRecordRead& rec, db::Spline& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    int scenario = int(r.BL());
    int splineFlags = 0, knotParam = 0;
    // From 2013 on the two extra fields override the scenario, and the later test wins: flag bit 1
    // together with a knot parameter of 15 gives 1, so control points are read.
    if (s.r2013()) {
        splineFlags = int(r.BL());
        knotParam = int(r.BL());
        if (splineFlags & 1)
            scenario = 2;
        if (knotParam == 15)
            scenario = 1;
    }
    const int degree = int(r.BL());
    // Parameters before the fit data: the control points are fitted once.
    if (s.r2013()) {
        e.setSplineFlags(splineFlags);
        e.setKnotParameterization(knotParam);
    }
    // An odd scenario stores knots and control points, an even one fit points. The wrong branch
    // would misread everything behind it.
    if (scenario & 1) {
        const bool rational = r.B();
        const bool closed = r.B();
        const bool periodic = r.B();
        const double knotTol = r.BD();
        const double ctrlTol = r.BD();
        const uint32_t numKnots = r.BL();
        const uint32_t numCtrl = r.BL();
        const bool weighted = r.B();
        // A knot needs at least two bits and a point, with its three doubles, six. Eight knots and
        // four points need 16 + 24 = 40 bits. The sums are taken in 64 bits so that large counts
        // cannot wrap.
        if (uint64_t(numKnots) * 2 + uint64_t(numCtrl) * 6 > r.remaining())
            corruptEntity(handle, "too many spline points");
        std::vector<double> knots(numKnots);
        for (double& k : knots)
            k = r.BD();
        ge::Point3dArray ctrl;
        std::vector<double> weights;
        ctrl.reserve(numCtrl);
        for (uint32_t i = 0; i < numCtrl; ++i) {
            ctrl.push_back(r.BD3());
            if (weighted)
                weights.push_back(r.BD());
        }
        // The values are consumed before the core sees them, so when it refuses them the reading
        // goes on in step to the handles and the spline stays without this data.
        try {
            e.setNurbsData(degree, rational || weighted, closed, periodic, ctrl, knots, weights, ctrlTol, knotTol);
        } catch (const Error&) {
        }
    } else {
        const double fitTol = r.BD();
        const ge::Vector3d t0 = r.BD3v();
        const ge::Vector3d t1 = r.BD3v();
        const uint32_t numFit = r.BL();
        // Three doubles of at least two bits each, tested before the reserve.
        if (uint64_t(numFit) * 6 > r.remaining())
            corruptEntity(handle, "too many spline points");
        ge::Point3dArray fit;
        fit.reserve(numFit);
        for (uint32_t i = 0; i < numFit; ++i)
            fit.push_back(r.BD3());
        try {
            e.setFitData(fit, degree, fitTol, t0, t1);
        } catch (const Error&) {
        }
    }
    if (!s.r2013() && !(scenario & 1)) {
        e.setSplineFlags(1); // older files make fit-point splines with chord-length parameters
    }
    readHandles(rec);
}

// The part of TEXT that attributes and their definitions begin with.
void DwgReader::Impl::readTextData(DwgRecordRead& rec, db::Text& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    // The values set here are the ones a record may leave out. The height has none because both
    // layouts store it. The function takes no handles, so that attributes can read on in the data
    // stream before they call readHandles.
    double elevation = 0.0, oblique = 0.0, rotation = 0.0, height, widthFactor = 1.0, thickness = 0.0;
    ge::Point2d ins, align;
    ge::Vector3d normal(0.0, 0.0, 1.0);
    int generation = 0, horz = 0, vert = 0;
    QString text;
    if (!s.r2000()) {
        elevation = r.BD();
        ins = r.RD2();
        align = r.RD2();
        normal = r.BD3v();
        thickness = r.BD();
        oblique = r.BD();
        rotation = r.BD();
        height = r.BD();
        widthFactor = r.BD();
        text = s.T();
        generation = r.BS();
        horz = r.BS();
        vert = r.BS();
    } else {
        // A set bit means that the value is missing. With 0xFF only the insertion point, normal,
        // thickness, height and text are read; with 0xFE the elevation is read too.
        const int df = r.RC();
        if (!(df & 0x01))
            elevation = r.RD();
        ins = r.RD2();
        // A text that leaves its alignment point out has (0,0) there, as in DXF.
        if (!(df & 0x02))
            align = r.DD2(ins);
        // Here the normal comes before the thickness, the reverse of circles and arcs.
        normal = r.BE(ver);
        thickness = r.BT(ver);
        if (!(df & 0x04))
            oblique = r.RD();
        if (!(df & 0x08))
            rotation = r.RD();
        height = r.RD();
        if (!(df & 0x10))
            widthFactor = r.RD();
        text = s.T();
        if (!(df & 0x20))
            generation = r.BS();
        if (!(df & 0x40))
            horz = r.BS();
        if (!(df & 0x80))
            vert = r.BS();
    }
    e.setTextString(text);
    e.setNormal(normal);
    // Both points are stored flat and share the one elevation.
    e.setPosition(ge::Point3d(ins.x, ins.y, elevation));
    e.setAlignmentPoint(ge::Point3d(align.x, align.y, elevation));
    e.setThickness(thickness);
    e.setOblique(oblique);
    e.setRotation(rotation);
    e.setHeight(height);
    e.setWidthFactor(widthFactor);
    e.setGenerationFlags(generation);
    // Values outside the enumerations become 0 rather than being cast as they are.
    e.setHorizontalMode(db::TextHorzMode(horz >= 0 && horz <= 5 ? horz : 0));
    e.setVerticalMode(db::TextVertMode(vert >= 0 && vert <= 3 ? vert : 0));
}

void DwgReader::Impl::readText(DwgRecordRead& rec, db::Text& e)
{
    readTextData(rec, e);
    readHandles(rec);
    // The style's handle comes after the common ones, so it cannot be read before readHandles.
    e.setTextStyle(idOf(rec.s.Habs()));
}

// ATTRIB and ATTDEF.
template <class Att>
void DwgReader::Impl::readAttribute(DwgRecordRead& rec, Att& e)
{
    // Settled at compile time, so the prompt calls are compiled only for definitions; an attribute
    // has no such setter to call.
    constexpr bool definition = std::is_same_v<Att, db::AttributeDefinition>;
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    readTextData(rec, e);
    if (s.r2010())
        r.RC(); // class version
    if (s.r2018()) {
        // Kinds 0 and 1 go on to the single-line form below. Larger ones are read from the end of
        // the record backwards, since the fields in the middle are not understood.
        const int kind = r.RC();
        if (kind > 1) {
            // Multi-line attributes of 2018: the text of the multi-line form, the tag and a
            // definition's prompt end the text stream; the flags and the lock end the data,
            // before a definition's class version. The fields of the multi-line form are not
            // read: it keeps its text, at the attribute's place. The data ends where the text
            // stream begins (its size before the flag that ends the data).
            uint64_t dataEnd = objHandleBit - 1;
            {
                // A separate reader looks at the end of the data, so r stays where the attribute's
                // own fields begin.
                BitReader f(r.data(), r.sizeBytes());
                f.setPos(objHandleBit - 1);
                if (f.B() && objHandleBit >= 33) {
                    // The size of the text stream is in the 16 bits before the flag, which itself
                    // is the last bit before the handles: 1 + 16 = 17 bits back.
                    uint64_t at = objHandleBit - 17;
                    f.setPos(at);
                    uint64_t size = f.RS();
                    // The top bit announces a second word that holds the higher bits. 0x8005 with
                    // a second word of 2 gives 5 + 2 * 32768 = 65541 bits.
                    if (size & 0x8000) {
                        at -= 16;
                        f.setPos(at);
                        size = (size & 0x7FFF) | (uint64_t(f.RS()) << 15);
                    }
                    // A size that would reach back before the start gives 0, which the length
                    // check below then refuses.
                    dataEnd = size <= at ? at - size : 0;
                }
            }
            // Flags of eight bits and one lock bit make 9; a definition adds its class version of
            // eight bits, which makes 17.
            const unsigned tailBits = definition ? 17 : 9;
            if (dataEnd < r.pos() + tailBits)
                corruptEntity(handle, "multi-line attribute too short");
            // The copy keeps r unmoved while the tail is read from its fixed distance to the end.
            BitReader tail = r;
            tail.setEnd(dataEnd);
            tail.setPos(dataEnd - tailBits);
            const int flags = tail.RC();
            const bool lockPosition = tail.B();
            QStringList texts;
            // How many strings there are is not known, so they are taken until less than 16 bits
            // are left. The contents are the first one, and tag and prompt are counted from the
            // back.
            while (s.str->remaining() >= 16)
                texts << s.T();
            // An attribute needs contents and tag, a definition the prompt as well. Flags above
            // 0x0F are taken as a sign that the tail was found in the wrong place.
            if (texts.size() < (definition ? 3 : 2) || flags > 0x0F)
                corruptEntity(handle, "multi-line attribute not understood");
            db::MTextAttributeData m;
            m.contents = texts.front();
            m.location = e.position();
            m.height = e.height();
            if constexpr (definition) {
                e.setTag(texts[texts.size() - 2]);
                e.setPrompt(texts.back());
            } else {
                e.setTag(texts.back());
            }
            e.setAttributeFlags(flags);
            e.setLockPositionInBlock(lockPosition);
            e.setMTextAttributeData(true, m);
            readHandles(rec);
            // The text style is the last handle.
            uint64_t style = 0;
            // The number of handles is unknown too, so reading goes on until none is left or one
            // fails. Each handle that is not null replaces the one before, which leaves the last.
            while (s.hp->remaining() >= 8) {
                const uint64_t at = s.hp->pos();
                try {
                    if (const uint64_t h = s.Habs())
                        style = h;
                } catch (const Error&) {
                    // Puts the reader back before the handle that failed, so its position ends
                    // after the last good one.
                    s.hp->setPos(at);
                    break;
                }
            }
            e.setTextStyle(idOf(style));
            // The multi-line form is complete here; the fields below belong to the single-line
            // form.
            return;
        }
    }
    const QString tag = s.T();
    const int fieldLength = r.BS();
    const int flags = r.RC();
    bool lockPosition = false;
    // The lock bit is stored from 2007 on. Older attributes stay unlocked.
    if (s.r2007())
        lockPosition = r.B();
    if constexpr (definition) {
        if (s.r2010())
            r.RC(); // class version of the definition
    }
    e.setTag(tag);
    e.setFieldLength(fieldLength);
    e.setAttributeFlags(flags);
    e.setLockPositionInBlock(lockPosition);
    if constexpr (definition)
        e.setPrompt(s.T());
    // For a definition the prompt has to be read before this, after the tag, as both come from the
    // strings in that order.
    readHandles(rec);
    e.setTextStyle(idOf(s.Habs()));
}

void DwgReader::Impl::readMText(DwgRecordRead& rec, db::MText& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    e.setLocation(r.BD3());
    const ge::Vector3d normal = r.BD3v();
    const ge::Vector3d dir = r.BD3v();
    e.setNormal(normal);
    // A zero direction is passed over and the text keeps its default.
    if (dir.length() > 0)
        e.setDirection(dir);
    e.setWidth(r.BD());
    if (s.r2007())
        e.setRectHeight(r.BD());
    e.setTextHeight(r.BD());
    const int attach = r.BS();
    // Attachment points outside 1 to 9 become 1, and so do flow directions outside 1 to 5.
    e.setAttachment(db::MText::AttachmentPoint(attach >= 1 && attach <= 9 ? attach : 1));
    const int flow = r.BS();
    e.setFlowDirection(db::MText::FlowDirection(flow >= 1 && flow <= 5 ? flow : 1));
    r.BD(); // extents height
    r.BD(); // extents width
    e.setContents(s.T());
    if (s.r2000()) {
        e.setLineSpacingStyle(r.BS());
        e.setLineSpacingFactor(inRange(r.BD(), 0.25, 4.0, handle, "MTEXT", "line spacing factor"));
        r.B();
    }
    if (s.r2004()) {
        // Only bit 1 announces fill data. If it cannot be read, that bit is cleared and the others
        // stay: 0x11 becomes 0x10.
        const uint32_t bg = r.BL();
        e.setBackgroundFlags(int(bg));
        if (bg & 1) {
            // Some programs write background data (dimension texts' fills) that other
            // readers pass over too: the text is kept, without the fill.
            try {
                e.setBackgroundScaleFactor(inRange(r.BD(), 1.0, 5.0, handle, "MTEXT", "background scale factor"));
                e.setBackgroundFillColor(s.CMC());
                e.setBackgroundTransparency(r.BL());
            } catch (const Error& err) {
                notePartlyRead(QStringLiteral("object %1 (MTEXT): background fill not read (%2), left out")
                                   .arg(db::Handle(handle).ascii(), err.description()));
                e.setBackgroundFlags(int(bg & ~1u));
            }
        }
    }
    readHandles(rec);
    e.setTextStyle(idOf(s.Habs()));
}

void DwgReader::Impl::readInsert(DwgRecordRead& rec, db::BlockReference& e) { readBlockReference(rec, e, nullptr); }

// Passes the same object twice, as the block reference and as the array. The null in readInsert
// tells the shared function that no rows and columns are stored.
void DwgReader::Impl::readMInsert(DwgRecordRead& rec, db::MInsertBlock& e) { readBlockReference(rec, e, &e); }

void DwgReader::Impl::readBlockReference(DwgRecordRead& rec, db::BlockReference& e, db::MInsertBlock* mi)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    e.setPosition(r.BD3());
    ge::Scale3d sc;
    if (!s.r2000()) {
        sc.sx = r.BD();
        sc.sy = r.BD();
        sc.sz = r.BD();
    } else {
        // The code says which factors are stored: 3 none, 2 one factor for all axes, 1 an x of 1
        // with the others coded against 1, and 0 a full x with the others coded against it. For
        // (2, 2, 3) code 0 stores x, and y can fall back on it.
        switch (r.BB()) {
        case 3: break;
        case 1:
            sc.sx = 1.0;
            sc.sy = r.DD(1.0);
            sc.sz = r.DD(1.0);
            break;
        case 2: sc.sx = sc.sy = sc.sz = r.RD(); break;
        default:
            sc.sx = r.RD();
            sc.sy = r.DD(sc.sx);
            sc.sz = r.DD(sc.sx);
            break;
        }
    }
    e.setScaleFactors(sc);
    e.setRotation(r.BD());
    e.setNormal(r.BD3v());
    const bool hasAttribs = r.B();
    uint32_t numOwned = 0;
    // The count is stored from 2004 on and only with attributes. It is read here although the
    // handles it counts come later.
    if (s.r2004() && hasAttribs)
        numOwned = r.BL();
    // The array fields stand after the attribute count and before the handles, so they cannot be
    // left to readMInsert.
    if (mi) {
        mi->setColumns(r.BS());
        mi->setRows(r.BS());
        mi->setColumnSpacing(r.BD());
        mi->setRowSpacing(r.BD());
    }
    readHandles(rec);
    e.setBlockTableRecord(idOf(s.Habs()));
    // Without the flag there are no attribute handles and no sequence end, so nothing may be read.
    if (hasAttribs)
        readSubEntities(s, rec.handle, numOwned, "too many attributes");
}

void DwgReader::Impl::readVertex2d(DwgRecordRead& rec, db::Vertex2d& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    db::Vertex2dData d;
    d.flags = r.RC();
    d.position = r.BD3();
    d.startWidth = r.BD();
    // A negative start width means that both widths are equal and the end width is not stored:
    // -0.5 gives 0.5 at both ends.
    if (d.startWidth < 0) {
        d.startWidth = -d.startWidth;
        d.endWidth = d.startWidth;
    } else {
        d.endWidth = r.BD();
    }
    d.bulge = r.BD();
    if (s.r2010())
        d.identifier = int32_t(r.BL());
    d.tangent = r.BD();
    e.setData(d);
    readHandles(rec);
}

// Reads a complete vertex record of flags and point, the handles included, so a caller must not
// call readHandles again.
void DwgReader::Impl::readPointVertex(DwgRecordRead& rec, int& flags, ge::Point3d& position)
{
    flags = rec.s.dat.RC();
    position = rec.s.dat.BD3();
    readHandles(rec);
}

void DwgReader::Impl::readVertex3d(DwgRecordRead& rec, db::Vertex3d& e)
{
    db::Vertex3dData d;
    readPointVertex(rec, d.flags, d.position);
    e.setData(d);
}

// Finishes a polyline: it takes the vertex count, the common handles and then the vertex handles.
// It has to be the last call of its callers, after all their own data.
void DwgReader::Impl::readVertexOwner(DwgRecordRead& rec)
{
    uint32_t numOwned = 0;
    if (rec.s.r2004())
        numOwned = rec.s.dat.BL();
    readHandles(rec);
    readSubEntities(rec.s, rec.handle, numOwned, "too many vertices");
}

void DwgReader::Impl::readPolyline2d(DwgRecordRead& rec, db::Polyline2d& e)
{
    BitReader& r = rec.s.dat;
    e.setPolyFlags(r.BS());
    const int curve = r.BS();
    // Only 1, 5 and 6 are accepted as curve types; others become 0. Flags come before the curve
    // type here, while 3D polylines store them the other way round and in single bytes.
    e.setCurveType(db::Polyline2d::CurveType(curve == 1 || curve == 5 || curve == 6 ? curve : 0));
    const double w0 = r.BD();
    const double w1 = r.BD();
    e.setDefaultWidths(w0, w1);
    e.setThickness(r.BT(ver));
    e.setElevation(r.BD());
    e.setNormal(r.BE(ver));
    readVertexOwner(rec);
}

void DwgReader::Impl::readPolyline3d(DwgRecordRead& rec, db::Polyline3d& e)
{
    BitReader& r = rec.s.dat;
    const int curve = r.RC();
    e.setCurveType(db::Polyline3d::CurveType(curve == 5 || curve == 6 ? curve : 0));
    e.setPolyFlags(r.RC());
    readVertexOwner(rec);
}

void DwgReader::Impl::readPoint(DwgRecordRead& rec, db::Point& e)
{
    BitReader& r = rec.s.dat;
    e.setPosition(r.BD3());
    e.setThickness(r.BT(ver));
    e.setNormal(r.BE(ver));
    e.setEcsRotation(r.BD());
    readHandles(rec);
}

// SOLID and TRACE.
void DwgReader::Impl::readSolid(DwgRecordRead& rec, db::Solid& e)
{
    BitReader& r = rec.s.dat;
    e.setThickness(r.BT(ver));
    // One elevation serves all four corners, which are stored as flat points.
    const double elevation = r.BD();
    ge::Point2d c[4];
    for (auto& p : c)
        p = r.RD2();
    e.setNormal(r.BE(ver));
    // The corners wait in the array until the normal behind them has been read and set.
    for (int i = 0; i < 4; ++i)
        e.setOcsPointAt(i, ge::Point3d(c[i].x, c[i].y, elevation));
    readHandles(rec);
}

void DwgReader::Impl::readFace(DwgRecordRead& rec, db::Face& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    ge::Point3d c[4];
    int invisible = 0;
    if (!s.r2000()) {
        for (auto& p : c)
            p = r.BD3();
        invisible = r.BS();
    } else {
        // Two bits shorten the record: the first says that no edge flags are stored, the second
        // that the z of the first corner is zero and left out.
        const bool noFlags = r.B();
        const bool zZero = r.B();
        c[0].x = r.RD();
        c[0].y = r.RD();
        c[0].z = zZero ? 0.0 : r.RD();
        for (int i = 1; i < 4; ++i) {
            // Each corner is coded against the one before, so the loop must run in order. The flag
            // covers only the first z; the others are still read, with the previous z as their
            // default.
            c[i].x = r.DD(c[i - 1].x);
            c[i].y = r.DD(c[i - 1].y);
            c[i].z = r.DD(c[i - 1].z);
        }
        if (!noFlags)
            invisible = r.BS();
    }
    for (int i = 0; i < 4; ++i)
        e.setVertexAt(i, c[i]);
    e.setInvisibleEdgeFlags(invisible);
    readHandles(rec);
}

void DwgReader::Impl::readLeader(DwgRecordRead& rec, db::Leader& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    r.B();
    // Kept until the annotation's handle is known, because both are set in one call.
    const int annoType = r.BS();
    e.setSplined(r.BS() == 1);
    const uint32_t count = r.BL();
    // Three doubles per vertex, at least two bits each. The product is taken in 64 bits.
    if (uint64_t(count) * 3 * 2 > r.remaining())
        corruptEntity(handle, "too many leader vertices");
    ge::Point3dArray pts;
    pts.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        pts.push_back(r.BD3());
    e.setVertices(pts);
    r.BD3(); // origin of the leader's plane
    const ge::Vector3d normal = r.BD3v();
    if (!normal.isZeroLength())
        e.setNormal(normal);
    const ge::Vector3d xdir = r.BD3v();
    if (!xdir.isZeroLength())
        e.setHorizontalDirection(xdir);
    e.setBlockOffset(r.BD3v());
    if (ver >= FileVersion::R14)
        e.setAnnotationOffset(r.BD3v());
    if (!s.r2000())
        e.setDimGap(r.BD());
    // From 2010 on the annotation's box is not stored with the leader.
    if (!s.r2010()) {
        // The record gives the height first, the setter takes the width first.
        const double boxHeight = r.BD();
        const double boxWidth = r.BD();
        e.setAnnoSize(boxWidth, boxHeight);
    }
    e.setHookLineOnXDir(r.B());
    e.enableArrowHead(r.B());
    // Before R2000 this part is longer and holds the arrow size. The values that are not used must
    // still be read, since the number of bits they take varies.
    if (!s.r2000()) {
        r.BS(); // arrowhead type
        e.setArrowSize(r.BD());
        r.B();
        r.B();
        r.BS();
        r.BS(); // colour
        r.B();
        r.B();
    } else {
        r.BS();
        r.B();
        r.B();
    }
    readHandles(rec);
    const db::ObjectId annotation = idOf(s.Habs());
    // Unknown kinds are attached as no annotation.
    const db::Leader::AnnoType kind =
        annoType >= 0 && annoType <= 2 ? db::Leader::AnnoType(annoType) : db::Leader::kNoAnno;
    e.attachAnnotation(annotation, kind);
    e.setDimensionStyle(idOf(s.Habs()));
}

// ---- dimensions ----------------------------------------------------------------------

DwgReader::Impl::DimensionHead DwgReader::Impl::readDimensionHead(DwgRecordRead& rec, db::Dimension& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    // Carries the text position, the elevation and the flags to readDimensionTail. Each dimension
    // kind calls the head, reads its own points and then calls the tail with this.
    DimensionHead head;
    if (s.r2010())
        r.RC(); // class version
    e.setNormal(r.BD3v());
    head.textPosition = r.RD2();
    head.elevation = r.BD();
    e.setElevation(head.elevation);
    head.flags = r.RC();
    e.setDimensionText(s.T());
    e.setTextRotation(r.BD());
    e.setHorizontalRotation(r.BD());
    // The insertion scale and rotation are passed over, but reading them keeps the fields behind
    // them in step.
    r.BD3(); // insertion scale
    r.BD();  // insertion rotation
    if (s.r2000()) {
        e.setTextAttachment(r.BS());
        e.setTextLineSpacingStyle(r.BS());
        e.setTextLineSpacingFactor(r.BD());
        e.setStoredMeasurement(r.BD());
    }
    if (s.r2007()) {
        r.B();
        r.B(); // flipped arrows
        r.B();
    }
    const ge::Point2d clone = r.RD2();
    e.setDimBlockPosition(ge::Point3d(clone.x, clone.y, 0.0));
    return head;
}

// Applies what the head kept and reads the handles, so it must come after all data of the
// dimension kind. Style and dimension block follow the common handles in this order.
void DwgReader::Impl::readDimensionTail(DwgRecordRead& rec, db::Dimension& e, const DimensionHead& head)
{
    e.setTextPosition(ge::Point3d(head.textPosition.x, head.textPosition.y, head.elevation));
    // Bit 1 of the flags says that the text is at its default place. The whole value is stored as
    // well.
    e.setUsingDefaultTextPosition(head.flags & 1);
    e.setDimensionFlags(head.flags);
    readHandles(rec);
    e.setDimensionStyle(idOf(rec.s.Habs()));
    e.setDimBlockId(idOf(rec.s.Habs()));
}

void DwgReader::Impl::readOrdinateDimension(DwgRecordRead& rec, db::OrdinateDimension& e)
{
    const DimensionHead head = readDimensionHead(rec, e);
    BitReader& r = rec.s.dat;
    e.setOrigin(r.BD3());
    e.setDefiningPoint(r.BD3());
    e.setLeaderEndPoint(r.BD3());
    // The lowest bit chooses the axis: set for x, clear for y.
    if (r.RC() & 1)
        e.useXAxis();
    else
        e.useYAxis();
    readDimensionTail(rec, e, head);
}

void DwgReader::Impl::readAlignedDimension(DwgRecordRead& rec, db::AlignedDimension& e)
{
    const DimensionHead head = readDimensionHead(rec, e);
    BitReader& r = rec.s.dat;
    e.setXLine1Point(r.BD3());
    e.setXLine2Point(r.BD3());
    e.setDimLinePoint(r.BD3());
    e.setOblique(r.BD());
    // Linear dimensions have one more angle behind the oblique one. The cast holds because the
    // table of kinds makes a RotatedDimension for this type number, and readRotatedDimension
    // passes one in.
    if (rec.type == kTypeDimLinear)
        static_cast<db::RotatedDimension&>(e).setRotation(r.BD());
    readDimensionTail(rec, e, head);
}

void DwgReader::Impl::readRotatedDimension(DwgRecordRead& rec, db::RotatedDimension& e)
{
    readAlignedDimension(rec, e);
}

void DwgReader::Impl::readAngular3PointDimension(DwgRecordRead& rec, db::Angular3PointDimension& e)
{
    const DimensionHead head = readDimensionHead(rec, e);
    BitReader& r = rec.s.dat;
    e.setArcPoint(r.BD3());
    e.setXLine1Point(r.BD3());
    e.setXLine2Point(r.BD3());
    e.setCenterPoint(r.BD3());
    readDimensionTail(rec, e, head);
}

void DwgReader::Impl::readAngular2LineDimension(DwgRecordRead& rec, db::Angular2LineDimension& e)
{
    const DimensionHead head = readDimensionHead(rec, e);
    BitReader& r = rec.s.dat;
    // The arc point is stored flat, unlike the four line ends, and takes its z from the head's
    // elevation.
    const ge::Point2d arc = r.RD2();
    e.setArcPoint(ge::Point3d(arc.x, arc.y, head.elevation));
    e.setXLine1Start(r.BD3());
    e.setXLine1End(r.BD3());
    e.setXLine2Start(r.BD3());
    e.setXLine2End(r.BD3());
    readDimensionTail(rec, e, head);
}

void DwgReader::Impl::readRadialDimension(DwgRecordRead& rec, db::RadialDimension& e)
{
    const DimensionHead head = readDimensionHead(rec, e);
    BitReader& r = rec.s.dat;
    e.setCenter(r.BD3());
    e.setChordPoint(r.BD3());
    e.setLeaderLength(r.BD());
    readDimensionTail(rec, e, head);
}

void DwgReader::Impl::readDiametricDimension(DwgRecordRead& rec, db::DiametricDimension& e)
{
    const DimensionHead head = readDimensionHead(rec, e);
    BitReader& r = rec.s.dat;
    e.setChordPoint(r.BD3());
    e.setFarChordPoint(r.BD3());
    e.setLeaderLength(r.BD());
    readDimensionTail(rec, e, head);
}

void DwgReader::Impl::readArcDimension(DwgRecordRead& rec, db::ArcDimension& e)
{
    const DimensionHead head = readDimensionHead(rec, e);
    BitReader& r = rec.s.dat;
    e.setArcPoint(r.BD3());
    e.setXLine1Point(r.BD3());
    e.setXLine2Point(r.BD3());
    e.setCenterPoint(r.BD3());
    // Up to here the points are those of a three-point angular dimension; the fields from here on
    // belong to arc dimensions alone. The leader points are read whether or not the leader flag is
    // set.
    e.setIsPartial(r.B());
    e.setArcStartParam(r.BD());
    e.setArcEndParam(r.BD());
    e.setHasLeader(r.B());
    e.setLeader1Point(r.BD3());
    e.setLeader2Point(r.BD3());
    readDimensionTail(rec, e, head);
}

// ---- viewports, light-weight polylines, hatches --------------------------------------

void DwgReader::Impl::readViewport(DwgRecordRead& rec, db::Viewport& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    e.setCenterPoint(r.BD3());
    // Sizes and view values the core refuses (negative, zero) keep their defaults.
    const double width = r.BD();
    const double height = r.BD();
    // Zero passes for width and height, but the view height further down must be greater than
    // zero.
    if (width >= 0.0)
        e.setWidth(width);
    if (height >= 0.0)
        e.setHeight(height);
    uint32_t numFrozen = 0;
    if (s.r2000()) {
        e.setViewTarget(r.BD3());
        const ge::Vector3d dir = r.BD3v();
        if (!dir.isZeroLength())
            e.setViewDirection(dir);
        e.setTwistAngle(r.BD());
        const double viewHeight = r.BD();
        if (viewHeight > 0.0)
            e.setViewHeight(viewHeight);
        e.setLensLength(r.BD());
        const double front = r.BD();
        const double back = r.BD();
        e.setClipDistances(front, back);
        const double snapAngle = r.BD();
        e.setViewCenter(r.RD2());
        const ge::Point2d snapBase = r.RD2();
        const ge::Point2d snap = r.RD2();
        const ge::Point2d grid = r.RD2();
        e.setSnapAndGrid(snapBase, ge::Vector2d(snap.x, snap.y), ge::Vector2d(grid.x, grid.y), snapAngle);
        r.BS(); // circle zoom
        if (s.r2007())
            r.BS(); // grid major
        // The count is in the data, the layers themselves come after the common handles. It stays
        // 0 for files before R2000.
        numFrozen = r.BL();
        if (uint64_t(numFrozen) * 8 > s.hp->remaining())
            corruptEntity(rec.handle, "too many frozen layers");
        const uint32_t status = r.BL();
        e.setStatusFlags(status);
        // The bit 0x20000 means off, so it is inverted.
        e.setOn(!(status & 0x20000));
        e.setPlotStyleSheet(s.T());
        e.setRenderMode(r.RC());
        r.B(); // UCS at origin
        r.B(); // UCS per viewport
        const ge::Point3d origin = r.BD3();
        const ge::Vector3d xAxis = r.BD3v();
        const ge::Vector3d yAxis = r.BD3v();
        e.setUcs(origin, xAxis, yAxis);
        e.setElevation(r.BD());
        r.BS(); // orthographic UCS type
        if (s.r2004())
            r.BS(); // shade plot mode
        if (s.r2007()) {
            r.B();   // default lighting on
            r.RC();  // default lighting type
            r.BD();  // brightness
            r.BD();  // contrast
            s.CMC(); // ambient light colour
        }
    }
    readHandles(rec);
    if (!s.r2000()) {
        s.Habs(); // viewport entity header
    } else {
        db::ObjectIdArray frozen;
        frozen.reserve(numFrozen);
        // The frozen layers come first in the handle stream, so a wrong count would shift the clip
        // entity and the UCS handles behind them.
        for (uint32_t i = 0; i < numFrozen; ++i)
            frozen.push_back(idOf(s.Habs()));
        e.setFrozenLayers(frozen);
        e.setNonRectClipEntityId(idOf(s.Habs()));
        if (ver == FileVersion::R2000)
            s.Habs(); // viewport entity header
        const db::ObjectId named = idOf(s.Habs());
        const db::ObjectId base = idOf(s.Habs());
        e.setUcsIds(named, base);
        if (s.r2007()) {
            s.Habs(); // background
            e.setVisualStyleId(idOf(s.Habs()));
        }
    }
}

void DwgReader::Impl::readLwPolyline(DwgRecordRead& rec, db::Polyline& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    // The flags say which fields exist. 0x214 is 512 + 16 + 4: a constant width and bulges are
    // stored, and the polyline is closed.
    const int flags = r.BS();
    double constWidth = 0.0;
    if (flags & 4)
        constWidth = r.BD();
    if (flags & 8)
        e.setElevation(r.BD());
    if (flags & 2)
        e.setThickness(r.BD());
    if (flags & 1)
        e.setNormal(r.BD3v());
    const uint32_t numPoints = r.BL();
    uint32_t numBulges = 0, numIds = 0, numWidths = 0;
    if (flags & 16)
        numBulges = r.BL();
    if (s.r2010() && (flags & 1024))
        numIds = r.BL();
    if (flags & 32)
        numWidths = r.BL();
    // The counts all stand before the arrays, so one test covers them together, with at least two
    // bits for each entry.
    if ((uint64_t(numPoints) + numBulges + numIds + numWidths) * 2 > r.remaining())
        corruptEntity(rec.handle, "too many polyline points");
    std::vector<db::Polyline::Vertex> v(numPoints);
    for (uint32_t i = 0; i < numPoints; ++i) {
        // The first point is stored in full. From R2000 on each later one is coded against its
        // predecessor, so the points must be read in order.
        if (!s.r2000() || i == 0)
            v[i].point = r.RD2();
        else
            v[i].point = r.DD2(v[i - 1].point);
    }
    for (uint32_t i = 0; i < numBulges; ++i) {
        const double b = r.BD();
        // Entries beyond the number of points are read, to stay in step, but not stored.
        if (i < numPoints)
            v[i].bulge = b;
    }
    for (uint32_t i = 0; i < numIds; ++i) {
        const int32_t id = int32_t(r.BL());
        if (i < numPoints)
            v[i].identifier = id;
    }
    for (uint32_t i = 0; i < numWidths; ++i) {
        const double w0 = r.BD();
        const double w1 = r.BD();
        if (i < numPoints) {
            v[i].startWidth = w0;
            v[i].endWidth = w1;
        }
    }
    e.setVertices(v);
    e.setClosed(flags & 512);
    e.setPlinegen(flags & 128);
    // Set after the vertices and only when the flag announced a width; without it the widths of
    // the single vertices stand.
    if (flags & 4)
        e.setConstantWidth(constWidth);
    readHandles(rec);
}

void DwgReader::Impl::readHatch(DwgRecordRead& rec, db::Hatch& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    bool gradient = false;
    QString gradientName;
    double gAngle = 0.0, gShift = 0.0, gTint = 0.0;
    bool gOneColor = false;
    std::vector<db::Hatch::GradientColor> gColors;
    if (s.r2004()) {
        // These fields are stored for each hatch from 2004 on, so they are read even when there is
        // no gradient. Only the end of the function asks whether to use them.
        gradient = r.BL() != 0;
        r.BL();
        gAngle = r.BD();
        gShift = r.BD();
        gOneColor = r.BL() != 0;
        gTint = r.BD();
        const uint32_t n = r.BL();
        if (uint64_t(n) * 4 > r.remaining())
            corruptEntity(handle, "too many gradient colours");
        for (uint32_t i = 0; i < n; ++i) {
            db::Hatch::GradientColor c;
            c.value = r.BD();
            c.color = s.CMC();
            gColors.push_back(c);
        }
        gradientName = s.T();
    }
    e.setElevation(r.BD());
    e.setNormal(r.BD3v());
    const QString name = s.T();
    const bool solid = r.B();
    const bool associative = r.B();
    const uint32_t numPaths = r.BL();
    if (uint64_t(numPaths) * 4 > r.remaining())
        corruptEntity(handle, "too many hatch loops");
    std::vector<db::HatchLoop> loops;
    std::vector<uint32_t> handleCounts;
    // Becomes true if any loop has bit 4. Then a pixel size is stored after the pattern, which has
    // to be read exactly in that case.
    bool derived = false;
    for (uint32_t p = 0; p < numPaths; ++p) {
        db::HatchLoop loop;
        loop.type = int(r.BL());
        if (loop.type & 4)
            derived = true;
        // Bit 2 marks a loop given as a polyline; without it the loop is a list of edges.
        if (!(loop.type & 2)) {
            const uint32_t numSegs = r.BL();
            if (uint64_t(numSegs) * 8 > r.remaining())
                corruptEntity(handle, "too many hatch edges");
            for (uint32_t k = 0; k < numSegs; ++k) {
                db::HatchEdge ed;
                const int t = r.RC();
                switch (t) {
                case 1:
                    ed.type = db::HatchEdge::kLine;
                    ed.start = r.RD2();
                    ed.end = r.RD2();
                    break;
                case 2:
                    ed.type = db::HatchEdge::kCirArc;
                    ed.center = r.RD2();
                    ed.radius = r.BD();
                    ed.startAngle = r.BD();
                    ed.endAngle = r.BD();
                    ed.ccw = r.B();
                    break;
                case 3: {
                    ed.type = db::HatchEdge::kEllArc;
                    ed.center = r.RD2();
                    const ge::Point2d m = r.RD2();
                    ed.majorAxis = ge::Vector2d(m.x, m.y);
                    ed.minorRatio = r.BD();
                    ed.startAngle = r.BD();
                    ed.endAngle = r.BD();
                    ed.ccw = r.B();
                    break;
                }
                case 4: {
                    ed.type = db::HatchEdge::kSpline;
                    ed.degree = int(r.BL());
                    ed.rational = r.B();
                    ed.periodic = r.B();
                    const uint32_t nk = r.BL();
                    const uint32_t nc = r.BL();
                    // The counts are tested together before the loops, at two bits each at least.
                    if ((uint64_t(nk) + nc) * 2 > r.remaining())
                        corruptEntity(handle, "too many spline points");
                    for (uint32_t i = 0; i < nk; ++i)
                        ed.knots.push_back(r.BD());
                    for (uint32_t i = 0; i < nc; ++i) {
                        ed.controlPoints.push_back(r.RD2());
                        if (ed.rational)
                            ed.weights.push_back(r.BD());
                    }
                    if (s.r2013()) {
                        const uint32_t nf = r.BL();
                        if (uint64_t(nf) * 128 > r.remaining())
                            corruptEntity(handle, "too many fit points");
                        for (uint32_t i = 0; i < nf; ++i)
                            ed.fitPoints.push_back(r.RD2());
                        // The two tangents are stored only when there are fit points.
                        if (nf) {
                            const ge::Point2d a = r.RD2();
                            const ge::Point2d b = r.RD2();
                            ed.startTangent = ge::Vector2d(a.x, a.y);
                            ed.endTangent = ge::Vector2d(b.x, b.y);
                        }
                    }
                    break;
                }
                // The length of an unknown edge is not known, so the reading cannot go on behind
                // it.
                default: corruptEntity(handle, "bad hatch edge");
                }
                loop.edges.push_back(ed);
            }
        } else {
            const bool bulges = r.B();
            loop.closed = r.B();
            const uint32_t n = r.BL();
            if (uint64_t(n) * 128 > r.remaining())
                corruptEntity(handle, "too many hatch vertices");
            for (uint32_t i = 0; i < n; ++i) {
                loop.vertices.push_back(r.RD2());
                // A bulge follows its own vertex. Without bulges nothing is read and zeros are put
                // in, which are cleared after the loop.
                loop.bulges.push_back(bulges ? r.BD() : 0.0);
            }
            if (!bulges)
                loop.bulges.clear();
        }
        // Kept by loop index, since the boundary objects are read from the handle stream after all
        // the data.
        handleCounts.push_back(r.BL());
        loops.push_back(std::move(loop));
    }
    const int style = r.BS();
    const int patternType = r.BS();
    std::vector<db::HatchPatternLine> lines;
    double angle = 0.0, scale = 1.0;
    bool dbl = false;
    // A solid fill stores no pattern fields at all, and angle and scale keep their defaults.
    if (!solid) {
        angle = r.BD();
        scale = r.BD();
        dbl = r.B();
        const unsigned n = r.BS();
        for (unsigned i = 0; i < n; ++i) {
            db::HatchPatternLine l;
            l.angle = r.BD();
            l.base = r.BD2();
            const ge::Point2d o = r.BD2();
            l.offset = ge::Vector2d(o.x, o.y);
            const unsigned nd = r.BS();
            for (unsigned k = 0; k < nd; ++k)
                l.dashes.push_back(r.BD());
            lines.push_back(std::move(l));
        }
    }
    if (derived)
        e.setPixelSize(r.BD());
    // A seed is two raw doubles, 128 bits, so a count above what is left is refused before the
    // loop.
    const uint32_t numSeeds = r.BL();
    if (uint64_t(numSeeds) * 128 > r.remaining())
        corruptEntity(handle, "too many seed points");
    std::vector<ge::Point2d> seeds;
    for (uint32_t i = 0; i < numSeeds; ++i)
        seeds.push_back(r.RD2());
    readHandles(rec);
    // Must follow the order of the loops. Each count is tested against what is left after the
    // loops before it.
    for (size_t i = 0; i < loops.size(); ++i) {
        if (uint64_t(handleCounts[i]) * 8 > s.hp->remaining())
            corruptEntity(handle, "too many boundary objects");
        for (uint32_t k = 0; k < handleCounts[i]; ++k)
            loops[i].sourceIds.push_back(idOf(s.Habs()));
    }
    // A pattern without its lines is looked up in the pattern file, whose cache is shared.
    if (onWorker() && !solid && lines.empty())
        throw DeferToMain{};
    e.setHatchStyle(db::Hatch::HatchStyle(style >= 0 && style <= 2 ? style : 0));
    e.setPatternAsRead(db::Hatch::HatchPatternType(patternType >= 0 && patternType <= 2 ? patternType : 1), name, solid,
                       angle, scale, dbl, lines);
    for (const db::HatchLoop& l : loops)
        e.appendLoop(l);
    e.setAssociative(associative);
    e.setSeedPoints(seeds);
    if (gradient) {
        e.setHatchObjectType(db::Hatch::kGradientObject);
        e.setGradient(gradientName, gAngle, gShift, gOneColor, gTint, gColors);
    }
}

// ---- kept entities and the table of kinds -----------------------------------------------

void DwgReader::Impl::readKeptEntity(DwgStreams& s, db::ProxyEntity* e, DwgObjectInfo& oi)
{
    // Reads the two common parts with nothing between them, as it does not know the layout of the
    // kind's data. It serves a record that is kept as a proxy.
    DwgEntityFlags f;
    readEntityCommon(s, e, f);
    // Marks where the unread data of the entity begins. The range noted at the end runs from here
    // to the last common handle read.
    const uint64_t ownData = s.dat.pos();
    readEntityHandles(s, e, oi, f);
    keptEntityBits = {ownData, s.hp->pos()};
}

namespace {

using namespace dwg_read_kinds;
using Impl = DwgReader::Impl;

// Entities by fixed type, then by class; a kind of a class may have rows of several ranges
// of versions. Rows marked kKeptOnFailure keep a record whose data they do not follow as a
// proxy with its data.
constexpr DwgReadKind kEntityKinds[] = {
    entityKind<db::Text, &Impl::readText>(kTypeText),
    entityKind<db::Attribute, &Impl::readAttribute<db::Attribute>>(kTypeAttrib),
    entityKind<db::AttributeDefinition, &Impl::readAttribute<db::AttributeDefinition>>(kTypeAttdef),
    entityKind<db::ProxyEntity, &Impl::readBlockMarker>(kTypeBlock),
    entityKind<db::ProxyEntity, &Impl::readBlockMarker>(kTypeEndblk),
    entityKind<db::SequenceEnd, &Impl::readSequenceEnd>(kTypeSeqend),
    entityKind<db::BlockReference, &Impl::readInsert>(kTypeInsert),
    entityKind<db::MInsertBlock, &Impl::readMInsert>(kTypeMinsert),
    entityKind<db::Vertex2d, &Impl::readVertex2d>(kTypeVertex2d),
    entityKind<db::Vertex3d, &Impl::readVertex3d>(kTypeVertex3d),
    entityKind<db::PolygonMeshVertex, &Impl::readPolygonMeshVertex>(kTypeVertexMesh),
    entityKind<db::PolyFaceMeshVertex, &Impl::readPolyFaceMeshVertex>(kTypeVertexPface),
    entityKind<db::FaceRecord, &Impl::readFaceRecord>(kTypeVertexPfaceFace),
    entityKind<db::Polyline2d, &Impl::readPolyline2d>(kTypePolyline2d),
    entityKind<db::Polyline3d, &Impl::readPolyline3d>(kTypePolyline3d),
    entityKind<db::Arc, &Impl::readArc>(kTypeArc),
    entityKind<db::Circle, &Impl::readCircle>(kTypeCircle),
    entityKind<db::Line, &Impl::readLine>(kTypeLine),
    entityKind<db::OrdinateDimension, &Impl::readOrdinateDimension>(kTypeDimOrdinate),
    entityKind<db::RotatedDimension, &Impl::readRotatedDimension>(kTypeDimLinear),
    entityKind<db::AlignedDimension, &Impl::readAlignedDimension>(kTypeDimAligned),
    entityKind<db::Angular3PointDimension, &Impl::readAngular3PointDimension>(kTypeDimAng3pt),
    entityKind<db::Angular2LineDimension, &Impl::readAngular2LineDimension>(kTypeDimAng2ln),
    entityKind<db::RadialDimension, &Impl::readRadialDimension>(kTypeDimRadius),
    entityKind<db::DiametricDimension, &Impl::readDiametricDimension>(kTypeDimDiameter),
    entityKind<db::Point, &Impl::readPoint>(kTypePoint),
    entityKind<db::Face, &Impl::readFace>(kType3dFace),
    entityKind<db::PolyFaceMesh, &Impl::readPolyFaceMesh>(kTypePolylinePface),
    entityKind<db::PolygonMesh, &Impl::readPolygonMesh>(kTypePolylineMesh),
    entityKind<db::Solid, &Impl::readSolid>(kTypeSolid),
    entityKind<db::Trace, &Impl::readSolid>(kTypeTrace),
    entityKind<db::Viewport, &Impl::readViewport>(kTypeViewport),
    entityKind<db::Ellipse, &Impl::readEllipse>(kTypeEllipse),
    entityKind<db::Spline, &Impl::readSpline>(kTypeSpline),
    entityKind<db::Region, &Impl::readModelerGeometry>(kTypeRegion),
    entityKind<db::Solid3d, &Impl::readModelerGeometry>(kType3dSolid),
    entityKind<db::Body, &Impl::readModelerGeometry>(kTypeBody),
    entityKind<db::Ray, &Impl::readRayOrXline<db::Ray>>(kTypeRay),
    entityKind<db::Xline, &Impl::readRayOrXline<db::Xline>>(kTypeXline),
    entityKind<db::MText, &Impl::readMText>(kTypeMtext),
    entityKind<db::Leader, &Impl::readLeader>(kTypeLeader),
    entityKind<db::Fcf, &Impl::readFcf>(kTypeTolerance),
    entityKind<db::Mline, &Impl::readMline>(kTypeMline),
    entityKind<db::Polyline, &Impl::readLwPolyline>(kTypeLwpline),
    entityKind<db::Hatch, &Impl::readHatch>(kTypeHatch),
    entityKind<db::Wipeout, &Impl::readWipeout>("WIPEOUT"),
    entityKind<db::Light, &Impl::readLight>("LIGHT"),
    entityKind<db::Polyline, &Impl::readLwPolyline>("LWPOLYLINE"),
    entityKind<db::Hatch, &Impl::readHatch>("HATCH"),
    entityKind<db::ArcDimension, &Impl::readArcDimension>("ARC_DIMENSION"),
    entityKind<db::MLeader, &Impl::readMLeader>("MULTILEADER", kKeptOnFailure),
    entityKind<db::Table, &Impl::readTable>("ACAD_TABLE", kKeptOnFailure, FileVersion::R13, FileVersion::R2007),
    entityKind<db::Table, &Impl::readTable2010>("ACAD_TABLE", kKeptOnFailure, FileVersion::R2010),
};

} // namespace

// The span points at a constant table that lives as long as the program, so the caller may keep
// it.
std::span<const DwgReadKind> entityReadKinds() { return kEntityKinds; }

} // namespace cad::dwg
