#include "cad/gs/Model.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/SortentsTable.h"
#include "cad/db/SymbolTables.h"
#include "cad/gs/View.h"
#include "cad/gs/detail/DrawTables.h"
#include "cad/gs/detail/ModelScene.h"
#include "cad/gs/detail/Vectorizer.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace cad::gs {

RefPtr<Model> Model::create(RenderType type) { return RefPtr<Model>(new Model(type)); }

Model::Model(RenderType type) : m_renderType(type) {}

Model::~Model()
{
    if (m_db)
        m_db->removeObserver(this);
}

void Model::setRenderType(RenderType type)
{
    if (type == m_renderType)
        return;
    m_renderType = type;
    invalidateViews();
}

void Model::setDatabase(db::Database* db, gi::Context* context)
{
    m_context = context;
    if (db == m_db)
        return;
    if (m_db)
        m_db->removeObserver(this);
    m_db = db;
    m_tables = db ? std::make_unique<detail::DrawTables>(db) : nullptr;
    for (auto& s : m_scenes)
        s->reset();
    m_layerVisibilityDirty = true;
    if (m_db)
        m_db->addObserver(this);
    invalidateViews();
}

detail::ModelScene* Model::sceneOf(const db::ObjectId& block, bool create)
{
    for (auto& s : m_scenes)
        if (s->block() == block)
            return s.get();
    if (!create)
        return nullptr;
    m_scenes.push_back(std::make_unique<detail::ModelScene>(this, block));
    return m_scenes.back().get();
}

detail::ModelScene* Model::scene(const db::ObjectId& block) const
{
    for (auto& s : m_scenes)
        if (s->block() == block)
            return s.get();
    return nullptr;
}

void Model::attachView(View* view, const db::ObjectId& block)
{
    for (const ViewLink& l : m_views)
        if (l.view == view && l.block == block)
            return;
    m_views.push_back(ViewLink{view, block});
    if (!block.isNull())
        sceneOf(block, true);
}

void Model::detachView(View* view)
{
    m_views.erase(std::remove_if(m_views.begin(), m_views.end(), [&](const ViewLink& l) { return l.view == view; }),
                  m_views.end());
}

void Model::onAdded(const gi::Drawable* added, const gi::Drawable*)
{
    if (added && added->isPersistent())
        for (auto& s : m_scenes)
            s->markPending(added->drawableId());
    requestRedraw();
}

void Model::onModified(const gi::Drawable* modified, const gi::Drawable*)
{
    if (modified && modified->isPersistent()) {
        for (auto& s : m_scenes)
            if (s->contains(modified->drawableId()))
                s->markPending(modified->drawableId());
        requestRedraw();
        return;
    }
    // Transient drawables are drawn over the scene at every update.
    requestRedraw();
}

void Model::onErased(const gi::Drawable* erased, const gi::Drawable*)
{
    if (erased && erased->isPersistent())
        for (auto& s : m_scenes)
            s->remove(erased->drawableId());
    requestRedraw();
}

void Model::invalidate(InvalidationHint hint)
{
    if (hint == kInvalidateAll) {
        if (m_tables)
            m_tables = std::make_unique<detail::DrawTables>(m_db);
        for (auto& s : m_scenes)
            s->reset();
        m_layerVisibilityDirty = true;
    }
    invalidateViews();
}

void Model::invalidate(View* view)
{
    if (view)
        view->invalidate();
}

