#pragma once

#include "cad/db/Dimension.h"
#include "cad/db/Entity.h"
#include "cad/db/ObjectId.h"
#include "cad/ed/InputTracker.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Point3d.h"

#include <QString>

class CDwgViewCtrl;
class DwgJig;
namespace cad::ed {
class BaseIO;
class CommandContext;
} // namespace cad::ed

// How commands and tools ask the user: points, keywords, texts, a selection, one entity,
// and drags, rotations, scalings and mirrorings with a live preview (a jig drawn over the
// view; the drawing changes only when the answer is accepted, by one transform or one
// append, inside the running command's undo record). Each routine asks one drawing view (a
// Prompts' view) through one prompt and turns the way the prompt ended into a plain value;
// only the GUI thread calls them.
//
// A point typed as coordinates ("100,50") counts exactly as a click at that point. A typed
// number at a point prompt with a tracker is a distance from the tracker's base point
// toward the cursor.

// The view the free routines below ask: the one given to setPointInputView, else the main
// window's. Commands ask through the Prompts of their context instead.
CDwgViewCtrl* pointInputView();
// For programs and tests without the main window; null goes back to the main window's view.
void setPointInputView(CDwgViewCtrl* view);

// Bits of the drag options.
enum DragOptions {
    kDragHide = 1,       // the dragged entities are left out of the view while they are dragged
    kDragFrame = 2,      // the preview is the outline of their extents
    kDragRubberBand = 4, // a line from the base point to the cursor
    kDragCopy = 8,       // copies are placed; the entities stay
    kDragPointOnly = 16, // only the point is asked: the drawing is not changed (the caller moves)
};

// The prompts of one view: every routine below, asked in that view. A command makes them
// from its context (Prompts::of), so that they run where the command was started; without
// a view every prompt ends as cancelled (the routines then report nothing done).
class Prompts {
public:
    explicit Prompts(CDwgViewCtrl* view) : m_view(view) {}
    // The prompts of the context's view (its user-input object); none when that is no view.
    static Prompts of(cad::ed::CommandContext* context);
    CDwgViewCtrl* view() const { return m_view; }

    cad::ge::Point3d point(const QString& prompt, cad::ed::PointDefTracker* tracker = nullptr) const;
    int pointOrText(const QString& prompt, cad::ge::Point3d* point, QString* text,
                    cad::ed::PointDefTracker* tracker = nullptr) const;
    int keyword(const QString& prompt, DwgJig* tracker, cad::ge::Point3d* point, const QString& keywords) const;
    QString string(const QString& prompt) const;
    QString text(const QString& prompt, const QString& defaultText) const;
    cad::db::ObjectIdArray select(const QString& prompt) const;
    cad::db::ObjectId pick(const QString& prompt) const;
    bool plainPoint(const QString& prompt, cad::ge::Point3d* point) const;
    bool nextPoint(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& base,
                   const cad::db::EntityPtr& extra = cad::db::EntityPtr()) const;

    bool drag(const cad::db::ObjectIdArray& ids, const cad::ge::Point3d& base, int options, const QString& prompt,
              cad::ge::Extents3d extents, cad::ge::Point3d* point = nullptr) const;
    bool dragByCorner(const cad::db::ObjectIdArray& ids, const cad::ge::Point3d& base, int options,
                      const QString& prompt, cad::ge::Extents3d extents, cad::ge::Point3d* point = nullptr) const;

    cad::ge::Point3dArray polylinePoints(const QString& prompt) const;
    bool rectangle(cad::ge::Point3d* corner, const cad::ge::Point3d& firstCorner,
                   const cad::db::EntityPtr& extra = cad::db::EntityPtr()) const;
    bool circle(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& center,
                const cad::db::EntityPtr& extra = cad::db::EntityPtr()) const;
    bool arc(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& start, const cad::ge::Point3d& end,
             const cad::db::EntityPtr& extra = cad::db::EntityPtr()) const;
    cad::ge::Point3dArray polygonPoints(const QString& prompt,
                                        const cad::db::EntityPtr& extra = cad::db::EntityPtr()) const;
    bool dimensionPoint(const QString& prompt, cad::ge::Point3d* point,
                        const cad::db::ObjectPtr<cad::db::AlignedDimension>& dimension) const;
    bool mirrorLine(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& firstPoint,
                    const cad::db::ObjectIdArray& ids) const;
    bool rotate(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& base,
                const cad::db::ObjectIdArray& ids) const;
    bool scale(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& base,
               const cad::db::ObjectIdArray& ids) const;

private:
    CDwgViewCtrl* m_view;
};

// A number typed at a point prompt, as a distance from the tracker's base point toward
// shown (along the X axis when shown is the base point): NoDistance for text that is no
// number, a number within 1e-6 of 0, and for a tracker without a base point; TooFar (said
// to io) when the point lies too far out for the view; else Accepted with the point, which
// the tracker learns.
enum class TypedDistance { NoDistance, TooFar, Accepted };
TypedDistance typedDistance(cad::ed::BaseIO* io, const QString& text, cad::ed::PointDefTracker& tracker,
                            const cad::ge::Point3d& shown, cad::ge::Point3d* point);

