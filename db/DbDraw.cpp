/*
 * Builds entities, blocks, groups and text styles for the document's drawing. A shape method
 * creates the object, gives it the database defaults, sets its geometry and hands it to addEntity,
 * which picks the layer and, when append is true, puts it in model space. With append false the
 * caller gets an object that is not in the drawing yet. Some methods catch engine errors, log them
 * and return null, while the others let them through, so a caller must know which kind it uses.
 */
#include "db/DbDraw.h"

#include "cad/Error.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTable.h"
#include "cad/db/SymbolTables.h"
#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "common/Progress.h"
#include "db/DbDocument.h"
#include "db/DbLayer.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QUuid>
#include <cmath>

using namespace cad::db;
using cad::ge::Point3d;

// Throws instead of returning null, so the callers can use the result unchecked. Where the call
// sits inside a try block, as in addTable and createBlock, a missing drawing turns into a null
// result; elsewhere the error reaches the caller.
DatabasePtr DbDraw::db() const
{
    DatabasePtr d = document ? document->database() : DatabasePtr();
    if (!d)
        throw cad::Error(cad::ErrorCode::InvalidInput, QStringLiteral("no drawing is open"));
    return d;
}

// Gives 36 characters of lower-case hexadecimal digits and hyphens, all of them allowed in record
// names, and practically unique, so no lookup for an existing name is needed.
QString DbDraw::newName()
{
    QString s = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return s.toLower();
}

// An empty layer name means the drawing's current layer. With append false the layer is still
// looked up and set, but the result is a null id, as it also is for a null entity.
ObjectId DbDraw::addEntity(const QString& layer, const EntityPtr& entity, bool append)
{
    if (!entity)
        return ObjectId();
    // The layer comes first, so that a failure leaves nothing in the drawing.
    const ObjectId layerId =
        layer.isEmpty() ? db()->getCLAYER()
                        : document->dbLayer()->ensureLayer(validRecordName(layer), QColor(), true, false, false);
    // Without a valid layer id the entity keeps the layer it already has.
    if (layerId.isValid())
        entity->setLayer(layerId, true, false);
    return append ? appendToModelSpace(entity) : ObjectId();
}

// Each forbidden or control character becomes one underscore, so "A/B:1" gives "A_B_1". Different
// texts can end up the same: "A/B" and "A:B" both give "A_B". Where they must stay apart, use
// sanitizeName.
QString DbDraw::validRecordName(const QString& text)
{
    static const QString forbidden = QStringLiteral("<>/\\\":;?*|,=`");
    // Cut before replacing; as the replacement is one for one, the length stays within the limit.
    QString name = text.left(cad::db::kMaxSymbolNameLength);
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            c = u'_';
    return name.isEmpty() ? QStringLiteral("_") : name;
}

// Takes the entity as it is: the null check and the layer are the work of addEntity.
ObjectId DbDraw::appendToModelSpace(const EntityPtr& entity)
{
    ObjectPtr<BlockTableRecord> ms = db()->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    return ms->appendEntity(entity);
}

ObjectIdArray DbDraw::appendToModelSpace(const EntityPtrArray& entities, Progress* progress)
{
    return appendToModelSpace(db().get(), entities, progress);
}

// Works on the database it is given, so it needs no open document. Model space is opened once for
// the whole list instead of once per entity.
ObjectIdArray DbDraw::appendToModelSpace(cad::db::Database* db, const EntityPtrArray& entities, Progress* progress)
{
    ObjectIdArray ids;
    ids.reserve(entities.size());
    ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    for (const EntityPtr& e : entities) {
        // The progress gets the number appended so far, 0 at the first entity. When it says stop,
        // the entities already appended stay in the drawing and only their ids are returned: a
        // stop at step 4 of 10 gives four ids, which belong to the first four entities.
        if (progress && !progress->step(qsizetype(ids.size())))
            break;
        ids.push_back(ms->appendEntity(e));
    }
    return ids;
}

