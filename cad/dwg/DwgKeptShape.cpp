/*
 * Decodes the kept record of a shape entity into its geometry, shape number and style handle.
 * Unlike a kept image, it is taken whole or not at all: one failed read or unusable number leaves
 * pd.shape empty.
 */
#include "cad/dwg/DwgKeptShape.h"

#include "cad/Error.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgObjectTypes.h"

#include <algorithm>
#include <cmath>

namespace cad::dwg {

bool readKeptShape(const db::ProxyData& pd, uint64_t handle, db::KeptShape& out)
{
    out = db::KeptShape();
    // The fixed type number decides here, not the DXF name, and an offset of 0 means there is
    // nothing to read.
    if (pd.objectType != kTypeShape || pd.ownDataBit == 0 || pd.ownHandlesBit == 0)
        return false;
    BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    try {
        r.setEnd(std::min<uint64_t>(pd.recordBits, r.end()));
        r.setPos(pd.ownDataBit);
        out.position = r.BD3();
        out.size = r.BD();
        out.rotation = r.BD();
        out.widthFactor = r.BD();
        out.oblique = r.BD();
        out.thickness = r.BD();
        out.number = r.BS();
        out.normal = r.BD3v();
        BitReader h(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        h.setPos(pd.ownHandlesBit);
        out.style = h.H().absolute(handle);
    } catch (const Error&) {
        return false;
    }
    const double values[] = {out.position.x, out.position.y,  out.position.z, out.size,
                             out.rotation,   out.widthFactor, out.oblique,    out.thickness,
                             out.normal.x,   out.normal.y,    out.normal.z};
    // The limit leaves room for later arithmetic: 1e100 squared is 1e200 and fits a double, while
    // 1e200 squared would overflow.
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > 1e100)
            return false;
    // A zero normal gives no plane, so the Z axis replaces it and the shape is kept.
    if (out.normal.isZeroLength())
        out.normal = ge::Vector3d::kZAxis();
    return true;
}

void decodeKeptShape(db::ProxyData& pd, uint64_t handle)
{
    pd.shape.reset();
    db::KeptShape shape;
    if (readKeptShape(pd, handle, shape))
        pd.shape = shape;
}

} // namespace cad::dwg
