#pragma once

#include <QPoint>

#include "cad/db/ObjectId.h"
#include "cad/ge/BoxIndex.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Matrix3d.h"
#include "cad/gs/detail/CachedGeometry.h"
#include "cad/gs/detail/Render.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace cad::gs {
class Model;
}

namespace cad::gs::detail {

class Vectorizer;
struct EntityImage;

struct CachedEntity {
    db::ObjectId id;
    EntityGeometry geom;
    uint64_t seq = 0;
    int proxy = ge::BoxIndex::kNull;
    bool unbounded = false;
    HighlightSet highlight;
    // Images of the entity: the id changes with every vectorisation; the key of the last
    // frame it was drawn in (an image is made when two frames in a row draw it alike).
    uint64_t imageId = 0;
    uint64_t lastImageKey = 0;
    // The image found last, with its id and key and the generation of the image cache
    // then (an image stays while nothing is added to the cache).
    const EntityImage* image = nullptr;
    uint64_t imageOf = 0;
    uint64_t imageKey = 0;
    uint64_t imageGeneration = 0;
};

// An eye-space rectangle tested against world boxes through the world-to-eye matrix.
struct EyeRectTest {
    double m[2][4];
    double xmin, xmax, ymin, ymax;
    EyeRectTest(const ge::Matrix3d& worldToEye, double x0, double x1, double y0, double y1)
        : xmin(x0), xmax(x1), ymin(y0), ymax(y1)
    {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = worldToEye.entry[r][c];
    }
    bool operator()(const ge::Extents3d& b) const
    {
        const ge::Point3d &mn = b.minPoint(), &mx = b.maxPoint();
        double cx = (mn.x + mx.x) * 0.5, cy = (mn.y + mx.y) * 0.5, cz = (mn.z + mx.z) * 0.5;
        double hx = (mx.x - mn.x) * 0.5, hy = (mx.y - mn.y) * 0.5, hz = (mx.z - mn.z) * 0.5;
        double ex = m[0][0] * cx + m[0][1] * cy + m[0][2] * cz + m[0][3];
        double rx = std::abs(m[0][0]) * hx + std::abs(m[0][1]) * hy + std::abs(m[0][2]) * hz;
        if (ex + rx < xmin || ex - rx > xmax)
            return false;
        double ey = m[1][0] * cx + m[1][1] * cy + m[1][2] * cz + m[1][3];
        double ry = std::abs(m[1][0]) * hx + std::abs(m[1][1]) * hy + std::abs(m[1][2]) * hz;
        return !(ey + ry < ymin || ey - ry > ymax);
    }
};

// The cached entities of one block (a space the views show), with their spatial index.
class ModelScene {
public:
    ModelScene(Model* model, const db::ObjectId& block) : m_model(model), m_block(block) {}

    const db::ObjectId& block() const { return m_block; }
    bool isBuilt() const { return m_built; }
    // Drops everything; the next prepare vectorises the block again.
    void reset();
    // Vectorises the whole block.
    void build(Vectorizer& vec);
    // An entity to vectorise again (or to add, or to drop when it left the block).
    void markPending(const db::ObjectId& id);
    bool hasPending() const { return pendingCount() > 0 || m_reorderPending; }
    // The block's draw order changed: the entities take their new places at the next
    // processPending.
    void markReorder() { m_reorderPending = m_built; }
    // At most the first most entities waiting (the rest wait on).
    void processPending(Vectorizer& vec, size_t most = SIZE_MAX);
    size_t pendingCount() const { return m_pending.size() - m_pendingHead; }
    // Drops an entity now.
    void remove(const db::ObjectId& id);
    bool contains(const db::ObjectId& id) const { return m_byId.count(id.stub()) != 0; }
    // Marks the entities that depend on changed layers, blocks, linetypes or text styles.
    void markDependents(const std::vector<uint16_t>& layers, const std::vector<db::ObjectId>& blocks,
                        const std::vector<db::ObjectId>& linetypes, bool text);

