/*
 * Finds the object snap point near the cursor and draws its mark together with crosses at the
 * tracked circle centres. snap() drives one search: it stores the cursor and view, lets the view's
 * selection call back selected() for what lies in the aperture, then tries the tracked centres,
 * crossings and parallels on the collected pieces. Candidates go through checkSnapPoint(), which
 * keeps the best by rank and then by pixel distance. Centres come from hovered entities and from a
 * walk through the drawing that can be spread over several calls; a database observer drops the
 * walk's results when the drawing changes. The helpers use the view, matrix and pick point stored
 * by snap(), so they depend on it having run first.
 */
#include "view/OSnapManager.h"

#include "cad/Error.h"
#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/ge/Line3d.h"
#include "cad/gi/PathNode.h"
#include "cad/gi/WorldDraw.h"
#include "cad/gs/View.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using cad::db::detail::GeomPiece;
using cad::ge::Matrix3d;
using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace osnapmanager {

// Coordinate given to the snap point while a search has found nothing yet; m_snapMode tells
// whether the point counts.
constexpr double kNoPoint = 1e100;

// Bit number mode of the mask stands for that snap mode, so a mask of 6 has modes 1 and 2 on.
bool modeOn(uint32_t mask, int mode) { return (mask >> mode) & 1u; }

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
long roundHalfAway(double v) { return std::lround(v); }

// Outline of a piece in device pixels (conservative box).
void pieceDeviceBox(const GeomPiece& p, const Matrix3d& toDevice, double& x0, double& y0, double& x1, double& y1)
{
    // The box takes in the full circle, whatever part the arc covers. Its half size is the sum of
    // the device lengths of the radius laid along the three world axes, which no direction of the
    // arc's plane can exceed. With a uniform scale of 2 and radius 3 that is 6 + 6 + 6 = 18 where
    // 6 would do: too large, but never too small.
    if (p.kind == GeomPiece::Arc) {
        const Point3d c = toDevice * p.arc.center();
        const double r = (toDevice * (p.arc.center() + Vector3d(p.arc.radius(), 0.0, 0.0)) - c).length()
                         + (toDevice * (p.arc.center() + Vector3d(0.0, p.arc.radius(), 0.0)) - c).length()
                         + (toDevice * (p.arc.center() + Vector3d(0.0, 0.0, p.arc.radius())) - c).length();
        x0 = c.x - r, x1 = c.x + r, y0 = c.y - r, y1 = c.y + r;
        return;
    }
    // Other kinds are not bounded by their two points, so they get a box that no aperture test
    // rejects.
    if (p.kind != GeomPiece::Segment) {
        x0 = y0 = -1e300;
        x1 = y1 = 1e300;
        return;
    }
    const Point3d a = toDevice * p.a, b = toDevice * p.b;
    x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
}

// The end points are moved for all kinds, the arc only where the piece is one, since its data has
// no meaning otherwise.
GeomPiece transformed(const GeomPiece& p, const Matrix3d& m)
{
    GeomPiece r = p;
    r.a = m * p.a;
    r.b = m * p.b;
    if (p.kind == GeomPiece::Arc)
        r.arc.transformBy(m);
    return r;
}

} // namespace osnapmanager

using namespace osnapmanager;

// An outline piece that came near the aperture in the current search. The place, count and closed
// flag let snapBetweenEntities() recognise neighbours in one outline.
struct OSnapManager::Piece {
    GeomPiece geom;    // world
    size_t entity = 0; // index of the entity among those in the aperture
    int index = 0;     // place in the entity's outline
    int count = 0;     // pieces of the entity's outline
    bool closed = false;
};

OSnapManager::OSnapManager() = default;


// The lower number wins. Most modes rank by their own value; the three listed are moved behind
// them, so a nearest point, possible almost anywhere on a curve, yields to an apparent
// intersection or a parallel.
int OSnapManager::priority(int mode)
{
    switch (mode) {
    case kApparentIntersection: return 10;
    case kParallel: return 11;
    case kNearest: return 12;
    default: return mode;
    }
}

// Forgets the current snap and the remembered parallel direction. The tracked centres stay, and so
// do the results of the drawing walk.
void OSnapManager::reset()
{
    m_snapMode = kNone;
    m_snapPoint = Point3d();
    m_hasParallel = false;
}

namespace osnapmanager {

// The centre snap points of an entity in its own coordinates (none when it has none).
cad::ge::Point3dArray centresOf(const cad::db::Entity& entity)
{
    cad::ge::Point3dArray points;
    try {
        entity.getOsnapPoints(cad::db::OsnapMode(OSnapManager::kCentre), 0, Point3d(), Point3d(), Matrix3d(), points);
    } catch (const cad::Error&) {
        // An entity that refuses the request counts as having no centre, so one failure does not
        // stop a walk. Points added before the exception are dropped too.
        points.clear();
    }
    return points;
}

} // namespace osnapmanager

