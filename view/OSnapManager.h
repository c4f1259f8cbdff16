#pragma once

#include "cad/db/DatabaseReactor.h"
#include "cad/db/ObjectId.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Point3d.h"
#include "cad/gi/Drawable.h"
#include "cad/gs/SelectionReactor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace cad::db {
class BlockTableRecord;
class Database;
namespace detail {
struct GeomPiece;
}
} // namespace cad::db
namespace cad::gs {
class View;
}

// Object snap: finds the snap point of the enabled modes near the cursor while a point
// prompt waits, and draws its marker (and the crosses of the tracked centres) over the
// drawing. The entities near the cursor come from the view's selection (its spatial
// index) in an aperture of kAperture pixels on each side of the cursor; a candidate must
// lie closer than kAperture pixels to it.
//
// Modes are numbered as the mask bits (bit n for mode n). Between candidates of different
// modes the one of the higher priority wins even when it is farther, whatever the order in
// which they are found: modes 1 to 9, then apparent intersection, parallel and last
// nearest (which any entity in the aperture has); of one mode the nearer wins.
class OSnapManager : public cad::gi::Drawable, public cad::gs::SelectionReactor {
public:
    enum Mode {
        kNone = 0,
        kEnd = 1,
        kMid = 2,
        kCentre = 3,
        kNode = 4,
        kQuadrant = 5,
        kIntersection = 6,
        kInsertion = 7,
        kPerpendicular = 8,
        kTangent = 9,
        kNearest = 10,
        kApparentIntersection = 11,
        kParallel = 12,
        kSearching = 100,
    };
    static constexpr int kAperture = 15;
    static constexpr int kMaxTrackedCentres = 8;
    static constexpr uint32_t kAllModes = 0x1FFE;

    // A centre the cursor passed (a circle's or an arc's), kept for the rest of the prompt.
    struct TrackedSnapPoint {
        cad::db::ObjectIdArray path; // the entity, then the block references around it, outward
        int64_t marker = 0;
        cad::ge::Point3d point;
        bool operator==(const TrackedSnapPoint& o) const { return marker == o.marker && path == o.path; }
    };

    OSnapManager();
    ~OSnapManager() override;
    OSnapManager(const OSnapManager&) = delete;
    OSnapManager& operator=(const OSnapManager&) = delete;

    void setModes(uint32_t mask) { m_modes = mask; }
    uint32_t modes() const { return m_modes; }

    // Moves point to the best snap point near it (lastPoint, the prompt's base point, may
    // be null: perpendicular, tangent and parallel need it). True when the marker must be
    // drawn again.
    bool snap(cad::gs::View* view, cad::ge::Point3d& point, const cad::ge::Point3d* lastPoint);
    // Offers a candidate of a mode; true when it became the snap point.
    bool checkSnapPoint(int mode, const cad::ge::Point3d& point);
    // A new prompt: no candidate, no parallel direction (the tracked centres stay).
    void reset();

    // --- tracked centres: they survive from one prompt to the next ---
    // Empties the tracked centres and fills them with the centres of the first entities of
    // the drawing's current space (block references walked into), at most
    // kCentresFromDrawing of them, looked for in the first kEntitiesWalked entities the walk
    // opens (a hall of many booths without centres is not walked to its end at a click). The
    // drawing is walked again only after it changed, and then past the blocks known to hold
    // no centres.
    void trackCentres(cad::db::Database* database);
    // The same walk in slices: walks on from where the last slice stopped for about
    // budgetMs (one entity of the space at least) and answers whether the walk is over,
    // the centres tracked as trackCentres tracks them. A change of the drawing starts the
    // walk again; trackCentres finishes a walk in slices at once.
    bool trackCentresFor(cad::db::Database* database, int budgetMs);
    // Walks of the drawing made so far (statistics, tests).
    int centreWalks() const { return m_centreWalks; }
    // Drops the centres whose entity is gone and asks the others for their centre again.
    void refreshCentres();
    // Repaints the ±5 pixels around every tracked centre in the view of the last snap.
    void invalidateCentres() const;
    void clearCentres() { m_centres.clear(); }
    static constexpr int kCentresFromDrawing = 7;
    static constexpr int kEntitiesWalked = 20000;

