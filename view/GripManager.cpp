/*
 * Draws square grips on the selected entities and turns clicks on them into stretches. m_map owns
 * the grips by entity id, while m_hover only points into it and has to be cleared along with it.
 * Changes in the database mostly queue ids; flushPending() rebuilds those grips from a zero-delay
 * timer or before the next hit test or selection change, and markSharedGrips() then works out
 * again which coincident grips show. A click makes grips hot and runs the prompt loop of
 * stretch(), which moves the entities or places copies.
 */
#include "view/GripManager.h"

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/HostAppServices.h"
#include "cad/db/SymbolTables.h"
#include "cad/ed/BaseIO.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/Exceptions.h"
#include "cad/gi/WorldDraw.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "cad/gs/View.h"
#include "view/CDwgViewCtrl.h"
#include "view/DwgJig.h"
#include "view/PointInput.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cmath>

using cad::ge::Matrix3d;
using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace gripmanager {

// Restores a flag when the scope ends.
class Raised {
public:
    explicit Raised(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Raised() { m_flag = false; }

private:
    bool& m_flag;
};

// A setting of 0 or less counts as unset: a GRIPSIZE of 0 gives the fallback 5, while 8 stays 8.
// Services of the database are asked before the default ones.
int settingOr(cad::db::Database* db, int (cad::db::HostAppServices::*get)() const, int fallback)
{
    cad::db::HostAppServices* s =
        db && db->appServices() ? db->appServices() : cad::db::HostAppServices::defaultServices();
    const int v = s ? (s->*get)() : 0;
    return v > 0 ? v : fallback;
}

// The entity with its grip points moved (a copy that belongs to no drawing).
cad::db::EntityPtr stretchedCopy(const cad::db::ObjectId& id, const std::vector<int>& indices, const Vector3d& offset)
{
    // The original is opened for reading only. Null comes back when it cannot be opened, copied or
    // stretched, and callers leave that object out.
    auto entity = id.tryOpen<cad::db::Entity>(cad::db::kForRead);
    if (!entity)
        return cad::db::EntityPtr();
    try {
        cad::db::EntityPtr copy = entity->cloneEntity();
        if (copy)
            copy->moveGripPointsAt(indices, offset);
        return copy;
    } catch (const cad::Error&) {
        return cad::db::EntityPtr();
    }
}

} // namespace gripmanager

using namespace gripmanager;

// The stretch preview: stretched copies of the dragged objects and a rubber band from the
// base point to the cursor.
class GripManager::StretchJig : public DwgUserDrawJig {
public:
    StretchJig(const std::vector<Drag>& drags, const Point3d& base) : m_drags(drags), m_base(base) {}
    Point3d basePoint() const override { return m_base; }
    void setBase(const Point3d& base)
    {
        m_base = base;
        rebuild();
    }
    void setValue(const Point3d& point) override
    {
        DwgJig::setValue(point);
        rebuild();
    }

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override
    {
        drawEntities(wd, m_copies, Matrix3d());
        drawLine(wd, m_base, m_current);
    }

private:
    // A fresh copy of each object at every move, stretched from its unmoved state.
    void rebuild()
    {
        // With the base at x = 0 and the cursor at 2 and then 5, the second copies are moved by 5,
        // not by 7. Objects that yield no copy are missing from the preview and still get their
        // turn in stretch().
        m_copies.clear();
        for (const Drag& d : m_drags)
            if (cad::db::EntityPtr copy = stretchedCopy(d.id, d.indices, m_current - m_base))
                m_copies.push_back(copy);
        changed();
    }

    std::vector<Drag> m_drags;
    Point3d m_base;
    cad::db::EntityPtrArray m_copies;
};

GripManager::GripManager() = default;

GripManager::~GripManager()
{
    clearHover();
    uninitialize();
}

QString GripManager::stretchPrompt()
{
    return QCoreApplication::translate("GripManager", "Specify stretch point or [Base point/Copy/Undo/eXit]:");
}

QString GripManager::basePointPrompt() { return QCoreApplication::translate("GripManager", "Specify base point:"); }

void GripManager::initialize(cad::gs::LayoutHelper* device, cad::gs::Model* model, cad::ed::CommandContext* context,
                             SelectionGetter selection)
{
    // Lets go of a former device and database first, so the manager can be bound again. The
    // settings are read once here, and later changes to them count from the next call.
    uninitialize();
    m_device = device;
    m_model = model;
    m_context = context;
    m_db = context ? context->database() : nullptr;
    m_selection = std::move(selection);
    m_gripSize = settingOr(m_db, &cad::db::HostAppServices::getGRIPSIZE, 5);
    m_gripObjLimit = settingOr(m_db, &cad::db::HostAppServices::getGRIPOBJLIMIT, 100);
    m_colors[0] = settingOr(m_db, &cad::db::HostAppServices::getGRIPCOLOR, 160);
    m_colors[1] = settingOr(m_db, &cad::db::HostAppServices::getGRIPHOVER, 3);
    m_colors[2] = settingOr(m_db, &cad::db::HostAppServices::getGRIPHOT, 1);
    // uninitialize() left the manager disabled, so this is a real switch and registers the
    // observer; m_db has to be set by now.
    setDisabled(false);
    if (cad::gs::View* view = activeView()) {
        view->add(this, m_model);
        m_shownIn = view;
    }
}

void GripManager::uninitialize()
{
    m_hover.clear();
    m_map.clear();
    m_pending.clear();
    // Needs m_db, since it takes the observer off; the pointers are cleared only afterwards.
    setDisabled(true);
    if (m_shownIn && m_device)
        m_shownIn->erase(this);
    m_shownIn = nullptr;
    m_device.reset();
    m_model = nullptr;
    m_context = nullptr;
    m_db = nullptr;
    m_selection = nullptr;
}

cad::gs::View* GripManager::activeView() const { return m_device ? m_device->activeView() : nullptr; }

void GripManager::setDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    if (m_db && !disabled && !m_observing) {
        m_db->addObserver(this);
        m_observing = true;
    } else if (m_db && disabled && m_observing) {
        m_db->removeObserver(this);
        m_observing = false;
    }
}