// Tells the manager of the changes of the drawing it walked for centres.
class OSnapManager::DrawingWatch : public cad::db::DatabaseObserver {
public:
    // Registers itself on construction and unregisters on destruction, so the lifetime of the
    // watch is the time the manager hears of changes.
    DrawingWatch(OSnapManager& manager, cad::db::Database* db) : m_manager(manager), m_db(db) { db->addObserver(this); }
    ~DrawingWatch() override
    {
        // Null after databaseGoodbye(): the database is gone by then and must not be called.
        if (m_db)
            m_db->removeObserver(this);
    }
    cad::db::Database* database() const { return m_db; }
    void objectChanged(const cad::db::Database*, const cad::db::Object* obj, cad::db::ChangeKind) override
    {
        // An open walk holds a list of ids taken before the change, so it is closed as well and
        // the next call starts over with a fresh list.
        m_manager.m_drawingCentresValid = false;
        m_manager.m_walkOpen = false;
        if (!obj || m_manager.m_blockCentres.empty())
            return;
        // The block the entity is in, and the blocks that nest others, are looked at again.
        auto& blocks = m_manager.m_blockCentres;
        // The entries are keyed by block record. The owner covers a changed entity inside a block,
        // the object's own id covers a changed block record.
        blocks.erase(obj->ownerId().stub());
        blocks.erase(obj->objectId().stub());
        // Once swept, none nests until the next walk (a big edit changes many objects).
        if (!m_manager.m_nestingKnown)
            return;
        // Whether a nesting block has centres can depend on a block deeper inside, and its entry
        // does not say which one, so all nesting entries go.
        for (auto it = blocks.begin(); it != blocks.end();)
            it = it->second.nests ? blocks.erase(it) : std::next(it);
        m_manager.m_nestingKnown = false;
    }
    void headerChanged(const cad::db::Database*, const QString&) override
    {
        // TILEMODE decides which space is walked, so a header change may leave the list belonging
        // to the other space. What was learnt about single blocks is kept.
        m_manager.m_drawingCentresValid = false;
        m_manager.m_walkOpen = false;
    }
    void undoRedoDone(const cad::db::Database*) override
    {
        m_manager.m_drawingCentresValid = false;
        m_manager.m_walkOpen = false;
    }
    void databaseGoodbye(const cad::db::Database*) override
    {
        // Clearing m_db keeps the destructor from calling the database. The watch is not destroyed
        // here, as it would delete itself inside its own callback; the next walk replaces it.
        m_db = nullptr;
        m_manager.forgetDrawingCentres();
        m_manager.m_walked = nullptr;
    }

private:
    OSnapManager& m_manager;
    cad::db::Database* m_db;
};

// Stands after DrawingWatch because destroying the owning pointer m_watch needs the complete
// class.
OSnapManager::~OSnapManager() = default;

// Drops the finished list, the knowledge about blocks and an open walk. The centres on show in
// m_centres are left alone.
void OSnapManager::forgetDrawingCentres()
{
    m_drawingCentresValid = false;
    m_drawingCentres.clear();
    m_blockCentres.clear();
    m_nestingKnown = false;
    m_walkOpen = false;
}

// Without a budget the walk runs to its end in this call, also when an earlier call with a budget
// left it open.
void OSnapManager::trackCentres(cad::db::Database* database) { walkCentres(database, std::nullopt); }

// Answers false while entities remain; calling again goes on from there. A negative budget counts
// as 0, which still makes progress because the clock is first looked at after 16 entities.
bool OSnapManager::trackCentresFor(cad::db::Database* database, int budgetMs)
{
    return walkCentres(database, qint64(std::max(budgetMs, 0)));
}