ObjectPtr<Line> DbDraw::addLine(const QString& layer, const Point3d& start, const Point3d& end, bool append)
{
    ObjectPtr<Line> line = Line::createObject();
    // The defaults include the layer, so they must be set before addEntity; set later, they would
    // put the line back on the current layer. The other shape methods keep the same order.
    line->setDatabaseDefaults(db().get());
    line->setStartPoint(start);
    line->setEndPoint(end);
    addEntity(layer, line, append);
    return line;
}

ObjectPtr<Line> DbDraw::addLine(const QString& layer, double x1, double y1, double x2, double y2, bool append)
{
    return addLine(layer, Point3d(x1, y1, 0), Point3d(x2, y2, 0), append);
}

ObjectPtr<Circle> DbDraw::addCircle(const QString& layer, const Point3d& center, double radius, bool append)
{
    ObjectPtr<Circle> circle = Circle::createObject();
    circle->setDatabaseDefaults(db().get());
    circle->setRadius(radius);
    circle->setCenter(center);
    addEntity(layer, circle, append);
    return circle;
}

ObjectPtr<Polyline> DbDraw::addRect(const QString& layer, const Point3d& p1, const Point3d& p2, bool append)
{
    // The corners may come in any order, as a negative width or height is fine: (10,5) and (4,8)
    // give width -6 and height 3, and so the corners (10,5), (4,5), (4,8), (10,8).
    return addRect(layer, p1, p2.x - p1.x, p2.y - p1.y, append);
}

ObjectPtr<Polyline> DbDraw::addRect(const QString& layer, const Point3d& c, double width, double height, bool append)
{
    ObjectPtr<Polyline> pl = Polyline::createObject();
    pl->setDatabaseDefaults(db().get());
    const cad::ge::Point2d corners[] = {
        {c.x, c.y}, {c.x + width, c.y}, {c.x + width, c.y + height}, {c.x, c.y + height}};
    // Each corner is inserted at index 0, so the polyline stores them in reverse. A 4 by 2
    // rectangle at (0,0) holds (0,2), (4,2), (4,0), (0,0), which runs clockwise. Code that relies
    // on vertex numbers or direction depends on this.
    for (const cad::ge::Point2d& p : corners)
        pl->addVertexAt(0, p, 0.0, -1.0, -1.0);
    pl->setClosed(true);
    addEntity(layer, pl, append);
    return pl;
}

ObjectPtr<Polyline> DbDraw::addRect(const QString& layer, double x, double y, double width, double height, bool append)
{
    return addRect(layer, Point3d(x, y, 0), width, height, append);
}

ObjectPtr<Polyline> DbDraw::addPolyline(const QString& layer, const cad::ge::Point3dArray& points, bool append)
{
    ObjectPtr<Polyline> pl = Polyline::createObject();
    pl->setDatabaseDefaults(db().get());
    // Only x and y are kept. The result is open, even if the last point repeats the first;
    // addRegion closes it itself.
    for (const Point3d& p : points)
        pl->addVertexAt(pl->numVerts(), cad::ge::Point2d(p.x, p.y), 0.0, -1.0, -1.0);
    addEntity(layer, pl, append);
    return pl;
}

ObjectPtr<Arc> DbDraw::addArc(const QString& layer, const Point3d& start, const Point3d& pointOnArc, const Point3d& end,
                              bool append)
{
    ObjectPtr<Arc> arc = Arc::createObject();
    arc->setDatabaseDefaults(db().get());
    // The middle point decides which of the two arcs between start and end is meant. The three
    // points must not lie on one straight line, since no circle passes through them.
    arc->setFromGeCurve(cad::ge::CircArc3d(start, pointOnArc, end));
    addEntity(layer, arc, append);
    return arc;
}