void GripManager::databaseGoodbye(const cad::db::Database*)
{
    // The registration ends with the database, so setDisabled() must not try to remove it later.
    m_observing = false;
    m_db = nullptr;
    m_map.clear();
    m_hover.clear();
}

void GripManager::objectChanged(const cad::db::Database*, const cad::db::Object* obj, cad::db::ChangeKind kind)
{
    if (!obj)
        return;
    const cad::db::ObjectId id = obj->objectId();
    // Selected objects without grips are queued too, since m_map no longer knows the ones a locked
    // layer hid.
    if (dynamic_cast<const cad::db::LayerTableRecord*>(obj)) {
        // A layer locked, switched off or frozen takes the grips of its selected objects,
        // and gives them back when it opens again.
        if (const cad::ed::SelectionSetPtr set = m_selection ? m_selection() : cad::ed::SelectionSetPtr())
            for (const cad::db::ObjectId& selected : set->objectIds())
                schedule(selected);
        return;
    }
    if (!m_map.count(id))
        return;
    if (kind == cad::db::ChangeKind::Erased) {
        // Removed at once because nothing is left to rebuild. An invisible twin at the same place
        // may now have to show, hence the new marking.
        removeEntityGrips(id);
        markSharedGrips();
        changed();
        return;
    }
    if (kind != cad::db::ChangeKind::Modified)
        return;
    // The object may still be open: its grips are built again once the change is done.
    schedule(id);
}

void GripManager::schedule(const cad::db::ObjectId& id)
{
    if (std::find(m_pending.begin(), m_pending.end(), id) == m_pending.end())
        m_pending.push_back(id);
    // The first id starts the timer and other ids that follow share its flush. The timer belongs
    // to m_timerContext, so it does not fire once the manager and that object are gone.
    if (m_pending.size() == 1) {
        if (!m_timerContext)
            m_timerContext = std::make_unique<QObject>();
        QTimer::singleShot(0, m_timerContext.get(), [this] {
            if (!m_pending.empty()) {
                flushPending();
                changed();
            }
        });
    }
}