// Fills m_centres from the current space. The state of an unfinished walk is kept in the m_walk
// members between calls, and its finds become visible only when it ends. True means there is
// nothing left to do, also without a database or when the space cannot be opened.
bool OSnapManager::walkCentres(cad::db::Database* database, const std::optional<qint64>& budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    // The watch is compared too, since its database turns null when that database goes away. The
    // old watch is destroyed first, so it unregisters before the new one is made.
    if (database != m_walked || !m_watch || m_watch->database() != database) {
        m_watch.reset();
        forgetDrawingCentres();
        m_walked = database;
        if (database)
            m_watch = std::make_unique<DrawingWatch>(*this, database);
    }
    // While a walk is being resumed, centres picked up by hovering between the calls stay until
    // the finished list replaces them.
    if (!m_walkOpen)
        m_centres.clear();
    if (!database)
        return true;
    // The list is copied, so centres added or dropped by hovering do not alter the stored result.
    if (m_drawingCentresValid) {
        m_centres = m_drawingCentres;
        return true;
    }
    if (!m_walkOpen) {
        const cad::db::ObjectId space =
            database->getTILEMODE() ? database->getModelSpaceId() : database->getPaperSpaceId();
        auto block = space.tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead);
        if (!block)
            return true;
        ++m_centreWalks;
        m_walkIds = block->entityIds();
        m_walkNext = 0;
        m_walkFound.clear();
        m_walkOpen = true;
        m_walkLeft = kEntitiesWalked;
    }
    // The clock is read every few entities of the space (a booth's block is a few dozen).
    constexpr size_t kBetweenLooks = 16;
    cad::db::ObjectIdArray outer;
    bool nests = false;
    // The counter starts at 0 in each call, so a call gets through at least 16 entities if there
    // are that many. With a budget of 0 and 40 entities the calls walk 16, 16 and 8, and the third
    // answers true.
    for (size_t walked = 0; m_walkNext < m_walkIds.size(); ++walked) {
        if (budgetMs && walked > 0 && walked % kBetweenLooks == 0 && clock.elapsed() >= *budgetMs)
            return false;
        // False means a limit on centres or entities was reached. The walk then counts as finished
        // with what it has, otherwise later calls would run into the same limit again.
        if (!trackCentresOfEntity(m_walkIds[m_walkNext++], Matrix3d(), outer, nests, m_walkFound))
            break;
    }
    m_walkOpen = false;
    m_walkIds.clear();
    m_centres = std::move(m_walkFound);
    m_walkFound.clear();
    m_drawingCentres = m_centres;
    m_drawingCentresValid = true;
    return true;
}

// Walks the entities of one block, with toWorld taking block coordinates to world. Answers false
// when a limit cut it short, which the caller needs to know before noting the block as empty.
bool OSnapManager::trackCentresOf(const cad::db::BlockTableRecord& block, const Matrix3d& toWorld,
                                  cad::db::ObjectIdArray& outer, bool& nests, std::vector<TrackedSnapPoint>& found)
{
    for (const cad::db::ObjectId& id : block.entityIds())
        if (!trackCentresOfEntity(id, toWorld, outer, nests, found))
            return false;
    return true;
}

// Adds the centres of one entity, or of all that a block reference shows. The list outer holds the
// references around it, innermost first, and is restored before returning. Answers false only when
// a limit is reached; an entity that cannot be opened is just passed over.
bool OSnapManager::trackCentresOfEntity(const cad::db::ObjectId& id, const Matrix3d& toWorld,
                                        cad::db::ObjectIdArray& outer, bool& nests,
                                        std::vector<TrackedSnapPoint>& found)
{
    if (int(found.size()) >= kCentresFromDrawing || m_walkLeft <= 0)
        return false;
    auto entity = id.tryOpen<cad::db::Entity>(cad::db::kForRead);
    if (!entity)
        return true;
    // References count as well, so deep or repeated nesting also uses up the allowance and the
    // walk stays bounded.
    --m_walkLeft;
    if (const auto* ref = dynamic_cast<const cad::db::BlockReference*>(entity.get())) {
        nests = true;
        const cad::db::ObjectId innerId = ref->blockTableRecord();
        // Only blocks known to have no centre are skipped. One that has centres must be walked for
        // each reference, because every placement gives other world points.
        auto known = m_blockCentres.find(innerId.stub());
        if (known != m_blockCentres.end() && !known->second.any)
            return true;
        auto inner = innerId.tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead);
        // A block that holds itself is walked once.
        if (!inner || std::find(outer.begin(), outer.end(), id) != outer.end())
            return true;
        const size_t before = found.size();
        bool innerNests = false;
        outer.insert(outer.begin(), id);
        const bool whole = trackCentresOf(*inner, toWorld * ref->blockTransform(), outer, innerNests, found);
        // A block cut short by a limit before giving a centre is not noted: the unseen rest might
        // hold one, and the entry would hide it in later walks.
        outer.erase(outer.begin());
        // Known once walked to its end, or once it gave centres.
        if (found.size() > before || whole) {
            m_blockCentres[innerId.stub()] = BlockCentres{found.size() > before, innerNests};
            m_nestingKnown = m_nestingKnown || innerNests;
        }
        // Also true when the inner walk hit a limit; the test at the top of the next call then
        // ends the outer one.
        return true;
    }
    for (const Point3d& p : osnapmanager::centresOf(*entity)) {
        if (int(found.size()) >= kCentresFromDrawing)
            return false;
        TrackedSnapPoint centre;
        // The path starts at the entity and goes outwards, the same order as the parent chain in
        // snapEntity(), and refreshCentres() relies on it.
        centre.path.push_back(id);
        centre.path.insert(centre.path.end(), outer.begin(), outer.end());
        centre.point = toWorld * p;
        found.push_back(centre);
    }
    return true;
}

