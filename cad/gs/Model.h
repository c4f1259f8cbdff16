#pragma once

#include "cad/RefPtr.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/ObjectId.h"
#include "cad/ge/Extents3d.h"
#include "cad/gs/GsDefs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace cad::db {
class Database;
}
namespace cad::gi {
class Context;
class Drawable;
} // namespace cad::gi

namespace cad::gs {

class View;
class Canvas;

namespace detail {
class ModelScene;
class DrawTables;
class GeometryRenderer;
} // namespace detail

// Cached vectorisation of a database's blocks (model space, a layout's block) as views show
// them, kept in step with the database: appends, changes, erasures, undo and redo, layer,
// linetype and block-definition changes make again only what they touch. A spatial index
// over the cached geometry serves culling, picking and snapping.
//
// A model can also hold no database: it then only groups transient drawables that views
// draw over their scene (grips, snap marks, trackers), by its render type.
class Model : public RefCounted, private db::DatabaseObserver {
public:
    static RefPtr<Model> create(RenderType type = kMain);
    ~Model() override;

    RenderType renderType() const { return m_renderType; }
    void setRenderType(RenderType type);

    // The database whose blocks the model caches, and the context of the vectorisation.
    void setDatabase(db::Database* db, gi::Context* context = nullptr);
    db::Database* database() const { return m_db; }

    // Tells the model of a change to a drawable. Database objects need no such call (the
    // model follows the database by itself); for transient drawables the views redraw.
    void onAdded(const gi::Drawable* added, const gi::Drawable* parent = nullptr);
    void onModified(const gi::Drawable* modified, const gi::Drawable* parent = nullptr);
    void onErased(const gi::Drawable* erased, const gi::Drawable* parent = nullptr);

    // Drops cached geometry: kInvalidateAll vectorises everything again at the next update.
    void invalidate(InvalidationHint hint);
    // Redraws one view (its scene) without touching the cache.
    void invalidate(View* view);

    // Highlights geometry by its path: the entity first, then the block references that
    // contain it, outward (a single id highlights a whole entity of the block the view
    // shows). Answers false when the model holds no such geometry.
    bool highlight(const db::ObjectIdArray& path, bool on = true);
    bool highlight(const db::ObjectId& id, bool on = true) { return highlight(db::ObjectIdArray{id}, on); }
    bool isHighlighted(const db::ObjectId& id) const;
    void unhighlightAll();

    // Leaves entities out of the scene the views draw, or puts them back; the database is
    // not touched (a preview stands in for them while they are dragged).
    void setHidden(const db::ObjectIdArray& ids, bool hidden);
    bool isHidden(const db::ObjectId& id) const { return !m_hidden.empty() && m_hidden.count(id.stub()) != 0; }
    bool hasHidden() const { return !m_hidden.empty(); }

    // Number of cached entities (all blocks).
    size_t numCachedEntities() const;
    // Number of entities vectorised since the model was made (statistics, tests).
    size_t vectorizeCount() const { return m_vectorizeCount; }
    // Number of entities drawn since the last update began (statistics, benchmarks).
    size_t drawnCount() const { return m_drawnCount; }
    // The last frame drew entities whose texts it had no time to vectorise: the views are
    // invalid, and the next frames complete them.
    bool frameUnfinished() const { return m_frameUnfinished; }
    // Regeneration hint for a view: above 1 when curves cached by chord deviation look
    // coarse at the view's current scale.
    double regenCoefficient(const View* view) const;

    // --- for views ---
    void attachView(View* view, const db::ObjectId& block);
    void detachView(View* view);
    // Brings the cache up to date (vectorises pending changes); view gives the scale. With
    // most, at most that many changed entities (the rest wait for the next prepare).
    void prepare(const View* view, size_t most = SIZE_MAX);
    // Changed entities waiting to be vectorised again.
    size_t pendingCount() const;
    // Told, while a block is vectorised whole, how many of its entities are done, at most
    // every intervalMs; the sink may run the event loop (no prepare or scene draw of the
    // model runs meanwhile). Empty: nothing is told.
    using BuildProgress = std::function<void(size_t done, size_t total)>;
    static void setBuildProgress(BuildProgress progress, int intervalMs = 30);
    static const BuildProgress& buildProgress();
    static int buildProgressInterval();
    void drawScene(const db::ObjectId& block, const View* view, detail::GeometryRenderer& renderer, Canvas& canvas,
                   double exmin, double exmax, double eymin, double eymax);
    // Extents of the cached geometry of a block in the coordinates of a matrix (eye).
    bool extents(const db::ObjectId& block, const ge::Matrix3d& toEye, ge::Extents3d& ext) const;
    detail::DrawTables* tables() const { return m_tables.get(); }
    gi::Context* context() const { return m_context; }
    detail::ModelScene* scene(const db::ObjectId& block) const;
    // Layers drawn this frame (per layer index).
    const std::vector<uint8_t>& layerVisibility() const { return m_layerVisible; }
    // Changes whenever the layers drawn change.
    uint64_t layerVisibilityStamp() const { return m_visibilityStamp; }
    void invalidateViews(const ge::Extents3d& worldBox);
    void invalidateViews();

private:
    explicit Model(RenderType type);
    void objectChanged(const db::Database* db, const db::Object* obj, db::ChangeKind kind) override;
    void headerChanged(const db::Database* db, const QString& name) override;
    void undoRedoDone(const db::Database* db) override;
    void databaseGoodbye(const db::Database* db) override;
    detail::ModelScene* sceneOf(const db::ObjectId& block, bool create);
    void collectDependents();
    void refreshLayerVisibility();
    void requestRedraw();

    RenderType m_renderType;
    db::Database* m_db = nullptr;
    gi::Context* m_context = nullptr;
    std::unique_ptr<detail::DrawTables> m_tables;
    std::vector<std::unique_ptr<detail::ModelScene>> m_scenes;
    struct ViewLink {
        View* view;
        db::ObjectId block;
    };
    std::vector<ViewLink> m_views;
    std::vector<uint8_t> m_layerVisible;
    std::unordered_set<const void*> m_hidden;
    // Changes waiting for the next update.
    std::vector<uint16_t> m_dirtyLayers;
    std::vector<db::ObjectId> m_dirtyBlocks;
    std::unordered_set<db::ObjectId> m_dirtyBlockSet; // the same, for lookups
    std::vector<db::ObjectId> m_reorderedBlocks;
    std::vector<db::ObjectId> m_dirtyLinetypes;
    bool m_dirtyText = false;
    // Text styles added since the last update: no text drawn so far uses them.
    std::unordered_set<db::ObjectId> m_newTextStyles;
    bool m_layerVisibilityDirty = true;
    double m_deviation = 0.0;
    // A prepare is under way (the build's progress may run the event loop).
    bool m_preparing = false;
    size_t m_vectorizeCount = 0;
    size_t m_drawnCount = 0;
    bool m_frameUnfinished = false;
    uint64_t m_visibilityStamp = 1;
    friend class detail::ModelScene;
};

} // namespace cad::gs