void GripManager::flushPending()
{
    if (m_pending.empty())
        return;
    // The list is moved out first, so ids queued during the rebuilding wait for the next round;
    // clear() puts the moved-from vector into a known state. No redraw is asked for here.
    const std::vector<cad::db::ObjectId> ids = std::move(m_pending);
    m_pending.clear();
    for (const cad::db::ObjectId& id : ids)
        refreshEntityGrips(id);
    markSharedGrips();
}

void GripManager::setGripsHidden(const cad::db::ObjectIdArray& ids, bool hidden)
{
    bool any = false;
    // The insert or erase stands left of the or, so it runs for each id. Hidden grips stay in
    // m_map and are passed over in drawing and hit tests.
    for (const cad::db::ObjectId& id : ids)
        any = (hidden ? m_hidden.insert(id).second : m_hidden.erase(id) > 0) || any;
    if (any)
        changed();
}

void GripManager::changed()
{
    if (m_model)
        m_model->onModified(this);
    else if (cad::gs::View* view = activeView())
        view->invalidate();
}

void GripManager::selectionChanged(const cad::ed::SelectionSetPtr& set)
{
    flushPending();
    const size_t count = set ? set->numEntities() : 0;
    // With a limit of 100, 100 selected entities show grips and 101 show none. Without a context
    // the grips are off too.
    setDisabled(count > size_t(std::max(0, m_gripObjLimit)) || !m_context);
    // Collected first, because removeEntityGrips() erases from the map this loop walks.
    std::vector<cad::db::ObjectId> gone;
    for (const auto& [id, grips] : m_map)
        if (m_disabled || !set || !set->isMember(id))
            gone.push_back(id);
    for (const cad::db::ObjectId& id : gone)
        removeEntityGrips(id);
    // Entities that already have grips keep them, and so their hot ones.
    if (!m_disabled && set)
        for (const cad::db::ObjectId& id : set->objectIds())
            if (!m_map.count(id))
                refreshEntityGrips(id);
    markSharedGrips();
    changed();
}

void GripManager::refreshEntityGrips(const cad::db::ObjectId& id)
{
    // The old grips go first, so each return below leaves the entity without any. The membership
    // test matters for queued ids that have left the selection since.
    removeEntityGrips(id);
    if (m_disabled)
        return;
    const cad::ed::SelectionSetPtr set = m_selection ? m_selection() : cad::ed::SelectionSetPtr();
    if (!set || !set->isMember(id))
        return;
    auto entity = id.tryOpen<cad::db::Entity>(cad::db::kForRead);
    if (!entity)
        return;
    // Objects of locked, off or frozen layers are kept off as the commands keep off them.
    if (auto layer = entity->layerId().tryOpen<cad::db::LayerTableRecord>(cad::db::kForRead))
        if (layer->isLocked() || layer->isOff() || layer->isFrozen())
            return;
    cad::ge::Point3dArray points;
    try {
        entity->getGripPoints(points);
    } catch (const cad::Error&) {
        return;
    }
    if (points.empty())
        return;
    auto& grips = m_map[id];
    grips.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        auto g = std::make_unique<GripData>();
        g->id = id;
        // The position in the list of getGripPoints() is what moveGripPointsAt() is given later.
        g->index = int(i);
        g->point = points[i];
        grips.push_back(std::move(g));
    }
}

void GripManager::removeEntityGrips(const cad::db::ObjectId& id)
{
    auto it = m_map.find(id);
    if (it == m_map.end())
        return;
    // Has to come before the erase, which frees the grips that m_hover points to.
    m_hover.erase(std::remove_if(m_hover.begin(), m_hover.end(), [&](GripData* g) { return g->id == id; }),
                  m_hover.end());
    m_map.erase(it);
}

const std::vector<std::unique_ptr<GripManager::GripData>>* GripManager::gripsOf(const cad::db::ObjectId& id) const
{
    auto it = m_map.find(id);
    return it == m_map.end() ? nullptr : &it->second;
}