ObjectPtr<MText> DbDraw::addMText(const QString& layer, const QString& text, double height, const Point3d& location,
                                  bool append)
{
    ObjectPtr<MText> mtext = MText::createObject();
    mtext->setDatabaseDefaults(db().get());
    mtext->setLocation(location);
    // The text is read as MText contents, where a backslash starts a format code and "\P" breaks
    // the line; plain text with backslashes or braces has to be escaped by the caller.
    mtext->setContents(toOdString(text));
    mtext->setTextHeight(height);
    addEntity(layer, mtext, append);
    return mtext;
}

namespace dbdraw_detail {

// Steps a hatch goes through before its loop is added.
void dbDrawPrepareHatch(const ObjectPtr<Hatch>& hatch, bool associative, const QString& pattern)
{
    hatch->setNormal(cad::ge::Vector3d(0, 0, 1));
    hatch->setElevation(0.0);
    hatch->setAssociative(associative);
    hatch->setPattern(Hatch::kPreDefined, pattern);
}

// Comes after the loop is appended, because evaluating computes the pattern lines from the
// boundary. An invalid colour leaves the one set by the database defaults.
void dbDrawFinishHatch(const ObjectPtr<Hatch>& hatch, const QColor& color)
{
    hatch->evaluateHatch(false);
    if (color.isValid())
        hatch->setColor(toOdCmColor(color), true);
}

} // namespace dbdraw_detail

ObjectPtr<Hatch> DbDraw::addHatch(const QString& layer, const ObjectId& boundary, bool append, const QColor& color,
                                  const QString& pattern)
{
    return addHatch(layer, ObjectIdArray{boundary}, append, color, pattern);
}

// The boundaries go into a single appendLoop call, so together they form one outer loop, such as
// four lines around a room, and not one loop each. A boundary the engine refuses gives null and
// leaves no hatch in the drawing.
ObjectPtr<Hatch> DbDraw::addHatch(const QString& layer, const ObjectIdArray& boundaries, bool append,
                                  const QColor& color, const QString& pattern)
{
    ObjectPtr<Hatch> hatch = Hatch::createObject();
    hatch->setDatabaseDefaults(db().get());
    try {
        dbdraw_detail::dbDrawPrepareHatch(hatch, true, pattern);
        hatch->appendLoop(Hatch::kExternal, boundaries);
        dbdraw_detail::dbDrawFinishHatch(hatch, color);
    } catch (const cad::Error& e) {
        qDebug() << "the hatch is not made:" << e.description();
        return ObjectPtr<Hatch>();
    }
    // Built whole, then added; the boundaries get their reactors once it is resident.
    addEntity(layer, hatch, append);
    // Skipped with append false, since a hatch outside the drawing has no id that the boundaries
    // could refer to.
    if (hatch->isDatabaseResident())
        hatch->setAssociative(true);
    return hatch;
}

ObjectPtr<Hatch> DbDraw::addPolygonHatch(const QString& layer, const cad::ge::Point3dArray& points, bool append,
                                         const QColor& color, const QString& pattern)
{
    ObjectPtr<Hatch> hatch = Hatch::createObject();
    hatch->setDatabaseDefaults(db().get());
    try {
        // Not associative, as the loop is made from plain points and there is no boundary entity
        // to follow.
        dbdraw_detail::dbDrawPrepareHatch(hatch, false, pattern);
        std::vector<cad::ge::Point2d> vertices;
        for (const Point3d& p : points)
            vertices.emplace_back(p.x, p.y);
        // There must be one bulge per vertex; zeros make every edge straight, so three points go
        // with three zeros.
        hatch->appendLoop(Hatch::kPolyline, vertices, std::vector<double>(vertices.size(), 0.0));
        dbdraw_detail::dbDrawFinishHatch(hatch, color);
    } catch (const cad::Error& e) {
        qDebug() << "the hatch is not made:" << e.description();
        return ObjectPtr<Hatch>();
    }
    addEntity(layer, hatch, append);
    return hatch;
}