bool Model::highlight(const db::ObjectIdArray& path, bool on)
{
    if (path.empty())
        return false;
    const db::ObjectId& top = path.back();
    bool found = false;
    for (auto& s : m_scenes) {
        detail::CachedEntity* ce = s->find(top);
        if (!ce)
            continue;
        found = true;
        detail::HighlightSet& h = ce->highlight;
        if (path.size() == 1) {
            h.all = on;
            if (!on)
                h.paths.clear();
        } else {
            bool any = false;
            for (size_t i = 0; i < ce->geom.paths.size(); ++i) {
                const auto& nodes = ce->geom.paths[i].nodes;
                if (nodes.size() < path.size())
                    continue;
                size_t off = nodes.size() - path.size();
                bool match = true;
                for (size_t k = 0; k < path.size() && match; ++k)
                    match = nodes[off + k].id == path[k];
                if (!match)
                    continue;
                any = true;
                auto it = std::find(h.paths.begin(), h.paths.end(), uint16_t(i));
                if (on && it == h.paths.end())
                    h.paths.push_back(uint16_t(i));
                else if (!on && it != h.paths.end())
                    h.paths.erase(it);
            }
            found = any;
        }
        invalidateViews(ce->geom.box);
    }
    requestRedraw();
    return found;
}

bool Model::isHighlighted(const db::ObjectId& id) const
{
    for (auto& s : m_scenes)
        if (detail::CachedEntity* ce = s->find(id))
            return ce->highlight.any();
    return false;
}

void Model::setHidden(const db::ObjectIdArray& ids, bool hidden)
{
    for (const db::ObjectId& id : ids) {
        if (id.isNull())
            continue;
        bool changed = hidden ? m_hidden.insert(id.stub()).second : m_hidden.erase(id.stub()) != 0;
        if (!changed)
            continue;
        for (auto& s : m_scenes)
            if (const detail::CachedEntity* ce = s->find(id))
                invalidateViews(ce->geom.box);
    }
    requestRedraw();
}

void Model::unhighlightAll()
{
    for (auto& s : m_scenes)
        s->unhighlightAll();
    requestRedraw();
}

size_t Model::numCachedEntities() const
{
    size_t n = 0;
    for (auto& s : m_scenes)
        n += s->size();
    return n;
}

double Model::regenCoefficient(const View* view) const
{
    bool uses = false;
    for (auto& s : m_scenes)
        uses = uses || s->usesDeviation();
    if (!uses || !view || !(m_deviation > 0.0))
        return 0.0;
    // The cached chords may be off by m_deviation: worth a regeneration once that is
    // more than half a pixel.
    return m_deviation * view->pixelsPerUnit() / 0.5;
}

void Model::refreshLayerVisibility()
{
    if (!m_tables) {
        m_layerVisible.clear();
        return;
    }
    size_t n = m_tables->numLayers();
    // Layers new to the table are on no kept image yet: only a change of a known layer
    // makes kept images of entities void.
    bool changed = n < m_layerVisible.size();
    size_t known = m_layerVisible.size();
    m_layerVisible.resize(n);
    for (size_t i = 0; i < n; ++i) {
        uint8_t visible = m_tables->layer(uint16_t(i)).off ? 0 : 1;
        changed = changed || (i < known && m_layerVisible[i] != visible);
        m_layerVisible[i] = visible;
    }
    m_layerVisibilityDirty = false;
    if (changed)
        ++m_visibilityStamp;
}

void Model::collectDependents()
{
    for (const db::ObjectId& block : m_reorderedBlocks) {
        if (m_dirtyBlockSet.count(block))
            continue;
        db::ObjectPtr<db::BlockTableRecord> btr = block.tryOpen<db::BlockTableRecord>(db::kForRead);
        if (!btr)
            continue;
        std::unordered_map<const void*, uint32_t> rank;
        uint32_t n = 0;
        for (const db::ObjectId& id : btr->entityIdsInDrawOrder())
            rank.emplace(id.stub(), n++);
        for (auto& s : m_scenes)
            s->resortDependents(block, rank);
    }
    m_reorderedBlocks.clear();
    m_newTextStyles.clear();
    if (m_dirtyLayers.empty() && m_dirtyBlocks.empty() && m_dirtyLinetypes.empty() && !m_dirtyText)
        return;
    for (auto& s : m_scenes)
        s->markDependents(m_dirtyLayers, m_dirtyBlocks, m_dirtyLinetypes, m_dirtyText);
    m_dirtyLayers.clear();
    m_dirtyBlocks.clear();
    m_dirtyBlockSet.clear();
    m_dirtyLinetypes.clear();
    m_dirtyText = false;
}

