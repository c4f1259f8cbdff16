/*
 * Keeps the working selection of the idle view and turns mouse input into changes of it or of the
 * active view. The selection lives in the command context under one key; clicks, unselect() and
 * undo alter it and then call selectionChanged(), which updates the grips before running the
 * callback. initialize() binds device and context, uninitialize() forgets them, and in between
 * frameShown() starts a timed walk over the drawing's centres. Pixel and UCS conversions are
 * worked out from the active view at each call.
 */
#include "view/EditorObject.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/HostAppServices.h"
#include "cad/db/SymbolTables.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/Picker.h"
#include "cad/ed/SelectionPrompt.h"
#include "cad/ge/Matrix3d.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "cad/gs/View.h"
#include "common/AppContext.h"
#include "view/CursorDrawable.h"
#include "view/DollyCmd.h"
#include "view/Orbit3dCmd.h"
#include "view/ZoomCmd.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace editorobject_detail {
int centreSliceMs = EditorObject::kCentreSliceMs;
} // namespace editorobject_detail

namespace editorobject {

cad::db::HostAppServices* servicesOf(cad::ed::CommandContext* ctx)
{
    cad::db::Database* db = ctx ? ctx->database() : nullptr;
    if (db && db->appServices())
        return db->appServices();
    return cad::db::HostAppServices::defaultServices();
}

// Restores a flag when the scope ends.
class FlagScope {
public:
    // The old value is taken before the new one is written, so nested scopes on one flag unwind in
    // order, and the flag also comes back when an exception leaves the scope.
    FlagScope(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_saved; }

private:
    bool& m_flag;
    bool m_saved;
};

} // namespace editorobject

using namespace editorobject;

QString EditorObject::workingSelectionKey() { return QStringLiteral("Working Selection Set"); }

// The order here is the order of search in command(), and addCommand() appends, so a command added
// later cannot hide a built-in one of the same name.
EditorObject::EditorObject()
    : m_commands{cad::ed::CommandPtr(new ZoomCmd(this)), cad::ed::CommandPtr(new Orbit3dCmd(this)),
                 cad::ed::CommandPtr(new DollyCmd(this))}
{
}

EditorObject::~EditorObject() = default;

void EditorObject::initialize(cad::gs::LayoutHelper* device, cad::ed::CommandContext* context)
{
    m_device = device;
    m_context = context;
    m_gsModel = device ? device->createModel(cad::gs::kDirect) : cad::RefPtr<cad::gs::Model>();
    // The grips get a function instead of a set because unselect() and a click put a different set
    // object into the context; the function fetches the current one.
    m_grips.initialize(device, m_gsModel.get(), context, [this] { return workingSelectionSet(); });
    m_centresWaiting = true;
    m_undoWatch.watch(context ? context->database() : nullptr);
}

// Runs while the context is still known, because emptying the selection and telling the grips both
// need it; m_context is forgotten last. The ids recorded for undo go as well, since they belong to
// this drawing.
void EditorObject::uninitialize()
{
    m_undoWatch.watch(nullptr);
    m_newerOf.clear();
    m_olderOf.clear();
    if (m_context) {
        if (cad::ed::SelectionSetPtr set = m_context->arbitraryDataAs<cad::ed::SelectionSet>(workingSelectionKey()))
            set->clear();
        // Only the grips are told; the selection callback does not run while the editor lets go of
        // the drawing.
        m_grips.selectionChanged(workingSelectionSet());
    }
    m_grips.uninitialize();
    m_snapDrawableDepth = 0;
    m_centresWaiting = false;
    m_centresLater.reset();
    m_osnap.reset();
    m_osnap.clearCentres();
    m_gsModel.reset();
    m_device.reset();
    m_context = nullptr;
}