// The name serves only the log message. Everything runs inside the try block, so even a missing
// drawing gives null here.
ObjectPtr<Table> DbDraw::addTable(const QString& layer, const Point3d& position, int rows, int columns,
                                  const QString& name, bool append)
{
    try {
        ObjectPtr<Table> table = Table::createObject();
        table->setDatabaseDefaults(db().get());
        // A count of zero or less keeps the number a new table has.
        if (rows > 0)
            table->setNumRows(rows);
        if (columns > 0)
            table->setNumColumns(columns);
        table->generateLayout();
        table->setPosition(position);
        addEntity(layer, table, append);
        return table;
    } catch (const cad::Error& e) {
        qDebug() << "creating the table" << name << "failed:" << e.description();
        return ObjectPtr<Table>();
    }
}

ObjectPtr<Region> DbDraw::addRegion(const ObjectId& curve, bool exactlyOne, const QString& layer, bool append)
{
    return addRegion(curve.open<Entity>(kForRead), exactlyOne, layer, append);
}

// The curve itself is left as it is. Errors of the engine are not caught here.
ObjectPtr<Region> DbDraw::addRegion(const EntityPtr& curve, bool exactlyOne, const QString& layer, bool append)
{
    if (!curve)
        return ObjectPtr<Region>();
    std::vector<ObjectPtr<Region>> regions;
    Region::createFromCurves({curve}, regions);
    // One curve can enclose several areas. With exactlyOne that is a refusal; without it the first
    // region is used and the others are dropped.
    if (regions.empty() || (exactlyOne && regions.size() != 1))
        return ObjectPtr<Region>();
    ObjectPtr<Region> region = regions.front();
    region->setDatabaseDefaults(db().get());
    addEntity(layer, region, append);
    return region;
}

ObjectPtr<Region> DbDraw::addRegion(const cad::ge::Point3dArray& points, const QString& layer, bool append)
{
    // The outline is only a helper and stays out of the drawing. It has to be closed afterwards
    // because addPolyline leaves it open and a region needs a closed boundary.
    ObjectPtr<Polyline> outline = addPolyline(layer, points, false);
    outline->setClosed(true);
    return addRegion(EntityPtr(outline), true, layer, append);
}

ObjectPtr<BlockReference> DbDraw::addBlockReference(const QString& layer, const ObjectPtr<BlockTableRecord>& block,
                                                    const Point3d& position, bool append)
{
    if (!block)
        return ObjectPtr<BlockReference>();
    // The reference points to the block by id, so the block must already be in the drawing; one
    // made by createBlock with addToDatabase false has no id yet.
    return addBlockReference(layer, block->objectId(), position, append);
}

ObjectPtr<BlockReference> DbDraw::addBlockReference(const QString& layer, const ObjectId& block,
                                                    const Point3d& position, bool append)
{
    ObjectPtr<BlockReference> ref = BlockReference::createObject();
    ref->setDatabaseDefaults(db().get());
    ref->setBlockTableRecord(block);
    ref->setPosition(position);
    addEntity(layer, ref, append);
    return ref;
}