// Recomputes the tracked centres from the present state of their entities and drops those whose
// entity or surrounding reference can no longer be opened.
void OSnapManager::refreshCentres()
{
    // Goes backwards so that erasing an element does not move those still to be looked at.
    for (size_t i = m_centres.size(); i-- > 0;) {
        TrackedSnapPoint& c = m_centres[i];
        auto entity = c.path.empty() ? cad::db::ObjectPtr<cad::db::Entity>()
                                     : c.path.front().tryOpen<cad::db::Entity>(cad::db::kForRead);
        if (!entity) {
            m_centres.erase(m_centres.begin() + std::ptrdiff_t(i));
            continue;
        }
        // Through the block references around the entity, innermost first.
        Matrix3d toWorld;
        bool reachable = true;
        // Counting down from the end starts at the outermost reference and stops before the entity
        // at index 0. A path of entity, inner, outer gives outer * inner, which applies the inner
        // transform first.
        for (size_t k = c.path.size(); k-- > 1;) {
            auto ref = c.path[k].tryOpen<cad::db::BlockReference>(cad::db::kForRead);
            if (!ref) {
                reachable = false;
                break;
            }
            toWorld = toWorld * ref->blockTransform();
        }
        if (!reachable) {
            m_centres.erase(m_centres.begin() + std::ptrdiff_t(i));
            continue;
        }
        const cad::ge::Point3dArray points = osnapmanager::centresOf(*entity);
        if (!points.empty())
            c.point = toWorld * points.front();
    }
}

// Marks the screen areas of the centre crosses as out of date. The matrix is taken fresh from the
// view, as the camera may have moved since the last snap. The 5 pixels match the arm length in
// viewportDraw().
void OSnapManager::invalidateCentres() const
{
    if (!m_view)
        return;
    const Matrix3d toDevice = m_view->worldToDeviceMatrix();
    for (const TrackedSnapPoint& c : m_centres) {
        const Point3d d = toDevice * c.point;
        const long x = roundHalfAway(d.x), y = roundHalfAway(d.y);
        m_view->invalidate(cad::gs::DCRect(x - 5, x + 5, y + 5, y - 5));
    }
}

void OSnapManager::addTrackedCentre(const TrackedSnapPoint& centre)
{
    // A centre already tracked keeps its place and asks for no redraw, so resting on one circle
    // does not repaint on every move.
    if (std::find(m_centres.begin(), m_centres.end(), centre) != m_centres.end())
        return;
    // When the list is full the oldest centre, at the front, makes room.
    if (int(m_centres.size()) >= kMaxTrackedCentres)
        m_centres.erase(m_centres.begin());
    m_centres.push_back(centre);
    // Makes snap() answer true even if the snap point itself stays the same, so the new cross gets
    // shown.
    m_redraw = true;
}