void EditorObject::frameShown()
{
    if (!m_centresWaiting)
        return;
    m_centresWaiting = false;
    // In slices at each turn of the event loop: a hall of 100,000 booths takes about 400 ms.
    m_centresLater = std::make_unique<QTimer>();
    m_centresLater->setInterval(0);
    QObject::connect(m_centresLater.get(), &QTimer::timeout, [this] {
        // Not within the steps of other work (the open's plan of a save): it ends first.
        if (AppContext::instance()->drawingInWork())
            return;
        // The timer runs on until trackCentresFor() answers true; a slice skipped above is tried
        // again at the next turn. A missing context ends the walk too.
        if (!m_context || m_osnap.trackCentresFor(m_context->database(), editorobject_detail::centreSliceMs))
            m_centresLater->stop();
    });
    m_centresLater->start();
}

void EditorObject::setCentreSlice(int ms) { editorobject_detail::centreSliceMs = ms; }

// Although const, this stores a newly made set in the context, so the next call returns the same
// set and what was appended to it is not lost.
cad::ed::SelectionSetPtr EditorObject::workingSelectionSet() const
{
    if (!m_context)
        return cad::ed::SelectionSetPtr();
    cad::ed::SelectionSetPtr set = m_context->arbitraryDataAs<cad::ed::SelectionSet>(workingSelectionKey());
    if (!set) {
        set = cad::ed::SelectionSet::create(m_context->databasePtr());
        m_context->setArbitraryData(workingSelectionKey(), set);
    }
    return set;
}

void EditorObject::setWorkingSelectionSet(const cad::ed::SelectionSetPtr& set)
{
    if (m_context)
        m_context->setArbitraryData(workingSelectionKey(), set);
}

void EditorObject::UndoWatch::watch(cad::db::Database* db)
{
    // Leaves the old database before joining the new one, so at most one is observed.
    // databaseGoodbye() nulls m_db, which keeps this from calling a database that has closed.
    if (m_db)
        m_db->removeObserver(this);
    m_db = db;
    if (m_db)
        m_db->addObserver(this);
}

// After undo or redo, drops the ids that are erased and selects the counterpart that came back.
// With A rewritten as B, undo erases B and m_olderOf leads to A; redo erases A and m_newerOf leads
// to B.
void EditorObject::dropErasedFromSelection()
{
    const cad::ed::SelectionSetPtr set = m_context ? workingSelectionSet() : cad::ed::SelectionSetPtr();
    if (!set)
        return;
    bool dropped = false;
    for (const cad::db::ObjectId& id : set->objectIds()) {
        if (id.isValid() && !id.isErased())
            continue;
        // remove() stands first, because behind a true dropped it would not be called at all.
        dropped = set->remove(id) || dropped;
        // The other one of an object written anew is what the step brought back.
        for (const auto* pairs : {&m_olderOf, &m_newerOf}) {
            // An object rewritten twice has a partner in both maps; the test below takes one that
            // is there, so a redo passes over the erased older one to the newer.
            const auto other = pairs->find(id);
            if (other != pairs->end() && other->second.isValid() && !other->second.isErased()) {
                set->append(other->second);
                break;
            }
        }
    }
    if (dropped)
        selectionChanged();
}

void EditorObject::replaceSelected(const cad::db::ObjectIdArray& from, const cad::db::ObjectIdArray& to)
{
    const cad::ed::SelectionSetPtr set = m_context ? workingSelectionSet() : cad::ed::SelectionSetPtr();
    if (!set)
        return;
    bool replaced = false;
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
        if (from[i] != to[i] && set->remove(from[i])) {
            set->append(to[i]);
            m_newerOf[from[i]] = to[i];
            m_olderOf[to[i]] = from[i];
            replaced = true;
        }
    if (replaced)
        selectionChanged();
}

void EditorObject::selectionChanged()
{
    m_grips.selectionChanged(workingSelectionSet());
    if (m_selectionCallback)
        m_selectionCallback(this);
}

