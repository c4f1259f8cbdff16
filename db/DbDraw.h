#pragma once

#include "cad/db/Arc.h"
#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/Group.h"
#include "cad/db/Hatch.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/Region.h"
#include "cad/db/Table.h"
#include "db/DbBase.h"

#include <QColor>
#include <QString>

class Progress;

// Creates drawing objects in the document's drawing.
//
// layer: the layer to put the object on; empty means the current layer, a missing one is
// created. append: whether the object goes into model space; when false it is built and
// put on its layer but belongs to no database (previews, temporaries).
class DbDraw : public DbBase {
public:
    // Puts the entity on its layer (made first when missing, from validRecordName of the
    // name), then appends it when asked; the model-space id, or null.
    cad::db::ObjectId addEntity(const QString& layer, const cad::db::EntityPtr& entity, bool append);
    cad::db::ObjectId appendToModelSpace(const cad::db::EntityPtr& entity);
    // With progress, each entity is a step; cancelled, the ids of those appended so far.
    cad::db::ObjectIdArray appendToModelSpace(const cad::db::EntityPtrArray& entities, Progress* progress = nullptr);
    // The same into the model space of db.
    static cad::db::ObjectIdArray appendToModelSpace(cad::db::Database* db, const cad::db::EntityPtrArray& entities,
                                                     Progress* progress = nullptr);

    cad::db::ObjectPtr<cad::db::Line> addLine(const QString& layer, const cad::ge::Point3d& start,
                                              const cad::ge::Point3d& end, bool append = true);
    cad::db::ObjectPtr<cad::db::Line> addLine(const QString& layer, double x1, double y1, double x2, double y2,
                                              bool append = true);
    cad::db::ObjectPtr<cad::db::Circle> addCircle(const QString& layer, const cad::ge::Point3d& center, double radius,
                                                  bool append = true);
    // Closed rectangle from corner p1 with the signed sizes to p2.
    cad::db::ObjectPtr<cad::db::Polyline> addRect(const QString& layer, const cad::ge::Point3d& p1,
                                                  const cad::ge::Point3d& p2, bool append = true);
    // Closed rectangle; the vertices run (x, y + h), (x + w, y + h), (x + w, y), (x, y).
    cad::db::ObjectPtr<cad::db::Polyline> addRect(const QString& layer, const cad::ge::Point3d& corner, double width,
                                                  double height, bool append = true);
    cad::db::ObjectPtr<cad::db::Polyline> addRect(const QString& layer, double x, double y, double width, double height,
                                                  bool append = true);
    // Open polyline through the points (x and y), straight segments, no widths.
    cad::db::ObjectPtr<cad::db::Polyline> addPolyline(const QString& layer, const cad::ge::Point3dArray& points,
                                                      bool append = true);
    // Arc through three points; cad::Error when they lie on one line.
    cad::db::ObjectPtr<cad::db::Arc> addArc(const QString& layer, const cad::ge::Point3d& start,
                                            const cad::ge::Point3d& pointOnArc, const cad::ge::Point3d& end,
                                            bool append = true);
    // Multi-line text with these contents (format codes count; plain user text goes
    // through cad::text::escapeMText first); cad::Error for a height that is not above 0.
    cad::db::ObjectPtr<cad::db::MText> addMText(const QString& layer, const QString& text, double height,
                                                const cad::ge::Point3d& location, bool append = true);
    // Associative hatch with one external loop made of the boundary objects; a
    // predefined pattern of that name ("SOLID"); the colour only when valid. Null, and
    // nothing added, when the boundaries make no loop.
    cad::db::ObjectPtr<cad::db::Hatch> addHatch(const QString& layer, const cad::db::ObjectId& boundary, bool append,
                                                const QColor& color, const QString& pattern);
    cad::db::ObjectPtr<cad::db::Hatch> addHatch(const QString& layer, const cad::db::ObjectIdArray& boundaries,
                                                bool append, const QColor& color, const QString& pattern);
    // Hatch with one polyline loop through the points, not associative.
    cad::db::ObjectPtr<cad::db::Hatch> addPolygonHatch(const QString& layer, const cad::ge::Point3dArray& points,
                                                       bool append, const QColor& color, const QString& pattern);
    // Table at the position; row and column counts only when above 0. Null on an error.
    cad::db::ObjectPtr<cad::db::Table> addTable(const QString& layer, const cad::ge::Point3d& position, int rows,
                                                int columns, const QString& name, bool append = true);
    // The region of a closed curve; null when there is none, or more than one and
    // exactlyOne is asked for.
    cad::db::ObjectPtr<cad::db::Region> addRegion(const cad::db::ObjectId& curve, bool exactlyOne, const QString& layer,
                                                  bool append = true);
    cad::db::ObjectPtr<cad::db::Region> addRegion(const cad::db::EntityPtr& curve, bool exactlyOne,
                                                  const QString& layer, bool append = true);
    cad::db::ObjectPtr<cad::db::Region> addRegion(const cad::ge::Point3dArray& points, const QString& layer,
                                                  bool append = true);
    // A reference of the block at the position; null for a null block.
    cad::db::ObjectPtr<cad::db::BlockReference> addBlockReference(
        const QString& layer, const cad::db::ObjectPtr<cad::db::BlockTableRecord>& block,
        const cad::ge::Point3d& position, bool append = true);
    cad::db::ObjectPtr<cad::db::BlockReference> addBlockReference(const QString& layer, const cad::db::ObjectId& block,
                                                                  const cad::ge::Point3d& position, bool append = true);
    // Open polylines chained from lines and arcs that meet end to end.
    std::vector<cad::db::ObjectPtr<cad::db::Polyline>> joinCurves(const cad::db::EntityPtrArray& curves,
                                                                  const QString& layer, bool append = true);

