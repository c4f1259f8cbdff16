#include "cad/db/MLeader.h"

#include "cad/db/BlockTable.h"
#include "cad/db/MText.h"
#include "cad/db/Spline.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(MLeader, Entity, "AcDbMLeader", "MULTILEADER")
CAD_DB_DEFINE_MEMBERS(MLeaderStyle, Object, "AcDbMLeaderStyle", "MLEADERSTYLE")

namespace mleader_detail {

// Override flag of the leader line type in a line's own flags.
constexpr uint32_t kLineTypeOverride = 0x1;
constexpr uint32_t kLineArrowSizeOverride = 0x10;

ge::Vector3d unitOr(const ge::Vector3d& v, const ge::Vector3d& fallback)
{
    return v.isZeroLength() ? fallback : v.normal();
}

// Extents of the entities of a block, carried by m.
void addBlockExtents(const ObjectId& blockId, const ge::Matrix3d& m, ge::Extents3d& ext)
{
    ObjectPtr<BlockTableRecord> b = blockId.tryOpen<BlockTableRecord>(kForRead);
    if (!b)
        return;
    for (const ObjectId& id : b->entityIds()) {
        ObjectPtr<Entity> e = id.tryOpen<Entity>(kForRead);
        ge::Extents3d be;
        if (!e || e->isErased() || !e->getGeomExtents(be))
            continue;
        const ge::Point3d a = be.minPoint(), c = be.maxPoint();
        for (int i = 0; i < 8; ++i)
            ext.addPoint(m * ge::Point3d(i & 1 ? c.x : a.x, i & 2 ? c.y : a.y, i & 4 ? c.z : a.z));
    }
}

} // namespace mleader_detail

// ---- MLeader --------------------------------------------------------------------------

CAD_DB_SETTER(MLeader, setStyle, const ObjectId&, m_style)
CAD_DB_SETTER(MLeader, setContext, const Context&, m_context)
CAD_DB_SETTER(MLeader, setProperties, const Properties&, m_props)

void MLeader::setContents(const QString& text)
{
    assertWriteEnabled();
    m_context.hasText = true;
    m_context.hasBlock = false;
    m_context.text.contents = text;
    m_props.contentType = kMTextContent;
}

int MLeader::numLeaderLines() const
{
    int n = 0;
    for (const Root& r : m_context.roots)
        n += int(r.lines.size());
    return n;
}

ObjectPtr<MText> MLeader::textAsMText() const
{
    if (!m_context.hasText || m_props.contentType != kMTextContent)
        return {};
    const TextContent& t = m_context.text;
    auto m = MText::createObject();
    m->setLayer(layerId());
    m->setColor(t.color);
    m->setContents(t.contents);
    m->setLocation(t.location);
    m->setNormal(mleader_detail::unitOr(t.normal, ge::Vector3d(0, 0, 1)));
    m->setDirection(mleader_detail::unitOr(t.direction, ge::Vector3d(1, 0, 0)));
    if (m_context.textHeight > 0.0)
        m->setTextHeight(m_context.textHeight);
    if (t.width > 0.0)
        m->setWidth(t.width);
    if (t.attachment >= 1 && t.attachment <= 9)
        m->setAttachment(MText::AttachmentPoint(t.attachment));
    if (t.flowDirection >= 1 && t.flowDirection <= 5)
        m->setFlowDirection(MText::FlowDirection(t.flowDirection));
    if (t.lineSpacingFactor > 0.0)
        m->setLineSpacingFactor(t.lineSpacingFactor);
    m->setLineSpacingStyle(t.lineSpacingStyle);
    m->setTextStyle(t.style.isNull() ? m_props.textStyle : t.style);
    return m;
}

bool MLeader::hasDogleg(const Root& root) const
{
    return m_props.doglegEnabled && root.landingDistance != 0.0 && !root.direction.isZeroLength();
}

