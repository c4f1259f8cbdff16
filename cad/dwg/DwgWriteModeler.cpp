// REGION, 3DSOLID and BODY in the 2007 layout: the body inside the entity, then the
// display data and the material mappings.

#include "cad/db/ModelerGeometry.h"
#include "cad/db/Region.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgWriterImpl.h"

namespace cad::dwg {

namespace {

void modelerWriteWire(BitWriter& w, const db::ModelerWire& wire)
{
    w.RC(uint8_t(wire.type));
    w.BLs(wire.selectionMarker);
    w.BL(wire.color);
    w.BLs(wire.acisIndex);
    w.BL(uint32_t(wire.points.size()));
    for (const ge::Point3d& p : wire.points)
        w.BD3(p);
    w.B(wire.hasTransform);
    if (wire.hasTransform) {
        w.BD3(wire.axisX);
        w.BD3(wire.axisY);
        w.BD3(wire.axisZ);
        w.BD3(wire.translation);
        w.BD3(wire.scale);
        w.B(wire.hasRotation);
        w.B(wire.hasReflection);
        w.B(wire.hasShear);
    }
}

} // namespace

bool canWriteModelerGeometry(const db::ModelerGeometry* e)
{
    // Only a stored body that has not moved since it was read, with nothing left out.
    return e->hasModelerData() && !e->hasUnkeptData() && e->modelerTransform().isIdentity(ge::Tol(0.0, 0.0))
           && (e->modelerVersion() == 1 || e->modelerVersion() == 2);
}

void DwgWriter::Impl::writeModelerGeometry(const db::ModelerGeometry* e)
{
    const QByteArray& body = e->modelerData();
    dat.B(false); // a body follows
    dat.B(false);
    dat.BS(uint16_t(e->modelerVersion()));
    if (e->modelerVersion() == 1) {
        // Text in one block, each character mirrored about 159 except controls.
        QByteArray coded = body;
        for (char& c : coded)
            if (uint8_t(c) > 32)
                c = char(uint8_t(159 - uint8_t(c)));
        dat.BL(uint32_t(coded.size()));
        dat.bytes(coded.constData(), size_t(coded.size()));
        dat.BL(0);
    } else {
        dat.bytes(body.constData(), size_t(body.size()));
    }
    dat.B(true);
    const db::ModelerWireframe& wf = e->wireframe();
    dat.B(wf.present);
    if (wf.present) {
        dat.BD3(wf.point);
        dat.BL(wf.isolines);
        dat.B(wf.hasSilhouettes);
        dat.BL(uint32_t(wf.wires.size()));
        for (const db::ModelerWire& w : wf.wires)
            modelerWriteWire(dat, w);
        if (wf.hasSilhouettes) {
            dat.BL(uint32_t(wf.silhouettes.size()));
            for (const db::ModelerSilhouette& s : wf.silhouettes) {
                dat.BL(s.viewportId);
                dat.BD3(s.target);
                dat.BD3(s.direction);
                dat.BD3(s.up);
                dat.B(s.perspective);
                dat.B(s.hasWires);
                if (s.hasWires) {
                    dat.BL(uint32_t(s.wires.size()));
                    for (const db::ModelerWire& w : s.wires)
                        modelerWriteWire(dat, w);
                }
            }
        }
    }
    dat.B(true);
    dat.BL(0); // no material mappings
    commonEntityHandles(e);
    H(kSoftOwner, e->historyId());
}

} // namespace cad::dwg