// Distance on the screen from the cursor; device depth is ignored, so a point far behind the pick
// still counts as near.
double OSnapManager::pixelDistance(const Point3d& p) const
{
    const Point3d b = m_worldToDevice * p;
    const double dx = m_pickDevice.x - b.x, dy = m_pickDevice.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Takes the point if it lies inside the aperture and has a better rank, or the same rank and a
// smaller distance. A better rank wins even when farther away: a parallel point replaces a nearest
// point that is closer to the cursor.
bool OSnapManager::checkSnapPoint(int mode, const Point3d& point)
{
    if (!m_view)
        return false;
    const double d = pixelDistance(point);
    const int rank = priority(mode), current = priority(m_snapMode);
    if (d < kAperture && (rank < current || (rank == current && d < m_bestDistance))) {
        m_bestDistance = d;
        m_snapPoint = point;
        m_snapMode = mode;
        return true;
    }
    return false;
}

// The largest mark reaches 1.4 * 6 = 8.4 pixels from its centre in the second pass of
// viewportDraw(), so 10 pixels to each side cover it.
void OSnapManager::invalidateAround(const Point3d& p) const
{
    if (!m_view)
        return;
    const Point3d d = m_worldToDevice * p;
    const long x = roundHalfAway(d.x), y = roundHalfAway(d.y);
    m_view->invalidate(cad::gs::DCRect(x - 10, x + 10, y + 10, y - 10));
}

// Moves point onto the best snap and leaves it unchanged if there is none. The answer is not
// whether a snap was found but whether the marks need repainting. Without lastPoint,
// perpendicular, tangent and parallel are not tried.
bool OSnapManager::snap(cad::gs::View* view, Point3d& point, const Point3d* lastPoint)
{
    m_redraw = false;
    m_view = view;
    if (!view)
        return false;
    m_pick = point;
    m_hasLast = lastPoint != nullptr;
    m_last = lastPoint ? *lastPoint : Point3d();
    m_worldToDevice = view->worldToDeviceMatrix();
    m_pickDevice = m_worldToDevice * m_pick;

    const Point3d prevPoint = m_snapPoint;
    const int prevMode = m_snapMode;
    // The previous snap is kept as the one to beat only if its mode is still on and the cursor is
    // now nearer to it than when it was accepted, as m_bestDistance still holds that value.
    // Otherwise the search starts with kSearching, a state that never leaves this method.
    if (m_snapMode == kNone || !modeOn(m_modes, m_snapMode) || !checkSnapPoint(m_snapMode, m_snapPoint)) {
        m_bestDistance = std::numeric_limits<double>::max();
        m_snapPoint = Point3d(kNoPoint, kNoPoint, kNoPoint);
        m_snapMode = kSearching;
    }

    const Point3d d = m_worldToDevice * point;
    const long x = roundHalfAway(d.x), y = roundHalfAway(d.y);
    const cad::gs::DCPoint box[2] = {{x - kAperture, y - kAperture}, {x + kAperture, y + kAperture}};
    m_pieces.clear();
    m_seen.clear();
    // Calls selected() back for what crosses the box, which fills m_pieces and m_seen; both had to
    // be emptied before, and the steps below read the pieces.
    view->select(box, 2, this, cad::gs::kCrossing);

    // Tracked centres are tried apart from the selection, since the circle itself is usually
    // outside the aperture when the cursor is at its centre.
    if (modeOn(m_modes, kCentre))
        for (const TrackedSnapPoint& c : m_centres)
            checkSnapPoint(kCentre, c.point);
    snapBetweenEntities();
    snapParallel();

    if (m_snapMode > kNone && m_snapMode < kSearching)
        point = m_snapPoint;
    else
        m_snapMode = kNone;
    // Same mark at the same place: a repaint is needed only if a centre was added during this
    // search.
    if (m_snapMode == prevMode && (m_snapMode == kNone || m_snapPoint == prevPoint))
        return m_redraw;
    // Both places are marked, the old one to remove its mark and the new one to show it.
    if (prevMode != kNone)
        invalidateAround(prevPoint);
    if (m_snapMode != kNone)
        invalidateAround(m_snapPoint);
    return true;
}

// Answers kContinue in all cases, so the selection goes on to the other entities in the aperture.
uint32_t OSnapManager::selected(const cad::gi::PathNode& node, const cad::gi::Viewport& vp)
{
    if (node.transientDrawable())
        return kContinue;
    cad::db::ObjectIdArray path;
    // The chain of ids up to the root tells apart two placements of the same block, while a second
    // hit on the same placement is dropped.
    for (const cad::gi::PathNode* n = &node; n; n = n->parent())
        path.push_back(n->persistentDrawableId());
    if (std::find(m_seen.begin(), m_seen.end(), path) != m_seen.end())
        return kContinue;
    m_seen.push_back(path);
    snapEntity(node, vp);
    return kContinue;
}

// Offers the entity's own snap points, then the insertion points of the references around it, and
// last stores its outline pieces for the tests between entities.
void OSnapManager::snapEntity(const cad::gi::PathNode& node, const cad::gi::Viewport& vp)
{
    auto entity = node.persistentDrawableId().tryOpen<cad::db::Entity>(cad::db::kForRead);
    if (!entity)
        return;
    const Matrix3d toWorld = node.modelToWorldTransform();
    Matrix3d toModel;
    // A transform without an inverse, such as a scale of 0 along an axis, leaves no way to bring
    // the cursor into the entity's coordinates.
    if (!toWorld.inverse(toModel))
        return;
    uint32_t flags = m_modes;
    // Both modes are constructed from the previous point, and m_last is just the origin when there
    // is none.
    if (!m_hasLast)
        flags &= ~((1u << kPerpendicular) | (1u << kTangent));
    const Point3d pick = toModel * m_pick;
    const Point3d last = toModel * m_last;
    const Matrix3d viewXform = vp.getWorldToEyeTransform();
    cad::ge::Point3dArray& buffer = m_buffer;
    for (int mode = kEnd; mode <= kNearest; ++mode) {
        // An intersection takes two pieces, so it is left to snapBetweenEntities().
        if (!modeOn(flags, mode) || mode == kIntersection)
            continue;
        buffer.clear();
        try {
            entity->getOsnapPoints(cad::db::OsnapMode(mode), node.selectionMarker(), pick, last, viewXform, buffer);
        } catch (const cad::Error&) {
            // Only this mode is given up; the entity can still answer the others.
            continue;
        }
        for (const Point3d& p : buffer) {
            const Point3d w = toWorld * p;
            checkSnapPoint(mode, w);
            // Tracked even when checkSnapPoint() refused it. Hovering over the rim of a large
            // circle thus leaves a cross at its centre, which the cursor can then snap to away
            // from the rim.
            if (mode == kCentre) {
                TrackedSnapPoint centre;
                for (const cad::gi::PathNode* n = &node; n; n = n->parent())
                    centre.path.push_back(n->persistentDrawableId());
                centre.marker = node.selectionMarker();
                centre.point = w;
                addTrackedCentre(centre);
            }
        }
    }

    // The insertion points of the block references around a nested entity.
    if (modeOn(flags, kInsertion)) {
        for (const cad::gi::PathNode* n = node.parent(); n; n = n->parent()) {
            cad::db::ObjectIdArray outer;
            for (const cad::gi::PathNode* m = n; m; m = m->parent())
                outer.push_back(m->persistentDrawableId());
            if (std::find(m_seen.begin(), m_seen.end(), outer) != m_seen.end())
                continue;
            // Noted in m_seen so that a reference holding several hit entities offers its
            // insertion point once per search.
            m_seen.push_back(outer);
            auto ref = n->persistentDrawableId().tryOpen<cad::db::BlockReference>(cad::db::kForRead);
            if (!ref)
                continue;
            const Matrix3d outerToWorld = n->modelToWorldTransform();
            checkSnapPoint(kInsertion, outerToWorld * ref->position());
        }
    }

    // Outline pieces near the aperture, for crossings and parallels.
    if (!modeOn(flags, kIntersection) && !modeOn(flags, kApparentIntersection) && !modeOn(flags, kParallel))
        return;
    cad::db::detail::GeomPieces& pieces = m_entityPieces;
    pieces.clear();
    try {
        if (!cad::db::detail::entityPieces(entity.get(), pieces))
            return;
    } catch (const cad::Error&) {
        return;
    }
    const Point3d c = m_worldToDevice * m_pick;
    const double reach = kAperture + 1.0;
    // The outline is closed when its last piece ends where the first begins. A single piece never
    // counts, as it has no neighbour to meet.
    const bool closed = pieces.size() > 1
                        && pieces.front().a.isEqualTo(
                            pieces.back().kind == GeomPiece::Arc ? pieces.back().arc.endPoint() : pieces.back().b);
    // Serves only to tell entities apart. selected() adds a path before each call, so the size
    // differs for each entity, though references noted above may leave gaps.
    const size_t entityIndex = m_seen.size();
    for (size_t i = 0; i < pieces.size(); ++i) {
        GeomPiece world = transformed(pieces[i], toWorld);
        double x0, y0, x1, y1;
        pieceDeviceBox(world, m_worldToDevice, x0, y0, x1, y1);
        // Only the boxes are compared, so a piece kept here may still miss the aperture;
        // checkSnapPoint() measures the resulting points exactly.
        if (x1 < c.x - reach || x0 > c.x + reach || y1 < c.y - reach || y0 > c.y + reach)
            continue;
        Piece piece;
        piece.geom = world;
        piece.entity = entityIndex;
        piece.index = int(i);
        piece.count = int(pieces.size());
        piece.closed = closed;
        m_pieces.push_back(piece);
    }
}

// Tests all pairs of collected pieces, for real crossings in space and for crossings that only
// appear on the screen.
void OSnapManager::snapBetweenEntities()
{
    const bool real = modeOn(m_modes, kIntersection);
    const bool apparent = modeOn(m_modes, kApparentIntersection) && m_view;
    if ((!real && !apparent) || m_pieces.size() < 2)
        return;
    // Pieces that meet at a shared vertex of one outline do not cross there.
    auto neighbours = [](const Piece& a, const Piece& b) {
        if (a.entity != b.entity)
            return false;
        const int d = std::abs(a.index - b.index);
        // In a closed outline of 4 pieces, 0 and 3 also share a vertex: their difference of 3
        // equals count - 1. Pieces 0 and 2 are still tested, so an outline can cross itself.
        return d <= 1 || (a.closed && d == a.count - 1);
    };
    // The pieces as seen on the view's plane (eye coordinates, depth dropped), with the
    // depths of their ends; a piece that does not stay a segment or a circle there has none.
    struct Flat {
        GeomPiece geom;
        double za = 0.0, zb = 0.0;
        bool ok = false;
    };
    std::vector<Flat> flat;
    if (apparent) {
        const Matrix3d toEye = m_view->viewingMatrix();
        flat.resize(m_pieces.size());
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            Flat& f = flat[i];
            f.geom = transformed(m_pieces[i].geom, toEye);
            if (f.geom.kind == GeomPiece::Arc) {
                // Only a circle facing the viewer, with its normal along the eye's z axis, stays a
                // circle when depth is dropped; tilted ones are left with ok false.
                if (std::fabs(std::fabs(f.geom.arc.normal().z) - 1.0) > 1e-9)
                    continue;
                Point3d c = f.geom.arc.center();
                f.za = f.zb = c.z;
                c.z = 0.0;
                f.geom.arc.setCenter(c);
            } else {
                f.za = f.geom.a.z;
                f.zb = f.geom.b.z;
                f.geom.a.z = 0.0;
                f.geom.b.z = 0.0;
            }
            f.ok = true;
        }
    }
    // Depth of a flat piece at a point of the plane.
    auto depthAt = [](const Flat& f, const Point3d& q) {
        if (f.geom.kind == GeomPiece::Arc)
            return f.za;
        const Vector3d ab = f.geom.b - f.geom.a;
        const double len2 = ab.dotProduct(ab);
        // Share of the way from a to b, with 0 for a piece that shrinks to a point in this view.
        // With depths 2 and 6 at the ends, the middle gives 2 + 4 * 0.5 = 4.
        const double t = len2 > 0.0 ? (q - f.geom.a).dotProduct(ab) / len2 : 0.0;
        return f.za + (f.zb - f.za) * t;
    };
    auto level = [](const Flat& f) { return std::fabs(f.za - f.zb) < 1e-9; };
    const Matrix3d toWorld = apparent ? m_view->eyeToWorldMatrix() : Matrix3d();
    cad::ge::Point3dArray found;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        // Starting at i + 1 visits each pair once and never compares a piece with itself.
        for (size_t j = i + 1; j < m_pieces.size(); ++j) {
            const Piece& a = m_pieces[i];
            const Piece& b = m_pieces[j];
            if (neighbours(a, b))
                continue;
            if (real) {
                found.clear();
                cad::db::detail::intersectPieces(a.geom, b.geom, false, false, found);
                for (const Point3d& p : found)
                    checkSnapPoint(kIntersection, p);
            }
            if (!apparent || !flat[i].ok || !flat[j].ok)
                continue;
            // Two pieces level at one depth cross on the view's plane where they cross.
            if (real && level(flat[i]) && level(flat[j]) && std::fabs(flat[i].za - flat[j].za) < 1e-9)
                continue;
            found.clear();
            cad::db::detail::intersectPieces(flat[i].geom, flat[j].geom, false, false, found);
            for (Point3d p : found) {
                // The crossing gets its depth back from the first piece of the pair, so the
                // snapped point lies on that piece and not on the other.
                p.z = depthAt(flat[i], p);
                checkSnapPoint(kApparentIntersection, toWorld * p);
            }
        }
    }
}