ge::Point3dArray MLeader::linePoints(const Root& root, const Line& l, double deviation) const
{
    ge::Point3dArray pts = l.vertices;
    if (root.contentValid && (pts.empty() || !pts.back().isEqualTo(root.connectionPoint)))
        pts.push_back(root.connectionPoint);
    const int type = (l.overrideFlags & mleader_detail::kLineTypeOverride) ? l.leaderType : m_props.leaderType;
    if (type == kSplineLeader && pts.size() > 2) {
        auto sp = Spline::createObject();
        sp->setFitData(pts, 3, 0.0, ge::Vector3d(), ge::Vector3d());
        return sp->samplePoints(deviation);
    }
    return pts;
}

ge::Point3dArray MLeader::arrowHead(const Line& l, const ge::Point3dArray& pts) const
{
    if (pts.size() < 2)
        return {};
    double size = (l.overrideFlags & mleader_detail::kLineArrowSizeOverride) ? l.arrowSize : m_context.arrowSize;
    const ge::Point3d tip = pts[0];
    ge::Vector3d dir = pts[1] - tip;
    const double len = dir.length();
    if (size <= 0.0 || len <= 0.0)
        return {};
    size = std::min(size, len);
    dir = dir / len;
    const ge::Vector3d n = mleader_detail::unitOr(m_context.text.normal, ge::Vector3d(0, 0, 1));
    ge::Vector3d side = n.crossProduct(dir);
    if (side.isZeroLength())
        side = dir.perpVector();
    side = side.normal();
    const ge::Point3d back = tip + dir * size;
    return {tip, back + side * (size / 6.0), back - side * (size / 6.0)};
}

bool MLeader::getGeomExtents(ge::Extents3d& extents) const
{
    ge::Extents3d e;
    for (const Root& r : m_context.roots) {
        for (const Line& l : r.lines) {
            const ge::Point3dArray pts = linePoints(r, l, 0.0);
            e.addPoints(pts);
            e.addPoints(arrowHead(l, pts));
        }
        if (hasDogleg(r)) {
            e.addPoint(r.connectionPoint);
            e.addPoint(r.connectionPoint + r.direction.normal() * r.landingDistance);
        }
    }
    if (ObjectPtr<MText> t = textAsMText()) {
        ge::Extents3d te;
        if (t->getGeomExtents(te))
            e.addExt(te);
    }
    if (m_context.hasBlock && m_props.contentType == kBlockContent)
        mleader_detail::addBlockExtents(m_context.block.block, m_context.block.transform, e);
    if (!e.isValidExtents())
        return false;
    extents = e;
    return true;
}

void MLeader::transformBy(const ge::Matrix3d& x)
{
    const double s = x.isUniScaledOrtho(ge::Tol(1e-9, 1e-9)) ? detail::uniformScale(x) : 1.0;
    auto dir = [&](const ge::Vector3d& v) {
        const ge::Vector3d t = x * v;
        return t.isZeroLength() ? v : t.normal();
    };
    Context c = m_context;
    for (Root& r : c.roots) {
        r.connectionPoint = x * r.connectionPoint;
        r.direction = dir(r.direction);
        r.landingDistance *= s;
        for (PointPair& b : r.breaks)
            b = {x * b.first, x * b.second};
        for (Line& l : r.lines) {
            for (ge::Point3d& p : l.vertices)
                p = x * p;
            for (LineBreak& b : l.breaks)
                for (PointPair& p : b.pairs)
                    p = {x * p.first, x * p.second};
            l.arrowSize *= s;
        }
    }
    c.contentBasePoint = x * c.contentBasePoint;
    c.basePoint = x * c.basePoint;
    c.baseDirection = dir(c.baseDirection);
    c.baseVertical = dir(c.baseVertical);
    c.arrowSize *= s;
    c.landingGap *= s;
    // The text moves as a multi-line text would: it stays readable.
    double textScale = s;
    if (ObjectPtr<MText> t = textAsMText()) {
        const double before = t->textHeight();
        t->transformBy(x);
        c.text.location = t->location();
        c.text.direction = t->direction();
        c.text.normal = t->normal();
        c.text.rotation = t->rotation();
        c.text.width = t->width();
        if (before > 0.0)
            textScale = t->textHeight() / before;
        c.textHeight = t->textHeight();
        c.text.height *= textScale;
        c.text.columnWidth *= textScale;
        c.text.columnGutter *= textScale;
        for (double& h : c.text.columnSizes)
            h *= textScale;
    } else {
        c.text.location = x * c.text.location;
        c.text.direction = dir(c.text.direction);
        c.text.normal = detail::transformNormal(x, c.text.normal);
        c.textHeight *= s;
    }
    if (c.hasBlock) {
        c.block.transform = x * c.block.transform;
        c.block.location = x * c.block.location;
        c.block.normal = detail::transformNormal(x, c.block.normal);
    }
    assertWriteEnabled();
    m_context = c;
    m_props.doglegLength *= s;
    m_props.arrowSize *= s;
}