// Puts a new empty set in place of the old one, which keeps its contents for code that still holds
// it.
bool EditorObject::unselect()
{
    bool unhighlighted = false;
    cad::ed::SelectionSetPtr set = workingSelectionSet();
    if (set) {
        cad::ed::Picker* picker = m_context->picker();
        for (const cad::db::ObjectId& id : set->objectIds()) {
            if (!id.tryOpen<cad::db::Entity>(cad::db::kForRead))
                continue;
            if (picker) {
                picker->highlight(cad::ed::SelectionPath(cad::db::ObjectIdArray{id}), false);
                for (const cad::ed::SelectionPath& p : set->subentities(id))
                    picker->highlight(p, false);
            }
            unhighlighted = true;
        }
        setWorkingSelectionSet(cad::ed::SelectionSet::create(m_context->databasePtr()));
    }
    selectionChanged();
    return unhighlighted;
}

void EditorObject::setOsnap(bool on, uint32_t modes)
{
    m_osnapOn = on;
    m_osnapModes = modes;
    m_osnap.setModes(modes);
}

bool EditorObject::snap(Point3d& point, const Point3d* basePoint)
{
    if (!m_osnapOn) {
        // A marker left from before snap was switched off goes.
        if (m_osnap.snapMode() != OSnapManager::kNone) {
            m_osnap.reset();
            if (m_gsModel)
                m_gsModel->onModified(&m_osnap);
        }
        return false;
    }
    cad::gs::View* view = activeView();
    if (!view)
        return false;
    // The result of snap() decides only whether the marker is redrawn; whether the point was
    // snapped is read from snapMode() below.
    if (m_osnap.snap(view, point, basePoint) && m_gsModel)
        m_gsModel->onModified(&m_osnap);
    return m_osnap.snapMode() != OSnapManager::kNone;
}

void EditorObject::addSnapDrawable(cad::gs::View* view)
{
    m_osnap.reset();
    // Counts nested prompts: for two, the depth goes 1, 2, then 1, 0 in removeSnapDrawable(), and
    // the marker is added at the first step and erased at the last. A null view leaves the count
    // alone, so a pair of calls needs a view in both or in neither.
    if (view && m_snapDrawableDepth++ == 0)
        view->add(&m_osnap, m_gsModel.get());
}

void EditorObject::removeSnapDrawable(cad::gs::View* view)
{
    m_osnap.reset();
    if (view && m_snapDrawableDepth > 0 && --m_snapDrawableDepth == 0)
        view->erase(&m_osnap);
}

cad::ed::CommandPtr EditorObject::command(const QString& name) const
{
    for (const cad::ed::CommandPtr& c : m_commands)
        if (c->globalName() == name)
            return c;
    return cad::ed::CommandPtr();
}

void EditorObject::addCommand(const cad::ed::CommandPtr& command)
{
    if (command)
        m_commands.push_back(command);
}

cad::gs::View* EditorObject::activeView() const { return m_device ? m_device->activeView() : nullptr; }

cad::db::ObjectId EditorObject::activeViewportId() const
{
    cad::gs::View* view = activeView();
    return view ? view->viewportObjectId() : cad::db::ObjectId();
}

cad::ge::Plane EditorObject::ucsPlane() const
{
    cad::ge::Plane plane;
    auto vp = activeViewportId().tryOpen<cad::db::ViewportTableRecord>(cad::db::kForRead);
    if (!vp)
        return plane;
    const cad::db::ViewData& v = vp->view();
    try {
        plane.set(v.ucsOrigin, v.ucsXAxis, v.ucsYAxis);
    } catch (const cad::Error&) {
        return cad::ge::Plane();
    }
    // The elevation lifts the plane along its own normal: origin (5, 0, 0), normal (0, 0, 1) and
    // elevation 3 give origin (5, 0, 3).
    if (std::fabs(v.elevation) > 1e-10)
        plane.set(plane.origin() + plane.normal() * v.elevation, plane.uAxis(), plane.vAxis());
    return plane;
}

// Not flattened: in a turned view the point still goes to the UCS plane along the view.
Point3d EditorObject::toEyeToWorld(int x, int y) const { return CursorDrawable::pixelToEyePlane(activeView(), x, y); }