// The free routines: the Prompts of pointInputView().

// --- basic prompts ---
// A point; a typed distance (see above). Other input (cad::ed::OtherInput) and Escape
// (cad::ed::Cancel) propagate.
cad::ge::Point3d promptPoint(const QString& prompt, cad::ed::PointDefTracker* tracker = nullptr);
// 0 a point (written to point), 1 other text (written to text), -1 cancelled.
int promptPointTracked(const QString& prompt, cad::ge::Point3d* point, QString* text,
                       cad::ed::PointDefTracker* tracker = nullptr);
// -1 a point (or a typed distance, or text that is neither: point left as it was), -2 an
// empty answer, the keyword's position in keywords (single letters, "Tt"), -3 cancelled.
int promptPointOrKeyword(const QString& prompt, DwgJig* tracker, cad::ge::Point3d* point, const QString& keywords);
int promptPointOrKeywordNoJig(const QString& prompt, cad::ge::Point3d* point, const QString& keywords);
// A typed text; Escape propagates.
QString promptString(const QString& prompt);
// A typed text, the default for an empty answer; Escape propagates.
QString promptText(const QString& prompt, const QString& defaultText);
// The selected objects, or a selection prompt; empty when nothing was selected.
cad::db::ObjectIdArray selectEntities(const QString& prompt);
// One picked object; null when none.
cad::db::ObjectId pickEntity(const QString& prompt);
// A point without preview; false on other input and on Escape (point unchanged).
bool promptPointWithPreview(const QString& prompt, cad::ge::Point3d* point);
// The next point from base with a rubber band (and the extra entity drawn); a typed number
// is the distance toward the cursor, text that is no number asks again; false for Escape
// and an empty answer.
bool promptNextPoint(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& base,
                     const cad::db::EntityPtr& extra = cad::db::EntityPtr());

// --- dragging ---
// The entities follow the cursor from base (DragOptions); without kDragFrame and kDragCopy
// the entities themselves seem to move (they are left out of the view meanwhile). On a pick: with kDragCopy copies
// are appended at the offset, else the entities are moved by it; true. Escape or other
// input: false with the drawing as it was. extents: of the ids (computed when not valid)
// for the frame preview. point: the point given, when not null (with kDragPointOnly:
// where the base point lands).
bool dragEntities(const cad::db::ObjectIdArray& ids, const cad::ge::Point3d& base, int options, const QString& prompt,
                  cad::ge::Extents3d extents, cad::ge::Point3d* point = nullptr);
bool placeEntity(const cad::db::ObjectId& id, const cad::ge::Point3d& base, int options, const QString& prompt,
                 const cad::ge::Extents3d& extents, cad::ge::Point3d* point = nullptr);
// As dragEntities; typing T (or t) moves the grab point to the next corner of the extents
// (from a corner, along y first, then along x).
bool dragEntitiesByCorner(const cad::db::ObjectIdArray& ids, const cad::ge::Point3d& base, int options,
                          const QString& prompt, cad::ge::Extents3d extents, cad::ge::Point3d* point = nullptr);

// --- shapes and transformations ---
// Points of a polyline: the first, then the next ones until Enter or Escape.
cad::ge::Point3dArray promptPolylinePoints(const QString& prompt);
// The opposite corner from firstCorner; "D" asks for width and height instead. Text that
// is neither, and a zero width or height, ask again. False for Escape and Enter.
bool promptRectangle(cad::ge::Point3d* corner, const cad::ge::Point3d& firstCorner,
                     const cad::db::EntityPtr& extra = cad::db::EntityPtr());
// A point on the circle about centre (a typed number: the radius); false otherwise.
bool promptCircle(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& center,
                  const cad::db::EntityPtr& extra = cad::db::EntityPtr());
// A point on the arc from start to end; false otherwise.
bool promptArc(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& start,
               const cad::ge::Point3d& end, const cad::db::EntityPtr& extra = cad::db::EntityPtr());
// Vertices of a polygon until Enter; empty for Escape (at any vertex).
cad::ge::Point3dArray promptPolygonPoints(const QString& prompt,
                                          const cad::db::EntityPtr& extra = cad::db::EntityPtr());
// The dimension-line point of a dimension outside the drawing (it follows the cursor).
bool promptDimensionPoint(const QString& prompt, cad::ge::Point3d* point,
                          const cad::db::ObjectPtr<cad::db::AlignedDimension>& dimension);
// The second point of a mirror line; the drawing is not changed.
bool promptMirrorLine(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& firstPoint,
                      const cad::db::ObjectIdArray& ids);
// Rotates the ids about base by the angle to the picked point, or by a typed angle in
// degrees (counter-clockwise); text that is no number asks again.
bool rotateEntities(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& base,
                    const cad::db::ObjectIdArray& ids);
// Scales the ids about base by the picked point's distance or a typed factor; a factor of
// 0 or less asks again, one below 0.0001 counts as 1.
bool scaleEntities(const QString& prompt, cad::ge::Point3d* point, const cad::ge::Point3d& base,
                   const cad::db::ObjectIdArray& ids);