// Finds grips within 1e-6 of each other and leaves one of each group visible. For grips at x = 3,
// 5 and 3 on one line the sort gives 5, 3, 3; the first stays alone, the two at 3 become shared
// and the second of them invisible.
void GripManager::markSharedGrips()
{
    Grips all;
    for (auto& [id, grips] : m_map)
        for (auto& g : grips) {
            g->invisible = false;
            g->shared = false;
            all.push_back(g.get());
        }
    std::stable_sort(all.begin(), all.end(),
                     [](const GripData* a, const GripData* b) { return a->point.x > b->point.x; });
    constexpr double kTol = 1e-6;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->shared)
            continue;
        Grips same{all[i]};
        // The descending x lets the search stop at the first grip that lies further left than the
        // tolerance.
        for (size_t j = i + 1; j < all.size() && all[i]->point.x - all[j]->point.x <= kTol; ++j)
            if (!all[j]->shared && all[j]->point.distanceTo(all[i]->point) <= kTol)
                same.push_back(all[j]);
        if (same.size() < 2)
            continue;
        for (size_t k = 0; k < same.size(); ++k) {
            same[k]->shared = true;
            same[k]->invisible = k > 0;
        }
    }
}

void GripManager::gripsAt(int x, int y, Grips& out)
{
    out.clear();
    // Flushed before pointers are handed out, because a rebuild frees the grips; the result is
    // good only until the next one.
    flushPending();
    cad::gs::View* view = activeView();
    if (!view)
        return;
    const Matrix3d toDevice = view->worldToDeviceMatrix();
    const GripData* first = nullptr;
    for (auto& [id, grips] : m_map) {
        if (m_hidden.count(id))
            continue;
        for (auto& g : grips) {
            // The first hit sets the place; from then on grips within 1e-4 drawing units of it
            // join, whatever their entity, so coincident grips react as one.
            if (first) {
                if (g->point.distanceTo(first->point) <= 1e-4)
                    out.push_back(g.get());
                continue;
            }
            const Point3d d = toDevice * g->point;
            // A square of m_gripSize pixels to each side: with 5, a grip at x = 100 answers from
            // 95 to 105.
            if (std::fabs(d.x - x) <= m_gripSize && std::fabs(d.y - y) <= m_gripSize) {
                first = g.get();
                out.push_back(g.get());
            }
        }
    }
}

void GripManager::gripsWithStatus(Status status, Grips& out)
{
    out.clear();
    for (auto& [id, grips] : m_map)
        for (auto& g : grips)
            if (g->status == status)
                out.push_back(g.get());
}

bool GripManager::clearHover()
{
    if (m_hover.empty())
        return false;
    // Only hover falls back to warm; a hot grip under the cursor stays hot.
    for (GripData* g : m_hover)
        if (g->status == kHover)
            g->status = kWarm;
    m_hover.clear();
    changed();
    return true;
}

bool GripManager::hoverAt(int x, int y)
{
    Grips found;
    gripsAt(x, y, found);
    if (!found.empty() && found == m_hover)
        return false;
    bool result = clearHover();
    if (found.empty())
        return result;
    m_hover = found;
    for (GripData* g : m_hover)
        if (g->status == kWarm)
            g->status = kHover;
    changed();
    return true;
}

int GripManager::colorOf(Status status) const
{
    switch (status) {
    case kWarm: return m_colors[0];
    case kHover: return m_colors[1];
    default: return m_colors[2];
    }
}

// ---- clicks and stretching ----------------------------------------------------------------

GripManager::Keyword GripManager::keywordOf(const QString& text)
{
    // The words are fixed and not translated with the prompt; case and surrounding blanks do not
    // count, so a typed "base" gives Base.
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("B") || t == QLatin1String("BASE"))
        return Keyword::Base;
    if (t == QLatin1String("C") || t == QLatin1String("COPY"))
        return Keyword::Copy;
    if (t == QLatin1String("U") || t == QLatin1String("UNDO"))
        return Keyword::Undo;
    if (t == QLatin1String("X") || t == QLatin1String("EXIT"))
        return Keyword::Exit;
    return Keyword::None;
}