// Chains lines and arcs that touch at their ends into polylines, one per chain; other entities are
// skipped and the source curves stay. A piece that touches nothing becomes a polyline of its own.
std::vector<ObjectPtr<Polyline>> DbDraw::joinCurves(const EntityPtrArray& curves, const QString& layer, bool append)
{
    // One piece per line or arc, with its end points and bulge.
    struct Piece {
        Point3d start, end;
        double bulge;
        bool used = false;
    };
    std::vector<Piece> pieces;
    std::vector<ObjectPtr<Polyline>> result;
    try {
        for (const EntityPtr& e : curves) {
            if (ObjectPtr<Line> line = ObjectPtr<Line>::cast(e)) {
                pieces.push_back({line->startPoint(), line->endPoint(), 0.0});
            } else if (ObjectPtr<Arc> arc = ObjectPtr<Arc>::cast(e)) {
                // Angles are in radians and the arc runs counterclockwise, so one that crosses
                // zero gives a negative difference: from 350 to 10 degrees is -340, corrected to
                // 20.
                double sweep = arc->endAngle() - arc->startAngle();
                if (sweep < 0)
                    sweep += 2 * M_PI;
                // A polyline's bulge is the tangent of a quarter of the included angle: a half
                // circle gives tan(45 degrees) = 1, the 20 degrees above give about 0.087.
                pieces.push_back({arc->getStartPoint(), arc->getEndPoint(), std::tan(sweep / 4)});
            }
        }
        const cad::ge::Tol tol;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].used)
                continue;
            pieces[i].used = true;
            std::vector<Piece> chain{pieces[i]};
            // Passes repeat until one adds nothing, because a new end can fit a piece passed over
            // before. With AB, CD, BC the first pass skips CD and adds BC, the second adds CD and
            // the third ends the loop.
            for (bool grew = true; grew;) {
                grew = false;
                for (Piece& p : pieces) {
                    if (p.used)
                        continue;
                    // The chain can grow at both ends. Where several pieces meet in one point, the
                    // first in list order is taken and the others are left for another place or
                    // chain.
                    if (p.start.isEqualTo(chain.back().end, tol)) {
                        chain.push_back(p);
                    } else if (p.end.isEqualTo(chain.back().end, tol)) {
                        // A piece that touches with the wrong end is turned round. Its bulge
                        // changes sign with the direction, otherwise the arc would bend to the
                        // other side.
                        chain.push_back({p.end, p.start, -p.bulge});
                    } else if (p.end.isEqualTo(chain.front().start, tol)) {
                        chain.insert(chain.begin(), p);
                    } else if (p.start.isEqualTo(chain.front().start, tol)) {
                        chain.insert(chain.begin(), Piece{p.end, p.start, -p.bulge});
                    } else {
                        continue;
                    }
                    p.used = true;
                    grew = true;
                }
            }
            ObjectPtr<Polyline> pl = Polyline::createObject();
            pl->setDatabaseDefaults(db().get());
            // A vertex's bulge belongs to the segment that starts there, so each piece gives its
            // start point and bulge, and the chain's last end point follows with bulge 0. Four
            // lines in a ring give five vertices, the last lying on the first.
            for (const Piece& p : chain)
                pl->addVertexAt(pl->numVerts(), cad::ge::Point2d(p.start.x, p.start.y), p.bulge, -1.0, -1.0);
            pl->addVertexAt(pl->numVerts(), cad::ge::Point2d(chain.back().end.x, chain.back().end.y), 0.0, -1.0, -1.0);
            result.push_back(pl);
        }
        // Added only when all chains are built, so an error while building leaves the drawing
        // unchanged. The polylines made up to then are still returned.
        for (const ObjectPtr<Polyline>& pl : result)
            addEntity(layer, pl, append);
    } catch (const cad::Error& e) {
        qDebug() << "joining curves failed:" << e.description();
    }
    return result;
}

ObjectPtr<BlockTableRecord> DbDraw::createBlock(const QString& name, bool addToDatabase)
{
    return createBlock(name, EntityPtrArray(), addToDatabase);
}

ObjectPtr<BlockTableRecord> DbDraw::createBlock(const QString& name, const EntityPtrArray& entities, bool addToDatabase)
{
    try {
        ObjectPtr<BlockTableRecord> block = BlockTableRecord::createObject();
        // The name is used as given, without validRecordName; an empty one is replaced by a
        // generated name.
        block->setName(toOdString(name.isEmpty() ? newName() : name));
        // The record joins the table before it is filled, so the entities go straight into a block
        // of the drawing. Otherwise adding the record is left to the caller.
        if (addToDatabase) {
            ObjectPtr<BlockTable> table = db()->getBlockTableId().open<BlockTable>(kForWrite);
            table->add(block);
        }
        for (const EntityPtr& e : entities)
            if (e)
                block->appendEntity(e);
        return block;
    } catch (const cad::Error& e) {
        qDebug() << "creating the block" << name << "failed:" << e.description();
        return ObjectPtr<BlockTableRecord>();
    }
}