size_t Model::pendingCount() const
{
    size_t n = 0;
    for (const auto& s : m_scenes)
        n += s->pendingCount();
    return n;
}

namespace {
Model::BuildProgress& buildProgressSink()
{
    static Model::BuildProgress sink;
    return sink;
}
int buildProgressMs = 30;
} // namespace

void Model::setBuildProgress(BuildProgress progress, int intervalMs)
{
    buildProgressSink() = std::move(progress);
    buildProgressMs = intervalMs;
}
const Model::BuildProgress& Model::buildProgress() { return buildProgressSink(); }
int Model::buildProgressInterval() { return buildProgressMs; }

void Model::prepare(const View* view, size_t most)
{
    m_drawnCount = 0;
    m_frameUnfinished = false;
    if (!m_db || !m_tables || m_preparing)
        return;
    const QScopedValueRollback<bool> preparing(m_preparing, true);
    collectDependents();
    bool work = false;
    for (auto& s : m_scenes)
        work = work || !s->isBuilt() || s->hasPending();
    if (work) {
        detail::ViewInfo info;
        if (view) {
            info = view->viewInfo();
            double ppu = view->pixelsPerUnit();
            if (std::isfinite(ppu) && ppu > 0.0) {
                // A twentieth of a pixel at the current scale.
                double d = 0.05 / ppu;
                if (m_deviation <= 0.0
                    || std::none_of(m_scenes.begin(), m_scenes.end(), [](const auto& s) { return s->isBuilt(); }))
                    m_deviation = d;
            }
        }
        if (!(m_deviation > 0.0))
            m_deviation = 0.01;
        detail::Vectorizer vec(m_tables.get(), m_context, view ? &info : nullptr, gi::kForDisplay);
        vec.setDeviation(m_deviation);
        vec.setPlotting(m_context && m_context->isPlotGeneration());
        for (auto& s : m_scenes) {
            if (!s->isBuilt()) {
                s->build(vec);
                for (const ViewLink& l : m_views)
                    if (l.block == s->block())
                        l.view->invalidate();
            } else {
                const size_t before = s->pendingCount();
                s->processPending(vec, most);
                most -= std::min(most, before - s->pendingCount());
            }
        }
        m_layerVisibilityDirty = true;
    }
    if (m_layerVisibilityDirty || m_layerVisible.size() != m_tables->numLayers())
        refreshLayerVisibility();
}

void Model::drawScene(const db::ObjectId& block, const View* view, detail::GeometryRenderer& renderer, Canvas& canvas,
                      double exmin, double exmax, double eymin, double eymax)
{
    detail::ModelScene* s = scene(block);
    // Half built while the build's progress lets events run.
    if (!s || m_preparing)
        return;
    detail::EyeRectTest test(view->viewingMatrix(), exmin, exmax, eymin, eymax);
    // For entities whose texts come when they can be read.
    detail::ViewInfo info;
    std::unique_ptr<detail::Vectorizer> vec;
    auto vectorizer = [&]() -> detail::Vectorizer& {
        if (!vec) {
            info = view->viewInfo();
            vec = std::make_unique<detail::Vectorizer>(m_tables.get(), m_context, &info, gi::kForDisplay);
            vec->setDeviation(m_deviation > 0.0 ? m_deviation : 0.01);
            vec->setPlotting(m_context && m_context->isPlotGeneration());
        }
        return *vec;
    };
    m_drawnCount += s->draw(test, renderer, canvas, vectorizer);
}

bool Model::extents(const db::ObjectId& block, const ge::Matrix3d& toEye, ge::Extents3d& ext) const
{
    detail::ModelScene* s = scene(block);
    return s && s->extents(toEye, ext);
}

void Model::invalidateViews(const ge::Extents3d& box)
{
    if (!box.isValidExtents())
        return;
    for (const ViewLink& l : m_views)
        l.view->invalidateWorldBox(box);
}

void Model::invalidateViews()
{
    for (const ViewLink& l : m_views)
        l.view->invalidate();
}