bool GripManager::onLeftClick(int x, int y, bool shift)
{
    clearHover();
    Grips keys;
    gripsAt(x, y, keys);
    if (keys.empty())
        return false;
    if (shift) {
        // Shift switches the whole group under the cursor: with one hot grip among them they turn
        // warm, otherwise hot. No stretch begins.
        const bool anyHot = std::any_of(keys.begin(), keys.end(), [](const GripData* g) { return g->status == kHot; });
        for (GripData* g : keys)
            g->status = anyHot ? kWarm : kHot;
        changed();
        return true;
    }
    Grips hot;
    gripsWithStatus(kHot, hot);
    // With hot grips already there, the clicked one gives only the base point: with A and B made
    // hot by shift, a click on C moves A and B, measured from C.
    if (hot.empty()) {
        for (GripData* g : keys)
            g->status = kHot;
        gripsWithStatus(kHot, hot);
    }
    if (hot.empty() || !m_context)
        return false;
    // Copied now, since a rebuild during the prompt can free the grip.
    const Point3d base = keys.front()->point;
    std::vector<Drag> drags;
    // One Drag per entity with the indices of its hot grips, so that an entity is moved in one
    // call.
    for (auto& [id, grips] : m_map) {
        Drag d;
        d.id = id;
        for (auto& g : grips)
            if (g->status == kHot) {
                g->status = kDragImage;
                d.indices.push_back(g->index);
            }
        if (!d.indices.empty())
            drags.push_back(std::move(d));
    }
    changed();
    stretch(drags, base);
    // The moved entities were queued by objectChanged(); their grips are rebuilt now, before the
    // statuses are set back. After a cancelled stretch the old grips are still marked as dragged
    // and turn warm below.
    flushPending();
    for (auto& [id, grips] : m_map)
        for (auto& g : grips)
            if (g->status == kHot || g->status == kDragImage)
                g->status = kWarm;
    markSharedGrips();
    changed();
    return true;
}

void GripManager::moveEntity(const Drag& drag, const Vector3d& offset)
{
    try {
        if (auto entity = drag.id.tryOpen<cad::db::Entity>(cad::db::kForWrite))
            entity->moveGripPointsAt(drag.indices, offset);
    } catch (const cad::Error&) {
        // An object that cannot be changed keeps its shape while the others move.
    }
}

cad::db::ObjectId GripManager::placeCopy(const Drag& drag, const Vector3d& offset)
{
    try {
        auto entity = drag.id.tryOpen<cad::db::Entity>(cad::db::kForRead);
        if (!entity)
            return cad::db::ObjectId();
        const cad::db::ObjectId owner = entity->ownerId();
        entity.reset();
        cad::db::EntityPtr copy = stretchedCopy(drag.id, drag.indices, offset);
        auto block = owner.tryOpen<cad::db::BlockTableRecord>(cad::db::kForWrite);
        if (!copy || !block)
            return cad::db::ObjectId();
        return block->appendEntity(copy);
    } catch (const cad::Error&) {
        return cad::db::ObjectId();
    }
}