// Snaps onto the line through the previous point that runs parallel to a straight piece the cursor
// has touched.
void OSnapManager::snapParallel()
{
    if (!modeOn(m_modes, kParallel) || !m_hasLast)
        return;
    // The straight piece nearest the cursor gives the direction.
    double nearest = std::numeric_limits<double>::max();
    const Point3d c = m_worldToDevice * m_pick;
    for (const Piece& p : m_pieces) {
        // Arcs and unbounded pieces are passed over, and a piece of no length has no direction to
        // normalise.
        if (p.geom.kind != GeomPiece::Segment || p.geom.a.isEqualTo(p.geom.b))
            continue;
        const Point3d a = m_worldToDevice * p.geom.a, b = m_worldToDevice * p.geom.b;
        const double d =
            cad::ge::LineSeg3d(Point3d(a.x, a.y, 0.0), Point3d(b.x, b.y, 0.0)).distanceTo(Point3d(c.x, c.y, 0.0));
        if (d < nearest) {
            nearest = d;
            // The direction outlives this search: once taken from a piece it stays in use after
            // the cursor has left it, until another straight piece comes near or reset() is
            // called.
            m_parallelDir = (p.geom.b - p.geom.a).normal();
            m_hasParallel = true;
        }
    }
    if (!m_hasParallel)
        return;
    // Foot of the cursor on that line. From (0,0) along (1,0) with the cursor at (7,2) it is
    // (7,0), and it counts only if it is within the aperture of the cursor.
    const Point3d q = m_last + m_parallelDir * (m_pick - m_last).dotProduct(m_parallelDir);
    checkSnapPoint(kParallel, q);
}