bool EditorObject::toUcsToWorld(Point3d& point) const
{
    cad::gs::View* view = activeView();
    // Without a view, or with the camera on its target, there is no viewing direction and world Z
    // is used. The hit goes to a separate variable, which leaves the point untouched on failure.
    const Vector3d dir = view ? view->position() - view->target() : Vector3d::kZAxis();
    Point3d result;
    if (!ucsPlane().project(point, dir.isZeroLength() ? Vector3d::kZAxis() : dir, result))
        return false;
    point = result;
    return true;
}

void EditorObject::pan(double dx, double dy)
{
    cad::gs::View* view = activeView();
    if (!view)
        return;
    cad::ge::Matrix3d toEye;
    // The inverse turns pixels into eye units; a matrix without an inverse leaves the view as it
    // is. The camera moves against the mouse: at 10 pixels per unit, dx = 50 shifts it by -5, and
    // the drawing appears to move 5 to the right.
    if (!(view->screenMatrix() * view->projectionMatrix()).inverse(toEye))
        return;
    view->dolly(toEye * Vector3d(-dx, -dy, 0.0));
}

Point3d EditorObject::toScreenEye(int x, int y) const
{
    cad::gs::View* view = activeView();
    cad::ge::Matrix3d toEye;
    if (!view || !(view->screenMatrix() * view->projectionMatrix()).inverse(toEye))
        return Point3d(x, y, 0.0);
    Point3d eye = toEye * Point3d(x, y, 0.0);
    eye.z = 0.0;
    return eye;
}

Point3d EditorObject::toUcsCoordinates(const Point3d& point) const
{
    const cad::ge::Plane plane = ucsPlane();
    const Vector3d d = point - plane.origin();
    // Dot products with the axes give the coordinates and drop the height over the plane. With
    // origin (10, 5, 0), u (0, 1, 0) and v (-1, 0, 0), the point (10, 8, 2) becomes (3, 0, 0).
    return Point3d(d.dotProduct(plane.uAxis()), d.dotProduct(plane.vAxis()), 0.0);
}

