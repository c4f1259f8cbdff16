#include "cad/db/Wipeout.h"

#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>
#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Wipeout, Entity, "AcDbWipeout", "WIPEOUT")
CAD_DB_DEFINE_MEMBERS(WipeoutVariables, Object, "AcDbWipeoutVariables", "WIPEOUTVARIABLES")

CAD_DB_SETTER(Wipeout, setClassVersion, int, m_classVersion)
CAD_DB_SETTER(Wipeout, setImageSize, const ge::Point2d&, m_size)
CAD_DB_SETTER(Wipeout, setDisplayOptions, int, m_display)
CAD_DB_SETTER(Wipeout, setClipped, bool, m_clipped)
CAD_DB_SETTER(Wipeout, setClipInverted, bool, m_clipInverted)
CAD_DB_SETTER(Wipeout, setImageDefId, const ObjectId&, m_imageDef)
CAD_DB_SETTER(Wipeout, setReactorId, const ObjectId&, m_reactor)
CAD_DB_SETTER(WipeoutVariables, setDisplayFrame, int, m_displayFrame)

namespace {
int wipeoutPercent(int v) { return std::clamp(v, 0, 100); }
} // namespace

void Wipeout::setBrightness(int v)
{
    assertWriteEnabled();
    m_brightness = wipeoutPercent(v);
}

void Wipeout::setContrast(int v)
{
    assertWriteEnabled();
    m_contrast = wipeoutPercent(v);
}

void Wipeout::setFade(int v)
{
    assertWriteEnabled();
    m_fade = wipeoutPercent(v);
}

void Wipeout::setOrientation(const ge::Point3d& origin, const ge::Vector3d& u, const ge::Vector3d& v)
{
    assertWriteEnabled();
    m_origin = origin;
    m_u = u;
    m_v = v;
}

void Wipeout::setClipBoundary(ClipBoundaryType type, const std::vector<ge::Point2d>& points)
{
    if ((type == kRect && points.size() != 2) || (type == kPoly && points.size() < 3))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("clip boundary of %1 points").arg(points.size()));
    assertWriteEnabled();
    m_clipType = type;
    m_clip = points;
}

void Wipeout::setFromOutline(const ge::Point3dArray& outline, const ge::Vector3d& normal)
{
    if (outline.size() < 3)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("a wipeout needs three points"));
    const detail::Ocs ocs(normal);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const ge::Point3d& p : outline) {
        const ge::Point3d o = ocs.toOcs(p);
        x0 = std::min(x0, o.x);
        y0 = std::min(y0, o.y);
        x1 = std::max(x1, o.x);
        y1 = std::max(y1, o.y);
    }
    const double side = std::max(x1 - x0, y1 - y0);
    if (side <= 0.0)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("a wipeout needs an area"));
    const double z = ocs.toOcs(outline.front()).z;
    assertWriteEnabled();
    // One square pixel over the whole outline.
    m_origin = ocs.toWorld(ge::Point3d(x0, y0, z));
    m_u = ocs.x * side;
    m_v = ocs.y * side;
    m_size = ge::Point2d(1.0, 1.0);
    m_clip.clear();
    for (const ge::Point3d& p : outline) {
        const ge::Point3d o = ocs.toOcs(p);
        m_clip.emplace_back((o.x - x0) / side - 0.5, 0.5 - (o.y - y0) / side);
    }
    if (m_clip.front().x != m_clip.back().x || m_clip.front().y != m_clip.back().y)
        m_clip.push_back(m_clip.front());
    m_clipType = kPoly;
    m_clipped = true;
    m_display |= kClip;
}

ge::Point3d Wipeout::pixelToWorld(const ge::Point2d& p) const
{
    return m_origin + m_u * (p.x + 0.5) + m_v * (m_size.y - p.y - 0.5);
}