// ---- drawing ------------------------------------------------------------------------------

uint32_t OSnapManager::setAttributes(cad::gi::DrawableTraits*) const { return kDrawableNone; }

// Draws nothing itself. It answers true for those two purposes and false otherwise, which leaves
// the marks to viewportDraw().
bool OSnapManager::worldDraw(cad::gi::WorldDraw* wd) const
{
    // Marks are no part of extents or selections.
    return wd->regenType() == cad::gi::kForExtents || wd->regenType() == cad::gi::kForSelection;
}

void OSnapManager::viewportDraw(cad::gi::ViewportDraw* vd) const
{
    cad::gi::Viewport& vp = vd->viewport();
    cad::gi::Geometry& g = vd->geometry();
    cad::gi::SubEntityTraits& traits = vd->subEntityTraits();
    // Length of one pixel in drawing units, so marks keep their size on screen at any zoom. At 4
    // pixels per unit it is 0.25, and s becomes 1.25. The lower bound avoids a division by zero.
    const double perPixel = 1.0 / std::max(1e-300, vp.getNumPixelsInUnitSquare(vp.getCameraTarget()).x);
    const double s = 5.0 * perPixel;
    const double px = perPixel;
    const Matrix3d toEye = vp.getWorldToEyeTransform();
    // The marks are built in eye coordinates, flat and facing the viewer, and this transform
    // brings them to world. It must be matched by the pop at the end.
    g.pushModelTransform(vp.getEyeToWorldTransform());

    auto polygon = [&](std::initializer_list<Point3d> pts) {
        std::vector<Point3d> v(pts);
        // Repeats the first point, as a polyline does not close by itself.
        v.push_back(v.front());
        g.polyline(int(v.size()), v.data());
    };
    auto line = [&](const Point3d& a, const Point3d& b) {
        const Point3d v[2] = {a, b};
        g.polyline(2, v);
    };
    auto square = [&](double x, double y, double h) {
        polygon(
            {Point3d(x - h, y - h, 0), Point3d(x + h, y - h, 0), Point3d(x + h, y + h, 0), Point3d(x - h, y + h, 0)});
    };

    const int mode = snapMode();
    if (mode != kNone) {
        traits.setColor(2);
        traits.setFillType(cad::gi::kFillNever);
        traits.setSelectionMarker(0);
        Point3d c = toEye * m_snapPoint;
        vp.doPerspective(c);
        const double x = c.x, y = c.y;
        // The second pass draws the shape one pixel larger, which makes the outline look thicker
        // without needing a line weight.
        for (int pass = 0; pass < 2; ++pass) {
            const double k = s + pass * px;
            switch (mode) {
            case kEnd: square(x, y, k); break;
            case kMid:
                polygon({Point3d(x - 1.2 * k, y - 0.6 * k, 0), Point3d(x, y + 1.4 * k, 0),
                         Point3d(x + 1.2 * k, y - 0.6 * k, 0)});
                break;
            case kCentre: g.circle(Point3d(x, y, 0), 1.4 * k, Vector3d::kZAxis()); break;
            case kQuadrant:
                polygon({Point3d(x - k, y, 0), Point3d(x, y + k, 0), Point3d(x + k, y, 0), Point3d(x, y - k, 0)});
                break;
            case kPerpendicular: {
                const Point3d v[3] = {Point3d(x - k, y + k + px, 0), Point3d(x - k, y - k, 0),
                                      Point3d(x + k + px, y - k, 0)};
                g.polyline(3, v);
                const Point3d corner[3] = {Point3d(x - k, y, 0), Point3d(x, y, 0), Point3d(x, y - k, 0)};
                g.polyline(3, corner);
            } break;
            case kTangent:
                g.circle(Point3d(x, y, 0), k, Vector3d::kZAxis());
                line(Point3d(x - k, y + k, 0), Point3d(x + k, y + k, 0));
                break;
            case kNearest:
                // The corners are taken crosswise, so the closed line forms an hourglass and not a
                // square.
                polygon({Point3d(x + k, y + k, 0), Point3d(x - k, y + k, 0), Point3d(x + k, y - k, 0),
                         Point3d(x - k, y - k, 0)});
                break;
            case kApparentIntersection:
                square(x, y, k);
                line(Point3d(x - k, y - k, 0), Point3d(x + k, y + k, 0));
                line(Point3d(x - k, y + k, 0), Point3d(x + k, y - k, 0));
                break;
            case kParallel:
                line(Point3d(x - k, y - 0.4 * k, 0), Point3d(x + 0.4 * k, y + k, 0));
                line(Point3d(x - 0.4 * k, y - k, 0), Point3d(x + k, y + 0.4 * k, 0));
                break;
            default: // node, intersection, insertion
                if (pass == 0) {
                    line(Point3d(x - s, y - s, 0), Point3d(x + s, y + s, 0));
                    line(Point3d(x - s, y + s, 0), Point3d(x + s, y - s, 0));
                }
                square(x, y, s + px);
                break;
            }
        }
    }

    if (!m_centres.empty()) {
        traits.setColor(7);
        for (size_t i = 0; i < m_centres.size(); ++i) {
            // The index in m_centres tells the crosses apart from one another.
            traits.setSelectionMarker(int64_t(i));
            Point3d c = toEye * m_centres[i].point;
            vp.doPerspective(c);
            line(Point3d(c.x, c.y + s, 0), Point3d(c.x, c.y - s, 0));
            line(Point3d(c.x + s, c.y, 0), Point3d(c.x - s, c.y, 0));
        }
    }
    g.popModelTransform();
}