void MLeader::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                             const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    detail::GeomPieces pieces;
    for (const Root& r : m_context.roots) {
        for (const Line& l : r.lines) {
            const ge::Point3dArray p = linePoints(r, l, 1e-3);
            if (mode == kOsModeEnd && !p.empty()) {
                pts.push_back(p.front());
                pts.push_back(p.back());
            }
            for (size_t i = 1; i < p.size(); ++i)
                pieces.push_back(detail::GeomPiece::segment(p[i - 1], p[i]));
        }
        if (hasDogleg(r)) {
            const ge::Point3d end = r.connectionPoint + r.direction.normal() * r.landingDistance;
            if (mode == kOsModeEnd)
                pts.push_back(end);
            pieces.push_back(detail::GeomPiece::segment(r.connectionPoint, end));
        }
    }
    if (mode == kOsModeIns && m_context.hasText)
        pts.push_back(m_context.text.location);
    if (mode == kOsModeEnd)
        return;
    if (mode == kOsModeNear) {
        ge::Point3d q;
        if (detail::closestOnPieces(pieces, pick, q))
            pts.push_back(q);
        return;
    }
    for (const detail::GeomPiece& g : pieces)
        detail::pieceOsnap(g, mode, pick, last, pts, false);
}

void MLeader::getGripPoints(ge::Point3dArray& g) const
{
    for (const Root& r : m_context.roots)
        for (const Line& l : r.lines)
            g.insert(g.end(), l.vertices.begin(), l.vertices.end());
    for (const Root& r : m_context.roots)
        g.push_back(r.connectionPoint);
}