    // A new block definition; an empty name becomes a fresh UUID text. Null on an error.
    cad::db::ObjectPtr<cad::db::BlockTableRecord> createBlock(const QString& name, bool addToDatabase = true);
    cad::db::ObjectPtr<cad::db::BlockTableRecord> createBlock(const QString& name,
                                                              const cad::db::EntityPtrArray& entities,
                                                              bool addToDatabase = true);
    // The model space of a DWG file (or of a database already read) as a block of that
    // name; a block of that name that exists is returned instead. Null on an error.
    cad::db::ObjectPtr<cad::db::BlockTableRecord> insertDwgAsBlock(const QString& path, const QString& name);
    cad::db::ObjectPtr<cad::db::BlockTableRecord> insertDatabaseAsBlock(const cad::db::DatabasePtr& source,
                                                                        const QString& name);

    // A selectable group in the group dictionary (an empty name becomes a UUID text).
    cad::db::ObjectPtr<cad::db::Group> createGroup(const QString& name, const cad::db::ObjectIdArray& members);
    // The text style of that name, created when missing (size when above 0, width factor 1).
    cad::db::ObjectId ensureTextStyle(const QString& name, double textSize);

    // Name of a symbol-table record; empty for an invalid id.
    static QString recordName(const cad::db::ObjectId& id);
    // A valid block or key name made from a text (a legend's symbol name): up to 64
    // characters of it with everything but letters, digits, "-" and "_" as "_", then "_"
    // and 12 hex digits of a digest of the whole text, so that texts that differ give
    // names that differ and the same text the same name. Empty for an empty text.
    static QString sanitizeName(const QString& text);
    // The text as a valid record name (layers, blocks): at most the longest name a record
    // may have, control characters and <>/\":;?*|,=` replaced by "_"; "_" for an empty text.
    static QString validRecordName(const QString& text);
    // A fresh UUID text without braces.
    static QString newName();

    static constexpr int kSanitizedReadableLength = 64;
    static constexpr int kSanitizedDigestLength = 12;

private:
    cad::db::DatabasePtr db() const;
};