ge::Point3dArray Wipeout::boundary() const
{
    std::vector<ge::Point2d> px;
    if (m_clipped && m_clipType == kPoly && m_clip.size() >= 3) {
        px = m_clip;
    } else {
        ge::Point2d a(-0.5, -0.5), b(m_size.x - 0.5, m_size.y - 0.5);
        if (m_clipped && m_clipType == kRect && m_clip.size() == 2) {
            a = m_clip[0];
            b = m_clip[1];
        }
        px = {a, ge::Point2d(b.x, a.y), b, ge::Point2d(a.x, b.y)};
    }
    ge::Point3dArray out;
    out.reserve(px.size() + 1);
    for (const ge::Point2d& p : px)
        out.push_back(pixelToWorld(p));
    if (!out.empty() && !(out.front() == out.back()))
        out.push_back(out.front());
    return out;
}

bool Wipeout::frameShown() const
{
    const Database* db = database();
    if (!db)
        return true;
    ObjectPtr<Dictionary> nod = db->getNamedObjectsDictionaryId().tryOpen<Dictionary>(kForRead);
    const ObjectId id = nod ? nod->getAt(QStringLiteral("ACAD_WIPEOUT_VARS")) : ObjectId();
    ObjectPtr<WipeoutVariables> vars =
        id.isNull() ? ObjectPtr<WipeoutVariables>() : id.tryOpen<WipeoutVariables>(kForRead);
    return !vars || vars->showFrame();
}

bool Wipeout::getGeomExtents(ge::Extents3d& ext) const
{
    const ge::Point3dArray b = boundary();
    if (b.empty())
        return false;
    ext = ge::Extents3d();
    ext.addPoints(b);
    return true;
}

void Wipeout::transformBy(const ge::Matrix3d& x)
{
    assertWriteEnabled();
    m_origin = x * m_origin;
    m_u = x * m_u;
    m_v = x * m_v;
}

void Wipeout::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                             ge::Point3dArray& pts) const
{
    const ge::Point3dArray b = boundary();
    if (mode == kOsModeEnd) {
        pts.insert(pts.end(), b.begin(), b.end() - (b.size() > 1 ? 1 : 0));
    } else if (mode == kOsModeMid) {
        for (size_t i = 0; i + 1 < b.size(); ++i)
            pts.push_back(b[i] + (b[i + 1] - b[i]) * 0.5);
    }
}

void Wipeout::getGripPoints(ge::Point3dArray& grips) const
{
    const ge::Point3dArray b = boundary();
    grips.insert(grips.end(), b.begin(), b.end() - (b.size() > 1 ? 1 : 0));
}

void Wipeout::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    const ge::Point3dArray b = boundary();
    const size_t n = b.size() > 1 ? b.size() - 1 : b.size();
    if (indices.size() >= n) {
        transformBy(ge::Matrix3d::translation(offset));
        return;
    }
    // Moving some corners reshapes the outline; the wipeout is laid out over it again.
    ge::Point3dArray pts(b.begin(), b.begin() + ptrdiff_t(n));
    for (int i : indices)
        if (i >= 0 && size_t(i) < n)
            pts[size_t(i)] += offset;
    ge::Vector3d normal = m_u.crossProduct(m_v);
    setFromOutline(pts, normal.isZeroLength() ? ge::Vector3d(0.0, 0.0, 1.0) : normal.normal());
}

bool Wipeout::worldDraw(gi::WorldDraw* wd) const
{
    const ge::Point3dArray b = boundary();
    if (b.size() < 4)
        return true;
    gi::SubEntityTraits& t = wd->subEntityTraits();
    const cm::Color own = t.trueColor();
    const gi::FillType fill = t.fillType();
    uint32_t background = 0;
    if (auto* c = dynamic_cast<gi::ContextForDbDatabase*>(wd->context()))
        background = c->paletteBackground();
    t.setTrueColor(cm::Color::fromRgb(uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background)));
    t.setFillType(gi::kFillAlways);
    wd->geometry().polygon(int(b.size()) - 1, b.data());
    t.setFillType(fill);
    t.setTrueColor(own);
    if (frameShown())
        wd->geometry().polyline(int(b.size()), b.data());
    return true;
}

void Wipeout::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_imageDef, ReferenceKind::HardPointer);
    v.visit(m_reactor, ReferenceKind::HardOwner);
}

} // namespace cad::db