ObjectPtr<BlockTableRecord> DbDraw::insertDwgAsBlock(const QString& path, const QString& name)
{
    // Checked here because readDatabase is called on the document; an unreadable file gives a null
    // database, which the next method turns into a null block.
    if (!document)
        return ObjectPtr<BlockTableRecord>();
    return insertDatabaseAsBlock(document->readDatabase(path), name);
}

ObjectPtr<BlockTableRecord> DbDraw::insertDatabaseAsBlock(const DatabasePtr& source, const QString& name)
{
    if (!source)
        return ObjectPtr<BlockTableRecord>();
    try {
        const QString blockName = toOdString(name.isEmpty() ? newName() : name);
        DatabasePtr target = db();
        {
            // A block that already has this name is returned and the source is ignored, so a
            // changed file under an old name does not update the block. The inner scope closes the
            // table before insert has to write to it.
            ObjectPtr<BlockTable> table = target->getBlockTableId().open<BlockTable>(kForRead);
            const ObjectId existing = table->getAt(blockName);
            if (existing.isValid())
                return existing.open<BlockTableRecord>(kForRead);
        }
        const ObjectId id = target->insert(blockName, source.get(), false);
        return id.open<BlockTableRecord>(kForRead);
    } catch (const cad::Error& e) {
        qDebug() << "inserting a drawing as block" << name << "failed:" << e.description();
        return ObjectPtr<BlockTableRecord>();
    }
}

ObjectPtr<Group> DbDraw::createGroup(const QString& name, const ObjectIdArray& members)
{
    const QString groupName = toOdString(name.isEmpty() ? newName() : name);
    ObjectPtr<Dictionary> groups = db()->getGroupDictionaryId(true).open<Dictionary>(kForWrite);
    ObjectPtr<Group> group = Group::createObject();
    // The group enters the dictionary before it gets members, so it is already part of the drawing
    // when it is linked to them. Errors are not caught in this method.
    groups->setAt(groupName, group);
    group->setDescription(groupName);
    group->setSelectable(true);
    group->append(members);
    return group;
}

ObjectId DbDraw::ensureTextStyle(const QString& name, double textSize)
{
    if (name.isEmpty())
        return ObjectId();
    ObjectPtr<TextStyleTable> table = db()->getTextStyleTableId().open<TextStyleTable>(kForRead);
    const ObjectId existing = table->getAt(toOdString(name));
    // An existing style is returned unchanged: textSize counts only for a style made here.
    if (existing.isValid())
        return existing;
    ObjectPtr<TextStyleTableRecord> style = TextStyleTableRecord::createObject();
    style->setName(toOdString(name));
    // A positive size fixes the height of texts in this style; otherwise the size of a new record
    // stays.
    if (textSize > 0)
        style->setTextSize(textSize);
    style->setXScale(1.0);
    // The table is opened for read and raised to write only when there is something to add, so a
    // plain lookup takes no write access.
    table->upgradeOpen();
    return table->add(style);
}

// The id must belong to a symbol table record, such as a layer, block or text style. A null id
// gives an empty name.
QString DbDraw::recordName(const ObjectId& id)
{
    if (!id.isValid())
        return QString();
    return toQString(id.open<SymbolTableRecord>(kForRead)->getName());
}

QString DbDraw::sanitizeName(const QString& text)
{
    // Empty stays empty, which createBlock and createGroup take as a request for a generated name.
    if (text.isEmpty())
        return QString();
    // A readable part: letters, digits, "-" and "_" kept, anything else as "_".
    QString readable = text.left(kSanitizedReadableLength);
    for (QChar& c : readable)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            c = u'_';
    // The digest of the whole text tells texts apart that read alike.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    // "A/B" and "A:B" both read "A_B" but end in different digests. The digest depends on the text
    // alone, so the same text gives the same name in every run, and texts that differ only beyond
    // the readable length still differ.
    return readable + u'_' + QString::fromLatin1(digest.left(kSanitizedDigestLength));
}
