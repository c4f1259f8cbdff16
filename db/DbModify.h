#pragma once

#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/Hatch.h"
#include "cad/db/Polyline.h"
#include "cad/db/SortentsTable.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Matrix3d.h"
#include "db/DbBase.h"

#include <QRectF>
class Progress;
#include <QStringList>
#include <functional>

// Changes objects that exist: transforms, mirrors, visibility, erasing, extents, text
// styles, copies between drawings. Errors of opening ids propagate unless said otherwise.
class DbModify : public DbBase {
public:
    // Five points: the corner, the other three corners counter-clockwise (for positive
    // sizes), the corner again.
    static cad::ge::Point3dArray rectOutline(const cad::ge::Point3d& corner, double width, double height);
    static cad::ge::Point3dArray rectOutline(double x, double y, double width, double height);
    static cad::ge::Point3dArray rectOutline(const QRectF& rect);
    static cad::ge::Point3dArray translatePoints(const cad::ge::Vector3d& offset, const cad::ge::Point3dArray& points);
    // Box of the x and y of the points at the z of the first; the empty box for no points.
    static cad::ge::Extents3d pointsExtents(const cad::ge::Point3dArray& points);
    // Centre of the entity's extents box (z 0); the origin when it has none.
    static cad::ge::Point3d entityCenter(const cad::db::EntityPtr& entity);

    // With progress, each id is a step; cancelled, the walk stops there.
    static void transformIds(const cad::ge::Matrix3d& xform, const cad::db::ObjectIdArray& ids,
                             Progress* progress = nullptr);
    static void transformId(const cad::ge::Matrix3d& xform, const cad::db::ObjectId& id);
    static void transformEntities(const cad::ge::Matrix3d& xform, const cad::db::EntityPtrArray& entities,
                                  Progress* progress = nullptr);
    // Mirror about the line through p1 and p2; nothing when they are closer than 1e-6.
    static void mirrorIds(const cad::ge::Point3d& p1, const cad::ge::Point3d& p2, const cad::db::ObjectIdArray& ids,
                          Progress* progress = nullptr);
    static void mirrorEntities(const cad::ge::Point3d& p1, const cad::ge::Point3d& p2,
                               const cad::db::EntityPtrArray& entities, Progress* progress = nullptr);
    static void setVisible(const cad::db::ObjectIdArray& ids, bool visible);
    // Erases the entities; with a progress, each steps it and a cancel stops there.
    static void eraseIds(const cad::db::ObjectIdArray& ids, Progress* progress = nullptr);
    static void eraseId(const cad::db::ObjectId& id);
    static cad::db::EntityPtrArray openIds(const cad::db::ObjectIdArray& ids, cad::db::OpenMode mode);
    // Copies outside any database. With progress, each id is a step; cancelled, the copies
    // made so far.
    static cad::db::EntityPtrArray cloneEntities(const cad::db::ObjectIdArray& ids, Progress* progress = nullptr);
    // Copies of the ids, changed by change, appended to the model space of db: three parts
    // of progress from its current part start, ids.size() steps each (copied, changed,
    // appended); once it is cancelled nothing more is done. The copies are closed when it
    // returns, so that a view learns of them before it draws them.
    static void appendChangedCopies(cad::db::Database* db, const cad::db::ObjectIdArray& ids,
                                    const std::function<void(const cad::db::EntityPtrArray&, Progress*)>& change,
                                    Progress& progress);
    // Union of the entities' extents; an error ends the walk (logged) with what was gathered.
    static cad::ge::Extents3d extentsOf(const cad::db::ObjectIdArray& ids);

    // The vertices of a polyline in order, as world points.
    static cad::ge::Point3dArray polylinePoints(const cad::db::ObjectPtr<cad::db::Polyline>& polyline);
    // Replaces the vertices by the points (x and y; straight segments); the first
    // vertex keeps its bulge and widths, the closed flag stays. Callers pass at least
    // one point; no points leave the polyline as it was and give false.
    static bool setPolylinePoints(const cad::db::ObjectId& id, const cad::ge::Point3dArray& points);
    static bool setPolylinePoints(const cad::db::ObjectPtr<cad::db::Polyline>& polyline,
                                  const cad::ge::Point3dArray& points);
    // The polyline becomes the rectangle of that size at the minimum corner of its extents.
    static bool resizeRect(const cad::db::ObjectPtr<cad::db::Polyline>& polyline, double width, double height);
    static bool resizeRect(const cad::db::ObjectId& id, double width, double height);

    // Appends a polyline loop through the points and evaluates the hatch again.
    static bool setHatchPolygon(const cad::db::ObjectPtr<cad::db::Hatch>& hatch, const cad::ge::Point3dArray& points);
    // Drops the hatch's associations and appends an associative loop made of the objects.
    static bool setHatchBoundary(const cad::db::ObjectPtr<cad::db::Hatch>& hatch, const cad::db::ObjectIdArray& ids);
    static bool setHatchBoundary(const cad::db::ObjectPtr<cad::db::Hatch>& hatch, const cad::db::ObjectId& id);

    // Extents of the contents laid out as a multi-line text of that style and height (the
    // drawing's default style for a null id); QRectF() when there are none. Plain user
    // text goes through cad::text::escapeMText first.
    QRectF textExtents(const QString& text, const cad::db::ObjectId& style, double height) const;
    QRectF textExtents(const QString& text, const QString& styleName, double height) const;

    // The text style of that name; null when the drawing has none.
    cad::db::ObjectId textStyleId(const QString& name) const;
    // Names of the text styles in table order, without the unnamed (shape file) ones.
    QStringList textStyleNames() const;

    // Draw order: the table of the block that owns target (model space for a null
    // target), made when missing.
    cad::db::ObjectPtr<cad::db::SortentsTable> sortentsTable(const cad::db::ObjectId& target) const;
    bool moveToTop(const cad::db::ObjectIdArray& ids);
    bool moveToTop(const cad::db::ObjectId& id);
    bool moveToBottom(const cad::db::ObjectIdArray& ids);
    bool moveToBottom(const cad::db::ObjectId& id);
    bool moveAbove(const cad::db::ObjectIdArray& ids, const cad::db::ObjectId& target);
    bool moveBelow(const cad::db::ObjectIdArray& ids, const cad::db::ObjectId& target);

    // Copies the entities (with what they need) into the destination's model space; the
    // ids of the copies in the order of ids. Errors are logged; what was copied is returned.
    cad::db::ObjectIdArray copyToDatabase(const cad::db::DatabasePtr& destination, const cad::db::ObjectIdArray& ids);
    // Copies every model-space entity of source into destination. Block definitions whose
    // references name their parts (reference keys) and whose name the destination holds
    // (a paste back into the drawing copied from) come along under a new name.
    // source is changed: it is the side drawing of a paste.
    cad::db::ObjectIdArray pasteFromDatabase(const cad::db::DatabasePtr& source,
                                             const cad::db::DatabasePtr& destination);
private:
    static void renameSharedNamedParts(const cad::db::DatabasePtr& source, const cad::db::DatabasePtr& destination,
                                       const cad::db::ObjectIdArray& ids);
};
