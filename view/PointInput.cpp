#include "view/PointInput.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Polyline.h"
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

CDwgViewCtrl* g_view = nullptr;

QString selectPointPrompt() { return QObject::tr("select point"); }

QString orSelectPoint(const QString& prompt) { return prompt.isEmpty() ? selectPointPrompt() : prompt; }

// The view, or a cancel when there is none to ask.
CDwgViewCtrl& askingView()
{
    CDwgViewCtrl* view = pointInputView();
    if (!view)
        throw cad::ed::Cancel();
    return *view;
}

// A point prompt whose tracker also learns a typed point, so that a preview's state always
// matches the accepted point.
Point3d getTrackedPoint(const QString& prompt, cad::ed::PointTracker* tracker)
{
    const Point3d p = askingView().getPoint(prompt, 0, tracker);
    if (tracker)
        tracker->setValue(p);
    return p;
}

// A point made from a typed distance that lies too far out: said in the history, and asked again.
bool refusedAsFar(const Point3d& p)
{
    return !CDwgViewCtrl::acceptsPoint(pointInputView(), p);
}

void logError(const char* where, const cad::Error& e)
{
    qDebug().noquote() << where << e.description();
}

// A typed number; false for text that is no number.
bool typedNumber(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

// Unit vector from base toward the point the preview shows (ortho and snap applied): the
// jig's current point, the cursor for other trackers; the X axis when it stands on base.
Vector3d towardPreview(const Point3d& base, const cad::ed::PointDefTracker* tracker)
{
    Point3d shown = base;
    if (const auto* jig = dynamic_cast<const DwgJig*>(tracker))
        shown = jig->currentPoint();
    else if (CDwgViewCtrl* view = pointInputView())
        shown = view->cursorPoint();
    const Vector3d v = shown - base;
    return v.length() < 1e-12 ? Vector3d(1, 0, 0) : v.normal();
}

cad::db::Database* drawingOf(CDwgViewCtrl& view)
{
    cad::db::Database* db = view.database();
    if (!db)
        throw cad::Error(cad::ErrorCode::NotApplicable, QStringLiteral("no drawing"));
    return db;
}

void appendToModelSpace(CDwgViewCtrl& view, const EntityPtrArray& entities, Progress* progress)
{
    auto ms = drawingOf(view)->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
    qsizetype done = 0;
    for (const EntityPtr& e : entities) {
        if (!progress->step(done++))
            return;
        ms->appendEntity(e);
    }
}

// What a preview shows of ids: the entities of the drawing (opened for read: the preview
// draws them through its transform and never changes them), or for many, their stand-in.
struct Preview {
    EntityPtrArray entities;
    std::shared_ptr<const PreviewStandIn> standIn;
};

Preview previewOf(const ObjectIdArray& ids)
{
    Preview p;
    if (ids.size() > PreviewStandIn::kAbove) {
        CDwgViewCtrl* view = pointInputView();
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
        if (!hide || !view.device())
            return;
        m_model = view.device()->gsModel();
        if (m_model) {
            m_ids = ids;
            m_model->setHidden(m_ids, true);
            // Their grips go with them.
            m_grips = &view.editor().gripManager();
            m_grips->setGripsHidden(m_ids, true);
        }
    }
    ~HiddenInView()
    {
        if (m_grips)
            m_grips->setGripsHidden(m_ids, false);
        if (m_model)
            m_model->setHidden(m_ids, false);
    }
    HiddenInView(const HiddenInView&) = delete;
    HiddenInView& operator=(const HiddenInView&) = delete;

private:
    cad::RefPtr<cad::gs::Model> m_model;
    GripManager* m_grips = nullptr;
    ObjectIdArray m_ids;
};

Extents3d validExtents(const Extents3d& extents, const ObjectIdArray& ids)
{
    return extents.isValidExtents() ? extents : DbModify::extentsOf(ids);
}

// The entities are left out of the view while they are dragged when asked, and when the
// preview is the entities themselves (they seem to move; the drawing changes on accept).
bool hidesOriginals(int options)
{
    return (options & kDragHide) || !(options & (kDragFrame | kDragCopy));
}

// The outline of the extents, outside the drawing.
EntityPtr frameOutline(const Extents3d& e)
{
    auto outline = cad::db::Polyline::createObject();
    const cad::ge::Point3dArray points = DbModify::rectOutline(e.minPoint(), e.maxPoint().x - e.minPoint().x,
                                                               e.maxPoint().y - e.minPoint().y);
    for (size_t i = 0; i + 1 < points.size(); ++i)
        outline->addVertexAt(int(i), cad::ge::Point2d(points[i].x, points[i].y));
    outline->setClosed(true);
    outline->setElevation(e.minPoint().z);
    return outline;
}

// The jig of a drag: the frame, copies or the entities themselves.
cad::RefPtr<DwgJigEntity> dragJig(const ObjectIdArray& ids, const Point3d& base, int options, Extents3d& extents)
{
    cad::RefPtr<DwgJigEntity> jig;
    if (options & kDragFrame) {
        EntityPtrArray shown;
        extents = validExtents(extents, ids);
        if (extents.isValidExtents())
            shown.push_back(frameOutline(extents));
        jig = new DwgJigEntity(std::move(shown), base);
    } else {
        jig = previewJig<DwgJigEntity>(previewOf(ids), base);
    }
    jig->setRubberBand((options & kDragRubberBand) != 0);
    return jig;
}

// What an accepted drag does to the drawing: one transform of the ids, or one append of
// transformed copies, under one progress (Cancel propagates as cad::ed::Cancel).
void applyDrag(CDwgViewCtrl& view, const ObjectIdArray& ids, const Vector3d& offset, int options)
{
    if (options & kDragPointOnly)
        return;
    if (!(options & kDragCopy) && offset.isZeroLength())
        return; // dropped where it started: nothing changes
    const Matrix3d t = Matrix3d::translation(offset);
    const qsizetype n = qsizetype(ids.size());
    if (options & kDragCopy) {
        // Three parts: copied, moved, appended.
        EditProgress progress(QObject::tr("copying objects..."), 3 * n);
        EntityPtrArray copies = DbModify::cloneEntities(ids, &progress);
        progress.startPart(n);
        DbModify::transformEntities(t, copies, &progress);
        progress.startPart(2 * n);
        if (!progress.cancelled())
            appendToModelSpace(view, copies, &progress);
        // Closed: the view learns of the copies before it draws them in parts.
        copies.clear();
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
    EditProgress progress(label, qsizetype(ids.size()));
    DbModify::transformIds(xform, ids, &progress);
    progress.complete();
}

} // namespace pointinput_detail

using namespace pointinput_detail;

CDwgViewCtrl* pointInputView()
{
    if (g_view)
        return g_view;
    QMainWindow* window = AppWindow::mainWindow();
    return window ? window->findChild<MvDwgViewCtrl*>() : nullptr;
}

void setPointInputView(CDwgViewCtrl* view)
{
    g_view = view;
}

PointInputScope::PointInputScope(CDwgViewCtrl* view) : m_previous(g_view)
{
    if (view)
        g_view = view;
}

PointInputScope::~PointInputScope() { g_view = m_previous; }

// ---- basic prompts ---------------------------------------------------------------------------

Point3d promptPoint(const QString& prompt, cad::ed::PointDefTracker* tracker)
{
    for (;;) {
        try {
            return getTrackedPoint(orSelectPoint(prompt), tracker);
        } catch (const cad::ed::OtherInput& e) {
            const double value = e.string().toDouble();
            if (std::fabs(value) < 1e-6 || !tracker)
                throw;
            const Point3d base = tracker->basePoint();
            const Point3d p = base + towardPreview(base, tracker) * value;
            if (refusedAsFar(p))
                continue;
            tracker->setValue(p);
            return p;
        }
    }
}

int promptPointTracked(const QString& prompt, Point3d* point, QString* text, cad::ed::PointDefTracker* tracker)
{
    try {
        const Point3d p = getTrackedPoint(orSelectPoint(prompt), tracker);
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

namespace pointinput_detail {

int pointOrKeyword(const QString& prompt, DwgJig* tracker, Point3d* point, const QString& keywords)
{
    for (;;) {
        try {
            const Point3d p = getTrackedPoint(orSelectPoint(prompt), tracker);
            if (point)
                *point = p;
            return -1;
        } catch (const cad::ed::OtherInput& e) {
            const QString t = e.string();
            if (t.isEmpty() || t == QLatin1String("\n"))
                return -2;
            const int k = keywords.indexOf(t, 0, Qt::CaseSensitive);
            if (k >= 0)
                return k;
            const double d = t.toDouble();
            if (std::fabs(d) < 1e-6 || !tracker)
                return -1;
            const Point3d base = tracker->basePoint();
            const Vector3d v = tracker->currentPoint() - base;
            if (std::fabs(v.x) > 9e8 || std::fabs(v.y) > 9e8)
                return -3;
            const Point3d p = base + (v.length() < 1e-12 ? Vector3d(1, 0, 0) : v.normal()) * d;
            if (refusedAsFar(p))
                continue;
            tracker->setValue(p);
            if (point)
                *point = p;
            return -1;
        } catch (const cad::ed::Cancel&) {
            return -3;
        }
    }
}

} // namespace pointinput_detail

int promptPointOrKeyword(const QString& prompt, DwgJig* tracker, Point3d* point, const QString& keywords)
{
    return pointOrKeyword(prompt, tracker, point, keywords);
}

int promptPointOrKeywordNoJig(const QString& prompt, Point3d* point, const QString& keywords)
{
    return pointOrKeyword(prompt, nullptr, point, keywords);
}

QString promptString(const QString& prompt)
{
    return askingView().getString(prompt, 0, nullptr);
}

QString promptText(const QString& prompt, const QString& defaultText)
{
    try {
        const QString text = askingView().getString(prompt, 0, nullptr);
        return text.isEmpty() ? defaultText : text;
    } catch (const cad::ed::OtherInput&) {
        return defaultText;
    }
}

ObjectIdArray selectEntities(const QString& prompt)
{
    try {
        return askingView().getSelection(prompt);
    } catch (const cad::Error& e) {
        logError("selectEntities:", e);
        return ObjectIdArray();
    }
}

ObjectId pickEntity(const QString& prompt)
{
    try {
        return askingView().pickSingle(prompt);
    } catch (const cad::Error& e) {
        logError("pickEntity:", e);
        return ObjectId();
    }
}

bool promptPointWithPreview(const QString& prompt, Point3d* point)
{
    try {
        const Point3d p = askingView().getPoint(orSelectPoint(prompt), 0, nullptr);
        if (point)
            *point = p;
        return true;
    } catch (const cad::ed::Cancel&) {
        return false;
    }
}

bool promptNextPoint(const QString& prompt, Point3d* point, const Point3d& base, const EntityPtr& extra)
{
    cad::RefPtr<DwgJigPoint> jig(new DwgJigPoint(base, extra, true));
    for (;;) {
        QString text;
        Point3d p;
        const int r = promptPointTracked(prompt, &p, &text, jig.get());
        if (r < 0)
            return false;
        if (r == 0) {
            if (point)
                *point = p;
            return true;
        }
        if (text.isEmpty() || text == QString(QChar(8)) || text == QLatin1String("\n"))
            return false;
        double d = 0.0;
        const Vector3d v = jig->currentPoint() - base;
        // Text that is no number, or a distance without a direction, asks again.
        if (!typedNumber(text, d) || v.length() < 1e-12 || refusedAsFar(base + v.normal() * d))
            continue;
        if (point)
            *point = base + v.normal() * d;
        return true;
    }
}

// ---- dragging --------------------------------------------------------------------------------

bool dragEntities(const ObjectIdArray& ids, const Point3d& base, int options, const QString& prompt,
                  Extents3d extents, Point3d* point)
{
    const QString text = orSelectPoint(prompt);
    CDwgViewCtrl* view = pointInputView();
    if (!view)
        return false;
    Point3d p;
    {
        std::unique_ptr<HiddenInView> hidden;
        try {
            cad::RefPtr<DwgJigEntity> jig = dragJig(ids, base, options, extents);
            hidden = std::make_unique<HiddenInView>(*view, ids, hidesOriginals(options));
            p = promptPoint(text, jig.get());
        } catch (const cad::Error&) {
            return false;
        }
        // Shown again before the change (nothing draws in between).
        hidden.reset();
    }
    if (point)
        *point = p;
    applyDrag(*view, ids, p - base, options);
    return true;
}

bool placeEntity(const ObjectId& id, const Point3d& base, int options, const QString& prompt,
                 const Extents3d& extents, Point3d* point)
{
    return dragEntities(ObjectIdArray{id}, base, options, prompt, extents, point);
}

bool dragEntitiesByCorner(const ObjectIdArray& ids, const Point3d& base, int options, const QString& prompt,
                          Extents3d extents, Point3d* point)
{
    const QString text = orSelectPoint(prompt);
    CDwgViewCtrl* view = pointInputView();
    if (!view)
        return false;
    Point3d p;
    Point3d grab = base;
    try {
        extents = validExtents(extents, ids);
        cad::RefPtr<DwgJigEntity> jig = dragJig(ids, base, options, extents);
        HiddenInView hidden(*view, ids, hidesOriginals(options));
        const double w = extents.maxPoint().x - extents.minPoint().x;
        const double h = extents.maxPoint().y - extents.minPoint().y;
        for (int n = 0;;) {
            const int r = promptPointOrKeyword(text, jig.get(), &p, QStringLiteral("Tt"));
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
            if (n % 2 == 1)
                v = Vector3d(0, grab.y > midY ? -h : h, 0);
            else
                v = Vector3d(grab.x > midX ? -w : w, 0, 0);
            grab = grab + v;
            jig->setBasePoint(grab);
            p = jig->currentPoint();
        }
    } catch (const cad::Error&) {
        return false;
    }
    if (point)
        *point = options & kDragPointOnly ? base + (p - grab) : p;
    applyDrag(*view, ids, p - grab, options);
    return true;
}

// ---- shapes ----------------------------------------------------------------------------------

cad::ge::Point3dArray promptPolylinePoints(const QString& prompt)
{
    cad::ge::Point3dArray result;
    Point3d first;
    if (!promptPointWithPreview(prompt, &first))
        return result;
    result.push_back(first);
    auto preview = cad::db::Polyline::createObject();
    preview->addVertexAt(0, cad::ge::Point2d(first.x, first.y));
    preview->setElevation(first.z);
    Point3d last = first;
    for (int i = 1;; ++i) {
        Point3d next;
        if (!promptNextPoint(QString(), &next, last, preview))
            break;
        result.push_back(next);
        preview->addVertexAt(i, cad::ge::Point2d(next.x, next.y));
        last = next;
    }
    return result;
}

bool promptRectangle(Point3d* corner, const Point3d& firstCorner, const EntityPtr& extra)
{
    cad::RefPtr<RectFrameJig> jig(new RectFrameJig(firstCorner));
    jig->setExtraEntity(extra);
    const QString prompt = QObject::tr("select oppside corner or use(D) to set width height");
    for (;;) {
        Point3d p = corner ? *corner : firstCorner;
        QString typed;
        try {
            p = getTrackedPoint(prompt, jig.get());
        } catch (const cad::ed::OtherInput& e) {
            typed = e.string();
            if (typed.isEmpty() || typed == QLatin1String("\n"))
                return false;
        } catch (const cad::ed::Cancel&) {
            return false;
        }
        if (typed.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0) {
            // Width and height, each asked again until it is a number other than 0.
            double size[2] = {0.0, 0.0};
            const QString prompts[2] = {QObject::tr("input width"), QObject::tr("input height")};
            for (int i = 0; i < 2; ++i)
                while (!typedNumber(promptString(prompts[i]), size[i]) || std::fabs(size[i]) < 1e-9) {
                }
            p = Point3d(firstCorner.x + size[0], firstCorner.y + size[1], corner ? corner->z : firstCorner.z);
        } else if (!typed.isEmpty()) {
            double d = 0.0;
            if (!typedNumber(typed, d) || std::fabs(d) < 1e-6)
                continue;
            // A distance from the first corner toward the cursor.
            const Vector3d v = jig->currentPoint() - firstCorner;
            if (v.length() < 1e-12)
                continue;
            p = firstCorner + v.normal() * d;
        }
        if (std::fabs(p.x - firstCorner.x) < 1e-9 || std::fabs(p.y - firstCorner.y) < 1e-9 || refusedAsFar(p))
            continue;
        if (corner)
            *corner = p;
        return true;
    }
}

bool promptCircle(const QString& prompt, Point3d* point, const Point3d& center, const EntityPtr& extra)
{
    cad::RefPtr<CircleJig> jig(new CircleJig(center));
    jig->setExtraEntity(extra);
    try {
        const Point3d p = promptPoint(prompt, jig.get());
        if (point)
            *point = p;
        return true;
    } catch (const cad::Error&) {
        return false;
    }
}

bool promptArc(const QString& prompt, Point3d* point, const Point3d& start, const Point3d& end, const EntityPtr& extra)
{
    cad::RefPtr<ArcJig> jig(new ArcJig(start, end));
    jig->setExtraEntity(extra);
    try {
        const Point3d p = getTrackedPoint(orSelectPoint(prompt), jig.get());
        if (point)
            *point = p;
        return true;
    } catch (const cad::Error&) {
        return false;
    }
}

cad::ge::Point3dArray promptPolygonPoints(const QString& prompt, const EntityPtr& extra)
{
    cad::RefPtr<PolygonJig> jig(new PolygonJig());
    jig->setExtraEntity(extra);
    Point3d current;
    if (!promptPointWithPreview(prompt, &current))
        return {};
    cad::ge::Point3dArray& vertices = jig->vertices();
    vertices.push_back(current);
    for (;;) {
        // The last vertex is the moving one.
        vertices.push_back(current);
        try {
            current = promptPoint(prompt, jig.get());
        } catch (const cad::ed::OtherInput& e) {
            // The moving vertex goes; Enter ends, other text asks again for the same vertex.
            vertices.pop_back();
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

bool promptDimensionPoint(const QString& prompt, Point3d* point,
                          const cad::db::ObjectPtr<cad::db::AlignedDimension>& dimension)
{
    cad::RefPtr<DimJig> jig(new DimJig(dimension));
    try {
        const Point3d p = getTrackedPoint(orSelectPoint(prompt), jig.get());
        if (point)
            *point = p;
        return true;
    } catch (const cad::Error& e) {
        logError("promptDimensionPoint:", e);
        return false;
    }
}

bool promptMirrorLine(const QString& prompt, Point3d* point, const Point3d& firstPoint, const ObjectIdArray& ids)
{
    try {
        cad::RefPtr<MirrorJig> jig = previewJig<MirrorJig>(previewOf(ids), firstPoint);
        const Point3d p = promptPoint(prompt, jig.get());
        if (point)
            *point = p;
        return true;
    } catch (const cad::Error& e) {
        logError("promptMirrorLine:", e);
        return false;
    }
}

bool rotateEntities(const QString& prompt, Point3d* point, const Point3d& base, const ObjectIdArray& ids)
{
    Matrix3d rotation;
    try {
        cad::RefPtr<RotateJig> jig = previewJig<RotateJig>(previewOf(ids), base);
        for (;;) {
            QString text;
            const int r = promptPointTracked(prompt, point, &text, jig.get());
            if (r < 0)
                return false;
            rotation = jig->transform();
            if (r == 1) {
                double degrees = 0.0;
                if (!typedNumber(text, degrees))
                    continue;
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

bool scaleEntities(const QString& prompt, Point3d* point, const Point3d& base, const ObjectIdArray& ids)
{
    const QString text = prompt.isEmpty() ? QObject::tr("input scale factor") : prompt;
    double factor = 1.0;
    try {
        cad::RefPtr<ScaleJig> jig = previewJig<ScaleJig>(previewOf(ids), base);
        for (;;) {
            try {
                const Point3d p = getTrackedPoint(text, jig.get());
                if (point)
                    *point = p;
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
    if (factor < 0.0001)
        factor = 1.0;
    transformUnderProgress(QObject::tr("scaling objects..."), Matrix3d::scaling(factor, base), ids);
    return true;
}