bool MLeader::worldDraw(gi::WorldDraw* wd) const
{
    gi::Geometry& geo = wd->geometry();
    gi::SubEntityTraits& traits = wd->subEntityTraits();
    const cm::Color own = traits.trueColor();
    const ge::Vector3d normal = mleader_detail::unitOr(m_context.text.normal, ge::Vector3d(0, 0, 1));
    for (const Root& r : m_context.roots) {
        for (const Line& l : r.lines) {
            const int type = (l.overrideFlags & mleader_detail::kLineTypeOverride) ? l.leaderType : m_props.leaderType;
            if (type == kInvisibleLeader)
                continue;
            ge::Point3dArray pts =
                linePoints(r, l, wd->deviation(l.vertices.empty() ? r.connectionPoint : l.vertices[0]));
            const ge::Point3dArray head = arrowHead(l, pts);
            if (!m_props.lineColor.isByBlock())
                traits.setTrueColor(m_props.lineColor);
            if (!head.empty() && m_props.arrowhead.isNull() && type == kStraightLeader)
                pts[0] = ge::midPoint(head[1], head[2]); // the line starts at the back of the arrowhead
            if (pts.size() >= 2)
                geo.polyline(int(pts.size()), pts.data(), &normal);
            if (!head.empty()) {
                const ObjectId block = m_props.arrowhead;
                ObjectPtr<BlockTableRecord> b =
                    block.isNull() ? ObjectPtr<BlockTableRecord>() : block.tryOpen<BlockTableRecord>(kForRead);
                if (b) {
                    // Arrowhead blocks are drawn at unit size pointing along +x.
                    const double size = (head[1] - head[0]).dotProduct((pts[1] - pts[0]).normal());
                    const ge::Vector3d x = (head[0] - pts[1]).normal();
                    const ge::Vector3d y = normal.crossProduct(x).normal();
                    const ge::Matrix3d m = ge::Matrix3d::coordSystem(head[0], x * size, y * size, normal * size);
                    geo.pushModelTransform(m);
                    for (const ObjectId& id : b->entityIdsInDrawOrder())
                        if (ObjectPtr<Entity> e = id.tryOpen<Entity>(kForRead))
                            geo.draw(e.get());
                    geo.popModelTransform();
                } else {
                    const gi::FillType saved = traits.fillType();
                    traits.setFillType(gi::kFillAlways);
                    geo.polygon(3, head.data());
                    traits.setFillType(saved);
                }
            }
            traits.setTrueColor(own);
        }
        if (hasDogleg(r)) {
            if (!m_props.lineColor.isByBlock())
                traits.setTrueColor(m_props.lineColor);
            const ge::Point3d landing[2] = {r.connectionPoint,
                                            r.connectionPoint + r.direction.normal() * r.landingDistance};
            geo.polyline(2, landing, &normal);
            traits.setTrueColor(own);
        }
    }
    if (ObjectPtr<MText> t = textAsMText()) {
        geo.draw(t.get());
    } else if (m_context.hasBlock && m_props.contentType == kBlockContent) {
        if (ObjectPtr<BlockTableRecord> b = m_context.block.block.tryOpen<BlockTableRecord>(kForRead)) {
            geo.pushModelTransform(m_context.block.transform);
            for (const ObjectId& id : b->entityIdsInDrawOrder()) {
                if (wd->regenAbort())
                    break;
                if (ObjectPtr<Entity> e = id.tryOpen<Entity>(kForRead))
                    geo.draw(e.get());
            }
            geo.popModelTransform();
        }
    }
    return true;
}

void MLeader::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_style, ReferenceKind::HardPointer);
    for (Root& r : m_context.roots)
        for (Line& l : r.lines) {
            v.visit(l.linetype, ReferenceKind::HardPointer);
            v.visit(l.arrowhead, ReferenceKind::HardPointer);
        }
    v.visit(m_context.text.style, ReferenceKind::HardPointer);
    v.visit(m_context.block.block, ReferenceKind::HardPointer);
    v.visit(m_props.lineType, ReferenceKind::HardPointer);
    v.visit(m_props.arrowhead, ReferenceKind::HardPointer);
    v.visit(m_props.textStyle, ReferenceKind::HardPointer);
    v.visit(m_props.blockContent, ReferenceKind::HardPointer);
    for (ArrowheadOverride& a : m_props.arrowheads)
        v.visit(a.arrowhead, ReferenceKind::HardPointer);
    for (BlockLabel& b : m_props.blockLabels)
        v.visit(b.attributeDefinition, ReferenceKind::HardPointer);
}

// ---- MLeaderStyle ---------------------------------------------------------------------

CAD_DB_SETTER(MLeaderStyle, setData, const Data&, m_data)

void MLeaderStyle::setDescription(const QString& text)
{
    assertWriteEnabled();
    m_data.description = text;
}

void MLeaderStyle::setTextHeight(double h)
{
    if (!(h > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("text height %1").arg(h));
    assertWriteEnabled();
    m_data.textHeight = h;
}

void MLeaderStyle::setArrowSize(double s)
{
    if (!(s >= 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("arrow size %1").arg(s));
    assertWriteEnabled();
    m_data.arrowSize = s;
}

void MLeaderStyle::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    v.visit(m_data.lineType, ReferenceKind::HardPointer);
    v.visit(m_data.arrowhead, ReferenceKind::HardPointer);
    v.visit(m_data.textStyle, ReferenceKind::HardPointer);
    v.visit(m_data.block, ReferenceKind::HardPointer);
}

} // namespace cad::db