void Model::requestRedraw()
{
    for (const ViewLink& l : m_views)
        l.view->requestRedraw();
}

// ---- database ------------------------------------------------------------------------

void Model::objectChanged(const db::Database*, const db::Object* obj, db::ChangeKind kind)
{
    if (!obj)
        return;
    db::ObjectId id = obj->objectId();
    if (const db::Entity* ent = dynamic_cast<const db::Entity*>(obj)) {
        db::ObjectId owner = ent->ownerId();
        bool inScene = false;
        for (auto& s : m_scenes) {
            if (s->block() == owner || s->contains(id)) {
                inScene = true;
                if (kind == db::ChangeKind::Erased)
                    s->remove(id);
                else
                    s->markPending(id);
            }
        }
        // An entity of a block definition: the references to it are drawn again.
        if (!inScene && !owner.isNull())
            if (m_dirtyBlockSet.insert(owner).second)
                m_dirtyBlocks.push_back(owner);
        requestRedraw();
        return;
    }
    if (const auto* order = dynamic_cast<const db::SortentsTable*>(obj)) {
        // A space's draw order places its entities anew; a block's sorts what its references drew.
        if (detail::ModelScene* s = scene(order->blockId()))
            s->markReorder();
        else if (!order->blockId().isNull()
                 && std::find(m_reorderedBlocks.begin(), m_reorderedBlocks.end(), order->blockId())
                        == m_reorderedBlocks.end())
            m_reorderedBlocks.push_back(order->blockId());
        requestRedraw();
        return;
    }
    if (!m_tables)
        return;
    if (dynamic_cast<const db::LayerTableRecord*>(obj)) {
        int changes = m_tables->refreshLayer(id);
        if (changes & 1) {
            m_layerVisibilityDirty = true;
            invalidateViews();
        }
        if (changes & 2) {
            uint16_t index = m_tables->layerIndex(id);
            if (std::find(m_dirtyLayers.begin(), m_dirtyLayers.end(), index) == m_dirtyLayers.end())
                m_dirtyLayers.push_back(index);
        }
        requestRedraw();
    } else if (dynamic_cast<const db::LinetypeTableRecord*>(obj)) {
        m_tables->forgetLinetype(id);
        m_dirtyLinetypes.push_back(id);
        requestRedraw();
    } else if (dynamic_cast<const db::TextStyleTableRecord*>(obj)) {
        // A new style (a legend's, say) changes no text drawn before it.
        if (kind == db::ChangeKind::Appended)
            m_newTextStyles.insert(id);
        else if (!m_newTextStyles.count(id))
            m_dirtyText = true;
        requestRedraw();
    } else if (dynamic_cast<const db::BlockTableRecord*>(obj)) {
        if (!scene(id)) {
            if (m_dirtyBlockSet.insert(id).second)
                m_dirtyBlocks.push_back(id);
            requestRedraw();
        }
    }
}

void Model::headerChanged(const db::Database*, const QString& name)
{
    static const char* const kRegenVars[] = {"LTSCALE", "LWDEFAULT", "FILLMODE", "PDMODE",
                                             "PDSIZE",  "TEXTFILL",  "MIRRTEXT"};
    for (const char* v : kRegenVars) {
        if (name.compare(QLatin1String(v), Qt::CaseInsensitive) == 0) {
            invalidate(kInvalidateAll);
            requestRedraw();
            return;
        }
    }
    if (name.compare(QLatin1String("LWDISPLAY"), Qt::CaseInsensitive) == 0) {
        if (m_tables)
            m_tables->refreshHeader();
        for (const ViewLink& l : m_views)
            l.view->setLineweightDisplay(m_tables && m_tables->lwdisplay());
        requestRedraw();
    }
}

void Model::undoRedoDone(const db::Database*) { requestRedraw(); }

void Model::databaseGoodbye(const db::Database*)
{
    m_db = nullptr;
    m_tables.reset();
    for (auto& s : m_scenes)
        s->reset();
    m_layerVisible.clear();
    invalidateViews();
}

} // namespace cad::gs