// Asks for points until the stretch ends. Without Copy the first point moves the entities and
// returns; with Copy each point places stretched copies and the originals stay.
void GripManager::stretch(const std::vector<Drag>& drags, const Point3d& start)
{
    cad::ed::BaseIO* io = m_context ? m_context->baseIO() : nullptr;
    cad::db::Database* db = m_context ? m_context->database() : nullptr;
    if (!io || !db || drags.empty())
        return;
    Raised dragging(m_dragging);
    cad::RefPtr<StretchJig> jig(new StretchJig(drags, start));
    bool copying = false;
    bool recording = false;
    std::vector<std::vector<cad::db::ObjectId>> placed; // the copies of each pick
    // Starts one undo record at the first point, so the copies of several picks share it and a
    // cancel before that leaves no record.
    auto beginRecord = [&] {
        if (!recording)
            db->startUndoRecord();
        recording = true;
    };
    for (;;) {
        try {
            Point3d p;
            try {
                p = io->getPoint(stretchPrompt(), 0, jig.get());
            } catch (const cad::ed::OtherInput& e) {
                // A typed distance goes from the base point toward the preview's point.
                if (keywordOf(e.string()) != Keyword::None)
                    throw;
                // Text that is no distance is thrown on to the outer handler, where it ends the
                // stretch; a distance that is too far asks again.
                const TypedDistance typed = typedDistance(io, e.string(), *jig, jig->currentPoint(), &p);
                if (typed == TypedDistance::NoDistance)
                    throw;
                if (typed == TypedDistance::TooFar)
                    continue;
            }
            // Measured from the jig's base, which Base may have moved: base (2, 0) and point (5,
            // 1) give (3, 1).
            const Vector3d offset = p - jig->basePoint();
            beginRecord();
            if (!copying) {
                for (const Drag& d : drags)
                    moveEntity(d, offset);
                return;
            }
            std::vector<cad::db::ObjectId> copies;
            for (const Drag& d : drags) {
                const cad::db::ObjectId id = placeCopy(d, offset);
                if (!id.isNull())
                    copies.push_back(id);
            }
            // One entry for each pick, even an empty one, so Undo takes back exactly one pick.
            placed.push_back(std::move(copies));
        } catch (const cad::ed::OtherInput& e) {
            switch (keywordOf(e.string())) {
            case Keyword::Base: try { jig->setBase(io->getPoint(basePointPrompt(), 0, nullptr));
                } catch (const cad::ed::Cancel&) {
                    // The base point stays.
                }
                break;
            case Keyword::Copy: copying = true; break;
            case Keyword::Undo:
                if (!placed.empty()) {
                    for (const cad::db::ObjectId& id : placed.back())
                        if (auto o = id.tryOpen<cad::db::Entity>(cad::db::kForWrite))
                            o->erase();
                    placed.pop_back();
                }
                break;
            case Keyword::Exit:
            // Other text ends the stretch like eXit; copies already placed stay.
            case Keyword::None: return;
            }
        } catch (const cad::ed::Cancel&) {
            return;
        }
    }
}

// ---- drawing --------------------------------------------------------------------------------

uint32_t GripManager::setAttributes(cad::gi::DrawableTraits*) const { return kDrawableNone; }

bool GripManager::worldDraw(cad::gi::WorldDraw* wd) const
{
    // Grips are no part of extents or selections.
    return wd->regenType() == cad::gi::kForExtents || wd->regenType() == cad::gi::kForSelection || m_map.empty();
}

void GripManager::viewportDraw(cad::gi::ViewportDraw* vd) const
{
    cad::gi::Viewport& vp = vd->viewport();
    cad::gi::Geometry& g = vd->geometry();
    cad::gi::SubEntityTraits& traits = vd->subEntityTraits();
    // Half the side in eye units: 5 pixels at 20 pixels per unit give 0.25. The lower bound keeps
    // the division defined.
    const double h = m_gripSize / std::max(1e-300, vp.getNumPixelsInUnitSquare(vp.getCameraTarget()).x);
    const Matrix3d toEye = vp.getWorldToEyeTransform();
    traits.setFillType(cad::gi::kFillAlways);
    traits.setDrawFlags(cad::gi::kDrawSolidFill | cad::gi::kDrawPolygonFill);
    traits.setLineWeight(cad::db::kLnWt000);
    // The squares are built in eye coordinates, so they face the viewer in a turned view; the pop
    // at the end undoes this transform.
    g.pushModelTransform(vp.getEyeToWorldTransform());
    for (const auto& [id, grips] : m_map) {
        if (m_hidden.count(id))
            continue;
        for (const auto& grip : grips) {
            if (grip->invisible)
                continue;
            traits.setColor(uint16_t(colorOf(grip->status)));
            Point3d c = toEye * grip->point;
            vp.doPerspective(c);
            const Point3d square[4] = {Point3d(c.x - h, c.y - h, 0), Point3d(c.x + h, c.y - h, 0),
                                       Point3d(c.x + h, c.y + h, 0), Point3d(c.x - h, c.y + h, 0)};
            g.polygon(4, square);
        }
    }
    g.popModelTransform();
}
