/*
 * Keeps the geometry of one block's entities ready for drawing, so that a frame only looks up and
 * paints what its rectangle meets. A build vectorises the block in draw order; later changes queue
 * up by id and are worked off in parts, which vectorise those entities again, renew their boxes in
 * the index and invalidate the views there. A draw collects candidates by box, sorts them by
 * sequence number, completes entities whose texts were left out, then paints each from a drawing
 * the canvas kept, a cached image or the geometry. Sequence numbers carry the draw order, slots
 * give entities stable addresses, and image ids tie cached pixels to one vectorisation. Changes
 * marked before a build are ignored, since the build reads the whole block anyway.
 */
#include "cad/gs/detail/ModelScene.h"

#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Entity.h"
#include "cad/gs/Model.h"
#include "cad/gs/detail/Vectorizer.h"

#include "cad/gs/PainterCanvas.h"

#include <QCache>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <unordered_set>

namespace cad::gs::detail {

// The offset is relative to the anchor, so one image serves all frames whose translations differ
// by whole pixels.
struct EntityImage {
    QImage image;
    QPoint at; // from the frame's anchor
};

namespace modelscene_impl {

// A hall of booths: their texts wait until a view shows them large enough to read.
size_t leaveOutTextsFrom = 50000;
// A frame's share of completing them.
qint64 completeWithinMs = 60;

uint64_t nextImageId()
{
    // The first id is 1, which leaves 0 to mean that an entity has no id yet. Ids do not come
    // back, so images made under an old id can no longer be found and simply age out of the cache.
    static uint64_t id = 0;
    return ++id;
}

// Images of entities as drawn at a scale, the least recently used dropped beyond 96 MB.
class EntityImages {
public:
    using Image = EntityImage;
    static EntityImages& instance()
    {
        static EntityImages s;
        return s;
    }
    // A hit also counts as a use and moves the image to the young end of the cache. The pointer
    // holds only until the next insert, which may delete it.
    Image* find(uint64_t id, uint64_t key) { return m_cache.object(Key{id, key}); }
    Image* insert(uint64_t id, uint64_t key, Image* image)
    {
        ++m_generation; // may drop others
        // The cost is in bytes, with a floor of 64 so that tiny images still count. The largest
        // image drawEntity makes is 326 x 326 pixels of 4 bytes, about 425 KB, so some 236 of
        // these fit.
        int cost = std::max(64, int(image->image.sizeInBytes()));
        // The cache owns the image from here on, and deletes it at once when it refuses it; the
        // caller's pointer must not be used afterwards, only the one returned, which is null on
        // refusal.
        return m_cache.insert(Key{id, key}, image, cost) ? m_cache.object(Key{id, key}) : nullptr;
    }
    // Changes whenever an image may have gone.
    uint64_t generation() const { return m_generation; }

private:
    EntityImages() : m_cache(96 * 1024 * 1024) {}
    struct Key {
        uint64_t id, key;
        bool operator==(const Key& o) const { return id == o.id && key == o.key; }
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.id, k.key); }
    QCache<Key, Image> m_cache;
    // Starts at 1 while an entity's remembered generation starts at 0, so an entity that has not
    // looked up an image cannot match.
    uint64_t m_generation = 1;
};

// The box an entity is found by in views: without its texts, as far around as texts of a
// few letters next to its lines may reach (so that the texts come where they show).
ge::Extents3d indexBox(const EntityGeometry& g)
{
    // Written as a negated comparison so that a NaN size also falls back to the plain box.
    if (!(g.leftOutLetter > 0.0) || !g.box.isValidExtents())
        return g.box;
    // A left-out letter of 2.5 units gives a reach of 20: a box from (0, 0) to (100, 10) is then
    // found from (-20, -20) to (120, 30). The z range stays as it is.
    const double reach = 8.0 * g.leftOutLetter;
    ge::Extents3d b = g.box;
    b.addPoint(g.box.minPoint() - ge::Vector3d(reach, reach, 0.0));
    b.addPoint(g.box.maxPoint() + ge::Vector3d(reach, reach, 0.0));
    return b;
}

// The result depends on the order of the calls, so equal values in different matrix entries give
// different keys.
inline uint64_t mixKey(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// A translation's part in 1/64 pixel above its whole pixels (the anchor).
int subPixel(double t) { return int(std::lround((t - std::floor(t)) * 64.0) & 63); }
// Goes together with subPixel, which may round up to the next whole pixel: 10.25 gives part 16 and
// anchor 10, while 10.999 gives part 0 and anchor 11. Negative values work alike: -0.25 gives part
// 48 and anchor -1. The clamp keeps the result within an int.
int anchorOf(double t)
{
    const double far = 1e9;
    return int(std::llround(std::clamp(t, -far, far) - subPixel(t) / 64.0));
}

// Names how geometry looks drawn: the matrix (its linear part, and where pixels fall)
// and the style. Matrices that differ by whole pixels of translation share it.
uint64_t drawingKey(const RenderParams& params)
{
    const auto& m = params.worldToDevice.entry;
    uint64_t key = params.styleKey;
    // Entries are taken relative to the summed magnitudes of the linear part, so rounding to nine
    // decimals is equally fine at any zoom. The tiny lower bound avoids a division by zero for an
    // empty matrix.
    for (double v : {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2]})
        key = mixKey(key, uint64_t(std::llround(v * 1e9
                                                / std::max(1e-300, std::fabs(m[0][0]) + std::fabs(m[0][1])
                                                                       + std::fabs(m[1][0]) + std::fabs(m[1][1])))));
    key = mixKey(key, uint64_t(std::llround(std::fabs(m[0][0]) * 1e12)));
    // Both parts are below 64, so multiplying one by 131 keeps each pair distinct.
    key = mixKey(key, uint64_t(subPixel(m[0][3])) * 131u + uint64_t(subPixel(m[1][3])));
    return key;
}

// Sorts the primitives that a block's contents drew into the block's new draw order:
// each run of primitives from one placement of the block is ordered by the rank of the
// block's entity that drew it (nested geometry goes with the block's entity that holds it).
// False when the geometry cannot tell the placements apart (arrays of the block, a full
// path table); it is then vectorised again. Sets changed when the order is new.
bool resortPrimitives(EntityGeometry& g, const db::ObjectId& block,
                      const std::unordered_map<const void*, uint32_t>& rank, bool& changed)
{
    changed = false;
    if (g.paths.size() >= 0xFFFF)
        return false;
    // An entity of the block that the rank map lacks gets kNone - 1 below, which sorts it behind
    // the ranked ones.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Per path: the rank of the block's entity in it, and which placement of the block it is in.
    std::vector<uint32_t> pathRank(g.paths.size(), kNone);
    // -1 marks a path that does not pass through the block; its primitives keep their places and
    // end a run.
    std::vector<int> placement(g.paths.size(), -1);
    // A placement is known by the chain of stubs outside the block's entity: two references to the
    // block differ in that chain, two entities within one reference share it.
    std::map<std::vector<const void*>, int> placements;
    for (size_t i = 0; i < g.paths.size(); ++i) {
        const auto& nodes = g.paths[i].nodes;
        for (size_t j = 0; j < nodes.size(); ++j) {
            const db::Object* obj = nodes[j].id.objectPointer();
            // Nodes run from the innermost outwards, so the first one owned by the block is the
            // entity whose rank counts, however deep the geometry below it is nested.
            if (!obj || obj->ownerId() != block)
                continue;
            // The copies of an array share one path, so their primitives would sort into each
            // other. Nothing in the geometry has been changed when this gives up.
            for (size_t k = j + 1; k < nodes.size(); ++k)
                if (dynamic_cast<const db::MInsertBlock*>(nodes[k].id.objectPointer()))
                    return false;
            auto r = rank.find(nodes[j].id.stub());
            pathRank[i] = r == rank.end() ? kNone - 1 : r->second;
            std::vector<const void*> outer;
            for (size_t k = j + 1; k < nodes.size(); ++k)
                outer.push_back(nodes[k].id.stub());
            placement[i] = placements.emplace(std::move(outer), int(placements.size())).first->second;
            break;
        }
    }
    std::vector<uint32_t> order(g.prims.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto pathOf = [&](uint32_t prim) { return g.traits[g.prims[prim].traits].path; };
    // Cuts the primitives into runs of one placement and sorts within each run only, so that
    // geometry drawn between two placements stays between them. Entries from b on are still
    // untouched, which is why an index can stand for its own primitive here.
    for (size_t a = 0; a < order.size();) {
        uint16_t pa = pathOf(uint32_t(a));
        if (pa >= placement.size() || placement[pa] < 0) {
            ++a;
            continue;
        }
        size_t b = a + 1;
        while (b < order.size() && pathOf(uint32_t(b)) < placement.size()
               && placement[pathOf(uint32_t(b))] == placement[pa])
            ++b;
        // The sort has to be stable, as one entity's primitives have equal rank and must keep
        // their own order. Ranks 2, 0, 2, 1 for primitives 0 to 3 give the order 1, 3, 0, 2.
        std::stable_sort(order.begin() + long(a), order.begin() + long(b),
                         [&](uint32_t x, uint32_t y) { return pathRank[pathOf(x)] < pathRank[pathOf(y)]; });
        a = b;
    }
    for (uint32_t i = 0; i < order.size() && !changed; ++i)
        changed = order[i] != i;
    if (!changed)
        return true;
    std::vector<Prim> prims(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        prims[i] = g.prims[order[i]];
    g.prims.swap(prims);
    // Reached only when the order really changed; with an unchanged order the triangles are left
    // in place by the return above.
    g.triangles.clear();
    return true;
}

} // namespace modelscene_impl

using namespace modelscene_impl;

// Tries the cheapest way first: a drawing the canvas itself keeps, then a cached image, then the
// geometry. Highlighted and unbounded entities go straight to the geometry, so kept drawings and
// images hold the plain look only.
void ModelScene::drawEntity(CachedEntity& ce, GeometryRenderer& renderer, Canvas& canvas, uint64_t key,
                            const QPoint& anchor)
{
    const EntityGeometry& g = ce.geom;
    bool highlighted = ce.highlight.any();
    if (canvas.keepsEntities() && !highlighted && !g.unbounded) {
        if (ce.imageId == 0)
            ce.imageId = nextImageId();
        if (canvas.drawKept(ce.imageId))
            return;
        // The canvas may decline to keep the entity; it is drawn all the same, but endKeep must
        // then not be called.
        bool keep = canvas.beginKeep(ce.imageId);
        renderer.draw(g, canvas, nullptr);
        if (keep)
            canvas.endKeep();
        return;
    }
    if (!canvas.cachesImages() || highlighted || g.unbounded || g.prims.size() < 3) {
        renderer.draw(g, canvas, highlighted ? &ce.highlight : nullptr);
        return;
    }
    QRectF box = renderer.deviceBox(g);
    // Small enough to keep, large enough not to be a dot or a box.
    const double least = g.paths.size() > 1 ? GeometryRenderer::kBoxPixels : 2.0;
    // The first test is negated so that a NaN size is drawn directly too. An entity 400 pixels
    // wide is drawn directly at this zoom, but may get an image when zoomed out to 300.
    if (!(box.width() >= least || box.height() >= least) || box.width() > 320.0 || box.height() > 320.0) {
        renderer.draw(g, canvas, nullptr);
        return;
    }
    if (ce.imageId == 0)
        ce.imageId = nextImageId();
    EntityImages& images = EntityImages::instance();
    // Spares the cache lookup. The stored pointer may dangle once something was inserted, so the
    // generation has to match before it is followed.
    if (ce.image && ce.imageOf == ce.imageId && ce.imageKey == key && ce.imageGeneration == images.generation()) {
        canvas.drawImage(anchor + ce.image->at, ce.image->image);
        return;
    }
    if (EntityImages::Image* img = images.find(ce.imageId, key)) {
        ce.image = img;
        ce.imageOf = ce.imageId;
        ce.imageKey = key;
        ce.imageGeneration = images.generation();
        canvas.drawImage(anchor + img->at, img->image);
        return;
    }
    // With an unchanged key, the first frame draws directly and notes the key, the second makes
    // the image, the third shows it. The budget is asked only when the key repeats, so frames of a
    // running zoom do not use it up.
    if (ce.lastImageKey != key || !renderer.takeImageBudget()) {
        ce.lastImageKey = key;
        renderer.draw(g, canvas, nullptr);
        return;
    }
    // Drawn alike a second time: keep an image. Drawn at a whole-pixel offset, its pixels are
    // those the entity would give drawn directly.
    int ox = int(std::floor(box.left())) - 2, oy = int(std::floor(box.top())) - 2;
    auto img = std::make_unique<EntityImages::Image>();
    // With ox at 8 and the anchor at 100 this stores -92; a later frame with its anchor at 130
    // shows the image at 38, moved by the same 30 pixels.
    img->at = QPoint(ox, oy) - anchor;
    img->image = QImage(int(std::ceil(box.right())) - ox + 3, int(std::ceil(box.bottom())) - oy + 3,
                        QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; zero makes them fully transparent, so what lies below
    // shows around the entity.
    img->image.fill(0);
    {
        // The enclosing block ends the painter before the image is handed to the cache and drawn
        // from.
        QPainter p(&img->image);
        PainterCanvas c(p);
        RenderParams params = renderer.params();
        // The shift is applied after the world-to-device matrix and is in whole pixels, so the
        // sub-pixel part that the key stands for is unchanged.
        params.worldToDevice = ge::Matrix3d::translation(ge::Vector3d(-ox, -oy, 0)) * params.worldToDevice;
        params.deviceRect.translate(-ox, -oy);
        params.cullRect = QRectF(); // the image may be shown at other places
        GeometryRenderer local(params);
        local.draw(g, c, nullptr);
    }
    // Adding an image raises the generation, which sends all entities through the cache lookup
    // once more. When the cache refuses it, the image is gone and the geometry is drawn instead.
    EntityImages::Image* kept = images.insert(ce.imageId, key, img.release());
    if (kept)
        canvas.drawImage(anchor + kept->at, kept->image);
    else
        renderer.draw(g, canvas, nullptr);
}

// Read when a block is built; scenes already built stay as they are.
void ModelScene::setLeaveOutTextsFrom(size_t entities) { leaveOutTextsFrom = entities; }
void ModelScene::setCompleteWithin(int ms) { completeWithinMs = ms; }

// The order epoch runs on, since the saved places that refer to it are dropped here. With m_built
// false, changes are not queued until the next build.
void ModelScene::reset()
{
    m_slots.clear();
    m_free.clear();
    m_byId.clear();
    m_erasedSeq.clear();
    m_order.clear();
    m_orderDirty = false;
    m_reorderPending = false;
    m_staleOrder = 0;
    m_unbounded.clear();
    m_tree.clear();
    m_indexStale = false;
    m_pending.clear();
    m_pendingHead = 0;
    m_pendingSet.clear();
    m_blockUsers.clear();
    m_nextSeq = 1;
    m_deviationUsers = 0;
    m_built = false;
}

// Freed slots are used again, so m_order may still hold an old pair for one; candidates tells it
// by its sequence number. Entities are held by pointer, so growing the vector does not move them.
uint32_t ModelScene::allocSlot()
{
    if (!m_free.empty()) {
        uint32_t s = m_free.back();
        m_free.pop_back();
        m_slots[s] = std::make_unique<CachedEntity>();
        return s;
    }
    m_slots.push_back(std::make_unique<CachedEntity>());
    return uint32_t(m_slots.size() - 1);
}

// Needs ce.id set, as the entity is entered under it as a user of the blocks it drew. The entity
// must be out of the index, or the index due for a rebuild, because its box may change here.
void ModelScene::vectorizeInto(Vectorizer& vec, CachedEntity& ce, const gi::Drawable* drawable)
{
    // The old geometry's share is taken off before it is overwritten and the new one's added
    // afterwards, so the count stays right when an entity starts or stops using deviation.
    if (ce.geom.usedDeviation)
        --m_deviationUsers;
    vec.vectorize(drawable, ce.geom);
    for (const db::ObjectId& block : ce.geom.blocks)
        m_blockUsers[block].insert(ce.id);
    // The next draw takes a new id, which makes images and kept drawings of the old geometry
    // unreachable without searching for them.
    ce.imageId = 0;
    ce.lastImageKey = 0;
    if (ce.geom.usedDeviation)
        ++m_deviationUsers;
    ++m_model->m_vectorizeCount;
}

// An entity goes to the unbounded list, to the index, or to neither when its box is not valid; in
// the last case candidates does not report it. It must not be placed already, or its old proxy
// would be lost.
void ModelScene::place(uint32_t slot)
{
    CachedEntity& ce = *m_slots[slot];
    ce.unbounded = ce.geom.unbounded;
    if (ce.unbounded)
        m_unbounded.push_back(slot);
    else if (ce.geom.box.isValidExtents())
        ce.proxy = m_tree.insert(indexBox(ce.geom), slot);
}

// Goes by the flag and proxy noted when the entity was placed, not by its geometry, and clears
// both, so a second call does nothing.
void ModelScene::unplace(uint32_t slot)
{
    CachedEntity& ce = *m_slots[slot];
    if (ce.proxy != ge::BoxIndex::kNull) {
        m_tree.remove(ce.proxy);
        ce.proxy = ge::BoxIndex::kNull;
    }
    if (ce.unbounded) {
        m_unbounded.erase(std::remove(m_unbounded.begin(), m_unbounded.end(), slot), m_unbounded.end());
        ce.unbounded = false;
    }
}

void ModelScene::build(Vectorizer& vec)
{
    reset();
    // Set before the block is opened: a block that cannot be opened counts as built and empty.
    m_built = true;
    db::ObjectPtr<db::BlockTableRecord> btr = m_block.tryOpen<db::BlockTableRecord>(db::kForRead);
    if (!btr)
        return;
    db::ObjectIdArray ids = btr->entityIdsInDrawOrder();
    m_slots.reserve(ids.size());
    // Switches the mode off on every way out, so that the same vectoriser later draws entities
    // with their texts.
    struct LeaveOut {
        Vectorizer& vec;
        ~LeaveOut() { vec.setLeaveOutNestedTexts(false); }
    } leaveOut{vec};
    vec.setLeaveOutNestedTexts(ids.size() >= leaveOutTextsFrom);
    // The clock is looked at every few hundred entities.
    const Model::BuildProgress& progress = Model::buildProgress();
    const qint64 interval = Model::buildProgressInterval();
    QElapsedTimer clock;
    clock.start();
    qint64 told = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (progress && (i & 255) == 0 && clock.elapsed() - told >= interval) {
            progress(i, ids.size());
            told = clock.elapsed();
        }
        const db::ObjectId& id = ids[i];
        db::ObjectPtr<db::Entity> ent = id.tryOpen<db::Entity>(db::kForRead);
        if (!ent)
            continue;
        uint32_t slot = allocSlot();
        CachedEntity& ce = *m_slots[slot];
        ce.id = id;
        // The ids come in draw order, so the pairs appended to m_order are sorted already and need
        // no pass through sortOrder.
        ce.seq = m_nextSeq++;
        vectorizeInto(vec, ce, ent.get());
        m_byId.emplace(id.stub(), slot);
        m_order.emplace_back(ce.seq, slot);
    }
    // Entities were not placed one by one above; the index is built once from all boxes.
    buildIndex();
}

void ModelScene::markPending(const db::ObjectId& id)
{
    if (!m_built)
        return;
    // An id waits only once, however often it is marked. It leaves the set when its part is taken
    // up, so a later change queues it anew.
    if (m_pendingSet.emplace(id.stub(), true).second)
        m_pending.push_back(id);
}

void ModelScene::remove(const db::ObjectId& id)
{
    auto it = m_byId.find(id.stub());
    if (it == m_byId.end())
        return;
    uint32_t slot = it->second;
    CachedEntity& ce = *m_slots[slot];
    // Has to come before the slot is emptied, as the box tells which part of the views to repaint.
    m_model->invalidateViews(ce.geom.box);
    if (ce.unbounded)
        m_model->invalidateViews();
    unplace(slot);
    if (ce.geom.usedDeviation)
        --m_deviationUsers;
    // Lets the entity return to its old place if it comes back before the next reorder.
    m_erasedSeq[id.stub()] = ErasedPlace{id, ce.seq, m_orderEpoch};
    m_byId.erase(it);
    m_slots[slot].reset();
    m_free.push_back(slot);
    // The entity's pair stays in m_order; it is skipped there until sortOrder finds enough of them
    // to clear out.
    ++m_staleOrder;
}

void ModelScene::reorder()
{
    m_reorderPending = false;
    db::ObjectPtr<db::BlockTableRecord> btr = m_block.tryOpen<db::BlockTableRecord>(db::kForRead);
    if (!btr)
        return;
    uint64_t seq = 1;
    for (const db::ObjectId& id : btr->entityIdsInDrawOrder()) {
        auto it = m_byId.find(id.stub());
        // Entities not cached are passed over without leaving a gap: for A, B, C with B not
        // cached, A gets 1, C gets 2 and the next new entity 3.
        if (it != m_byId.end())
            m_slots[it->second]->seq = seq++;
    }
    // Entities added later go on top; the places of erased ones are stale now.
    ++m_orderEpoch;
    m_nextSeq = seq;
    m_orderDirty = true;
    m_model->invalidateViews();
}

void ModelScene::processPending(Vectorizer& vec, size_t most)
{
    // A new draw order places the entities waiting here too (a fill appended and sent to
    // the bottom): it is followed once they are in.
    const size_t waiting = pendingCount();
    if (waiting == 0 || most == 0) {
        if (m_reorderPending && waiting == 0)
            reorder();
        return;
    }
    // Many changes at once, counted over all the parts they are done in: building the index
    // again is cheaper than updating it leaf by leaf. Done in parts, it is built once the
    // last part is over (or when it is looked in first).
    const bool rebuild = m_built && (m_indexStale || waiting > m_byId.size() / 2 + 64);
    std::vector<db::ObjectId> pending;
    const auto first = m_pending.begin() + std::ptrdiff_t(m_pendingHead);
    if (most >= waiting) {
        // The ids are taken out of the queue before the loop, so anything marked while it runs
        // waits for the next call instead of disturbing it.
        if (m_pendingHead == 0)
            pending.swap(m_pending);
        else
            pending.assign(std::make_move_iterator(first), std::make_move_iterator(m_pending.end()));
        m_pending.clear();
        m_pendingHead = 0;
        m_pendingSet.clear();
    } else {
        pending.assign(std::make_move_iterator(first), std::make_move_iterator(first + std::ptrdiff_t(most)));
        // Finished ids stay in front of the head until the queue is emptied, which avoids moving
        // the remaining ones with each part.
        m_pendingHead += most;
        for (const db::ObjectId& id : pending)
            m_pendingSet.erase(id.stub());
    }
    bool stalePlace = false;
    for (const db::ObjectId& id : pending) {
        db::ObjectPtr<db::Entity> ent = id.tryOpen<db::Entity>(db::kForRead);
        if (!ent || ent->ownerId() != m_block) {
            remove(id);
            continue;
        }
        auto it = m_byId.find(id.stub());
        uint32_t slot;
        if (it == m_byId.end()) {
            slot = allocSlot();
            CachedEntity& ce = *m_slots[slot];
            ce.id = id;
            auto old = m_erasedSeq.find(id.stub());
            // The numbering is still the one the place was taken from. If B of A 1, B 2, C 3 is
            // erased and comes back, it gets 2 again; its pair lands behind C, so the order must
            // be sorted.
            if (old != m_erasedSeq.end() && old->second.epoch == m_orderEpoch) {
                ce.seq = old->second.seq;
                m_erasedSeq.erase(old);
                m_orderDirty = true;
            } else if (old != m_erasedSeq.end()) {
                // Back after a reorder: the block's draw order places it.
                m_erasedSeq.erase(old);
                ce.seq = m_nextSeq++;
                stalePlace = true;
            } else {
                ce.seq = m_nextSeq++;
            }
            m_byId.emplace(id.stub(), slot);
            m_order.emplace_back(ce.seq, slot);
        } else {
            slot = it->second;
            CachedEntity& ce = *m_slots[slot];
            // The old box is invalidated here and the new one after vectorising, so a moved entity
            // is cleared from where it was and painted where it is.
            m_model->invalidateViews(ce.geom.box);
            if (ce.unbounded)
                m_model->invalidateViews();
            if (!rebuild)
                unplace(slot);
        }
        CachedEntity& ce = *m_slots[slot];
        vectorizeInto(vec, ce, ent.get());
        if (!rebuild)
            place(slot);
        m_model->invalidateViews(ce.geom.box);
        if (ce.geom.unbounded)
            m_model->invalidateViews();
    }
    // More parts are to come: the index keeps old boxes meanwhile, and candidates rebuilds it if a
    // view asks first. An index updated in place is also rebuilt after many changes, for 500
    // entities after more than 1524.
    if (rebuild && pendingCount() > 0)
        m_indexStale = true;
    else if (rebuild || m_tree.changesSinceBuild() > int(m_byId.size()) + 1024)
        buildIndex();
    if (stalePlace || (m_reorderPending && pendingCount() == 0))
        reorder();
}

// The two vectors run in parallel, so proxies[i] belongs to items[i]. Old proxies are just
// forgotten, since the whole tree is replaced, and the unbounded list is refilled along the way.
void ModelScene::buildIndex()
{
    std::vector<ge::Extents3d> boxes;
    std::vector<uint32_t> items;
    boxes.reserve(m_byId.size());
    items.reserve(m_byId.size());
    m_unbounded.clear();
    for (auto& [stub, slot] : m_byId) {
        CachedEntity& ce = *m_slots[slot];
        ce.proxy = ge::BoxIndex::kNull;
        ce.unbounded = ce.geom.unbounded;
        if (ce.unbounded) {
            m_unbounded.push_back(slot);
        } else if (ce.geom.box.isValidExtents()) {
            boxes.push_back(indexBox(ce.geom));
            items.push_back(slot);
        }
    }
    std::vector<int> proxies;
    m_tree.build(boxes, items, proxies);
    for (size_t i = 0; i < items.size(); ++i)
        m_slots[items[i]]->proxy = proxies[i];
    m_indexStale = false;
}

void ModelScene::markDependents(const std::vector<uint16_t>& layers, const std::vector<db::ObjectId>& blocks,
                                const std::vector<db::ObjectId>& linetypes, bool text)
{
    if (!m_built)
        return;
    if (layers.empty() && linetypes.empty() && !text) {
        for (const db::ObjectId& block : blocks) {
            auto users = m_blockUsers.find(block);
            if (users == m_blockUsers.end())
                continue;
            // Entities that have left the scene are weeded out here. Those that merely stopped
            // using the block are still marked, which costs a vectorisation but changes nothing in
            // the drawing.
            for (auto it = users->second.begin(); it != users->second.end();) {
                if (m_byId.count(it->stub()) == 0) {
                    it = users->second.erase(it);
                    continue;
                }
                markPending(*it);
                ++it;
            }
        }
        return;
    }
    // Many changed blocks (a hall of new booths) are looked up in a set.
    const std::unordered_set<db::ObjectId> blockSet(blocks.begin(), blocks.end());
    // The first match ends the tests for an entity. Marking only queues the id, so the map being
    // walked does not change.
    for (auto& [stub, slot] : m_byId) {
        const EntityGeometry& g = m_slots[slot]->geom;
        bool hit = text && g.hasText;
        for (size_t i = 0; !hit && i < g.layers.size(); ++i)
            hit = std::find(layers.begin(), layers.end(), g.layers[i]) != layers.end();
        for (size_t i = 0; !hit && i < g.blocks.size(); ++i)
            hit = blockSet.count(g.blocks[i]) != 0;
        for (size_t i = 0; !hit && i < g.linetypes.size(); ++i)
            hit = std::find(linetypes.begin(), linetypes.end(), g.linetypes[i]) != linetypes.end();
        if (hit)
            markPending(m_slots[slot]->id);
    }
}

void ModelScene::resortDependents(const db::ObjectId& block, const std::unordered_map<const void*, uint32_t>& rank)
{
    if (!m_built)
        return;
    for (auto& [stub, slot] : m_byId) {
        CachedEntity& ce = *m_slots[slot];
        const auto& blocks = ce.geom.blocks;
        if (std::find(blocks.begin(), blocks.end(), block) == blocks.end())
            continue;
        bool changed = false;
        if (!resortPrimitives(ce.geom, block, rank, changed)) {
            markPending(ce.id);
            continue;
        }
        if (!changed)
            continue;
        // The drawing key would be the same as before, so only a new id keeps the old pixels from
        // being shown. The box and its index entry still hold, as the primitives are the same.
        ce.imageId = 0;
        ce.lastImageKey = 0;
        m_model->invalidateViews(ce.geom.box);
    }
}

void ModelScene::sortOrder()
{
    // Removed entities alone do not force a sort at once: with 100 pairs, 66 stale ones are put up
    // with and the next one triggers it.
    if (!m_orderDirty && m_staleOrder <= m_order.size() / 2 + 16)
        return;
    m_order.clear();
    m_order.reserve(m_byId.size());
    for (auto& [stub, slot] : m_byId)
        m_order.emplace_back(m_slots[slot]->seq, slot);
    std::sort(m_order.begin(), m_order.end());
    m_orderDirty = false;
    m_staleOrder = 0;
}

// The index and the order are brought up to date first, so both ways of collecting below rely on
// them. The pointers handed out hold until the entity is removed or the scene reset.
void ModelScene::candidates(const EyeRectTest& test, std::vector<CachedEntity*>& out, bool topmostFirst)
{
    out.clear();
    if (m_indexStale)
        buildIndex();
    sortOrder();
    size_t live = m_byId.size();
    std::vector<uint32_t> found;
    bool all = false;
    m_tree.visit(test, [&](uint32_t slot) {
        if (!all) {
            found.push_back(slot);
            // Most of the block is visible: walking in drawing order is cheaper than sorting.
            if (found.size() > live / 3 + 256)
                all = true;
        }
    });
    for (uint32_t slot : m_unbounded)
        found.push_back(slot);
    if (all) {
        for (const auto& [seq, slot] : m_order) {
            const CachedEntity* ce = slot < m_slots.size() ? m_slots[slot].get() : nullptr;
            // The slot was emptied, or now belongs to an entity with another number, so this pair
            // is out of date.
            if (!ce || ce->seq != seq)
                continue;
            // Tests the same enlarged box that the index holds, so both ways find the same
            // entities.
            if (ce->unbounded || (ce->proxy != ge::BoxIndex::kNull && test(indexBox(ce->geom))))
                out.push_back(m_slots[slot].get());
        }
    } else {
        out.reserve(found.size());
        for (uint32_t slot : found)
            out.push_back(m_slots[slot].get());
        std::sort(out.begin(), out.end(), [](const CachedEntity* a, const CachedEntity* b) { return a->seq < b->seq; });
    }
    if (topmostFirst)
        std::reverse(out.begin(), out.end());
}

size_t ModelScene::draw(const EyeRectTest& test, GeometryRenderer& renderer, Canvas& canvas,
                        const std::function<Vectorizer&()>& vectorizer)
{
    candidates(test, m_scratch, false);
    const auto& m = renderer.params().worldToDevice.entry;
    // Texts left out that would show now: the entity whole (its box may grow), for a part of
    // a frame; the others are drawn as they are, and the next frames complete them.
    const double legible = renderer.params().hiddenTextPixels / std::max(renderer.maxPixelsPerUnit(), 1e-300);
    QElapsedTimer completing;
    for (CachedEntity* ce : m_scratch) {
        if (!(ce->geom.leftOutLetter >= legible) || !vectorizer)
            continue;
        // The clock starts with the first entity, which is completed without a time check, so each
        // frame makes progress even with a limit of 0.
        if (!completing.isValid()) {
            completing.start();
        } else if (completing.elapsed() >= completeWithinMs) {
            m_model->m_frameUnfinished = true;
            m_model->invalidateViews();
            break;
        }
        db::ObjectPtr<db::Entity> ent = ce->id.tryOpen<db::Entity>(db::kForRead);
        auto it = m_byId.find(ce->id.stub());
        if (!ent || it == m_byId.end())
            continue;
        // Unplacing needs the old proxy and placing the new box, so the vectorisation stands
        // between them. The entity keeps its slot and number, so the pointers and order in
        // m_scratch stay good.
        unplace(it->second);
        vectorizeInto(vectorizer(), *ce, ent.get());
        place(it->second);
        m_model->invalidateViews(ce->geom.box);
    }
    // Large opaque fills spare a pending clear the pixels they will paint (at least
    // 128 x 128 pixels: the device box's size is bounded through the matrix first).
    if (canvas.defersClears()) {
        const double ax[3] = {std::fabs(m[0][0]), std::fabs(m[0][1]), std::fabs(m[0][2])};
        const double ay[3] = {std::fabs(m[1][0]), std::fabs(m[1][1]), std::fabs(m[1][2])};
        for (CachedEntity* ce : m_scratch) {
            const ge::Extents3d& b = ce->geom.box;
            if (ce->highlight.any())
                continue;
            if (!ce->geom.unbounded) {
                const ge::Vector3d size = b.diagonal();
                const double dx = size.x, dy = size.y, dz = size.z;
                // Absolute matrix entries give the largest extent the box can have in pixels under
                // any rotation. At scale 2, a flat box of 50 x 80 units gives 100 x 160 and is
                // passed over; 70 x 80 gives 140 x 160 and goes on.
                double w = ax[0] * dx + ax[1] * dy + ax[2] * dz, h = ay[0] * dx + ay[1] * dy + ay[2] * dz;
                if (!(w >= 128.0 && h >= 128.0))
                    continue;
            }
            renderer.announceOpaqueFills(ce->geom, canvas);
        }
    }
    // The key holds the translation's sub-pixel part and the anchor its whole pixels, so a pan by
    // whole pixels changes only the anchor and the images still fit.
    const uint64_t key = drawingKey(renderer.params());
    const QPoint anchor(anchorOf(m[0][3]), anchorOf(m[1][3]));
    bool keeps = canvas.keepsEntities();
    if (keeps)
        canvas.beginKeptScene(key, m[0][3], m[1][3]);
    const bool hides = m_model->hasHidden();
    for (CachedEntity* ce : m_scratch)
        if (!hides || !m_model->isHidden(ce->id))
            drawEntity(*ce, renderer, canvas, key, anchor);
    if (keeps)
        canvas.endKeptScene();
    // Counts what met the rectangle, hidden entities included.
    size_t n = m_scratch.size();
    m_scratch.clear();
    return n;
}

// Grows the extents passed in without clearing them, and leaves them alone when it answers false.
// All eight corners are taken because under a rotation any of them may be the outermost.
bool ModelScene::extents(const ge::Matrix3d& toEye, ge::Extents3d& ext) const
{
    bool any = false;
    for (auto& [stub, slot] : m_byId) {
        const ge::Extents3d& b = m_slots[slot]->geom.box;
        if (!b.isValidExtents())
            continue;
        any = true;
        for (int i = 0; i < 8; ++i)
            ext.addPoint(toEye * b.corner(i));
    }
    return any;
}

CachedEntity* ModelScene::find(const db::ObjectId& id) const
{
    auto it = m_byId.find(id.stub());
    return it == m_byId.end() ? nullptr : m_slots[it->second].get();
}

// Image ids are kept: cached images were made without the highlight and can be shown again at
// once.
void ModelScene::unhighlightAll()
{
    for (auto& [stub, slot] : m_byId) {
        CachedEntity& ce = *m_slots[slot];
        if (ce.highlight.any()) {
            ce.highlight = HighlightSet();
            m_model->invalidateViews(ce.geom.box);
        }
    }
}

} // namespace cad::gs::detail