void EditorObject::setPresetView(int preset)
{
    // From the target toward the camera, for each standard view.
    static const Vector3d kDirections[kPresetViewCount] = {
        {0, 0, 1}, {0, 0, -1},  {-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
        {0, 1, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
    };
    cad::gs::View* view = activeView();
    if (!view || preset < 0 || preset >= kPresetViewCount)
        return;
    unselect();
    const Vector3d dir = kDirections[preset].normal();
    // Plan views keep north up; the others stand on the Z axis.
    Vector3d up = Vector3d::kYAxis();
    // Up is world Z without its part along the viewing direction. For kFront that is Z itself; for
    // kSouthWestIso it comes to about (0.41, 0.41, 0.82). For top and bottom nothing would remain
    // to normalize, hence the Y axis.
    if (preset != kTop && preset != kBottom)
        up = (Vector3d::kZAxis() - dir * dir.dotProduct(Vector3d::kZAxis())).normal();
    const Point3d target = view->target();
    const double distance = std::max(1.0, (view->position() - target).length());
    view->setView(target + dir * distance, target, up, view->fieldWidth(), view->fieldHeight(),
                  view->isPerspective() ? cad::gs::View::kPerspective : cad::gs::View::kParallel);
}

bool EditorObject::onLeftClick(int flags, int x, int y, OleDragCallback* dragCallback)
{
    if (!m_context)
        return false;
    const Point3d point = toEyeToWorld(x, y);
    const bool shift = flags & kShift;
    const bool control = flags & kControl;
    if (m_grips.onLeftClick(x, y, shift))
        return true;

    FlagScope clicking(m_selectionClick, true);

    cad::ed::Picker* picker = m_context->picker();
    if (dragCallback && !shift && picker) {
        try {
            const cad::ed::SelectionSetPtr set = workingSelectionSet();
            const std::vector<cad::ed::SelectionPath> hits = picker->pickAt(point);
            if (!control) {
                for (const cad::ed::SelectionPath& hit : hits) {
                    // A press on a selected object may become a drag. If the callback declines,
                    // the loop ends and the click goes on as a normal selection.
                    if (set->isMember(hit.topId())) {
                        if (dragCallback->beginDragCallback(point))
                            return true;
                        break;
                    }
                }
            }
        } catch (const cad::Error&) {
            return false;
        }
    }

    m_context->setLastPoint(point);
    m_context->setPickfirst(cad::ed::SelectionSetPtr());
    int options = cad::ed::kSelPickLastPoint | cad::ed::kSelSinglePass | cad::ed::kSelLeaveHighlighted
                  | cad::ed::kSelNoDefaultPrompt;
    // PICKADD 0 makes a plain click replace the selection, so the old one is cleared first, and
    // shift then adds. Above 0 a plain click adds and shift removes.
    const int pickAdd = servicesOf(m_context)->getPICKADD();
    if (shift) {
        if (pickAdd > 0)
            options |= cad::ed::kSelRemove;
    } else if (pickAdd == 0) {
        unselect();
    }
    if (control)
        options |= cad::ed::kSelAllowSubents;

    try {
        // Snap is off only for this pick and comes back even when select() throws. The starting
        // set is read after unselect() may have replaced it.
        FlagScope noSnap(m_osnapOn, false);
        const cad::ed::SelectionSetPtr start = workingSelectionSet();
        cad::ed::SelectionSetPtr result = m_context->select(QString(), options, start.get());
        if (!result)
            result = cad::ed::SelectionSet::create(m_context->databasePtr());
        setWorkingSelectionSet(result);
    } catch (const cad::Error&) {
        return false;
    }
    selectionChanged();
    return true;
}

bool EditorObject::onMouseMove(int, int x, int y) { return m_grips.onMouseMove(x, y); }

bool EditorObject::onMouseWheel(int, int x, int y, int delta)
{
    cad::gs::View* view = activeView();
    if (!view)
        return true;
    // The camera's position falls on the centre of the view. With the centre at (400, 300) and the
    // cursor at (500, 300), pan(-100, 0) brings the spot under the cursor to the centre, the zoom
    // leaves it there, and pan(100, 0) returns it to the cursor at the new scale.
    const Point3d centre = view->worldToDeviceMatrix() * view->position();
    const double dx = x - std::round(centre.x);
    const double dy = y - std::round(centre.y);
    pan(-dx, -dy);
    view->zoom(delta >= 1 ? 1.0 / m_wheelZoomFactor : m_wheelZoomFactor);
    pan(dx, dy);
    if (m_gsModel)
        m_gsModel->invalidate(view);
    return true;
}

bool EditorObject::onLeftDoubleClick(int flags, int x, int y, OleDragCallback* dragCallback)
{
    bool changed = false;
    if (m_device) {
        cad::gs::View* under = nullptr;
        for (int i = m_device->numViews(); i-- > 0 && !under;)
            if (cad::gs::View* v = m_device->viewAt(i); v && v->deviceRect().contains(x, y))
                under = v;
        if (under && under != m_device->activeView()) {
            m_device->makeViewActive(under);
            changed = true;
            unselect();
        }
    }
    // Called whether or not the active view changed, and its answer is not part of the result.
    if (dragCallback)
        dragCallback->doubleClickCallback(flags, x, y);
    return changed;
}

bool EditorObject::onRightDoubleClick(int, int, int)
{
    unselect();
    if (cad::gs::View* view = activeView()) {
        const Point3d target = view->target();
        // One unit above the target is enough, because in parallel projection the distance does
        // not change the size shown.
        view->setView(target + Vector3d(0.0, 0.0, 1.0), target, Vector3d::kYAxis(), view->fieldWidth(),
                      view->fieldHeight(), cad::gs::View::kParallel);
    }
    return true;
}
