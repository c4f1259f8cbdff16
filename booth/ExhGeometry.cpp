// The operations of ExhEntity between outlines: merging, overlap, contact, containment,
// mirroring, extents and the hiding of marks that run into other booths.

#include "booth/ExhEntity.h"

#include "cad/ge/Line3d.h"
#include "db/DbModify.h"
#include "db/PolygonTool.h"

using namespace cad::db;
using cad::ge::Extents3d;
using cad::ge::Point3d;

// Works on the world outlines, since the two booths have different base points, and gets the local
// points back by subtracting this one's: with base (1000, 0) the world vertex (4000, 3000) becomes
// (3000, 3000).
bool ExhEntity::mergeWith(const ExhEntity& other, bool apply)
{
    PolygonTool tool;
    const cad::ge::Point3dArray u = tool.unite(m_edge.worldPoints, other.m_edge.worldPoints);
    if (u.empty())
        return false;
    m_edge.worldPoints = u;
    m_edge.points = DbModify::translatePoints(-m_basePoint.asVector(), u);
    m_hasMeger = true;
    if (apply) {
        // Called only for its check: it throws when this booth cannot be written, and must do so
        // before eraseExh, or the other booth would be gone with no merged one in its place.
        writeDocument();
        eraseExh(other.m_id);
        recreate(true);
    }
    return true;
}

bool ExhEntity::mergeWith(const ObjectId& id, bool apply)
{
    ExhEntity other(m_doc);
    if (!other.loadEntity(id))
        return false;
    return mergeWith(other, apply);
}

// The union covers the listed outlines only, so this booth's own outline counts only when the list
// holds it. No listed booth is erased through its entry here, unlike in mergeWith.
bool ExhEntity::mergeAll(const QList<ExhEntity>& booths, bool apply)
{
    QList<cad::ge::Point3dArray> outlines;
    for (const ExhEntity& b : booths)
        outlines.append(b.m_edge.worldPoints);
    PolygonTool tool;
    const cad::ge::Point3dArray u = tool.uniteAll(outlines);
    if (u.empty())
        return false;
    m_edge.points = DbModify::translatePoints(-m_basePoint.asVector(), u);
    m_hasMeger = true;
    if (apply)
        recreate(true);
    return true;
}

// The result tells whether an overlap exists, not whether something was appended: a booth already
// in found still gives true.
bool ExhEntity::findOverlaps(const QList<ExhEntity>& booths, QList<ExhEntity>& found) const
{
    PolygonTool tool;
    bool any = false;
    for (const ExhEntity& b : booths) {
        if (b.m_id == m_id || !tool.overlaps(m_edge.worldPoints, b.m_edge.worldPoints))
            continue;
        any = true;
        const bool known =
            std::any_of(found.begin(), found.end(), [&](const ExhEntity& f) { return f.m_id == b.m_id; });
        if (!known)
            found.append(b);
    }
    return any;
}

// Tests the bounding box, so an entity that lies inside an L-shaped outline is still refused when
// its box reaches into the notch. Without usable extents the answer is false.
bool ExhEntity::containsEntity(const ObjectId& id) const
{
    ObjectPtr<Entity> entity = id.tryOpen<Entity>(kForRead);
    Extents3d box;
    if (!entity || !entity->getGeomExtents(box) || !box.isValidExtents())
        return false;
    PolygonTool tool;
    return tool.containsExtents(m_edge.worldPoints, box);
}

bool ExhEntity::isAdjacent(const ExhEntity& other) const
{
    PolygonTool tool;
    return tool.meets(m_edge.worldPoints, other.m_edge.worldPoints);
}

int ExhEntity::findTouching(const QList<ExhEntity>& booths) const
{
    PolygonTool tool;
    for (int i = 0; i < booths.size(); ++i)
        if (booths[i].m_id != m_id && tool.meets(m_edge.worldPoints, booths[i].m_edge.worldPoints))
            return i;
    return -1;
}

// The axis is moved into local coordinates first: with base x 1000, a vertical axis at world x
// 2500 is local x 1500 and takes a vertex at 0 to 3000. Two equal points give no axis, and the
// outline stays.
void ExhEntity::mirror(const Point3d& first, const Point3d& second)
{
    const cad::ge::Vector3d base(m_basePoint.x, m_basePoint.y, 0);
    const Point3d a = first - base;
    const Point3d b = second - base;
    if (a.isEqualTo(b))
        return;
    m_edge.transformBy(cad::ge::Matrix3d::mirroring(cad::ge::Line3d::through(a, b)));
}

Extents3d ExhEntity::extentsOf(const QList<ExhEntity>& booths)
{
    Extents3d all;
    for (const ExhEntity& b : booths)
        if (b.m_extents.isValidExtents())
            all.addExt(b.m_extents);
    return all;
}

bool ExhEntity::autoHideMarks(const QList<ExhEntity>& booths)
{
    // Marks belong to the definition, so hiding them in a shared one would change the other booths
    // too. This may write the booth again, hence before the marks are opened by id.
    ensureOwnDefinition();
    PolygonTool tool;
    hideMarks([&](const Extents3d& box) {
        for (const ExhEntity& b : booths)
            if (b.m_id != m_id && tool.overlapsExtents(b.m_edge.worldPoints, box))
                return true;
        return false;
    });
    return true;
}

void ExhEntity::hideMarks(const std::function<bool(const Extents3d&)>& runsIntoOther)
{
    for (ExhLabel& mark : m_edgeMarks) {
        ObjectPtr<Entity> mtext = mark.id.tryOpen<Entity>(kForRead);
        Extents3d box;
        if (!mtext || !mtext->getGeomExtents(box) || !box.isValidExtents())
            continue;
        // The mark's box is in definition coordinates and the test expects world ones: with base
        // (5000, 0) a corner (100, 200) becomes (5100, 200).
        box.set(box.minPoint() + m_basePoint.asVector(), box.maxPoint() + m_basePoint.asVector());
        if (runsIntoOther(box))
            mark.visible = false;
    }
    if (writeLabelsVisibility(m_edgeMarks))
        refreshReference();
}
