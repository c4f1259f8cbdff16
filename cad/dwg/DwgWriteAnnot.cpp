// Multilines and their styles, tolerance frames, wipeouts with their variables, and
// lights, in the layout of AC1021.

#include "cad/db/Fcf.h"
#include "cad/db/Light.h"
#include "cad/db/Mline.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <algorithm>

namespace cad::dwg {

// Writes the bodies of annotation records as an ordered run of fields: plain data goes first
// through dat, T and CMC, then the common handles, then the record's own references through H.
// Nothing in the run names a field, so order, field types and counts are the whole contract with a
// reader. Entities use commonEntityHandles, the multiline style and the wipeout variables
// commonObjectHandles. None of these methods opens or closes its record; that must happen around
// the call.
void DwgWriter::Impl::writeMline(const db::Mline* e)
{
    dat.BD(e->scale());
    dat.RC(uint8_t(e->justification()));
    // A multiline without vertices still has to fill this field, so the default point goes in.
    dat.BD3(e->numVertices() > 0 ? e->vertexAt(0) : ge::Point3d());
    dat.BD3(e->normal());
    dat.BS(uint16_t(e->flags()));
    const int lines = std::clamp(e->numElements(), 0, 255);
    dat.RC(uint8_t(lines));
    const std::vector<db::Mline::Vertex>& verts = e->vertexData();
    // Count and loop share the cap 0xFFFF, the most a 16-bit count holds: 70000 vertices go out as
    // 65535, and the count still matches what follows.
    dat.BS(uint16_t(std::min<size_t>(verts.size(), 0xFFFF)));
    for (size_t i = 0; i < verts.size() && i < 0xFFFF; ++i) {
        const db::Mline::Vertex& v = verts[i];
        dat.BD3(v.point);
        dat.BD3(v.direction);
        dat.BD3(v.miter);
        for (int l = 0; l < lines; ++l) {
            // Every vertex must carry as many element sets as announced above, so one with fewer
            // elements is filled up with default sets.
            const db::Mline::ElementParams p =
                size_t(l) < v.elements.size() ? v.elements[size_t(l)] : db::Mline::ElementParams();
            dat.BS(uint16_t(p.segParams.size()));
            for (double d : p.segParams)
                dat.BD(d);
            dat.BS(uint16_t(p.fillParams.size()));
            for (double d : p.fillParams)
                dat.BD(d);
        }
    }
    commonEntityHandles(e);
    H(kHardPointer, e->style());
}

void DwgWriter::Impl::writeFcf(const db::Fcf* e)
{
    dat.BD3(e->location());
    dat.BD3(e->direction());
    dat.BD3(e->normal());
    T(e->text());
    commonEntityHandles(e);
    if (e->dimensionStyle().isNull())
        H(kHardPointer, db->getDIMSTYLE());
    else
        H(kHardPointer, e->dimensionStyle());
}

void DwgWriter::Impl::writeWipeout(const db::Wipeout* e)
{
    dat.BL(uint32_t(e->classVersion()));
    dat.BD3(e->origin());
    dat.BD3(e->uVector());
    dat.BD3(e->vVector());
    dat.RD2(e->imageSize());
    dat.BS(uint16_t(e->displayOptions()));
    dat.B(e->isClipped());
    dat.RC(uint8_t(e->brightness()));
    dat.RC(uint8_t(e->contrast()));
    dat.RC(uint8_t(e->fade()));
    const std::vector<ge::Point2d>& clip = e->clipBoundary();
    // The short form holds two opposite corners and no count. A rectangle type with another number
    // of points goes out as form 2 with its count, because a reader of form 1 takes exactly two
    // points.
    const bool rect = e->clipBoundaryType() == db::Wipeout::kRect && clip.size() == 2;
    dat.BS(rect ? 1 : 2);
    if (!rect)
        dat.BL(uint32_t(clip.size()));
    for (const ge::Point2d& p : clip)
        dat.RD2(p);
    commonEntityHandles(e);
    H(kHardPointer, e->imageDefId());
    H(kHardOwner, e->reactorId());
}

void DwgWriter::Impl::writeLight(const db::Light* e)
{
    dat.BL(uint32_t(e->classVersion()));
    T(e->name());
    dat.BL(uint32_t(e->lightType()));
    dat.B(e->isOn());
    CMC(e->lightColor());
    dat.B(e->isPlottable());
    dat.BD(e->intensity());
    dat.BD3(e->position());
    dat.BD3(e->targetLocation());
    dat.BL(uint32_t(e->attenuationType()));
    dat.B(e->useAttenuationLimits());
    dat.BD(e->attenuationStartLimit());
    dat.BD(e->attenuationEndLimit());
    dat.BD(e->hotspotAngle());
    dat.BD(e->falloffAngle());
    dat.B(e->castShadows());
    dat.BL(uint32_t(e->shadowType()));
    dat.BS(uint16_t(e->shadowMapSize()));
    dat.RC(uint8_t(e->shadowMapSoftness()));
    commonEntityHandles(e);
}

void DwgWriter::Impl::writeMlineStyle(const db::MlineStyle* st)
{
    // Element linetypes go by their number in the linetype table.
    std::vector<uint64_t> linetypes;
    // The position in this list is the number written below, so table order matters. ByBlock and
    // ByLayer are left out and don't use up a number. If the table can't be opened, the list stays
    // empty.
    if (auto t = db->getLinetypeTableId().tryOpen<db::LinetypeTable>(db::kForRead))
        for (uint64_t h : liveHandles(t->recordIds(false)))
            if (h != hLtByBlock && h != hLtByLayer)
                linetypes.push_back(h);
    T(st->name());
    T(st->description());
    dat.BS(uint16_t(st->flags()));
    CMC(st->fillColor());
    dat.BD(st->startAngle());
    dat.BD(st->endAngle());
    const std::vector<db::MlineStyle::Element>& els = st->elements();
    const size_t n = std::min<size_t>(els.size(), 255);
    dat.RC(uint8_t(n));
    for (size_t i = 0; i < n; ++i) {
        dat.BD(els[i].offset);
        CMC(els[i].color);
        const uint64_t lt = els[i].linetype.isNull() ? 0 : els[i].linetype.getHandle().value();
        // With linetypes {A, B}, an element using B gets 1 and one using ByBlock gets 0x7FFE. A
        // null, ByLayer or unlisted linetype keeps 0x7FFF.
        int index = 0x7FFF;
        if (lt == hLtByBlock)
            index = 0x7FFE;
        else if (auto it = std::find(linetypes.begin(), linetypes.end(), lt); lt && it != linetypes.end())
            index = int(it - linetypes.begin());
        dat.BSs(index);
    }
    commonObjectHandles(st);
}

void DwgWriter::Impl::writeWipeoutVariables(const db::WipeoutVariables* v)
{
    dat.BS(uint16_t(v->displayFrame()));
    commonObjectHandles(v);
}

} // namespace cad::dwg
