/*
 * Asks the user for points, text, selections and shapes at a drawing view, and moves, copies,
 * rotates or scales entities once the answer is accepted. The free routines at the end build a
 * Prompts on the current view and forward to its methods. A point prompt hands a jig to the view's
 * getPoint; text typed instead comes back as an OtherInput exception, read as a distance, an
 * angle, a factor or a keyword. Drags, rotations and scalings change the drawing after their
 * prompt has ended and outside its try block, so errors of the edit reach the caller.
 */
#include "view/PointInput.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Polyline.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/Exceptions.h"
#include "cad/ge/Matrix3d.h"
#include "cad/gs/LayoutHelper.h"
#include "db/DbModify.h"
#include "view/DwgJig.h"
#include "view/EditProgress.h"
#include "view/MvDwgViewCtrl.h"
#include "view/PreviewStandIn.h"
#include "widgets/AppWindow.h"

#include <QDebug>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <cmath>
#include <memory>
#include <numbers>

using cad::db::EntityPtr;
using cad::db::EntityPtrArray;
using cad::db::ObjectId;
using cad::db::ObjectIdArray;
using cad::ge::Extents3d;
using cad::ge::Matrix3d;
using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace pointinput_detail {

// The view set by setPointInputView, not owned here; while it is null, pointInputView looks one up
// in the main window.
CDwgViewCtrl* g_view = nullptr;

QString selectPointPrompt() { return QObject::tr("select point"); }

QString orSelectPoint(const QString& prompt) { return prompt.isEmpty() ? selectPointPrompt() : prompt; }

// The view, or a cancel when there is none to ask.
CDwgViewCtrl& askingView(CDwgViewCtrl* view)
{
    // With no view the prompt ends as if the user had pressed Escape, so the methods need no null
    // check of their own before asking.
    if (!view)
        throw cad::ed::Cancel();
    return *view;
}

// A point prompt whose tracker also learns a typed point, so that a preview's state always
// matches the accepted point.
Point3d getTrackedPoint(CDwgViewCtrl* view, const QString& prompt, cad::ed::PointTracker* tracker)
{
    const Point3d p = askingView(view).getPoint(prompt, 0, tracker);
    // Reached only for an accepted point: when getPoint throws, the tracker keeps the state it
    // had.
    if (tracker)
        tracker->setValue(p);
    return p;
}

// A point that lies too far out: said in the history, and asked again.
bool refusedAsFar(CDwgViewCtrl* view, const Point3d& p) { return !CDwgViewCtrl::acceptsPoint(view, p); }

void logError(const char* where, const cad::Error& e) { qDebug().noquote() << where << e.description(); }

// A typed number; false for text that is no number.
bool typedNumber(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

// The point the preview shows (ortho and snap applied): the jig's current point, the
// cursor for other trackers.
Point3d shownPoint(CDwgViewCtrl* view, const cad::ed::PointDefTracker& tracker)
{
    if (const auto* jig = dynamic_cast<const DwgJig*>(&tracker))
        return jig->currentPoint();
    // Without a view the base point is returned; typedDistance then finds no direction and goes
    // along +x.
    return view ? view->cursorPoint() : tracker.basePoint();
}

cad::db::Database* drawingOf(CDwgViewCtrl& view)
{
    cad::db::Database* db = view.database();
    // Thrown and not returned as null, so that applyDrag can use the result directly; it leaves
    // drag and dragByCorner, whose try blocks have ended by then.
    if (!db)
        throw cad::Error(cad::ErrorCode::NotApplicable, QStringLiteral("no drawing"));
    return db;
}

// What a preview shows of ids: the entities of the drawing (opened for read: the preview
// draws them through its transform and never changes them), or for many, their stand-in.
struct Preview {
    EntityPtrArray entities;
    std::shared_ptr<const PreviewStandIn> standIn;
};

Preview previewOf(CDwgViewCtrl* view, const ObjectIdArray& ids)
{
    Preview p;
    if (ids.size() > PreviewStandIn::kAbove) {
        cad::gs::LayoutHelper* device = view ? view->device() : nullptr;
        p.standIn = std::make_shared<PreviewStandIn>(ids, device ? device->gsModel() : nullptr);
    } else {
        p.entities = DbModify::openIds(ids, cad::db::kForRead);
    }
    return p;
}

// A jig of the preview's entities, showing its stand-in when it has one.
template <class Jig, class... Args>
cad::RefPtr<Jig> previewJig(Preview preview, Args&&... args)
{
    cad::RefPtr<Jig> jig(new Jig(std::move(preview.entities), std::forward<Args>(args)...));
    if (preview.standIn)
        jig->setStandIn(std::move(preview.standIn));
    return jig;
}

// The ids left out of the view for the time of a drag (the drawing is not touched).
class HiddenInView {
public:
    HiddenInView(CDwgViewCtrl& view, const ObjectIdArray& ids, bool hide)
    {
        // Leaving here keeps m_model and m_grips null, which tells the destructor that there is
        // nothing to show again.
        if (!hide || !view.device())
            return;
        m_model = view.device()->gsModel();
        if (m_model) {
            // A copy of the ids, so that the destructor shows exactly what was hidden here,
            // whatever the caller does with its array meanwhile.
            m_ids = ids;
            m_model->setHidden(m_ids, true);
            // Their grips go with them.
            m_grips = &view.editor().gripManager();
            m_grips->setGripsHidden(m_ids, true);
        }
    }
    // Undoes the constructor in reverse order, grips first. It runs on every way out of a drag,
    // exceptions included, so a cancelled drag does not leave entities invisible. The view must
    // outlive this object, as the grip manager is held by a plain pointer.
    ~HiddenInView()
    {
        if (m_grips)
            m_grips->setGripsHidden(m_ids, false);
        if (m_model)
            m_model->setHidden(m_ids, false);
    }
    // A copy would show the entities again when it is destroyed, while the first object still
    // means to hide them.
    HiddenInView(const HiddenInView&) = delete;
    HiddenInView& operator=(const HiddenInView&) = delete;

private:
    cad::RefPtr<cad::gs::Model> m_model;
    GripManager* m_grips = nullptr;
    ObjectIdArray m_ids;
};

Extents3d validExtents(const Extents3d& extents, const ObjectIdArray& ids)
{
    // The caller's extents win, which spares computing them from the ids. The result can still be
    // invalid, so dragJig tests it once more.
    return extents.isValidExtents() ? extents : DbModify::extentsOf(ids);
}

// The entities are left out of the view while they are dragged when asked, and when the
// preview is the entities themselves (they seem to move; the drawing changes on accept).
bool hidesOriginals(int options) { return (options & kDragHide) || !(options & (kDragFrame | kDragCopy)); }

// The outline of the extents, outside the drawing.
EntityPtr frameOutline(const Extents3d& e)
{
    auto outline = cad::db::Polyline::createObject();
    const cad::ge::Point3dArray points =
        DbModify::rectOutline(e.minPoint(), e.maxPoint().x - e.minPoint().x, e.maxPoint().y - e.minPoint().y);
    // The last point of the outline is left out, since setClosed draws the closing side. Writing
    // the test as i + 1 < size keeps it right for an empty array, where size - 1 would wrap round.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        outline->addVertexAt(int(i), cad::ge::Point2d(points[i].x, points[i].y));
    outline->setClosed(true);
    // The vertices hold x and y only; the height comes from the elevation, here the lowest z of
    // the extents.
    outline->setElevation(e.minPoint().z);
    return outline;
}

// The jig of a drag: the frame, copies or the entities themselves.
cad::RefPtr<DwgJigEntity> dragJig(CDwgViewCtrl* view, const ObjectIdArray& ids, const Point3d& base, int options,
                                  Extents3d& extents)
{
    cad::RefPtr<DwgJigEntity> jig;
    // The frame is tested first, so kDragFrame together with kDragCopy shows the frame, while
    // applyDrag still makes the copies.
    if (options & kDragFrame) {
        EntityPtrArray shown;
        // Written back through the reference, so the caller's extents are the computed ones
        // afterwards. If they are invalid even then, the jig gets no entity and the drag runs
        // without a frame.
        extents = validExtents(extents, ids);
        if (extents.isValidExtents())
            shown.push_back(frameOutline(extents));
        jig = new DwgJigEntity(std::move(shown), base);
    } else {
        jig = previewJig<DwgJigEntity>(previewOf(view, ids), base);
    }
    jig->setRubberBand((options & kDragRubberBand) != 0);
    return jig;
}

// What an accepted drag does to the drawing: one transform of the ids, or one append of
// transformed copies, under one progress (Cancel propagates as cad::ed::Cancel).
void applyDrag(CDwgViewCtrl& view, const ObjectIdArray& ids, const Vector3d& offset, int options)
{
    // The caller wants just the point and makes the change itself, so neither ids nor drawing are
    // touched.
    if (options & kDragPointOnly)
        return;
    // Applies to moves alone: a copy dropped at a zero offset is still made, lying on its
    // original.
    if (!(options & kDragCopy) && offset.isZeroLength())
        return; // dropped where it started: nothing changes
    const Matrix3d t = Matrix3d::translation(offset);
    const qsizetype n = qsizetype(ids.size());
    if (options & kDragCopy) {
        // Copying counts three steps for each id against one for a move: 100 entities give a total
        // of 300 here and 100 below.
        EditProgress progress(QObject::tr("copying objects..."), 3 * n);
        DbModify::appendChangedCopies(
            drawingOf(view), ids,
            [&t](const EntityPtrArray& copies, Progress* p) { DbModify::transformEntities(t, copies, p); }, progress);
        progress.complete();
    } else {
        EditProgress progress(QObject::tr("moving objects..."), n);
        DbModify::transformIds(t, ids, &progress);
        progress.complete();
    }
}

// One transform of the ids under one progress (Cancel propagates as cad::ed::Cancel).
void transformUnderProgress(const QString& label, const Matrix3d& xform, const ObjectIdArray& ids)
{
    // complete is reached only when the transform returns; if it throws, the exception leaves
    // through here to the caller.
    EditProgress progress(label, qsizetype(ids.size()));
    DbModify::transformIds(xform, ids, &progress);
    progress.complete();
}

} // namespace pointinput_detail

using namespace pointinput_detail;

// The view set explicitly comes first, then the MvDwgViewCtrl that findChild meets in the main
// window. The search is repeated at each call, so a replaced view is found the next time. Null
// when there is no window or no such child.
CDwgViewCtrl* pointInputView()
{
    if (g_view)
        return g_view;
    QMainWindow* window = AppWindow::mainWindow();
    return window ? window->findChild<MvDwgViewCtrl*>() : nullptr;
}

// The pointer is kept as it is, without ownership: pass null before the view is destroyed, which
// also brings back the search in the main window.
void setPointInputView(CDwgViewCtrl* view) { g_view = view; }

// A null context, or one whose input is not a drawing view, gives a Prompts without a view;
// askingView then cancels its prompts.
Prompts Prompts::of(cad::ed::CommandContext* context)
{
    return Prompts(context ? dynamic_cast<CDwgViewCtrl*>(context->baseIO()) : nullptr);
}

// Reads text as a distance from the tracker's base point toward the shown point. With the base at
// (10, 0) and the cursor at (10, 5), "3" gives (10, 3) and "-3" gives (10, -3). The tracker and
// the output point change only when the answer is Accepted.
TypedDistance typedDistance(cad::ed::BaseIO* io, const QString& text, cad::ed::PointDefTracker& tracker,
                            const Point3d& shown, Point3d* point)
{
    double d = 0.0;
    const Point3d base = tracker.basePoint();
    // Lengths under 1e-6 count as no distance, as does any number while the tracker has no base
    // point to measure from.
    if (!typedNumber(text, d) || std::fabs(d) < 1e-6 || !cad::ed::PointDefTracker::hasBasePoint(base))
        return TypedDistance::NoDistance;
    const Vector3d v = shown - base;
    // A cursor on the base point gives no direction, and a zero vector cannot be normalised, so
    // the distance is laid off along +x.
    const Point3d p = base + (v.length() < 1e-12 ? Vector3d(1, 0, 0) : v.normal()) * d;
    // Tested before setValue, so that a refused point does not move the preview.
    if (!CDwgViewCtrl::acceptsPoint(io, p))
        return TypedDistance::TooFar;
    tracker.setValue(p);
    if (point)
        *point = p;
    return TypedDistance::Accepted;
}

// ---- basic prompts ---------------------------------------------------------------------------

Point3d Prompts::point(const QString& prompt, cad::ed::PointDefTracker* tracker) const
{
    // Runs again only after a typed distance that lies too far out. Cancel and other errors are
    // not caught and go to the caller.
    for (;;) {
        try {
            return getTrackedPoint(m_view, orSelectPoint(prompt), tracker);
        } catch (const cad::ed::OtherInput& e) {
            // Without a tracker there is no base point to measure from, so the text goes to the
            // caller as it came.
            if (!tracker)
                throw;
            Point3d p;
            switch (typedDistance(m_view, e.string(), *tracker, shownPoint(m_view, *tracker), &p)) {
            // Rethrows the same OtherInput, so the caller can still read the text; polygonPoints
            // depends on this to notice Enter.
            case TypedDistance::NoDistance: throw;
            case TypedDistance::TooFar: continue;
            case TypedDistance::Accepted: return p;
            }
        }
    }
}

// Answers 0 for a point, 1 for text and -1 for a cancel, and writes only the output that belongs
// to the answer. Unlike point, it does not read text as a distance: nextPoint takes it for a
// length and rotate for an angle.
int Prompts::pointOrText(const QString& prompt, Point3d* point, QString* text, cad::ed::PointDefTracker* tracker) const
{
    try {
        const Point3d p = getTrackedPoint(m_view, orSelectPoint(prompt), tracker);
        if (point)
            *point = p;
        return 0;
    } catch (const cad::ed::OtherInput& e) {
        if (text)
            *text = e.string();
        return 1;
    } catch (const cad::ed::Cancel&) {
        return -1;
    }
}

// Answers the position of the typed text in keywords, -1 for an accepted point or for text that is
// neither keyword nor distance, -2 for Enter and -3 for a cancel. With "Tt", a typed T gives 0 and
// t gives 1, so callers that ignore case list both letters and test for 0 or more.
int Prompts::keyword(const QString& prompt, DwgJig* tracker, Point3d* point, const QString& keywords) const
{
    for (;;) {
        try {
            const Point3d p = getTrackedPoint(m_view, orSelectPoint(prompt), tracker);
            if (point)
                *point = p;
            return -1;
        } catch (const cad::ed::OtherInput& e) {
            const QString t = e.string();
            // Must come before the keyword search, because indexOf finds an empty string at
            // position 0 and Enter would pass for the first keyword.
            if (t.isEmpty() || t == QLatin1String("\n"))
                return -2;
            // Keywords are looked up before distances, so a digit listed as a keyword is not read
            // as a length.
            const int k = keywords.indexOf(t, 0, Qt::CaseSensitive);
            if (k >= 0)
                return k;
            if (!tracker)
                return -1;
            Point3d p;
            switch (typedDistance(m_view, t, *tracker, tracker->currentPoint(), &p)) {
            case TypedDistance::NoDistance: return -1;
            case TypedDistance::TooFar: continue;
            case TypedDistance::Accepted:
                if (point)
                    *point = p;
                return -1;
            }
        } catch (const cad::ed::Cancel&) {
            return -3;
        }
    }
}

// Nothing is caught here: a cancel passes through to the caller.
QString Prompts::string(const QString& prompt) const { return askingView(m_view).getString(prompt, 0, nullptr); }

// An empty answer and an OtherInput both give the default text; a cancel is not turned into it by
// this handler.
QString Prompts::text(const QString& prompt, const QString& defaultText) const
{
    try {
        const QString text = askingView(m_view).getString(prompt, 0, nullptr);
        return text.isEmpty() ? defaultText : text;
    } catch (const cad::ed::OtherInput&) {
        return defaultText;
    }
}

ObjectIdArray Prompts::select(const QString& prompt) const
{
    try {
        // A caught error is logged and becomes an empty array, so callers have just the empty case
        // to test.
        return askingView(m_view).getSelection(prompt);
    } catch (const cad::Error& e) {
        logError("selectEntities:", e);
        return ObjectIdArray();
    }
}

ObjectId Prompts::pick(const QString& prompt) const
{
    try {
        // As in select, a caught error is logged; the caller then gets a default ObjectId.
        return askingView(m_view).pickSingle(prompt);
    } catch (const cad::Error& e) {
        logError("pickEntity:", e);
        return ObjectId();
    }
}

// Asks without a tracker: nothing is previewed and typed distances are not read. On false the
// output point keeps its value.
bool Prompts::plainPoint(const QString& prompt, Point3d* point) const
{
    try {
        const Point3d p = askingView(m_view).getPoint(orSelectPoint(prompt), 0, nullptr);
        if (point)
            *point = p;
        return true;
    } catch (const cad::ed::Cancel&) {
        return false;
    }
}

bool Prompts::nextPoint(const QString& prompt, Point3d* point, const Point3d& base, const EntityPtr& extra) const
{
    // Made once, outside the loop, so that the preview goes on unchanged when the prompt is asked
    // again.
    cad::RefPtr<DwgJigPoint> jig(new DwgJigPoint(base, extra, true));
    for (;;) {
        QString text;
        Point3d p;
        const int r = pointOrText(prompt, &p, &text, jig.get());
        if (r < 0)
            return false;
        if (r == 1) {
            // Enter, an empty text or a typed backspace (character 8) ends the series of points.
            if (text.isEmpty() || text == QString(QChar(8)) || text == QLatin1String("\n"))
                return false;
            // Text that is no number asks again.
            if (typedDistance(m_view, text, *jig, jig->currentPoint(), &p) != TypedDistance::Accepted)
                continue;
        }
        if (point)
            *point = p;
        return true;
    }
}

// ---- dragging --------------------------------------------------------------------------------

bool Prompts::drag(const ObjectIdArray& ids, const Point3d& base, int options, const QString& prompt, Extents3d extents,
                   Point3d* point) const
{
    const QString text = orSelectPoint(prompt);
    if (!m_view)
        return false;
    Point3d p;
    {
        // Declared outside the try so that the entities stay hidden until the explicit reset; on
        // an early return its destructor shows them.
        std::unique_ptr<HiddenInView> hidden;
        try {
            cad::RefPtr<DwgJigEntity> jig = dragJig(m_view, ids, base, options, extents);
            hidden = std::make_unique<HiddenInView>(*m_view, ids, hidesOriginals(options));
            // The qualifier is needed because the parameter named point hides the method.
            p = this->point(text, jig.get());
        } catch (const cad::Error&) {
            return false;
        }
        // Shown again before the change (nothing draws in between).
        hidden.reset();
    }
    if (point)
        *point = p;
    // The offset runs from the base to the accepted point: a base of (2, 3) dropped at (7, 3)
    // moves the entities by (5, 0). The output point is already set, so it stays set even if the
    // edit throws.
    applyDrag(*m_view, ids, p - base, options);
    return true;
}

bool Prompts::dragByCorner(const ObjectIdArray& ids, const Point3d& base, int options, const QString& prompt,
                           Extents3d extents, Point3d* point) const
{
    const QString text = orSelectPoint(prompt);
    if (!m_view)
        return false;
    Point3d p;
    Point3d grab = base;
    try {
        // Needed even without a frame, since the width and height below set how far the grab point
        // steps.
        extents = validExtents(extents, ids);
        cad::RefPtr<DwgJigEntity> jig = dragJig(m_view, ids, base, options, extents);
        // Lives in the try block, so the entities are shown again before applyDrag runs.
        HiddenInView hidden(*m_view, ids, hidesOriginals(options));
        const double w = extents.maxPoint().x - extents.minPoint().x;
        const double h = extents.maxPoint().y - extents.minPoint().y;
        for (int n = 0;;) {
            // T or t moves the grab point and asks again, Enter and Escape end the drag without a
            // change, and -1 leaves the loop to apply it.
            const int r = keyword(text, jig.get(), &p, QStringLiteral("Tt"));
            if (r < -1)
                return false;
            if (r == -1)
                break;
            ++n;
            // The grab point walks the corners, alternately along y and x, each step to the
            // other side of the extents: from the top-right (0, -h), (-w, 0), (0, h), (w, 0);
            // from the bottom-left (0, h), (w, 0), (0, -h), (-w, 0).
            const double midX = (extents.minPoint().x + extents.maxPoint().x) / 2;
            const double midY = (extents.minPoint().y + extents.maxPoint().y) / 2;
            Vector3d v;
            // n counts the presses of T; odd ones go along y, even ones along x. For extents (0,
            // 0) to (10, 4) grabbed at (10, 4), the grab point goes to (10, 0), (0, 0), (0, 4) and
            // back to (10, 4).
            if (n % 2 == 1)
                v = Vector3d(0, grab.y > midY ? -h : h, 0);
            else
                v = Vector3d(grab.x > midX ? -w : w, 0, 0);
            grab = grab + v;
            // The jig must take the new base before its current point is read, so that the preview
            // hangs from the new corner.
            jig->setBasePoint(grab);
            p = jig->currentPoint();
        }
    } catch (const cad::Error&) {
        return false;
    }
    // With kDragPointOnly the caller gets the place where its own base point would land: base (10,
    // 4), grab (0, 0) and a drop at (3, 3) give (13, 7). Otherwise it gets the dropped point.
    if (point)
        *point = options & kDragPointOnly ? base + (p - grab) : p;
    // Measured from the grab point and not from base, since that corner is the one held at the
    // cursor.
    applyDrag(*m_view, ids, p - grab, options);
    return true;
}

// ---- shapes ----------------------------------------------------------------------------------

cad::ge::Point3dArray Prompts::polylinePoints(const QString& prompt) const
{
    // Stays empty when the first prompt is cancelled; a later end keeps the points given so far.
    cad::ge::Point3dArray result;
    Point3d first;
    if (!plainPoint(prompt, &first))
        return result;
    result.push_back(first);
    // One polyline, passed to every nextPoint as its extra entity, grows with the accepted points.
    // It is flat, at the z of the first point, while the result keeps the full points.
    auto preview = cad::db::Polyline::createObject();
    preview->addVertexAt(0, cad::ge::Point2d(first.x, first.y));
    preview->setElevation(first.z);
    Point3d last = first;
    // i is the index of the next vertex, equal to the number of vertices already in the preview.
    for (int i = 1;; ++i) {
        Point3d next;
        if (!nextPoint(QString(), &next, last, preview))
            break;
        result.push_back(next);
        preview->addVertexAt(i, cad::ge::Point2d(next.x, next.y));
        last = next;
    }
    return result;
}

bool Prompts::rectangle(Point3d* corner, const Point3d& firstCorner, const EntityPtr& extra) const
{
    cad::RefPtr<RectFrameJig> jig(new RectFrameJig(firstCorner));
    jig->setExtraEntity(extra);
    const QString prompt = QObject::tr("select oppside corner or use(D) to set width height");
    for (;;) {
        // Starts from the caller's corner when there is one, otherwise from the first corner.
        Point3d p = corner ? *corner : firstCorner;
        QString typed;
        try {
            p = getTrackedPoint(m_view, prompt, jig.get());
        } catch (const cad::ed::OtherInput& e) {
            typed = e.string();
            if (typed.isEmpty() || typed == QLatin1String("\n"))
                return false;
        } catch (const cad::ed::Cancel&) {
            return false;
        }
        // D is tested before distances, in either case; the sizes then replace the clicked point.
        if (typed.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0) {
            // Width and height, each asked again until it is a number other than 0.
            double size[2] = {0.0, 0.0};
            const QString prompts[2] = {QObject::tr("input width"), QObject::tr("input height")};
            for (int i = 0; i < 2; ++i)
                while (!typedNumber(string(prompts[i]), size[i]) || std::fabs(size[i]) < 1e-9) {
                }
            // Negative sizes are allowed and put the corner to the left or below: from (5, 5),
            // width -3 and height 2 give (2, 7).
            p = Point3d(firstCorner.x + size[0], firstCorner.y + size[1], corner ? corner->z : firstCorner.z);
        } else if (!typed.isEmpty()
                   && typedDistance(m_view, typed, *jig, jig->currentPoint(), &p) != TypedDistance::Accepted) {
            // A distance from the first corner toward the cursor; other text asks again.
            continue;
        }
        // Clicked, typed and sized corners all come through here. A corner level with the first in
        // x or y would make a rectangle without area, so it is asked for again, as is one too far
        // out.
        if (std::fabs(p.x - firstCorner.x) < 1e-9 || std::fabs(p.y - firstCorner.y) < 1e-9 || refusedAsFar(m_view, p))
            continue;
        if (corner)
            *corner = p;
        return true;
    }
}

bool Prompts::circle(const QString& prompt, Point3d* point, const Point3d& center, const EntityPtr& extra) const
{
    cad::RefPtr<CircleJig> jig(new CircleJig(center));
    jig->setExtraEntity(extra);
    try {
        // Goes through point, so a typed distance from the jig's base point is accepted as well as
        // a click.
        const Point3d p = this->point(prompt, jig.get());
        if (point)
            *point = p;
        return true;
    } catch (const cad::Error&) {
        return false;
    }
}

bool Prompts::arc(const QString& prompt, Point3d* point, const Point3d& start, const Point3d& end,
                  const EntityPtr& extra) const
{
    cad::RefPtr<ArcJig> jig(new ArcJig(start, end));
    jig->setExtraEntity(extra);
    try {
        // Calls getTrackedPoint directly, so a typed number is not read as a distance as it is for
        // a circle.
        const Point3d p = getTrackedPoint(m_view, orSelectPoint(prompt), jig.get());
        if (point)
            *point = p;
        return true;
    } catch (const cad::Error&) {
        return false;
    }
}

cad::ge::Point3dArray Prompts::polygonPoints(const QString& prompt, const EntityPtr& extra) const
{
    cad::RefPtr<PolygonJig> jig(new PolygonJig());
    jig->setExtraEntity(extra);
    Point3d current;
    if (!plainPoint(prompt, &current))
        return {};
    // A reference into the jig: vertices added or removed here change the preview at once. The
    // returns below copy the array before the jig is released.
    cad::ge::Point3dArray& vertices = jig->vertices();
    vertices.push_back(current);
    for (;;) {
        // The last vertex is the moving one.
        vertices.push_back(current);
        try {
            current = point(prompt, jig.get());
        } catch (const cad::ed::OtherInput& e) {
            // The moving vertex goes; Enter ends, other text asks again for the same vertex.
            vertices.pop_back();
            // Enter hands back whatever was given, even a single vertex; the minimum of three is
            // applied only on the Escape path.
            if (e.string().isEmpty())
                return vertices;
        } catch (const cad::Error&) {
            // Escape ends the outline too: three or more vertices given are kept.
            vertices.pop_back();
            if (vertices.size() < 3)
                vertices.clear();
            return vertices;
        }
    }
}

bool Prompts::dimensionPoint(const QString& prompt, Point3d* point,
                             const cad::db::ObjectPtr<cad::db::AlignedDimension>& dimension) const
{
    cad::RefPtr<DimJig> jig(new DimJig(dimension));
    try {
        const Point3d p = getTrackedPoint(m_view, orSelectPoint(prompt), jig.get());
        if (point)
            *point = p;
        return true;
    } catch (const cad::Error& e) {
        logError("promptDimensionPoint:", e);
        return false;
    }
}

// Asks for the second point of the line while the mirrored entities are previewed. The ids
// themselves are not changed, unlike in rotate and scale.
bool Prompts::mirrorLine(const QString& prompt, Point3d* point, const Point3d& firstPoint,
                         const ObjectIdArray& ids) const
{
    try {
        cad::RefPtr<MirrorJig> jig = previewJig<MirrorJig>(previewOf(m_view, ids), firstPoint);
        const Point3d p = this->point(prompt, jig.get());
        if (point)
            *point = p;
        return true;
    } catch (const cad::Error& e) {
        logError("promptMirrorLine:", e);
        return false;
    }
}

bool Prompts::rotate(const QString& prompt, Point3d* point, const Point3d& base, const ObjectIdArray& ids) const
{
    // Declared outside the try because the transform is applied after the jig and its opened
    // entities have been released.
    Matrix3d rotation;
    try {
        cad::RefPtr<RotateJig> jig = previewJig<RotateJig>(previewOf(m_view, ids), base);
        for (;;) {
            QString text;
            const int r = pointOrText(prompt, point, &text, jig.get());
            if (r < 0)
                return false;
            // For a clicked point the jig already holds it through setValue, so its transform is
            // the rotation the user saw.
            rotation = jig->transform();
            if (r == 1) {
                double degrees = 0.0;
                if (!typedNumber(text, degrees))
                    continue;
                // Typed angles are degrees, counter-clockwise about +z: 90 becomes 1.5708 radians
                // and turns base + (1, 0) to base + (0, 1). The output point is not written in
                // this case.
                rotation = Matrix3d::rotation(degrees * std::numbers::pi / 180.0, Vector3d(0, 0, 1), base);
            }
            break;
        }
    } catch (const cad::Error& e) {
        logError("rotateEntities:", e);
        return false;
    }
    transformUnderProgress(QObject::tr("rotating objects..."), rotation, ids);
    return true;
}

bool Prompts::scale(const QString& prompt, Point3d* point, const Point3d& base, const ObjectIdArray& ids) const
{
    const QString text = prompt.isEmpty() ? QObject::tr("input scale factor") : prompt;
    double factor = 1.0;
    try {
        cad::RefPtr<ScaleJig> jig = previewJig<ScaleJig>(previewOf(m_view, ids), base);
        for (;;) {
            try {
                const Point3d p = getTrackedPoint(m_view, text, jig.get());
                if (point)
                    *point = p;
                // The distance from the base, in drawing units, is the factor: a click 2.5 units
                // away scales by 2.5.
                factor = p.distanceTo(base);
                break;
            } catch (const cad::ed::OtherInput& e) {
                // A typed factor; 0, a negative one or text that is no number asks again.
                if (typedNumber(e.string(), factor) && factor > 0.0)
                    break;
            }
        }
    } catch (const cad::Error& e) {
        logError("scaleEntities:", e);
        return false;
    }
    // A click on the base point gives a factor of 0, which would collapse the entities into a
    // point; factors this small become 1 and leave the size as it is.
    if (factor < 0.0001)
        factor = 1.0;
    transformUnderProgress(QObject::tr("scaling objects..."), Matrix3d::scaling(factor, base), ids);
    return true;
}

// ---- the free routines -----------------------------------------------------------------------

namespace pointinput_detail {

// Looks the view up for each prompt, so the free routines follow a change of view between two
// calls.
Prompts current() { return Prompts(pointInputView()); }

} // namespace pointinput_detail

Point3d promptPoint(const QString& prompt, cad::ed::PointDefTracker* tracker)
{
    return current().point(prompt, tracker);
}

int promptPointTracked(const QString& prompt, Point3d* point, QString* text, cad::ed::PointDefTracker* tracker)
{
    return current().pointOrText(prompt, point, text, tracker);
}

int promptPointOrKeyword(const QString& prompt, DwgJig* tracker, Point3d* point, const QString& keywords)
{
    return current().keyword(prompt, tracker, point, keywords);
}

int promptPointOrKeywordNoJig(const QString& prompt, Point3d* point, const QString& keywords)
{
    // The null tracker turns typed distances off: text outside the keywords answers -1 at once.
    return current().keyword(prompt, nullptr, point, keywords);
}

QString promptString(const QString& prompt) { return current().string(prompt); }

QString promptText(const QString& prompt, const QString& defaultText) { return current().text(prompt, defaultText); }

ObjectIdArray selectEntities(const QString& prompt) { return current().select(prompt); }

ObjectId pickEntity(const QString& prompt) { return current().pick(prompt); }

// Passes no tracker down, so no shape follows the cursor from here.
bool promptPointWithPreview(const QString& prompt, Point3d* point) { return current().plainPoint(prompt, point); }

bool promptNextPoint(const QString& prompt, Point3d* point, const Point3d& base, const EntityPtr& extra)
{
    return current().nextPoint(prompt, point, base, extra);
}

bool dragEntities(const ObjectIdArray& ids, const Point3d& base, int options, const QString& prompt, Extents3d extents,
                  Point3d* point)
{
    return current().drag(ids, base, options, prompt, extents, point);
}

bool placeEntity(const ObjectId& id, const Point3d& base, int options, const QString& prompt, const Extents3d& extents,
                 Point3d* point)
{
    // A drag of one id, with the same options and the same result as dragEntities.
    return current().drag(ObjectIdArray{id}, base, options, prompt, extents, point);
}

bool dragEntitiesByCorner(const ObjectIdArray& ids, const Point3d& base, int options, const QString& prompt,
                          Extents3d extents, Point3d* point)
{
    return current().dragByCorner(ids, base, options, prompt, extents, point);
}

cad::ge::Point3dArray promptPolylinePoints(const QString& prompt) { return current().polylinePoints(prompt); }

bool promptRectangle(Point3d* corner, const Point3d& firstCorner, const EntityPtr& extra)
{
    return current().rectangle(corner, firstCorner, extra);
}

bool promptCircle(const QString& prompt, Point3d* point, const Point3d& center, const EntityPtr& extra)
{
    return current().circle(prompt, point, center, extra);
}

bool promptArc(const QString& prompt, Point3d* point, const Point3d& start, const Point3d& end, const EntityPtr& extra)
{
    return current().arc(prompt, point, start, end, extra);
}

cad::ge::Point3dArray promptPolygonPoints(const QString& prompt, const EntityPtr& extra)
{
    return current().polygonPoints(prompt, extra);
}

bool promptDimensionPoint(const QString& prompt, Point3d* point,
                          const cad::db::ObjectPtr<cad::db::AlignedDimension>& dimension)
{
    return current().dimensionPoint(prompt, point, dimension);
}

bool promptMirrorLine(const QString& prompt, Point3d* point, const Point3d& firstPoint, const ObjectIdArray& ids)
{
    return current().mirrorLine(prompt, point, firstPoint, ids);
}

bool rotateEntities(const QString& prompt, Point3d* point, const Point3d& base, const ObjectIdArray& ids)
{
    return current().rotate(prompt, point, base, ids);
}

bool scaleEntities(const QString& prompt, Point3d* point, const Point3d& base, const ObjectIdArray& ids)
{
    return current().scale(prompt, point, base, ids);
}