    // The mode of the current snap point (kNone when there is none) and the point.
    int snapMode() const { return m_snapMode > 0 && m_snapMode < kSearching ? m_snapMode : kNone; }
    const cad::ge::Point3d& snapPoint() const { return m_snapPoint; }
    const std::vector<TrackedSnapPoint>& trackedCentres() const { return m_centres; }
    void addTrackedCentre(const TrackedSnapPoint& centre);

    // Rank of a mode between candidates: lower wins.
    static int priority(int mode);

    // --- drawable: the marker and the tracked centres ---
    uint32_t setAttributes(cad::gi::DrawableTraits* traits) const override;
    bool worldDraw(cad::gi::WorldDraw* wd) const override;
    void viewportDraw(cad::gi::ViewportDraw* vd) const override;

    // --- selection reactor: the entities in the aperture ---
    uint32_t selected(const cad::gi::PathNode& node, const cad::gi::Viewport& viewInfo) override;

private:
    struct Hit;
    void snapEntity(const cad::gi::PathNode& node, const cad::gi::Viewport& vp);
    void snapBetweenEntities();
    void snapParallel();
    void invalidateAround(const cad::ge::Point3d& p) const;
    // Answers whether the walk of the block went to its end (it did not reach the limit);
    // nests is set when the block holds block references.
    bool trackCentresOf(const cad::db::BlockTableRecord& block, const cad::ge::Matrix3d& toWorld,
                        cad::db::ObjectIdArray& outer, bool& nests, std::vector<TrackedSnapPoint>& found);
    // One entity of that walk; false once found holds kCentresFromDrawing centres.
    bool trackCentresOfEntity(const cad::db::ObjectId& id, const cad::ge::Matrix3d& toWorld,
                              cad::db::ObjectIdArray& outer, bool& nests, std::vector<TrackedSnapPoint>& found);
    // Ends the walk at the deadline (a null one: at its end); true when it is over.
    bool walkCentres(cad::db::Database* database, const std::optional<qint64>& budgetMs);
    class DrawingWatch;
    void forgetDrawingCentres();
    double pixelDistance(const cad::ge::Point3d& p) const;

    cad::gs::View* m_view = nullptr;
    cad::ge::Point3d m_pick;
    cad::ge::Point3d m_last;
    bool m_hasLast = false;
    uint32_t m_modes = ~0u;
    double m_bestDistance = 0.0;
    cad::ge::Point3d m_snapPoint;
    int m_snapMode = kNone;
    bool m_redraw = false;
    cad::ge::Matrix3d m_worldToDevice;
    cad::ge::Point3d m_pickDevice;
    std::vector<TrackedSnapPoint> m_centres;
    // The centres the last walk of the drawing found, valid until the drawing changes, and
    // per block whether its entities (and blocks they nest) have centres.
    struct BlockCentres {
        bool any = false;
        bool nests = false;
    };
    std::vector<TrackedSnapPoint> m_drawingCentres;
    std::unordered_map<const void*, BlockCentres> m_blockCentres;
    // Some block of m_blockCentres nests others.
    bool m_nestingKnown = false;
    cad::db::Database* m_walked = nullptr;
    bool m_drawingCentresValid = false;
    int m_centreWalks = 0;
    int m_walkLeft = 0; // entities the current walk may still open
    // A walk in slices: the space's entities, the next one to walk, what was found so far.
    bool m_walkOpen = false;
    cad::db::ObjectIdArray m_walkIds;
    size_t m_walkNext = 0;
    std::vector<TrackedSnapPoint> m_walkFound;
    std::unique_ptr<DrawingWatch> m_watch;
    // Outline pieces of the entities in the aperture (world), for crossings and parallels.
    struct Piece;
    std::vector<Piece> m_pieces;
    std::vector<cad::db::ObjectIdArray> m_seen;
    // Scratch of one entity: its snap points of one mode, its outline.
    cad::ge::Point3dArray m_buffer;
    std::vector<cad::db::detail::GeomPiece> m_entityPieces;
    bool m_hasParallel = false;
    cad::ge::Vector3d m_parallelDir;
};
