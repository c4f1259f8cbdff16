// Entities of an AC1021 file: the common entity data and the entity kinds of the core.

#include "cad/Error.h"
#include "cad/db/Arc.h"
#include "cad/db/Attribute.h"
#include "cad/db/BlockReference.h"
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
#include "cad/db/Table.h"
#include "cad/db/Text.h"
#include "cad/db/Viewport.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgCrc.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgUtil.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <cmath>

namespace cad::dwg {

namespace dwg_write_entities {

// Writes drawing entities as bit-packed records. beginEntity starts a record and sets the cur...
// state through commonEntity, the kind's writer adds its fields, commonEntityHandles reads that
// state to add the matching handles, and endEntity closes the record. Flags in the data announce
// handles that come later, so the calls can't be reordered. Kinds with sub-records, such as block
// references and heavy polylines, run the sequence themselves, and the table at the end pairs
// classes with writers. isZeroBits compares the bit pattern, so -0.0 does not count as zero and
// keeps its sign in the output.
bool isZeroBits(double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return v == 0;
}

} // namespace dwg_write_entities

using namespace dwg_write_entities;

// ---- common entity data --------------------------------------------------------------

int DwgWriter::Impl::entMode(const db::Entity* e) const
{
    // A null owner becomes 0, and the tests below check for that first, so it can't match a space
    // handle that is itself 0. Mode 0 obliges commonEntityHandles to write the owner; modes 1 and
    // 2 imply it.
    const uint64_t owner = e->ownerId().isNull() ? 0 : e->ownerId().getHandle().value();
    if (owner && owner == hModelSpace)
        return 2;
    if (owner && owner == hPaperSpace)
        return 1;
    return 0;
}

// Writes the data every entity starts with and leaves in curEntMode, curBookColor, curLtFlags,
// curPlotFlags, curMatFlags and curShadow what commonEntityHandles needs to write the matching
// handles.
void DwgWriter::Impl::commonEntity(const db::Entity* e, const QByteArray* graphics)
{
    // A bare record is a made-up sub-record that borrows another entity's properties. It gets no
    // extended data, reactors or extension dictionary, since those belong to the entity it borrows
    // from.
    if (curBare)
        dat.BS(0);
    else
        writeEed(e);
    if (graphics && !graphics->isEmpty()) {
        dat.B(true);
        dat.RL(uint32_t(graphics->size()));
        dat.bytes(graphics->constData(), size_t(graphics->size()));
    } else {
        dat.B(false);
    }
    dat.BB(unsigned(curEntMode));
    // Only live reactors are counted, because commonEntityHandles writes a handle for just those.
    // Both places must filter alike.
    dat.BL(curBare ? 0 : uint32_t(liveHandles(e->getPersistentReactors()).size()));
    // The bit is set when the dictionary is missing, so false announces a handle.
    dat.B(curBare || !hasXdic(e));
    // Colour: index with flags, the packed value for true colours (a colour-book colour names
    // its DBCOLOR record instead, among the handles), the transparency.
    const cm::Color& c = e->color();
    unsigned flags = 0;
    unsigned index = unsigned(c.colorIndex()) & 0x1FF;
    curBookColor = bookColorRecord(e);
    // 0xC0 announces a colour handle, 0x80 a packed value. A book colour that has no usable record
    // falls through to the packed value, so the entity keeps its colour.
    if (curBookColor)
        flags |= 0xC0;
    else if (c.isByColor())
        flags |= 0x80;
    if (e->transparency() != 0)
        flags |= 0x20;
    // The index fills the low nine bits and the flags the high byte: index 256 with a transparency
    // gives 0x0100 | 0x2000 = 0x2100.
    dat.BS(uint16_t(index | (flags << 8)));
    // Both bits must be compared, since 0xC0 contains 0x80 and a book colour has no packed value
    // here.
    if ((flags & 0xC0) == 0x80)
        dat.BL(c.packed());
    if (flags & 0x20)
        dat.BL(e->transparency());
    dat.BD(e->linetypeScale());
    const uint64_t lt = e->linetypeId().isNull() ? 0 : e->linetypeId().getHandle().value();
    // The three common linetypes fit in the two bits alone: 0 for ByLayer or none, 1 for ByBlock,
    // 2 for Continuous. Only 3 makes commonEntityHandles add a handle.
    curLtFlags = lt == 0 || lt == hLtByLayer ? 0 : lt == hLtByBlock ? 1 : lt == hLtContinuous ? 2 : 3;
    dat.BB(unsigned(curLtFlags));
    // A reference to an object that is not live is dropped here by writing 0, so no handle to a
    // missing record follows. The material below works the same way.
    curPlotFlags = isLive(e->plotStyleNameId()) ? 3 : 0;
    dat.BB(unsigned(curPlotFlags));
    curMatFlags = isLive(e->materialId()) ? 3 : 0;
    dat.BB(unsigned(curMatFlags));
    curShadow = e->shadowFlags() & 0xFF;
    dat.RC(uint8_t(curShadow));
    dat.BS(e->visibility() == db::kInvisible ? 1 : 0);
    dat.RC(uint8_t(lineWeightToIndex(int(e->lineWeight()))));
}

// Returns the handle of the record that holds the entity's book colour, or 0 if its colour has to
// be written in place.
uint64_t DwgWriter::Impl::bookColorRecord(const db::Entity* e) const
{
    if (bookColorRecords.empty())
        return 0;
    const cm::Color* c = &e->color();
    // A proxy may keep a book colour in its own data, and that one takes precedence over the
    // colour of the entity.
    if (auto* kept = dynamic_cast<const db::ProxyEntity*>(e); kept && kept->proxyData().bookColor)
        c = &*kept->proxyData().bookColor;
    if (!c->isByColor() || (c->bookName().isEmpty() && c->colorName().isEmpty()))
        return 0;
    const auto it = bookColorRecords.find({c->rgb(), c->colorName(), c->bookName()});
    // A record that is left out or goes out as a proxy can't serve as a colour record, so it
    // counts as not found.
    if (it == bookColorRecords.end() || dropped.count(it->second) || asProxy.count(it->second))
        return 0;
    return it->second;
}

// Writes the handles announced by commonEntity. A reader takes them by position, so each condition
// here must repeat the one behind its flag or count: colour, owner, reactors, dictionary, layer,
// linetype, material, shadow, plot style. It relies on the state of the record begun last.
void DwgWriter::Impl::commonEntityHandles(const db::Entity* e)
{
    if (curBookColor)
        H(kHardPointer, curBookColor);
    // Entities directly in model or paper space need no owner handle. For a sub-record the owner
    // handed to beginEntity wins over that of the entity it borrows from.
    if (curEntMode == 0)
        H(kSoftPointer, curOwner ? curOwner : (e->ownerId().isNull() ? 0 : e->ownerId().getHandle().value()));
    if (!curBare) {
        for (uint64_t h : liveHandles(e->getPersistentReactors()))
            H(kSoftPointer, h);
        if (hasXdic(e))
            H(kHardOwner, e->extensionDictionary());
    }
    // The layer has no flag in the data and its handle is expected in each record, so an entity
    // without one goes to layer zero.
    if (e->layerId().isNull())
        H(kHardPointer, db->getLayerZeroId());
    else
        H(kHardPointer, e->layerId());
    if (curLtFlags == 3)
        H(kHardPointer, e->linetypeId());
    if (curMatFlags == 3)
        H(kHardPointer, e->materialId());
    // Shadow value 3 calls for a handle, and a null one holds its place so that the plot style
    // after it is still read correctly.
    if (curShadow == 3)
        H(kHardPointer, uint64_t(0));
    if (curPlotFlags == 3)
        H(kHardPointer, e->plotStyleNameId());
}

// Starts a record. With only type and entity given it is the entity's own; handle, owner and bare
// serve sub-records that have no object in the drawing and take layer, colour and the like from e.
void DwgWriter::Impl::beginEntity(int type, const db::Entity* e, uint64_t handle, uint64_t owner, bool bare)
{
    beginObject(type, handle ? handle : e->getHandle().value());
    // These must be set before commonEntity, which reads curBare and curEntMode. A given owner
    // forces mode 0, because the sub-record belongs to its parent and not to the space the parent
    // lies in.
    curBare = bare;
    curOwner = owner;
    curEntMode = owner ? 0 : entMode(e);
    commonEntity(e, nullptr);
}

void DwgWriter::Impl::endEntity(const db::Entity* e)
{
    endObject();
    (void)e;
    curBare = false;
    curOwner = 0;
}

// ---- entity kinds --------------------------------------------------------------------

bool DwgWriter::canWrite(const db::Object* obj)
{
    // A class without an entry can't be written. An entry without a test of its own accepts every
    // object of its class.
    const DwgWriteKind* kind = writeKindOf(obj);
    return kind && (!kind->can || kind->can(*obj));
}

// Writes an end-of-sequence record for a parent that has no live one. The parent serves as the
// model for layer and colour, and being bare keeps its extended data from being copied.
void DwgWriter::Impl::writeSeqend(const db::Entity* like, uint64_t handle, uint64_t owner)
{
    beginEntity(kTypeSeqend, like, handle, owner, true);
    commonEntityHandles(like);
    endEntity(like);
}

// Writes the part shared by texts, attributes and attribute definitions. A leading byte marks the
// fields left at their defaults, and those are then skipped, so each bit must agree with the test
// in front of its field.
void DwgWriter::Impl::writeTextData(const db::Text* t)
{
    const ge::Point3d p = t->position();
    const ge::Point3d a = t->alignmentPoint();
    // Left out, the alignment point reads as (0,0).
    const bool alignDefault = isZeroBits(a.x) && isZeroBits(a.y);
    // A set bit means left out. Plain text at z 0 with no alignment point, rotation, obliquing or
    // flags, left and baseline modes 0 and width factor 1 gives 0xFF; only position, normal,
    // thickness, height and string follow.
    int df = 0;
    if (isZeroBits(p.z))
        df |= 0x01;
    if (alignDefault)
        df |= 0x02;
    if (isZeroBits(t->oblique()))
        df |= 0x04;
    if (isZeroBits(t->rotation()))
        df |= 0x08;
    if (t->widthFactor() == 1.0)
        df |= 0x10;
    if (t->generationFlags() == 0)
        df |= 0x20;
    if (int(t->horizontalMode()) == 0)
        df |= 0x40;
    if (int(t->verticalMode()) == 0)
        df |= 0x80;
    dat.RC(uint8_t(df));
    if (!(df & 0x01))
        dat.RD(p.z);
    dat.RD2(ge::Point2d(p.x, p.y));
    // The alignment point is coded against the insertion point, so the position has to be written
    // before it.
    if (!(df & 0x02))
        dat.DD2(ge::Point2d(a.x, a.y), ge::Point2d(p.x, p.y));
    dat.BE(t->normal());
    dat.BT(t->thickness());
    if (!(df & 0x04))
        dat.RD(t->oblique());
    if (!(df & 0x08))
        dat.RD(t->rotation());
    dat.RD(t->height());
    if (!(df & 0x10))
        dat.RD(t->widthFactor());
    T(t->textString());
    if (!(df & 0x20))
        dat.BSs(t->generationFlags());
    if (!(df & 0x40))
        dat.BSs(int(t->horizontalMode()));
    if (!(df & 0x80))
        dat.BSs(int(t->verticalMode()));
}

void DwgWriter::Impl::writeLine(const db::Line& e)
{
    const ge::Point3d a = e.startPoint(), b = e.endPoint();
    // One bit stands for both z values, so both must be zero: a line from z 0 to z 5 writes the
    // two of them.
    const bool zZero = isZeroBits(a.z) && isZeroBits(b.z);
    dat.B(zZero);
    dat.RD(a.x);
    // Each end coordinate is coded against the start's, which must come first. In a line from
    // (1,2) to (1,5) the second x equals its default and needs no full double.
    dat.DD(b.x, a.x);
    dat.RD(a.y);
    dat.DD(b.y, a.y);
    if (!zZero) {
        dat.RD(a.z);
        dat.DD(b.z, a.z);
    }
    dat.BT(e.thickness());
    dat.BE(e.normal());
    commonEntityHandles(&e);
}

void DwgWriter::Impl::writeCircle(const db::Circle& e)
{
    dat.BD3(e.center());
    dat.BD(e.radius());
    dat.BT(e.thickness());
    dat.BE(e.normal());
    commonEntityHandles(&e);
}

void DwgWriter::Impl::writeArc(const db::Arc& e)
{
    dat.BD3(e.center());
    dat.BD(e.radius());
    dat.BT(e.thickness());
    dat.BE(e.normal());
    dat.BD(e.startAngle());
    dat.BD(e.endAngle());
    commonEntityHandles(&e);
}

void DwgWriter::Impl::writeEllipse(const db::Ellipse& e)
{
    dat.BD3(e.center());
    dat.BD3(e.majorAxis());
    dat.BD3(e.normal());
    dat.BD(e.radiusRatio());
    dat.BD(e.startParam());
    dat.BD(e.endParam());
    commonEntityHandles(&e);
}

template <class RayOrXline>
void DwgWriter::Impl::writeRayOrXline(const RayOrXline& e)
{
    dat.BD3(e.basePoint());
    dat.BD3(e.unitDir());
    commonEntityHandles(&e);
}

void DwgWriter::Impl::writeSpline(const db::Spline& e)
{
    // A 2007 file makes fit-point splines with chord-length parameters: one made otherwise
    // goes as its control points, which keep its shape.
    const bool fit = e.hasFitData() && !(e.controlPointsFromFit() && e.knotParameterization() != 0);
    dat.BL(fit ? 2 : 1);
    dat.BL(uint32_t(e.degree()));
    if (!fit) {
        // Weights go out only if there is one for each control point. The bit written below tells
        // a reader whether to expect them, and the test keeps the index in the loop within range.
        const bool weighted = e.isRational() && e.weights().size() == e.controlPoints().size();
        dat.B(e.isRational());
        dat.B(e.isClosedFlag());
        dat.B(e.isPeriodicFlag());
        dat.BD(e.knotTolerance());
        dat.BD(e.controlPointTolerance());
        dat.BL(uint32_t(e.knots().size()));
        dat.BL(uint32_t(e.controlPoints().size()));
        dat.B(weighted);
        for (double k : e.knots())
            dat.BD(k);
        for (size_t i = 0; i < e.controlPoints().size(); ++i) {
            dat.BD3(e.controlPoints()[i]);
            if (weighted)
                dat.BD(e.weights()[i]);
        }
    } else {
        dat.BD(e.fitTolerance());
        dat.BD3(e.startFitTangent());
        dat.BD3(e.endFitTangent());
        dat.BL(uint32_t(e.fitPoints().size()));
        for (const ge::Point3d& p : e.fitPoints())
            dat.BD3(p);
    }
    commonEntityHandles(&e);
}

// Takes the database's current text style if the entity names none. The text writers call it after
// commonEntityHandles, since the style is a reference of the kind and not part of the common ones.
void DwgWriter::Impl::writeTextStyleHandle(const db::ObjectId& style)
{
    if (style.isNull())
        H(kHardPointer, db->getTEXTSTYLE());
    else
        H(kHardPointer, style);
}

void DwgWriter::Impl::writeText(const db::Text& e)
{
    writeTextData(&e);
    commonEntityHandles(&e);
    writeTextStyleHandle(e.textStyle());
}

void DwgWriter::Impl::writeAttribute(const db::Attribute& e)
{
    writeTextData(&e);
    T(e.tag());
    dat.BSs(e.fieldLength());
    dat.RC(uint8_t(e.attributeFlags()));
    dat.B(e.lockPositionInBlock());
    commonEntityHandles(&e);
    writeTextStyleHandle(e.textStyle());
}

// Has the attribute's fields with the prompt added after them; the prompt must stay last in the
// data, as the fields before it are laid out the same in both.
void DwgWriter::Impl::writeAttributeDefinition(const db::AttributeDefinition& e)
{
    writeTextData(&e);
    T(e.tag());
    dat.BSs(e.fieldLength());
    dat.RC(uint8_t(e.attributeFlags()));
    dat.B(e.lockPositionInBlock());
    T(e.prompt());
    commonEntityHandles(&e);
    writeTextStyleHandle(e.textStyle());
}

void DwgWriter::Impl::writeMText(const db::MText& e)
{
    dat.BD3(e.location());
    dat.BD3(e.normal());
    dat.BD3(e.direction());
    dat.BD(e.width());
    dat.BD(e.rectHeight());
    dat.BD(e.textHeight());
    dat.BS(uint16_t(e.attachment()));
    dat.BS(uint16_t(e.flowDirection()));
    {
        // Both extents from the text's kept layout metrics (safe on workers).
        const db::MText::LayoutMetrics l = e.layoutMetrics();
        dat.BD(l.actualHeight);
        dat.BD(l.actualWidth);
    }
    T(e.contents());
    dat.BSs(e.lineSpacingStyle());
    dat.BD(e.lineSpacingFactor());
    dat.B(false);
    const uint32_t bg = uint32_t(e.backgroundFlags());
    dat.BL(bg);
    // Only bit 1 brings the background fields along. The flags are written first, so a reader
    // knows whether to expect them.
    if (bg & 1) {
        dat.BD(e.backgroundScaleFactor());
        CMC(e.backgroundFillColor());
        dat.BL(e.backgroundTransparency());
    }
    commonEntityHandles(&e);
    writeTextStyleHandle(e.textStyle());
}

// Handles plain and arrayed block references, opening its own record because an end-of-sequence
// record may have to follow it. The two differ in the type number and in the row and column
// fields.
void DwgWriter::Impl::writeBlockReference(const db::BlockReference& e)
{
    const auto* minsert = kindCast<const db::MInsertBlock>(&e);
    // The live attributes decide everything about the list: the bit, the count, the handles and
    // whether there is a sequence end. If none is live, the reference is written as having no
    // attributes.
    const std::vector<uint64_t> atts = liveHandles(e.attributeIds());
    const bool hasAtts = !atts.empty();
    uint64_t seqend = 0;
    // The handle has to be known now, because the reference names its sequence end before that
    // record is written.
    if (hasAtts)
        seqend = subSeqend(&e, e.seqendId());
    beginEntity(minsert ? kTypeMinsert : kTypeInsert, &e);
    dat.BD3(e.position());
    const ge::Scale3d sc = e.scaleFactors();
    // The two bits choose the shortest form: (1,1,1) gives 3 and nothing more, (1,2,3) gives 1
    // with y and z coded against 1, (2,2,2) gives 2 with one double, and (2,3,4) gives 0 with y
    // and z coded against x. The all-ones case must be tested first, as the next test would take
    // it too.
    if (sc.sx == 1.0 && sc.sy == 1.0 && sc.sz == 1.0) {
        dat.BB(3);
    } else if (sc.sx == 1.0) {
        dat.BB(1);
        dat.DD(sc.sy, 1.0);
        dat.DD(sc.sz, 1.0);
    } else if (sc.sx == sc.sy && sc.sx == sc.sz) {
        dat.BB(2);
        dat.RD(sc.sx);
    } else {
        dat.BB(0);
        dat.RD(sc.sx);
        dat.DD(sc.sy, sc.sx);
        dat.DD(sc.sz, sc.sx);
    }
    dat.BD(e.rotation());
    dat.BD3(e.normal());
    dat.B(hasAtts);
    if (hasAtts)
        dat.BL(uint32_t(atts.size()));
    if (minsert) {
        dat.BSs(minsert->columns());
        dat.BSs(minsert->rows());
        dat.BD(minsert->columnSpacing());
        dat.BD(minsert->rowSpacing());
    }
    commonEntityHandles(&e);
    H(kHardPointer, e.blockTableRecord());
    if (hasAtts) {
        // The attributes follow in the order of the list counted above, and the sequence end
        // closes it.
        for (uint64_t h : atts)
            H(kHardOwner, h);
        H(kHardOwner, seqend);
    }
    endEntity(&e);
    // Records can't be nested, so this waits until the reference is closed. A live sequence end is
    // an object with its own entry in the kind table and must not be written twice.
    if (hasAtts && !isLive(e.seqendId()))
        writeSeqend(&e, seqend, e.getHandle().value());
}

void DwgWriter::Impl::writeVertex2d(const db::Vertex2d& v)
{
    writeVertex2dData(v.data());
    commonEntityHandles(&v);
}

void DwgWriter::Impl::writeVertex3d(const db::Vertex3d& v)
{
    writeMeshPoint(v.data().flags, v.data().position);
    commonEntityHandles(&v);
}

// Writes a 2D or 3D polyline whose vertices are records of their own: first the polyline with the
// handles of its vertices and sequence end, then those sub-records that have no object in the
// drawing.
template <class HeavyPolyline>
void DwgWriter::Impl::writeHeavyPolyline(const HeavyPolyline& p)
{
    constexpr bool is2d = std::is_same_v<HeavyPolyline, db::Polyline2d>;
    const uint64_t handle = p.getHandle().value();
    const size_t numVerts = p.vertexData().size();
    std::vector<uint64_t> verts = liveHandles(p.vertexIds());
    // Vertex data without vertex objects gets objects of its own.
    const bool own = verts.size() != numVerts;
    if (own) {
        verts.clear();
        for (size_t i = 0; i < numVerts; ++i)
            verts.push_back(newHandle());
    }
    // All handles are settled before the record is begun, because it lists them ahead of the
    // records they belong to.
    const uint64_t seqend = subSeqend(&p, p.seqendId());
    if constexpr (is2d) {
        beginEntity(kTypePolyline2d, &p);
        dat.BSs(p.polyFlags());
        dat.BSs(int(p.curveType()));
        dat.BD(p.defaultStartWidth());
        dat.BD(p.defaultEndWidth());
        dat.BT(p.thickness());
        dat.BD(p.elevation());
        dat.BE(p.normal());
    } else {
        beginEntity(kTypePolyline3d, &p);
        dat.RC(uint8_t(p.curveType()));
        dat.RC(uint8_t(p.polyFlags()));
    }
    dat.BL(uint32_t(verts.size()));
    commonEntityHandles(&p);
    for (uint64_t h : verts)
        H(kHardOwner, h);
    H(kHardOwner, seqend);
    endEntity(&p);
    // The made-up vertices take layer and colour from the polyline and name it as their owner.
    // They are bare, so the polyline's extended data and reactors are not repeated at each vertex.
    if (own) {
        for (size_t i = 0; i < numVerts; ++i) {
            if constexpr (is2d) {
                beginEntity(kTypeVertex2d, &p, verts[i], handle, true);
                writeVertex2dData(p.vertexData()[i]);
            } else {
                beginEntity(kTypeVertex3d, &p, verts[i], handle, true);
                writeMeshPoint(p.vertexData()[i].flags, p.vertexData()[i].position);
            }
            commonEntityHandles(&p);
            endEntity(&p);
        }
    }
    // Must use the same test as subSeqend: a handle newly made there needs a record here, and a
    // live object must not get a second one.
    if (!isLive(p.seqendId()))
        writeSeqend(&p, seqend, handle);
}

void DwgWriter::Impl::writeSequenceEnd(const db::SequenceEnd& e) { commonEntityHandles(&e); }

void DwgWriter::Impl::writePoint(const db::Point& e)
{
    dat.BD3(e.position());
    dat.BT(e.thickness());
    dat.BE(e.normal());
    dat.BD(e.ecsRotation());
    commonEntityHandles(&e);
}

// Serves solids and traces. The four corners lie in one plane of the entity's own coordinate
// system, so one elevation, taken from the first corner, is enough, and the corners go in as 2D
// points.
void DwgWriter::Impl::writeSolid(const db::Solid& e)
{
    dat.BT(e.thickness());
    dat.BD(e.ocsPointAt(0).z);
    for (int i = 0; i < 4; ++i) {
        const ge::Point3d p = e.ocsPointAt(i);
        dat.RD2(ge::Point2d(p.x, p.y));
    }
    dat.BE(e.normal());
    commonEntityHandles(&e);
}

// Codes each corner after the first against the one before it, so equal coordinates of neighbours
// stay short. The corners must keep their order.
void DwgWriter::Impl::writeFace(const db::Face& e)
{
    ge::Point3d c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = e.getVertexAt(i);
    const int invisible = e.invisibleEdgeFlags();
    // This bit covers the first corner only. The z of the others is written in either case, coded
    // against the previous corner.
    const bool zZero = isZeroBits(c[0].z);
    dat.B(invisible == 0);
    dat.B(zZero);
    dat.RD(c[0].x);
    dat.RD(c[0].y);
    if (!zZero)
        dat.RD(c[0].z);
    for (int i = 1; i < 4; ++i) {
        dat.DD(c[i].x, c[i - 1].x);
        dat.DD(c[i].y, c[i - 1].y);
        dat.DD(c[i].z, c[i - 1].z);
    }
    // The bit at the start of the data announced whether this field is there; both tests must stay
    // the same.
    if (invisible != 0)
        dat.BSs(invisible);
    commonEntityHandles(&e);
}

void DwgWriter::Impl::writeLeader(const db::Leader& e)
{
    dat.B(false);
    dat.BS(uint16_t(e.annoType()));
    dat.BS(e.isSplined() ? 1 : 0);
    const ge::Point3dArray& pts = e.vertices();
    dat.BL(uint32_t(pts.size()));
    for (const ge::Point3d& p : pts)
        dat.BD3(p);
    dat.BD3(pts.empty() ? ge::Point3d() : pts.front()); // origin of the leader's plane
    dat.BD3(e.normal());
    dat.BD3(e.horizontalDirection());
    dat.BD3(e.blockOffset());
    dat.BD3(e.annotationOffset());
    dat.BD(e.annoHeight());
    dat.BD(e.annoWidth());
    dat.B(e.hookLineOnXDir());
    dat.B(e.hasArrowHead());
    dat.BS(0);
    dat.B(false);
    dat.B(false);
    commonEntityHandles(&e);
    H(kHardPointer, e.annotationObjId());
    // Without a dimension style of its own, the leader refers to the database's current one.
    if (e.dimensionStyle().isNull())
        H(kHardPointer, db->getDIMSTYLE());
    else
        H(kHardPointer, e.dimensionStyle());
}

void DwgWriter::Impl::writeProxyEntity(db::ProxyEntity& p)
{
    // The entity is first offered to writeKeptEntity; only if that declines does the kept record
    // or the proxy form go out through writeProxy.
    if (!writeKeptEntity(&p))
        writeProxy(&p, p.proxyData(), true);
}

void DwgWriter::Impl::writeVertex2dData(const db::Vertex2dData& d)
{
    dat.RC(uint8_t(d.flags));
    dat.BD3(d.position);
    // A negative start width tells a reader that it also holds for the end: 0.5 and 0.5 go out as
    // the single value -0.5. Zero can't carry the sign, so two zero widths are written in full.
    if (d.startWidth == d.endWidth && d.startWidth > 0.0) {
        dat.BD(-d.startWidth);
    } else {
        dat.BD(d.startWidth);
        dat.BD(d.endWidth);
    }
    dat.BD(d.bulge);
    dat.BD(d.tangent);
}

// Gives the handle of the live sequence end or makes a new one. With a new handle the caller has
// to write the record itself, through writeSeqend.
uint64_t DwgWriter::Impl::subSeqend(const db::Entity* parent, const db::ObjectId& seqend)
{
    (void)parent;
    if (isLive(seqend))
        return seqend.getHandle().value();
    return newHandle();
}

// Writes a polyline whose vertices are kept inside its own record. The flag word comes first and
// tells which optional fields and per-vertex lists follow.
void DwgWriter::Impl::writeLwPolyline(const db::Polyline* e)
{
    const std::vector<db::Polyline::Vertex>& v = e->vertices();
    const bool bulges = std::any_of(v.begin(), v.end(), [](const db::Polyline::Vertex& x) { return x.bulge != 0.0; });
    // Widths below zero are unset: the constant width applies.
    const double cw = std::max(0.0, e->getConstantWidth());
    auto width = [&](double w) { return w < 0.0 ? cw : w; };
    // Compares the widths as they take effect. With a constant width of 2, a vertex holding -1
    // counts as 2 and needs no list, but a single start width of 3 makes widths go out for all
    // vertices.
    const bool widths = std::any_of(v.begin(), v.end(), [&](const db::Polyline::Vertex& x) {
        return width(x.startWidth) != cw || width(x.endWidth) != cw;
    });
    // Bits 1, 2, 4, 8, 16 and 32 each announce fields further down; 128 and 512 carry their
    // meaning alone. A closed polyline with a constant width and a bulge gets 4 + 16 + 512 = 532.
    int flags = 0;
    if (cw != 0.0)
        flags |= 4;
    if (e->elevation() != 0.0)
        flags |= 8;
    if (e->thickness() != 0.0)
        flags |= 2;
    const ge::Vector3d n = e->normal();
    if (!(n.x == 0.0 && n.y == 0.0 && n.z == 1.0))
        flags |= 1;
    if (bulges)
        flags |= 16;
    if (widths)
        flags |= 32;
    if (e->isClosed())
        flags |= 512;
    if (e->hasPlinegen())
        flags |= 128;
    dat.BS(uint16_t(flags));
    // The optional fields come in the order 4, 8, 2, 1 and not by bit value, so the sequence of
    // these tests must stay.
    if (flags & 4)
        dat.BD(cw);
    if (flags & 8)
        dat.BD(e->elevation());
    if (flags & 2)
        dat.BD(e->thickness());
    if (flags & 1)
        dat.BD3(n);
    // All counts stand together ahead of the lists. The bulge and width lists have one entry for
    // each vertex, a width entry being a start and an end value.
    dat.BL(uint32_t(v.size()));
    if (flags & 16)
        dat.BL(uint32_t(v.size()));
    if (flags & 32)
        dat.BL(uint32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
        // The first point is written in full, and each later one is coded against the point before
        // it.
        if (i == 0)
            dat.RD2(v[i].point);
        else
            dat.DD2(v[i].point, v[i - 1].point);
    }
    if (flags & 16)
        for (const auto& x : v)
            dat.BD(x.bulge);
    if (flags & 32)
        for (const auto& x : v) {
            dat.BD(width(x.startWidth));
            dat.BD(width(x.endWidth));
        }
    commonEntityHandles(e);
}

// Writes the fields common to all dimensions, then those of the particular kind, then the handles
// of the style and of the block that holds the dimension's graphics.
void DwgWriter::Impl::writeDimension(const db::Dimension* e)
{
    dat.BD3(e->normal());
    const ge::Point3d tp = e->textPosition();
    dat.RD2(ge::Point2d(tp.x, tp.y));
    dat.BD(e->elevation());
    // Bit 1 is cleared and set again from the text position's current state, so a stale bit in the
    // stored flags has no effect. The other flags in the low byte pass through.
    int flag1 = e->dimensionFlags() & ~1;
    if (e->isUsingDefaultTextPosition())
        flag1 |= 1;
    dat.RC(uint8_t(flag1));
    T(e->dimensionText());
    dat.BD(e->textRotation());
    dat.BD(e->horizontalRotation());
    dat.BD3(ge::Vector3d(1, 1, 1));
    dat.BD(0.0);
    dat.BSs(e->textAttachment());
    dat.BSs(e->textLineSpacingStyle());
    dat.BD(e->textLineSpacingFactor());
    dat.BD(e->storedMeasurement());
    dat.B(false);
    dat.B(false);
    dat.B(false);
    const ge::Point3d bp = e->dimBlockPosition();
    dat.RD2(ge::Point2d(bp.x, bp.y));
    // The type number of the current record picks the layout and with it the cast. A further
    // dimension kind needs a case of its own here before it joins the kind table, or it would be
    // cast to ArcDimension.
    switch (objType) {
    case kTypeDimOrdinate: {
        auto* d = static_cast<const db::OrdinateDimension*>(e);
        dat.BD3(d->origin());
        dat.BD3(d->definingPoint());
        dat.BD3(d->leaderEndPoint());
        dat.RC(d->isUsingXAxis() ? 1 : 0);
        break;
    }
    case kTypeDimLinear:
    case kTypeDimAligned: {
        auto* d = static_cast<const db::AlignedDimension*>(e);
        dat.BD3(d->xLine1Point());
        dat.BD3(d->xLine2Point());
        dat.BD3(d->dimLinePoint());
        dat.BD(d->oblique());
        // Linear and aligned dimensions share the fields above; only the linear one adds its
        // rotation.
        if (objType == kTypeDimLinear)
            dat.BD(static_cast<const db::RotatedDimension*>(e)->rotation());
        break;
    }
    case kTypeDimAng3pt: {
        auto* d = static_cast<const db::Angular3PointDimension*>(e);
        dat.BD3(d->arcPoint());
        dat.BD3(d->xLine1Point());
        dat.BD3(d->xLine2Point());
        dat.BD3(d->centerPoint());
        break;
    }
    case kTypeDimAng2ln: {
        auto* d = static_cast<const db::Angular2LineDimension*>(e);
        const ge::Point3d a = d->arcPoint();
        dat.RD2(ge::Point2d(a.x, a.y));
        dat.BD3(d->xLine1Start());
        dat.BD3(d->xLine1End());
        dat.BD3(d->xLine2Start());
        dat.BD3(d->xLine2End());
        break;
    }
    case kTypeDimRadius: {
        auto* d = static_cast<const db::RadialDimension*>(e);
        dat.BD3(d->center());
        dat.BD3(d->chordPoint());
        dat.BD(d->leaderLength());
        break;
    }
    case kTypeDimDiameter: {
        auto* d = static_cast<const db::DiametricDimension*>(e);
        dat.BD3(d->chordPoint());
        dat.BD3(d->farChordPoint());
        dat.BD(d->leaderLength());
        break;
    }
    // Arc dimensions have no fixed type number, as theirs comes from the file's class table, so
    // they can't have a case label and are taken by the default.
    default: {
        auto* d = static_cast<const db::ArcDimension*>(e);
        dat.BD3(d->arcPoint());
        dat.BD3(d->xLine1Point());
        dat.BD3(d->xLine2Point());
        dat.BD3(d->centerPoint());
        dat.B(d->isPartial());
        dat.BD(d->arcStartParam());
        dat.BD(d->arcEndParam());
        dat.B(d->hasLeader());
        dat.BD3(d->leader1Point());
        dat.BD3(d->leader2Point());
        break;
    }
    }
    commonEntityHandles(e);
    if (e->dimensionStyle().isNull())
        H(kHardPointer, db->getDIMSTYLE());
    else
        H(kHardPointer, e->dimensionStyle());
    H(kHardPointer, e->dimBlockId());
}

// Writes a paper-space viewport. Settings the database object is not asked for go in as constants,
// because each place in the layout has to be filled.
void DwgWriter::Impl::writeViewport(const db::Viewport* e)
{
    dat.BD3(e->centerPoint());
    dat.BD(e->width());
    dat.BD(e->height());
    dat.BD3(e->viewTarget());
    dat.BD3(e->viewDirection());
    dat.BD(e->twistAngle());
    dat.BD(e->viewHeight());
    dat.BD(e->lensLength());
    dat.BD(e->frontClipDistance());
    dat.BD(e->backClipDistance());
    dat.BD(e->snapAngle());
    dat.RD2(e->viewCenter());
    dat.RD2(e->snapBase());
    const ge::Vector2d snap = e->snapIncrement();
    const ge::Vector2d grid = e->gridIncrement();
    dat.RD2(ge::Point2d(snap.x, snap.y));
    dat.RD2(ge::Point2d(grid.x, grid.y));
    dat.BS(1000); // circle zoom
    dat.BS(5);    // grid major
    // The list is built once and used for both the count here and the handles at the end, so the
    // two can't differ.
    const std::vector<uint64_t> frozen = liveHandles(e->frozenLayers());
    dat.BL(uint32_t(frozen.size()));
    // Bit 0x20000 marks a viewport that is off.
    uint32_t status = e->statusFlags() & ~0x20000u;
    if (!e->isOn())
        status |= 0x20000u;
    dat.BL(status);
    T(e->plotStyleSheet());
    dat.RC(uint8_t(e->renderMode()));
    dat.B(false); // UCS at origin
    dat.B(true);  // UCS per viewport
    dat.BD3(e->ucsOrigin());
    dat.BD3(e->ucsXAxis());
    dat.BD3(e->ucsYAxis());
    dat.BD(e->elevation());
    dat.BS(0);                      // orthographic UCS type
    dat.BS(0);                      // shade plot mode
    dat.B(true);                    // default lighting on
    dat.RC(1);                      // default lighting type
    dat.BD(0.0);                    // brightness
    dat.BD(0.0);                    // contrast
    CMC(cm::Color::fromIndex(250)); // ambient light colour
    commonEntityHandles(e);
    for (uint64_t h : frozen)
        H(kHardPointer, h);
    H(kHardPointer, e->nonRectClipEntityId());
    H(kHardPointer, e->namedUcsId());
    H(kHardPointer, e->baseUcsId());
    // Null references are written out too, since a reader finds each handle by its position.
    H(kSoftPointer, uint64_t(0)); // background
    H(kHardPointer, e->visualStyleId());
    // Two more references drawings of this version carry, both null here.
    H(kHardPointer, uint64_t(0));
    H(kHardOwner, uint64_t(0)); // sun
}

// Writes the gradient data, the boundary loops, the pattern and the seed points. The source
// objects of the loops are only counted with the loops; their handles come after the common ones.
void DwgWriter::Impl::writeHatch(const db::Hatch* e)
{
    const bool gradient = e->hatchObjectType() == db::Hatch::kGradientObject;
    dat.BL(gradient ? 1 : 0);
    dat.BL(0);
    // The gradient fields have fixed places in the layout, so a plain hatch fills them with zeros,
    // no colours and an empty name.
    dat.BD(gradient ? e->gradientAngle() : 0.0);
    dat.BD(gradient ? e->gradientShift() : 0.0);
    dat.BL(gradient && e->gradientOneColorMode() ? 1 : 0);
    dat.BD(gradient ? e->shadeTintValue() : 0.0);
    if (gradient) {
        dat.BL(uint32_t(e->gradientColors().size()));
        for (const auto& c : e->gradientColors()) {
            dat.BD(c.value);
            CMC(c.color);
        }
    } else {
        dat.BL(0);
    }
    T(gradient ? e->gradientName() : QString());
    dat.BD(e->elevation());
    dat.BD3(e->normal());
    T(e->patternName());
    dat.B(e->isSolidFill());
    dat.B(e->associative());
    dat.BL(uint32_t(e->numLoops()));
    bool derived = false;
    std::vector<std::vector<uint64_t>> sources;
    for (int i = 0; i < e->numLoops(); ++i) {
        const db::HatchLoop& loop = e->getLoopAt(i);
        // One loop with bit 4 is enough to make the pixel size below part of the record, so all
        // loops have to be seen before that is known.
        if (loop.type & 4)
            derived = true;
        dat.BL(uint32_t(loop.type));
        // Bit 2 marks a loop kept as a polyline. Any other loop is a list of edges, each led by a
        // code that tells its layout: 1 line, 2 circular arc, 3 elliptical arc, 4 spline.
        if (!(loop.type & 2)) {
            dat.BL(uint32_t(loop.edges.size()));
            for (const db::HatchEdge& ed : loop.edges) {
                switch (ed.type) {
                case db::HatchEdge::kLine:
                    dat.RC(1);
                    dat.RD2(ed.start);
                    dat.RD2(ed.end);
                    break;
                case db::HatchEdge::kCirArc:
                    dat.RC(2);
                    dat.RD2(ed.center);
                    dat.BD(ed.radius);
                    dat.BD(ed.startAngle);
                    dat.BD(ed.endAngle);
                    dat.B(ed.ccw);
                    break;
                case db::HatchEdge::kEllArc:
                    dat.RC(3);
                    dat.RD2(ed.center);
                    dat.RD2(ge::Point2d(ed.majorAxis.x, ed.majorAxis.y));
                    dat.BD(ed.minorRatio);
                    dat.BD(ed.startAngle);
                    dat.BD(ed.endAngle);
                    dat.B(ed.ccw);
                    break;
                default: {
                    // The bit stays off unless there is a weight for each control point, so it
                    // announces exactly what the loop below writes.
                    const bool rational = ed.rational && ed.weights.size() == ed.controlPoints.size();
                    dat.RC(4);
                    dat.BL(uint32_t(ed.degree));
                    dat.B(rational);
                    dat.B(ed.periodic);
                    dat.BL(uint32_t(ed.knots.size()));
                    dat.BL(uint32_t(ed.controlPoints.size()));
                    for (double k : ed.knots)
                        dat.BD(k);
                    for (size_t k = 0; k < ed.controlPoints.size(); ++k) {
                        dat.RD2(ed.controlPoints[k]);
                        if (rational)
                            dat.BD(ed.weights[k]);
                    }
                    break;
                }
                }
            }
        } else {
            // Bulges are written for all vertices or for none. A list of another length than the
            // vertices is ignored, and one with only zeros is dropped, since straight segments
            // need no value.
            const bool bulges =
                loop.bulges.size() == loop.vertices.size()
                && std::any_of(loop.bulges.begin(), loop.bulges.end(), [](double b) { return b != 0.0; });
            dat.B(bulges);
            dat.B(loop.closed);
            dat.BL(uint32_t(loop.vertices.size()));
            for (size_t k = 0; k < loop.vertices.size(); ++k) {
                dat.RD2(loop.vertices[k]);
                if (bulges)
                    dat.BD(loop.bulges[k]);
            }
        }
        // The live handles are kept for the end of the record, so the count here and the handles
        // there come from the same list.
        sources.push_back(liveHandles(loop.sourceIds));
        dat.BL(uint32_t(sources.back().size()));
    }
    dat.BSs(int(e->hatchStyle()));
    dat.BSs(int(e->patternType()));
    // A solid fill has no pattern, and the bit written earlier tells a reader to skip this block.
    if (!e->isSolidFill()) {
        dat.BD(e->patternAngle());
        dat.BD(e->patternScale());
        dat.B(e->patternDouble());
        const auto& lines = e->patternDefinition();
        dat.BS(uint16_t(lines.size()));
        for (const db::HatchPatternLine& l : lines) {
            dat.BD(l.angle);
            dat.BD2(l.base);
            dat.BD2(ge::Point2d(l.offset.x, l.offset.y));
            dat.BS(uint16_t(l.dashes.size()));
            for (double d : l.dashes)
                dat.BD(d);
        }
    }
    if (derived)
        dat.BD(e->pixelSize());
    dat.BL(uint32_t(e->seedPoints().size()));
    for (const ge::Point2d& p : e->seedPoints())
        dat.RD2(p);
    commonEntityHandles(e);
    // The handles form one flat list in loop order. Loops with 2, 0 and 1 sources give three
    // handles, which a reader divides by the counts written with the loops.
    for (const auto& list : sources)
        for (uint64_t h : list)
            H(kSoftPointer, h);
}

// ---- proxies -------------------------------------------------------------------------

void DwgWriter::Impl::writeProxy(const db::Object* obj, const db::ProxyData& pd, bool entity)
{
    // Records of another version, and proxy records (whose class number is this file's),
    // go in as the format's proxies; other records of this version as they are. prepare()
    // has left out what has neither form.
    const bool proxyRecord = pd.objectType == kTypeProxyEntity || pd.objectType == kTypeProxyObject;
    // If writeKeptProxy declines, the code goes on to the kept record, which the next test lets
    // through only if it is not empty and stems from this version.
    if ((proxyRecord || pd.fileVersion != int(FileVersion::R2007) || asProxy.count(obj->getHandle().value()))
        && writeKeptProxy(obj, pd))
        return;
    if (pd.record.isEmpty() || pd.fileVersion != int(FileVersion::R2007))
        return;
    int type = pd.objectType;
    // The copy is patched and the object's kept data stays as it was; QByteArray shares its bytes
    // until data() is called for writing.
    QByteArray record = pd.record;
    // Type numbers from 500 up are given out by each file's class table, so the number kept from
    // the source file has to be exchanged for this file's. Lower numbers are fixed by the format
    // and stay.
    if (type >= 500) {
        type = classNumber(pd.dxfName, pd.className, pd.appName, pd.proxyFlags, entity);
        // Class numbers take the 16-bit form of the type field: two flag bits, then the value.
        BitWriter patch;
        patch.BS(uint16_t(type));
        auto* p = reinterpret_cast<uint8_t*>(record.data());
        // The 18 bits are replaced one by one, highest bit first. The last, i = 17, is mask 0x40
        // in byte 2, so the other six bits of that byte belong to the next field and must survive.
        // The record keeps its length, and nothing after the type moves.
        for (unsigned i = 0; i < 18; ++i) {
            const uint8_t mask = uint8_t(0x80 >> (i & 7));
            const bool bit = patch.data()[i >> 3] & (0x80 >> (i & 7));
            if (bit)
                p[i >> 3] |= mask;
            else
                p[i >> 3] &= uint8_t(~mask);
        }
        countInstance(type);
    }
    // pos() counts bits, so the shift gives the byte where the record starts. It must be taken
    // before the size is written, as the object map points at the size field.
    const uint64_t offset = objects.pos() >> 3;
    objectMap.emplace_back(obj->getHandle().value(), objectsBase + offset);
    objects.MS(uint64_t(record.size()));
    objects.bytes(record.constData(), size_t(record.size()));
    // The checksum covers the size field and the record but not itself, so the length is measured
    // before it is added.
    const size_t total = size_t((objects.pos() >> 3) - offset);
    objects.RS(dwgCrc16(objects.data() + offset, total, 0xC0C1));
}

// ---- the table of entity kinds ------------------------------------------------------------

namespace {

using namespace dwg_write_kinds;
using Impl = DwgWriter::Impl;

// Fits only entries whose class derives from ModelerGeometry, because the cast is unchecked. The
// table uses it for regions, 3D solids and bodies.
bool canWriteModeler(const db::Object& o)
{
    return canWriteModelerGeometry(static_cast<const db::ModelerGeometry*>(&o));
}

constexpr bool kEntity = true;

// Pairs each class with its writer. The writers under fixedKind and classKind put only the body
// into a record begun elsewhere, the first with a constant type number, the second with the names
// for a class entry. Those under wholeKind take care of their records themselves, because they may
// write several or copy a kept one. A writer that calls beginEntity must therefore stand under
// wholeKind.
constexpr DwgWriteKind kEntityKinds[] = {
    fixedKind<db::Line, &Impl::writeLine>(kEntity, kTypeLine),
    fixedKind<db::Circle, &Impl::writeCircle>(kEntity, kTypeCircle),
    fixedKind<db::Arc, &Impl::writeArc>(kEntity, kTypeArc),
    fixedKind<db::Ellipse, &Impl::writeEllipse>(kEntity, kTypeEllipse),
    fixedKind<db::Ray, &Impl::writeRayOrXline<db::Ray>>(kEntity, kTypeRay),
    fixedKind<db::Xline, &Impl::writeRayOrXline<db::Xline>>(kEntity, kTypeXline),
    fixedKind<db::Spline, &Impl::writeSpline>(kEntity, kTypeSpline),
    fixedKind<db::Text, &Impl::writeText>(kEntity, kTypeText),
    fixedKind<db::Attribute, &Impl::writeAttribute>(kEntity, kTypeAttrib),
    fixedKind<db::AttributeDefinition, &Impl::writeAttributeDefinition>(kEntity, kTypeAttdef),
    fixedKind<db::MText, &Impl::writeMText>(kEntity, kTypeMtext),
    wholeKind<db::BlockReference, &Impl::writeBlockReference>(kEntity),
    wholeKind<db::MInsertBlock, &Impl::writeBlockReference>(kEntity),
    fixedKind<db::Vertex2d, &Impl::writeVertex2d>(kEntity, kTypeVertex2d),
    fixedKind<db::Vertex3d, &Impl::writeVertex3d>(kEntity, kTypeVertex3d),
    wholeKind<db::Polyline2d, &Impl::writeHeavyPolyline<db::Polyline2d>>(kEntity),
    wholeKind<db::Polyline3d, &Impl::writeHeavyPolyline<db::Polyline3d>>(kEntity),
    fixedKind<db::SequenceEnd, &Impl::writeSequenceEnd>(kEntity, kTypeSeqend),
    fixedKind<db::Point, &Impl::writePoint>(kEntity, kTypePoint),
    fixedKind<db::Solid, &Impl::writeSolid>(kEntity, kTypeSolid),
    fixedKind<db::Trace, &Impl::writeSolid>(kEntity, kTypeTrace),
    fixedKind<db::Face, &Impl::writeFace>(kEntity, kType3dFace),
    fixedKind<db::Leader, &Impl::writeLeader>(kEntity, kTypeLeader),
    fixedKind<db::Polyline, &Impl::writeLwPolyline>(kEntity, kTypeLwpline),
    fixedKind<db::OrdinateDimension, &Impl::writeDimension>(kEntity, kTypeDimOrdinate),
    fixedKind<db::RotatedDimension, &Impl::writeDimension>(kEntity, kTypeDimLinear),
    fixedKind<db::AlignedDimension, &Impl::writeDimension>(kEntity, kTypeDimAligned),
    fixedKind<db::Angular3PointDimension, &Impl::writeDimension>(kEntity, kTypeDimAng3pt),
    fixedKind<db::Angular2LineDimension, &Impl::writeDimension>(kEntity, kTypeDimAng2ln),
    fixedKind<db::RadialDimension, &Impl::writeDimension>(kEntity, kTypeDimRadius),
    fixedKind<db::DiametricDimension, &Impl::writeDimension>(kEntity, kTypeDimDiameter),
    classKind<db::ArcDimension, &Impl::writeDimension>(kEntity, "ARC_DIMENSION", "AcDbArcDimension", kDbx, 1025),
    fixedKind<db::Hatch, &Impl::writeHatch>(kEntity, kTypeHatch),
    fixedKind<db::Viewport, &Impl::writeViewport>(kEntity, kTypeViewport),
    classKind<db::MLeader, &Impl::writeMLeader>(kEntity, "MULTILEADER", "AcDbMLeader", "ACDB_MLEADER_CLASS", 1025),
    classKind<db::Table, &Impl::writeTable>(kEntity, "ACAD_TABLE", "AcDbTable", kDbx, 1025),
    fixedKind<db::Region, &Impl::writeModelerGeometry>(kEntity, kTypeRegion, &canWriteModeler),
    fixedKind<db::Solid3d, &Impl::writeModelerGeometry>(kEntity, kType3dSolid, &canWriteModeler),
    fixedKind<db::Body, &Impl::writeModelerGeometry>(kEntity, kTypeBody, &canWriteModeler),
    wholeKind<db::PolyFaceMesh, &Impl::writePolyFaceMesh>(kEntity),
    fixedKind<db::PolyFaceMeshVertex, &Impl::writeMeshVertex<db::PolyFaceMeshVertex>>(kEntity, kTypeVertexPface),
    fixedKind<db::FaceRecord, &Impl::writeFaceRecord>(kEntity, kTypeVertexPfaceFace),
    wholeKind<db::PolygonMesh, &Impl::writePolygonMesh>(kEntity),
    fixedKind<db::PolygonMeshVertex, &Impl::writeMeshVertex<db::PolygonMeshVertex>>(kEntity, kTypeVertexMesh),
    fixedKind<db::Mline, &Impl::writeMline>(kEntity, kTypeMline),
    fixedKind<db::Fcf, &Impl::writeFcf>(kEntity, kTypeTolerance),
    classKind<db::Wipeout, &Impl::writeWipeout>(kEntity, "WIPEOUT", "AcDbWipeout", "WipeOut", 2175),
    classKind<db::Light, &Impl::writeLight>(kEntity, "LIGHT", "AcDbLight", "SCENEOE", 1025),
    wholeKind<db::ProxyEntity, &Impl::writeProxyEntity>(kEntity),
};

} // namespace

// The span refers to the constant table above, so it stays valid for the whole run of the program.
std::span<const DwgWriteKind> entityWriteKinds() { return kEntityKinds; }

} // namespace cad::dwg