    // A block's draw order changed: the entities that draw it take the new order of its
    // contents (rank: the block's entities by stub, first drawn first) by sorting their
    // primitives, or are vectorised again where sorting cannot tell the contents apart.
    void resortDependents(const db::ObjectId& block, const std::unordered_map<const void*, uint32_t>& rank);

    // Entities whose box meets an eye rectangle, in drawing order (topmost last), or the
    // reverse when topmostFirst.
    void candidates(const EyeRectTest& test, std::vector<CachedEntity*>& out, bool topmostFirst);
    // Draws what meets the rectangle; answers how many entities that was. Entities built
    // without texts that would show at the renderer's scale are vectorised whole first,
    // through the vectoriser the function gives (made when first needed).
    size_t draw(const EyeRectTest& test, GeometryRenderer& renderer, Canvas& canvas,
                const std::function<Vectorizer&()>& vectorizer = {});
    // Blocks of at least this many entities are built with the texts of their block
    // references left out (statistics and tests set it; SIZE_MAX: never).
    static void setLeaveOutTextsFrom(size_t entities);
    // Milliseconds a draw spends at most on completing entities built without texts (at
    // least one is completed; tests set it).
    static void setCompleteWithin(int ms);
    // Draws one entity, from a kept image when the canvas keeps them; key: the frame's
    // drawing key (matrix and style); anchor: the whole pixels of the frame's translation,
    // which kept images are placed from.
    static void drawEntity(CachedEntity& ce, GeometryRenderer& renderer, Canvas& canvas, uint64_t key,
                           const QPoint& anchor);
    bool extents(const ge::Matrix3d& toEye, ge::Extents3d& ext) const;

    CachedEntity* find(const db::ObjectId& id) const;
    size_t size() const { return m_byId.size(); }
    bool usesDeviation() const { return m_deviationUsers > 0; }
    void unhighlightAll();

private:
    uint32_t allocSlot();
    void vectorizeInto(Vectorizer& vec, CachedEntity& ce, const gi::Drawable* drawable);
    void place(uint32_t slot);
    void unplace(uint32_t slot);
    // The spatial index of every cached entity, built anew.
    void buildIndex();
    void sortOrder();
    void reorder();

    Model* m_model;
    db::ObjectId m_block;
    bool m_built = false;
    std::vector<std::unique_ptr<CachedEntity>> m_slots;
    std::vector<uint32_t> m_free;
    std::unordered_map<const void*, uint32_t> m_byId;
    // Places of erased entities, for when they come back; a place taken before the last
    // reorder is stale (the id keeps the stub, so its address is not reused).
    struct ErasedPlace {
        db::ObjectId id;
        uint64_t seq;
        uint64_t epoch;
    };
    std::unordered_map<const void*, ErasedPlace> m_erasedSeq;
    uint64_t m_orderEpoch = 0;
    std::vector<std::pair<uint64_t, uint32_t>> m_order; // (seq, slot), by seq
    bool m_orderDirty = false;
    bool m_reorderPending = false;
    size_t m_staleOrder = 0;
    std::vector<uint32_t> m_unbounded;
    ge::BoxIndex m_tree;
    // The index holds old boxes of entities changed in parts (built again before use).
    bool m_indexStale = false;
    // Entities waiting from m_pendingHead on (those before it are done).
    std::vector<db::ObjectId> m_pending;
    size_t m_pendingHead = 0;
    std::unordered_map<const void*, bool> m_pendingSet;
    // The entities whose geometry used a block (some may no longer): a change of blocks
    // alone marks these instead of walking the scene.
    std::unordered_map<db::ObjectId, std::unordered_set<db::ObjectId>> m_blockUsers;
    uint64_t m_nextSeq = 1;
    int m_deviationUsers = 0;
    std::vector<CachedEntity*> m_scratch;
};

} // namespace cad::gs::detail
