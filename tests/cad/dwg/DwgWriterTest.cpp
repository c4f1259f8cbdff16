/*
 * Saves drawings through the DWG writer, reads them back and compares what the core holds before
 * and after. The comparison turns an object into one string of facts and matches objects by
 * handle, passing over those that are not expected in the saved drawing. A global pointer to the
 * current writer tells the filter which objects that writer dropped, so it must be set before a
 * comparison and cleared before the writer goes away. The drawings come from sample files, from a
 * builder that makes one in memory, and from small cases for XData, dimension styles, tables and
 * refused saves. A further group hands saved files to independent readers and compares their JSON
 * reports with what our own reader finds.
 */
#include "DwgOracle.h"
#include "DwgReadersAgree.h"

#include "cad/Error.h"
#include "cad/db/Attribute.h"
#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/DictionaryVar.h"
#include "cad/db/DimAssoc.h"
#include "cad/db/Dimension.h"
#include "cad/db/Fcf.h"
#include "cad/db/Group.h"
#include "cad/db/Hatch.h"
#include "cad/db/Leader.h"
#include "cad/db/Light.h"
#include "cad/db/Line.h"
#include "cad/db/MLeader.h"
#include "cad/db/MText.h"
#include "cad/db/Material.h"
#include "cad/db/Mline.h"
#include "cad/db/ModelerGeometry.h"
#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/Scale.h"
#include "cad/db/Sun.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Table.h"
#include "cad/db/TableStyle.h"
#include "cad/db/Text.h"
#include "cad/db/ViewStyles.h"
#include "cad/db/Viewport.h"
#include "cad/db/VisualStyle.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgDimStyleFields.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/DwgSamples.h"
#include "support/TestPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

using namespace cad;
using namespace cad::db;

namespace dwg_writer_test {

QStringList sampleFiles() { return dwgsamples::dwgFilesUnder(testpaths::samplesDir()); }

// A file that cannot be opened gives an empty array, so a caller that then tests for the version
// mark at the start fails instead of going on with nothing.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A value as text, whatever it holds.
QString rbText(const ResBuf& rb)
{
    // The visitor is instantiated for each type the variant can hold. A null ObjectId gives "0"
    // without being asked for its handle.
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            // The chain has to be if constexpr: branches that do not fit T are discarded, so
            // v.toHex() or v.x need not compile for the other types.
            if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QString::fromLatin1(v.toHex());
            else if constexpr (std::is_same_v<T, ge::Point3d>)
                return QStringLiteral("%1,%2,%3").arg(v.x).arg(v.y).arg(v.z);
            else if constexpr (std::is_same_v<T, Handle>)
                return v.ascii();
            else if constexpr (std::is_same_v<T, ObjectId>)
                return v.isNull() ? QStringLiteral("0") : v.getHandle().ascii();
            else if constexpr (std::is_arithmetic_v<T>)
                return QString::number(v);
            else
                return QString();
        },
        rb.value());
}

// Null becomes 0, so a reference that was null and one that comes back null give the same text.
uint64_t handleOf(const ObjectId& id) { return id.isNull() ? 0 : id.getHandle().value(); }

// The writer of the drawing being compared: the objects it left out are not expected back.
const dwg::DwgWriter* gWriter = nullptr;

// Decides whether an object is expected in the saved drawing. facts() asks the same question about
// owners, dictionary targets and references, so an object that is left out is also expected to
// vanish from whatever pointed at it.
bool writable(const Object* o)
{
    // Set only while the first round of a sample is compared. In the other comparisons it is null,
    // and the class and the kept record decide alone.
    if (gWriter && gWriter->dropped(o->getHandle().value()))
        return false;
    // Proxies pass this test whatever canWrite says about them, because the record they carry is
    // judged further down.
    if (!dynamic_cast<const ProxyEntity*>(o) && !dynamic_cast<const ProxyObject*>(o) && !dwg::DwgWriter::canWrite(o))
        return false; // no writer for this kind yet
    // Entity and object proxies are separate classes, so both casts are tried. The pointer stays
    // null for an object that is neither.
    const ProxyData* pd = nullptr;
    if (auto* p = dynamic_cast<const ProxyEntity*>(o))
        pd = &p->proxyData();
    else if (auto* p = dynamic_cast<const ProxyObject*>(o))
        pd = &p->proxyData();
    // Without proxy data the object is one that canWrite accepted above, and nothing more has to
    // be asked.
    if (!pd)
        return true;
    // Block begin and end records count as written whatever file version they came from, so this
    // comes before the version and conversion tests.
    if (pd->dxfName == QLatin1String("BLOCK") || pd->dxfName == QLatin1String("ENDBLK"))
        return true;
    // Kept records the writer does not leave out go in as they are, in the 2007 form of their
    // kind or as proxies.
    return gWriter || pd->fileVersion == int(dwg::FileVersion::R2007)
           || dwg::keptRecordConvertible(*pd, o->getHandle().value(), o->xData(QStringLiteral("ACAD")));
}

// What the core holds of an object, in a comparable form.
std::string facts(const Object* o)
{
    // The parts are collected here and joined at the end. The blocks below are separate ifs, not
    // an else chain, so an object adds the fields of each class it can be cast to: a viewport
    // gives the entity fields first and its own after them.
    QStringList f;
    // An owner that cannot be written reads back as none.
    ObjectPtr<Object> owner = o->ownerId().isNull() ? ObjectPtr<Object>() : o->ownerId().openObject(kForRead);
    // The class name leads, so an object that comes back as another class differs even where its
    // data agree. The owner follows as a hex handle.
    f << QLatin1String(o->isA().name)
      << QString::number(owner && writable(owner.get()) ? handleOf(o->ownerId()) : 0, 16);
    // A proxy of an older file that a save writes as the class it wraps loses the XData
    // that described the wrapping.
    const auto* kept = dynamic_cast<const ProxyObject*>(o);
    // Read below only when unwrapped is true, so its default state does not matter for objects
    // that are not kept proxies.
    dwg::KeptConversion conversion;
    // Needs all three: the object is a kept proxy, the conversion succeeds, and it reports that
    // the wrapping goes away. The order matters, since the call fills conversion and the flag is
    // read after it.
    const bool unwrapped = kept
                           && dwg::keptRecordConversion(kept->proxyData(), o->getHandle().value(),
                                                        o->xData(QStringLiteral("ACAD")), conversion)
                           && conversion.unwrapped;
    for (const XDataApp& a : o->xDataApps()) {
        // Unwrapping touches the ACAD application alone; the items of other applications must come
        // back one for one.
        const bool acad = unwrapped && a.app == QLatin1String("ACAD");
        // When the conversion keeps no ACAD items, the object is expected back without that
        // application, so the name must not be listed either.
        if (acad && conversion.acadKept.empty())
            continue;
        f << a.app;
        // For an unwrapped proxy the items the conversion keeps stand in for its own, which makes
        // the source side list what the save should leave. Each item is written as code=value, so
        // a changed group code shows as well as a changed value.
        for (const ResBuf& rb : acad ? conversion.acadKept : a.items)
            f << QString::number(rb.restype()) + QLatin1Char('=') + rbText(rb);
    }
    if (auto* e = dynamic_cast<const Entity*>(o)) {
        // Layer and linetype are compared by plain handle, without the test for written targets
        // that ref() makes for the references further down.
        f << QString::number(handleOf(e->layerId()), 16) << QString::number(handleOf(e->linetypeId()), 16)
          << QString::number(e->color().packed(), 16) << QString::number(int(e->lineWeight()))
          << QString::number(int(e->visibility())) << QString::number(e->linetypeScale());
        // The box also covers the geometry of entity kinds that have no block of their own below,
        // such as lines.
        ge::Extents3d ext;
        // Twelve significant digits leave room for small rounding differences in a computed box.
        // An entity without extents adds nothing here, so a box on one side only makes the strings
        // differ.
        if (e->getGeomExtents(ext))
            f << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(ext.minPoint().x, 0, 'g', 12)
                     .arg(ext.minPoint().y, 0, 'g', 12)
                     .arg(ext.minPoint().z, 0, 'g', 12)
                     .arg(ext.maxPoint().x, 0, 'g', 12)
                     .arg(ext.maxPoint().y, 0, 'g', 12)
                     .arg(ext.maxPoint().z, 0, 'g', 12);
    }
    if (auto* r = dynamic_cast<const SymbolTableRecord*>(o))
        f << r->getName();
    if (auto* t = dynamic_cast<const Text*>(o))
        f << t->textString();
    if (auto* t = dynamic_cast<const MText*>(o))
        f << t->contents();
    if (auto* b = dynamic_cast<const BlockReference*>(o))
        f << QString::number(handleOf(b->blockTableRecord()), 16);
    // Items are listed in chain order with their codes, so a text that came back in two pieces
    // would show as an extra item.
    if (auto* x = dynamic_cast<const Xrecord*>(o))
        for (const ResBuf& rb : x->rbChain())
            f << QString::number(rb.restype()) + QLatin1Char('=') + rbText(rb);
    // Entries whose target is erased, does not open or is not written are left out, as they are
    // not expected back. Only names are listed; the targets are compared as objects in their own
    // right.
    if (auto* d = dynamic_cast<const Dictionary*>(o))
        for (const Dictionary::Entry& e : d->rawEntries())
            if (e.id.isValid() && !e.id.isErased()) {
                ObjectPtr<Object> target = e.id.openObject(kForRead);
                if (target && writable(target.get()))
                    f << e.name;
            }
    // A reference to an object that cannot be written reads back as none.
    auto ref = [](const ObjectId& id) {
        // Three cases give 0: a null id, an id that does not open, and a target the save leaves
        // out. A reference lost for one of these reasons therefore agrees with a null one read
        // back.
        ObjectPtr<Object> t = id.isNull() ? ObjectPtr<Object>() : id.openObject(kForRead);
        return QString::number(t && writable(t.get()) ? handleOf(id) : 0, 16);
    };
    // Fifteen significant digits show a changed value but hide a difference in the last bits of a
    // double.
    auto pt = [](const ge::Point3d& p) {
        return QStringLiteral("%1,%2,%3").arg(p.x, 0, 'g', 15).arg(p.y, 0, 'g', 15).arg(p.z, 0, 'g', 15);
    };
    // Vectors and plane points go through pt(), so they are printed with the same precision and
    // layout.
    auto vec = [&](const ge::Vector3d& v) { return pt(ge::Point3d(v.x, v.y, v.z)); };
    auto p2 = [&](double x, double y) { return pt(ge::Point3d(x, y, 0.0)); };
    if (auto* v = dynamic_cast<const Viewport*>(o)) {
        // Bit 0x20000 is cleared from the status flags before they are listed, so a difference in
        // that bit alone does not fail: 0x28000 and 0x8000 give the same text. Whether the
        // viewport is on is listed separately.
        f << pt(v->centerPoint()) << QString::number(v->width(), 'g', 15) << QString::number(v->height(), 'g', 15)
          << pt(v->viewTarget()) << vec(v->viewDirection()) << QString::number(v->twistAngle(), 'g', 15)
          << QString::number(v->viewHeight(), 'g', 15) << QString::number(v->lensLength(), 'g', 15)
          << QString::number(v->frontClipDistance(), 'g', 15) << QString::number(v->backClipDistance(), 'g', 15)
          << p2(v->viewCenter().x, v->viewCenter().y) << p2(v->snapBase().x, v->snapBase().y)
          << p2(v->snapIncrement().x, v->snapIncrement().y) << p2(v->gridIncrement().x, v->gridIncrement().y)
          << QString::number(v->snapAngle(), 'g', 15) << QString::number(v->statusFlags() & ~0x20000u, 16)
          << QString::number(v->isOn()) << QString::number(v->renderMode()) << v->plotStyleSheet() << pt(v->ucsOrigin())
          << vec(v->ucsXAxis()) << vec(v->ucsYAxis()) << QString::number(v->elevation(), 'g', 15)
          << ref(v->nonRectClipEntityId()) << ref(v->namedUcsId()) << ref(v->baseUcsId()) << ref(v->visualStyleId());
        // The frozen layers are listed in the order the viewport holds them, so the order must
        // survive the save too.
        for (const ObjectId& id : v->frozenLayers())
            f << ref(id);
    }
    if (auto* l = dynamic_cast<const Leader*>(o)) {
        for (const ge::Point3d& p : l->vertices())
            f << pt(p);
        // The annotation goes through ref(), so a leader whose note cannot be written is expected
        // to come back with none.
        f << QString::number(int(l->annoType())) << ref(l->annotationObjId()) << QString::number(l->isSplined())
          << vec(l->normal()) << vec(l->horizontalDirection()) << vec(l->blockOffset()) << vec(l->annotationOffset())
          << QString::number(l->annoHeight(), 'g', 15) << QString::number(l->annoWidth(), 'g', 15)
          << QString::number(l->hookLineOnXDir()) << QString::number(l->hasArrowHead()) << ref(l->dimensionStyle());
    }
    if (auto* d = dynamic_cast<const Dimension*>(o))
        f << QString::number(d->measurement(), 'g', 15) << pt(d->textPosition()) << d->dimensionText()
          << ref(d->dimBlockId());
    if (auto* d = dynamic_cast<const ArcDimension*>(o))
        f << pt(d->centerPoint()) << pt(d->xLine1Point()) << pt(d->xLine2Point()) << pt(d->arcPoint())
          << pt(d->leader1Point()) << pt(d->leader2Point()) << QString::number(d->isPartial())
          << QString::number(d->arcStartParam(), 'g', 15) << QString::number(d->arcEndParam(), 'g', 15)
          << QString::number(d->hasLeader());
    auto num = [](double d) { return QString::number(d, 'g', 15); };
    auto color = [](const cm::Color& c) { return QString::number(c.packed(), 16); };
    // Multileader fields of 2010 on (vertical attachment) have no place in the 2007 layout.
    if (auto* m = dynamic_cast<const MLeader*>(o)) {
        // The nested context is flattened depth first: a root, its breaks, then its lines with
        // their vertices, index and breaks. The index stands after the vertices of its line, so a
        // vertex that slipped into the next line changes the string.
        const MLeader::Context& c = m->context();
        for (const MLeader::Root& r : c.roots) {
            f << QString::number(r.contentValid) << pt(r.connectionPoint) << vec(r.direction)
              << QString::number(r.index) << num(r.landingDistance);
            for (const auto& [s, e] : r.breaks)
                f << pt(s) << pt(e);
            for (const MLeader::Line& l : r.lines) {
                for (const ge::Point3d& p : l.vertices)
                    f << pt(p);
                f << QString::number(l.index);
                for (const MLeader::LineBreak& b : l.breaks) {
                    // The segment number comes before its pairs, so a gap that moved to another
                    // segment of the same line is noticed.
                    f << QString::number(b.segment);
                    for (const auto& [s, e] : b.pairs)
                        f << pt(s) << pt(e);
                }
            }
        }
        // The text part and the block part are both listed whichever of hasText and hasBlock is
        // set, so what the other part holds has to agree as well. The block transform is checked
        // through the image of the point (1, 2, 3).
        f << num(c.scale) << pt(c.contentBasePoint) << num(c.textHeight) << num(c.arrowSize) << num(c.landingGap)
          << QString::number(c.textLeftAttachment) << QString::number(c.textRightAttachment)
          << QString::number(c.hasText) << c.text.contents << pt(c.text.location) << vec(c.text.direction)
          << num(c.text.width) << ref(c.text.style) << color(c.text.color) << QString::number(c.text.attachment)
          << QString::number(c.hasBlock) << ref(c.block.block) << pt(c.block.location) << num(c.block.scale.sx)
          << pt(c.block.transform * ge::Point3d(1, 2, 3)) << pt(c.basePoint) << vec(c.baseDirection);
        const MLeader::Properties& p = m->properties();
        // For the arrowhead and block label lists only the sizes are compared, not the entries.
        f << ref(m->style()) << QString::number(p.overrideFlags, 16) << QString::number(p.leaderType)
          << color(p.lineColor) << ref(p.lineType) << QString::number(p.lineWeight) << QString::number(p.doglegEnabled)
          << num(p.doglegLength) << ref(p.arrowhead) << num(p.arrowSize) << QString::number(p.contentType)
          << ref(p.textStyle) << color(p.textColor) << ref(p.blockContent) << num(p.blockScale.sx) << num(p.scaleFactor)
          << QString::number(p.arrowheads.size()) << QString::number(p.blockLabels.size());
    }
    if (auto* s = dynamic_cast<const MLeaderStyle*>(o)) {
        const MLeaderStyle::Data& d = s->data();
        f << QString::number(d.contentType) << QString::number(d.leaderType) << QString::number(d.maxLeaderPoints)
          << color(d.lineColor) << ref(d.lineType) << QString::number(d.lineWeight) << num(d.landingGap)
          << num(d.doglegLength) << d.description << ref(d.arrowhead) << num(d.arrowSize) << d.defaultText
          << ref(d.textStyle) << color(d.textColor) << num(d.textHeight) << QString::number(d.textAngleType)
          << ref(d.block) << num(d.blockScale.sz) << num(d.scale) << num(d.breakSize) << QString::number(d.annotative);
    }
    if (auto* st = dynamic_cast<const TableStyle*>(o)) {
        const TableStyle::Data& d = st->data();
        f << d.description << QString::number(d.flowDirection) << QString::number(d.flags)
          << QString::number(d.horzMargin, 'g', 15) << QString::number(d.vertMargin, 'g', 15)
          << QString::number(d.titleSuppressed) << QString::number(d.headerSuppressed);
        // The row styles are taken in the order of the array, each followed by its grid lines, so
        // two styles that changed places are noticed when they differ.
        for (const TableStyle::RowStyle& r : d.rows) {
            f << ref(r.textStyle) << QString::number(r.textHeight, 'g', 15) << QString::number(r.alignment)
              << QString::number(r.textColor.packed(), 16) << QString::number(r.fillColor.packed(), 16)
              << QString::number(r.fillEnabled) << QString::number(r.dataType) << QString::number(r.unitType)
              << r.format;
            for (const TableStyle::Grid& g : r.grid)
                f << QStringLiteral("%1/%2/%3").arg(int(g.lineWeight)).arg(g.visible).arg(g.color.packed(), 0, 16);
        }
    }
    if (auto* t = dynamic_cast<const Table*>(o)) {
        f << pt(t->position()) << vec(t->direction()) << vec(t->normal()) << QString::number(int(t->flowDirection()))
          << ref(t->tableStyle()) << ref(t->blockTableRecord()) << ref(t->textStyle())
          << QString::number(t->textHeight(), 'g', 15) << QString::number(t->horzCellMargin(), 'g', 15)
          << QString::number(t->vertCellMargin(), 'g', 15) << QString::number(t->isTitleSuppressed())
          << QString::number(t->isHeaderSuppressed());
        // No row or column count is printed. The lists of widths, heights and cells grow with the
        // table, so one of another size gives another string.
        for (int c = 0; c < t->numColumns(); ++c)
            f << QString::number(t->columnWidth(c), 'g', 15);
        for (int r = 0; r < t->numRows(); ++r)
            f << QString::number(t->rowHeight(r), 'g', 15);
        for (int r = 0; r < t->numRows(); ++r)
            for (int c = 0; c < t->numColumns(); ++c) {
                // Cells under a merge are listed like the others, with their flag and span, so
                // what they hold has to survive too.
                const Table::Cell& cl = t->cell(r, c);
                QStringList borders;
                for (const Table::Border& b : cl.borders)
                    borders << QStringLiteral("%1/%2/%3")
                                   .arg(b.visible)
                                   .arg(b.color.packed(), 0, 16)
                                   .arg(int(b.lineWeight));
                // The entry starts with row and column, so a mismatch in the long string can be
                // traced to its cell. The borders are joined into one field, in the order of the
                // array.
                f << QStringLiteral(
                         "%1,%2:%3 '%4' a%5 m%6/%7x%8 ts%9 h%10 bg%11/%12 fg%13 r%14 b%15 s%16 fit%17 f%18 %19")
                         .arg(r)
                         .arg(c)
                         .arg(int(cl.type))
                         .arg(cl.text)
                         .arg(int(cl.alignment))
                         .arg(cl.merged)
                         .arg(cl.mergeRows)
                         .arg(cl.mergeColumns)
                         .arg(ref(cl.textStyle))
                         .arg(cl.textHeight)
                         .arg(cl.backgroundNone)
                         .arg(cl.backgroundColor.packed(), 0, 16)
                         .arg(cl.contentColor.packed(), 0, 16)
                         .arg(cl.rotation)
                         .arg(ref(cl.block))
                         .arg(cl.blockScale)
                         .arg(cl.autoScale)
                         .arg(cl.flags)
                         .arg(borders.join(QLatin1Char(' ')));
            }
    }
    if (auto* m = dynamic_cast<const PolyFaceMesh*>(o)) {
        // Vertices and faces are read from the data the mesh holds, not by opening the vertex
        // objects. The seqend is a reference of its own and follows at the end.
        for (const PolyFaceMeshVertexData& v : m->vertexData())
            f << pt(v.position) + QLatin1Char('/') + QString::number(v.flags);
        for (const FaceRecordData& face : m->faceData())
            f << QStringLiteral("%1 %2 %3 %4")
                     .arg(face.indices[0])
                     .arg(face.indices[1])
                     .arg(face.indices[2])
                     .arg(face.indices[3]);
        f << ref(m->seqendId());
    }
    if (auto* m = dynamic_cast<const PolygonMesh*>(o)) {
        // The sizes are needed beside the vertices, since the same list fits several grids: twelve
        // vertices are 3 by 4 as well as 4 by 3.
        f << QStringLiteral("%1 %2 %3 %4 %5 %6")
                 .arg(m->polyFlags())
                 .arg(int(m->polyMeshType()))
                 .arg(m->mSize())
                 .arg(m->nSize())
                 .arg(m->mSurfaceDensity())
                 .arg(m->nSurfaceDensity());
        for (const PolygonMeshVertexData& v : m->vertexData())
            f << pt(v.position) + QLatin1Char('/') + QString::number(v.flags);
    }
    if (auto* m = dynamic_cast<const Mline*>(o)) {
        f << ref(m->style()) << num(m->scale()) << QString::number(int(m->justification())) << vec(m->normal())
          << QString::number(m->flags()) << QString::number(m->numElements());
        for (const Mline::Vertex& v : m->vertexData()) {
            f << pt(v.point) << vec(v.direction) << vec(v.miter);
            for (const Mline::ElementParams& e : v.elements) {
                for (double d : e.segParams)
                    f << num(d);
                // Marks where the segment values end. Without it a number that moved from the end
                // of one list to the start of the other would give the same string.
                f << QStringLiteral("fill");
                for (double d : e.fillParams)
                    f << num(d);
            }
        }
    }
    if (auto* m = dynamic_cast<const MlineStyle*>(o)) {
        f << m->name() << m->description() << QString::number(m->flags()) << color(m->fillColor())
          << num(m->startAngle()) << num(m->endAngle());
        // Elements are listed in stored order, since the element values of a multiline vertex are
        // held as a list too and match them by position.
        for (const MlineStyle::Element& e : m->elements())
            f << num(e.offset) << color(e.color) << ref(e.linetype);
    }
    if (auto* t = dynamic_cast<const Fcf*>(o))
        f << t->text() << pt(t->location()) << vec(t->direction()) << vec(t->normal()) << ref(t->dimensionStyle());
    if (auto* w = dynamic_cast<const Wipeout*>(o)) {
        f << QString::number(w->classVersion()) << pt(w->origin()) << vec(w->uVector()) << vec(w->vVector())
          << p2(w->imageSize().x, w->imageSize().y) << QString::number(w->displayOptions())
          << QString::number(w->isClipped()) << QString::number(w->brightness()) << QString::number(w->contrast())
          << QString::number(w->fade()) << QString::number(int(w->clipBoundaryType())) << ref(w->imageDefId())
          << ref(w->reactorId());
        // The clip boundary has no count of its own; a lost or added corner shows through the
        // length of the list.
        for (const ge::Point2d& c : w->clipBoundary())
            f << p2(c.x, c.y);
    }
    if (auto* v = dynamic_cast<const WipeoutVariables*>(o))
        f << QString::number(v->displayFrame());
    if (auto* l = dynamic_cast<const Light*>(o))
        f << QString::number(l->classVersion()) << l->name() << QString::number(int(l->lightType()))
          << QString::number(l->isOn()) << color(l->lightColor()) << QString::number(l->isPlottable())
          << num(l->intensity()) << pt(l->position()) << pt(l->targetLocation())
          << QString::number(int(l->attenuationType())) << QString::number(l->useAttenuationLimits())
          << num(l->attenuationStartLimit()) << num(l->attenuationEndLimit()) << num(l->hotspotAngle())
          << num(l->falloffAngle()) << QString::number(l->castShadows()) << QString::number(l->shadowType())
          << QString::number(l->shadowMapSize()) << QString::number(l->shadowMapSoftness());
    if (auto* m = dynamic_cast<const ModelerGeometry*>(o)) {
        const ModelerWireframe& w = m->wireframe();
        // The modeler data goes in as an MD5 digest, which keeps a failure message readable for a
        // large body while changed bytes still show. Wires and silhouettes are compared by number,
        // not one by one.
        f << QString::number(m->modelerVersion()) << QString::number(m->isBinaryModelerData())
          << QString::fromLatin1(QCryptographicHash::hash(m->modelerData(), QCryptographicHash::Md5).toHex())
          << QString::number(w.present) << pt(w.point) << QString::number(w.isolines)
          << QString::number(w.hasSilhouettes) << QString::number(w.wires.size())
          << QString::number(w.silhouettes.size()) << ref(m->historyId());
    }
    if (auto* vs = dynamic_cast<const VisualStyle*>(o)) {
        // A save holds the settings every version has; the later ones and the operations
        // have no place in the 2007 layout.
        f << vs->description() << QString::number(vs->styleType()) << QString::number(vs->isInternalUseOnly())
          << QString::number(vs->edgeStyleApply()) << num(vs->reserved2007());
        for (int p = 0; p < VisualStyle::kBasicPropertyCount; ++p) {
            // A property has room for an integer, a double, a colour and a text. All four are
            // listed, so the type of the property need not be known here.
            const VisualStyle::Value v = vs->property(p);
            f << QString::number(v.intValue) << num(v.doubleValue) << color(v.color) << v.text;
        }
    }
    if (auto* m = dynamic_cast<const Material*>(o)) {
        f << m->name() << m->description() << num(m->glossFactor()) << num(m->opacity()) << num(m->refractionIndex())
          << num(m->translucence()) << num(m->selfIllumination()) << num(m->reflectivity())
          << QString::number(m->illuminationModel()) << QString::number(m->channelFlags())
          << QString::number(m->mode());
        // The three colours are taken in a fixed order, so values that changed places between
        // ambient and diffuse are noticed when they differ.
        for (const Material::ColorValue& c : {m->ambient(), m->diffuse(), m->specular()})
            f << QString::number(c.method) << num(c.factor) << QString::number(c.rgb, 16);
        for (const Material::MapValue& map : {m->diffuseMap(), m->specularMap(), m->reflectionMap(), m->opacityMap(),
                                              m->bumpMap(), m->refractionMap()}) {
            // The transform of the map follows its other fields number by number, so a matrix that
            // comes back transposed differs unless it is symmetric.
            f << num(map.blendFactor) << QString::number(map.projection) << QString::number(map.tiling)
              << QString::number(map.autoTransform) << QString::number(map.source) << map.fileName;
            for (double d : map.transform)
                f << num(d);
        }
    }
    if (auto* s = dynamic_cast<const Sun*>(o))
        f << QString::number(s->classVersion()) << QString::number(s->isOn()) << color(s->sunColor())
          << num(s->intensity()) << QString::number(s->castsShadows()) << QString::number(s->julianDay())
          << QString::number(s->timeMs()) << QString::number(s->isDaylightSaving()) << QString::number(s->shadowType())
          << QString::number(s->shadowMapSize()) << QString::number(s->shadowSoftness());
    // Seventeen significant digits tell any two different doubles apart, so the units must come
    // back exactly. A scale of 0.1 is listed as 0.10000000000000001.
    if (auto* s = dynamic_cast<const Scale*>(o))
        f << s->scaleName() << QString::number(s->paperUnits(), 'g', 17) << QString::number(s->drawingUnits(), 'g', 17)
          << QString::number(s->isUnitScale()) << QString::number(s->flags());
    if (auto* d = dynamic_cast<const DictionaryVar*>(o))
        f << d->value() << QString::number(d->schema());
    // The display name and view style flags of 2018 files have no place in the 2007 form.
    if (auto* st = dynamic_cast<const ModelDocViewStyle*>(o))
        f << st->description() << QString::number(st->isModifiedForRecompute());
    if (auto* st = dynamic_cast<const DetailViewStyle*>(o)) {
        // The text style, arrow symbol and linetypes go through ref(), so a style that points at
        // something the save leaves out is expected back with no reference there.
        const DetailViewStyleData& d = st->data();
        f << QString::number(d.flags) << ref(d.identifierStyle) << color(d.identifierColor) << num(d.identifierHeight)
          << d.identifierExcludeCharacters << num(d.identifierOffset) << QString::number(d.identifierPlacement)
          << ref(d.arrowSymbol) << color(d.arrowSymbolColor) << num(d.arrowSymbolSize) << ref(d.boundaryLinetype)
          << QString::number(d.boundaryLineWeight) << color(d.boundaryLineColor) << ref(d.viewLabelTextStyle)
          << color(d.viewLabelTextColor) << num(d.viewLabelTextHeight) << QString::number(d.viewLabelAttachment)
          << num(d.viewLabelOffset) << QString::number(d.viewLabelAlignment) << d.viewLabelPattern
          << ref(d.connectionLinetype) << QString::number(d.connectionLineWeight) << color(d.connectionLineColor)
          << ref(d.borderLinetype) << QString::number(d.borderLineWeight) << color(d.borderLineColor)
          << QString::number(d.modelEdge);
    }
    if (auto* st = dynamic_cast<const SectionViewStyle*>(o)) {
        // As in the detail view style, references go through ref() and colours in packed form. The
        // hatch angles are a list and come last.
        const SectionViewStyleData& d = st->data();
        f << QString::number(d.flags) << ref(d.identifierStyle) << color(d.identifierColor) << num(d.identifierHeight)
          << ref(d.arrowStartSymbol) << ref(d.arrowEndSymbol) << color(d.arrowSymbolColor) << num(d.arrowSymbolSize)
          << d.identifierExcludeCharacters << num(d.identifierOffset) << ref(d.planeLinetype)
          << QString::number(d.planeLineWeight) << color(d.planeLineColor) << ref(d.bendLinetype)
          << QString::number(d.bendLineWeight) << color(d.bendLineColor) << num(d.bendLineLength)
          << num(d.endLineLength) << ref(d.viewLabelTextStyle) << color(d.viewLabelTextColor)
          << num(d.viewLabelTextHeight) << QString::number(d.viewLabelAttachment) << num(d.viewLabelOffset)
          << QString::number(d.viewLabelAlignment) << d.viewLabelPattern << color(d.hatchColor)
          << color(d.hatchBackgroundColor) << d.hatchPattern << num(d.hatchScale)
          << QString::number(d.hatchTransparency) << QString::number(d.flag1) << QString::number(d.flag2)
          << QString::number(d.identifierPosition) << num(d.arrowSymbolExtensionLength)
          << QString::number(d.arrowPosition) << num(d.endLineOvershoot);
        for (double a : d.hatchAngles)
            f << num(a);
    }
    if (auto* a = dynamic_cast<const DimAssoc*>(o)) {
        f << ref(a->dimensionId()) << QString::number(a->associativity()) << QString::number(a->transSpace())
          << QString::number(a->rotatedType());
        for (int i = 0; i < DimAssoc::kMaxPoints; ++i) {
            // The points sit in a fixed number of slots, some of which may be unset. An unset slot
            // has no reference to read and adds nothing.
            if (!a->hasPointRef(i))
                continue;
            const OsnapPointRef& p = a->pointRef(i);
            f << QString::number(p.osnapType) << QString::number(p.mainSubentType) << QString::number(p.mainGsMarker)
              << num(p.geomParameter) << pt(p.point);
            // A point can refer to several objects, listed in order; one that the save leaves out
            // gives 0 in its place.
            for (const ObjectId& id : p.mainIds)
                f << ref(id);
        }
    }
    if (auto* g = dynamic_cast<const Group*>(o)) {
        f << g->description();
        // The members are compared in group order by plain handle, without the test for written
        // targets.
        for (const ObjectId& id : g->allEntityIds())
            f << QString::number(handleOf(id), 16);
    }
    // One string for the whole object lets a single EXPECT_EQ print both sides when any field
    // differs.
    return f.join(QLatin1Char('|')).toStdString();
}

// Every object the core models comes back with its handle and data; HANDSEED stays above
// every handle.
void expectRoundTrip(Database* a, Database* b, const QString& what)
{
    // Counts the objects really compared, so that a filter which passes over nearly everything
    // cannot make the test succeed.
    int compared = 0;
    // The walk goes over the source drawing. Objects that the read drawing has in addition are not
    // reported, since a save also adds objects the file needs.
    a->forEachObject([&](Object* o) {
        if (o->isErased() || !writable(o))
            return;
        // Objects are matched by handle, so a save that numbered them anew would fail here even if
        // their data were right.
        const ObjectId id = b->getObjectId(o->getHandle(), false);
        ObjectPtr<Object> other = id.isNull() ? ObjectPtr<Object>() : id.openObject(kForRead);
        if (!other) {
            ADD_FAILURE() << qPrintable(what) << ": " << o->isA().name << " " << qPrintable(o->getHandle().ascii())
                          << " did not come back";
            // Leaves the lambda for this object only; the walk goes on, so one lost object does
            // not hide the next.
            return;
        }
        // Both sides go through the same rules, with the same gWriter, so what the filter hides is
        // hidden in both strings.
        EXPECT_EQ(facts(other.get()), facts(o)) << qPrintable(what);
        ++compared;
    });
    // Erased objects are not skipped in this walk: the seed has to lie above their handles too.
    uint64_t maxHandle = 0;
    b->forEachObject([&](Object* o) { maxHandle = std::max(maxHandle, o->getHandle().value()); });
    // The seed is the next handle to give out. At or below a used one it would hand a new object a
    // number already taken; with 0x2B as the highest, the seed must be 0x2C or more.
    EXPECT_GT(b->handseed().value(), maxHandle) << qPrintable(what);
    // Twenty objects or fewer are a failure; 21 is the least that passes.
    EXPECT_GT(compared, 20) << qPrintable(what);
}

TEST(DwgWriter, EverySampleRoundTrips)
{
    const QStringList files = sampleFiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no samples";
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        DatabasePtr a = dwg::readDwgFile(file, nullptr);
        // The writer is built here rather than through writeDwgData, because the comparison has to
        // ask it afterwards which handles it dropped.
        dwg::DwgWriter writer(a.get());
        const QByteArray bytes = dwg::writeContainer(writer.write());
        // AC1021 marks the 2007 format. It is expected whatever version the sample had, and the
        // assertion stops the test before other bytes are parsed.
        ASSERT_TRUE(bytes.startsWith("AC1021"));
        DatabasePtr b = dwg::readDwgData(bytes);
        gWriter = &writer;
        expectRoundTrip(a.get(), b.get(), file);
        // The writer ends with this pass of the loop, so the pointer must not outlive the
        // comparison. The second round also needs it null: an object dropped from a drawing that
        // has already been saved once is then reported as lost.
        gWriter = nullptr;
        // The same drawing gives the same objects again.
        DatabasePtr c = dwg::readDwgData(dwg::writeDwgData(b.get()));
        // This time the drawing read back is the source, so a value that changes a little with
        // each save is caught here.
        expectRoundTrip(b.get(), c.get(), file + QStringLiteral(" (second round)"));
    }
}

// A booth list: merged title, formats of its own, a block cell, rows flowing upwards.
ObjectPtr<Table> makeBoothTable(Database* db, const ObjectId& blockId)
{
    auto table = Table::createObject();
    table->setDatabaseDefaults(db);
    // The size comes before the calls that address a row, column or cell. The highest ones used
    // below are row 3 and column 2.
    table->setNumRows(4);
    table->setNumColumns(3);
    table->setPosition(ge::Point3d(20000, 3000, 0));
    table->setDirection(ge::Vector3d(0, 1, 0));
    table->setColumnWidth(1, 4200);
    table->setRowHeight(2, 900);
    table->setFlowDirection(Table::kBtoT);
    table->setHorzCellMargin(40);
    // Merges row 0 over columns 0 to 2. The round-trip test asks for this range from cell (0, 1),
    // which has no text of its own.
    table->mergeCells(0, 0, 0, 2);
    table->setTextString(0, 0, QStringLiteral("展位清单"));
    table->setAlignment(0, 0, Table::kMiddleCenter);
    table->setTextHeight(0, 0, 350);
    table->setTextString(1, 1, QStringLiteral("A-01 {\\C1;red}"));
    table->setBackgroundColor(1, 1, cm::Color::fromRgb(255, 240, 0));
    // Colour and the flag for no background are held apart, and facts() lists both, so both are
    // set here.
    table->setBackgroundColorNone(1, 1, false);
    table->setContentColor(1, 2, cm::Color::fromIndex(3));
    table->setTextStyle(2, 0, db->getTEXTSTYLE());
    // One hidden bottom edge and one coloured left edge, in different cells, so that a mixed-up
    // order of the four borders shows.
    table->setGridVisibility(2, 1, Table::kBottomEdge, false);
    table->setGridColor(2, 2, Table::kLeftEdge, cm::Color::fromIndex(5));
    table->setBlockTableRecordId(3, 0, blockId, true);
    table->setTextString(3, 2, QStringLiteral("12.5"));
    return table;
}

// A drawing made by the program: objects a file never gave it (vertex data without vertex
// objects, attributes without an end marker, widths left unset, XData of applications
// without a record, texts longer than one Xrecord item).
DatabasePtr makeDrawing()
{
    DatabasePtr db = Database::create(true, kMetric);
    auto block = BlockTableRecord::createObject();
    block->setName(QStringLiteral("booth A-01"));
    // The block goes into its table first and is opened again by id to be filled. The same id is
    // used further down by the reference, the table cell and the multileader.
    const ObjectId blockId = db->getBlockTableId().open<BlockTable>(kForWrite)->add(block);
    {
        auto b = blockId.open<BlockTableRecord>(kForWrite);
        auto pl = Polyline::createObject();
        // Only the third corner gives a second value beside its point; the others leave it and the
        // widths at their defaults.
        pl->setVertices(
            {{ge::Point2d(0, 0)}, {ge::Point2d(3000, 0)}, {ge::Point2d(3000, 3000), 0.5}, {ge::Point2d(0, 3000)}});
        pl->setClosed(true);
        b->appendEntity(pl);
        auto h = Hatch::createObject();
        h->setPattern(Hatch::kPreDefined, QStringLiteral("SOLID"));
        h->appendLoop(2, std::vector<ge::Point2d>{{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}}, {});
        h->setColor(cm::Color::fromRgb(10, 200, 30));
        b->appendEntity(h);
        auto t = MText::createObject();
        t->setContents(QStringLiteral("上海某某展览有限公司\\PA-01"));
        t->setTextHeight(300);
        t->setLocation(ge::Point3d(100, 100, 0));
        b->appendEntity(t);
    }
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    auto ref = BlockReference::createObject();
    ref->setBlockTableRecord(blockId);
    ref->setPosition(ge::Point3d(5000, 6000, 0));
    ref->setScaleFactors(ge::Scale3d(2, 2, 2));
    // The second application mixes texts, a nested pair of braces, a real, negative and large
    // integers, a point and binary data that contains the byte 0xff. The save test compares this
    // list with the source item by item.
    ref->setXDataApps(
        {{QStringLiteral("objtype"), {ResBuf(kDxfXdAsciiString, QStringLiteral("lumo_exh"))}},
         {QStringLiteral("EXH_DATA"),
          {ResBuf(kDxfXdAsciiString, QStringLiteral("展位")), ResBuf(kDxfXdControlString, QStringLiteral("{")),
           ResBuf(1040, 9.5), ResBuf(1070, -3), ResBuf(1071, int64_t(123456789)), ResBuf(1010, ge::Point3d(1, 2, 3)),
           ResBuf(kDxfXdBinaryChunk, QByteArray("\x01\x02\xff", 3)),
           ResBuf(kDxfXdControlString, QStringLiteral("}"))}}});
    // The id returned here is needed to open the reference again and hang the attribute on it, so
    // the reference goes into model space before its attribute.
    const ObjectId refId = ms->appendEntity(ref);
    auto att = Attribute::createObject();
    att->setTag(QStringLiteral("NO"));
    att->setTextString(QStringLiteral("A-01"));
    att->setHeight(250);
    refId.open<BlockReference>(kForWrite)->appendAttribute(att);
    auto p2 = Polyline2d::createObject();
    for (int i = 0; i < 3; ++i) {
        Vertex2dData v;
        // Gives (0, 0), (100, 50) and (200, 100). The save test checks the third of these and its
        // end width of 5.
        v.position = ge::Point3d(i * 100.0, i * 50.0, 0);
        v.startWidth = v.endWidth = 5.0;
        p2->appendVertexData(v);
    }
    ms->appendEntity(p2);
    // A leader pointing at its note.
    auto note = MText::createObject();
    note->setContents(QStringLiteral("entry"));
    note->setLocation(ge::Point3d(9000, 4000, 0));
    // The note goes into the drawing before the leader, which refers to it by id.
    const ObjectId noteId = ms->appendEntity(note);
    auto leader = Leader::createObject();
    leader->setVertices({ge::Point3d(7000, 2000, 0), ge::Point3d(8000, 4000, 0), ge::Point3d(9000, 4000, 0)});
    leader->attachAnnotation(noteId, Leader::kMText);
    leader->setAnnoSize(1200, 350);
    leader->enableArrowHead(false);
    leader->setDimensionStyle(db->getDIMSTYLE());
    ms->appendEntity(leader);
    ms->appendEntity(makeBoothTable(db.get(), blockId));
    // A multileader of its own style with two lines, gaps, and the booth block as content.
    ObjectId mstyleId;
    {
        auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
        // The dictionary is stored under its name first; the id that returns is then opened to
        // take the style, and the id of the style is what the multileader needs.
        const ObjectId dict = nod->setAt(QStringLiteral("ACAD_MLEADERSTYLE"), Dictionary::createObject());
        auto st = MLeaderStyle::createObject();
        MLeaderStyle::Data sd;
        sd.description = QStringLiteral("Booth tag");
        sd.contentType = MLeader::kBlockContent;
        sd.block = blockId;
        sd.textStyle = db->getTEXTSTYLE();
        sd.lineColor = cm::Color::fromIndex(3);
        sd.arrowSize = 250;
        st->setData(sd);
        mstyleId = dict.open<Dictionary>(kForWrite)->setAt(QStringLiteral("Booth tag"), st);
    }
    auto ml = MLeader::createObject();
    ml->setStyle(mstyleId);
    MLeader::Context mc;
    MLeader::Root root;
    root.connectionPoint = ge::Point3d(12000, 3000, 0);
    root.landingDistance = 500;
    // A gap in the landing belongs to the root, while the gap set further down belongs to one
    // segment of a line. The two are kept in different lists.
    root.breaks = {{ge::Point3d(12100, 3000, 0), ge::Point3d(12200, 3000, 0)}};
    MLeader::Line first;
    first.vertices = {ge::Point3d(10000, 1000, 0), ge::Point3d(11000, 2500, 0)};
    // One gap on segment 1, given as a single pair of start and end points.
    first.breaks = {{1, {{ge::Point3d(11200, 2600, 0), ge::Point3d(11400, 2700, 0)}}}};
    MLeader::Line second;
    second.vertices = {ge::Point3d(13000, 1000, 0)};
    // The first line keeps its default index, so the two can be told apart by it.
    second.index = 1;
    root.lines = {first, second};
    mc.roots = {root};
    mc.arrowSize = 250;
    mc.contentBasePoint = ge::Point3d(12500, 3000, 0);
    mc.hasBlock = true;
    mc.block.block = blockId;
    mc.block.location = mc.contentBasePoint;
    mc.block.scale = ge::Scale3d(0.5);
    // The scaling acts first and the shift second. The point (1, 2, 3), which facts() sends
    // through the transform, becomes (0.5, 1, 1.5) and then (12500.5, 3001, 1.5).
    mc.block.transform = ge::Matrix3d::translation(ge::Vector3d(12500, 3000, 0)) * ge::Matrix3d::scaling(0.5);
    ml->setContext(mc);
    MLeader::Properties mp;
    mp.contentType = MLeader::kBlockContent;
    mp.blockContent = blockId;
    mp.lineColor = cm::Color::fromIndex(3);
    mp.arrowSize = 250;
    mp.overrideFlags = 0x2;
    ml->setProperties(mp);
    ml->setXDataApps({{QStringLiteral("EXH_DATA"), {ResBuf(kDxfXdAsciiString, QStringLiteral("tag"))}}});
    ms->appendEntity(ml);
    // Model space is opened for writing again further down, so this pointer lets go of it first.
    ms.reset();
    // A paper-space viewport that is off and hides a layer.
    auto layer = LayerTableRecord::createObject();
    layer->setName(QStringLiteral("hall"));
    // The layer must be in its table before the viewport can name it as frozen by id.
    const ObjectId layerId = db->getLayerTableId().open<LayerTable>(kForWrite)->add(layer);
    auto vp = Viewport::createObject();
    vp->setCenterPoint(ge::Point3d(150, 100, 0));
    vp->setWidth(250);
    vp->setHeight(180);
    vp->setViewCenter(ge::Point2d(5000, 6000));
    vp->setViewHeight(9000);
    vp->setTwistAngle(0.25);
    vp->setOn(false);
    vp->setFrozenLayers({layerId});
    db->getPaperSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(vp);
    // A wall multiline of a style of its own, a tolerance frame, a wipeout, a spot light.
    {
        auto styles = Dictionary::createObject();
        const ObjectId stylesId = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite)->setAt(
            QStringLiteral("ACAD_MLINESTYLE"), styles);
        auto style = MlineStyle::createObject();
        style->setName(QStringLiteral("HALLWALL"));
        style->setDescription(QStringLiteral("展台隔墙"));
        style->setFlags(MlineStyle::kFillOn | MlineStyle::kStartSquareCap | MlineStyle::kEndRoundCap);
        style->setFillColor(cm::Color::fromIndex(9));
        // The three elements differ in how they give their colour (index, by block, RGB) and their
        // linetype (continuous, by block, by layer), so each of these forms goes through the save.
        style->addElement(0.5, cm::Color::fromIndex(1), db->getLinetypeContinuousId());
        style->addElement(0.0, cm::Color::byBlock(), db->getLinetypeByBlockId());
        style->addElement(-0.5, cm::Color::fromRgb(20, 40, 60), db->getLinetypeByLayerId());
        // The style is stored under the same name that it carries itself; the multiline refers to
        // it by the id returned.
        const ObjectId styleId = stylesId.open<Dictionary>(kForWrite)->setAt(QStringLiteral("HALLWALL"), style);
        auto wall = Mline::createObject();
        wall->setStyle(styleId);
        wall->setJustification(Mline::kZero);
        wall->setScale(100);
        for (const ge::Point3d& p : {ge::Point3d(0, 0, 0), ge::Point3d(4000, 0, 0), ge::Point3d(4000, 3000, 0)})
            wall->appendSeg(p);
        wall->setSuppressEndCaps(true);
        auto frame = Fcf::createObject();
        // The text holds font codes in braces, %%v separators and a line break, all of which have
        // to come back as they are.
        frame->setText(QStringLiteral("{\\Fgdt;j}%%v{\\Fgdt;n}0.5{\\Fgdt;m}%%vA\n10"));
        frame->setLocation(ge::Point3d(100, 5000, 0));
        frame->setDirection(ge::Vector3d(0, 1, 0));
        frame->setDimensionStyle(db->getDIMSTYLE());
        auto wipe = Wipeout::createObject();
        wipe->setFromOutline({ge::Point3d(1000, 1000, 0), ge::Point3d(2500, 1200, 0), ge::Point3d(1800, 2600, 0)});
        wipe->setBrightness(60);
        auto lamp = Light::createObject();
        lamp->setName(QStringLiteral("Spot A"));
        lamp->setLightType(Light::kSpotLight);
        lamp->setLightColor(cm::Color::fromRgb(255, 240, 200));
        lamp->setPosition(ge::Point3d(2000, 2000, 3500));
        lamp->setTargetLocation(ge::Point3d(2000, 2500, 0));
        lamp->setAttenuationType(Light::kAttenInverseSquare);
        lamp->setHotspotAngle(0.5);
        lamp->setFalloffAngle(0.6);
        lamp->setOn(false);
        auto space = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        // The array turns four different pointer types into one, so a single loop can append them.
        for (const EntityPtr& e : EntityPtrArray{wall, frame, wipe, lamp})
            space->appendEntity(e);
        auto vars = WipeoutVariables::createObject();
        vars->setDisplayFrame(0);
        db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite)->setAt(QStringLiteral("ACAD_WIPEOUT_VARS"), vars);
    }
    auto rec = Xrecord::createObject();
    // A length of 70000 is more than a 16-bit count can hold (65535). The chain has four items,
    // and the save test expects four back, with the long text whole.
    rec->setFromRbChain({ResBuf(1, QString(70000, QChar(u'展'))), ResBuf(1, QStringLiteral("next")),
                         ResBuf(310, QByteArray(600, '\x5a')), ResBuf(70, 7)});
    db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite)->setAt(QStringLiteral("morva_settings"), rec);
    return db;
}

TEST(DwgWriter, DrawingOfTheProgramRoundTrips)
{
    DatabasePtr a = makeDrawing();
    DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    // gWriter is null here, so an object of a kind that can be written but was dropped counts as
    // lost.
    expectRoundTrip(a.get(), b.get(), QStringLiteral("new drawing"));

    // The objects the file needs and the drawing lacked are there.
    ObjectPtr<Dictionary> nod = b->getNamedObjectsDictionaryId().open<Dictionary>();
    auto rec = nod->getAt(QStringLiteral("morva_settings")).open<Xrecord>();
    // Asserted before the items are read by index, since a shorter chain would be read past its
    // end.
    ASSERT_EQ(rec->rbChain().size(), 4u);
    EXPECT_EQ(rec->rbChain()[0].getString(), QString(70000, QChar(u'展')));
    EXPECT_EQ(rec->rbChain()[1].getString(), QStringLiteral("next"));
    EXPECT_EQ(rec->rbChain()[2].getBinary(), QByteArray(600, '\x5a'));
    // The checks below sit inside casts and would silently not run if an entity were missing. The
    // counters show at the end that each kind was met once.
    int polylines = 0, references = 0, tables = 0;
    for (const ObjectId& id : b->getModelSpaceId().open<BlockTableRecord>()->entityIds()) {
        ObjectPtr<Entity> ep = id.open<Entity>();
        Entity* e = ep.get();
        if (auto* t = dynamic_cast<Table*>(e)) {
            // A real table with its cells, not only a reference to its graphics.
            ++tables;
            ASSERT_EQ(t->numRows(), 4);
            ASSERT_EQ(t->numColumns(), 3);
            EXPECT_EQ(t->textString(0, 0), QStringLiteral("展位清单"));
            int minRow = -1, maxRow = -1, minCol = -1, maxCol = -1;
            // Asked from a cell inside the merged range, not from its first cell; the answer must
            // still be rows 0 to 0 and columns 0 to 2.
            EXPECT_TRUE(t->isMergedCell(0, 1, &minRow, &maxRow, &minCol, &maxCol));
            EXPECT_EQ(std::vector<int>({minRow, maxRow, minCol, maxCol}), std::vector<int>({0, 0, 0, 2}));
            EXPECT_EQ(t->alignment(0, 0), Table::kMiddleCenter);
            EXPECT_EQ(t->cellType(3, 0), Table::kBlockCell);
            EXPECT_EQ(t->blockTableRecordId(3, 0).open<BlockTableRecord>()->getName(), QStringLiteral("booth A-01"));
            EXPECT_FALSE(t->cell(2, 1).borders[Table::kBottomEdge].visible);
            EXPECT_EQ(t->flowDirection(), Table::kBtoT);
            EXPECT_EQ(t->columnWidth(1), 4200.0);
        }
        if (auto* p = dynamic_cast<Polyline2d*>(e)) {
            ++polylines;
            ASSERT_EQ(p->numVerts(), 3u);
            // The drawing held vertex data alone; read back from a file, each of the three has a
            // vertex object with an id.
            EXPECT_EQ(p->vertexIds().size(), 3u);
            EXPECT_EQ(p->vertexData()[2].position, ge::Point3d(200, 100, 0));
            EXPECT_EQ(p->vertexData()[2].endWidth, 5.0);
            EXPECT_TRUE(p->seqendId().isValid());
        }
        if (auto* r = dynamic_cast<BlockReference*>(e)) {
            ++references;
            ASSERT_EQ(r->attributeIds().size(), 1u);
            EXPECT_EQ(r->attributeIds()[0].open<Attribute>()->textString(), QStringLiteral("A-01"));
            // The reference was built without an end marker, so this one was added by the save.
            EXPECT_TRUE(r->seqendId().isValid());
            // The handle finds the same reference in the source drawing, whose XData is the
            // measure.
            EXPECT_EQ(r->xData(QStringLiteral("EXH_DATA")),
                      a->getObjectId(r->getHandle()).openObject(kForRead)->xData(QStringLiteral("EXH_DATA")));
        }
    }
    EXPECT_EQ(polylines, 1);
    // A table that came back as a plain block reference would make this two and leave the table
    // count at zero.
    EXPECT_EQ(references, 1);
    EXPECT_EQ(tables, 1);
    // Applications without a record got one.
    EXPECT_TRUE(b->getRegAppTableId().open<RegAppTable>()->has(QStringLiteral("EXH_DATA")));
}

// XData of every kind comes back from a save as it was: plain and wide texts, an empty one,
// and an application larger than one block of the file (written as several, read as one).
TEST(DwgWriter, XDataOfEveryKindRoundTrips)
{
    DatabasePtr db = Database::create(true, kMetric);
    ResBufChain big;
    // Ten texts of 3001 characters come to 60020 bytes at two bytes a character. The digit at the
    // end differs in each, so pieces joined in the wrong order are noticed.
    for (int i = 0; i < 10; ++i)
        big.push_back(ResBuf(kDxfXdAsciiString, QString(3000, QChar(u'\u5c55')) + QString::number(i)));
    // The values are chosen to show a lost detail: a text that reads "true" must stay a text, the
    // empty text must stay an item, and -7 read back without its sign would be 65529.
    const std::vector<XDataApp> apps = {
        {QStringLiteral("_style"), {ResBuf(kDxfXdAsciiString, QStringLiteral("\u6807\u644a"))}},
        {QStringLiteral("kinds"),
         {ResBuf(kDxfXdAsciiString, QStringLiteral("true")), ResBuf(kDxfXdAsciiString, QString()),
          ResBuf(kDxfXdControlString, QStringLiteral("{")), ResBuf(kDxfXdInteger16, -7),
          ResBuf(kDxfXdInteger32, int64_t(-100000)), ResBuf(kDxfXdReal, 0.1),
          ResBuf(kDxfXdWorldXCoord, ge::Point3d(1, -2, 3.5)), ResBuf(kDxfXdHandle, Handle(0x2B)),
          ResBuf(kDxfXdBinaryChunk, QByteArray(200, '\x7f')), ResBuf(kDxfXdControlString, QStringLiteral("}"))}},
        {QStringLiteral("big"), big},
    };
    Handle lineHandle;
    {
        // The inner scope closes model space and the line before the drawing is saved; the handle
        // declared outside it is what finds the line again.
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        auto line = Line::createObject();
        line->setXDataApps(apps);
        ms->appendEntity(line);
        lineHandle = line->getHandle();
    }
    DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
    ObjectPtr<Object> line = back->getObjectId(lineHandle).openObject(kForRead);
    ASSERT_TRUE(line);
    // Compares the whole list, so the three applications must return in the same order, with the
    // large one in a single piece.
    EXPECT_EQ(line->xDataApps(), apps);
    // Read again from its own save, it is the same.
    DatabasePtr again = dwg::readDwgData(dwg::writeDwgData(back.get()));
    // The second round is compared in packed form, so the line must also be stored the same way,
    // not just give equal items.
    EXPECT_EQ(again->getObjectId(lineHandle).openObject(kForRead)->packedXData(), line->packedXData());
}

// Every field of a dimension style the saved layout holds comes back from a save with the
// value it was given (none of them its default), handles included.
TEST(DwgWriter, DimensionStyleKeepsEveryFieldThroughASave)
{
    DatabasePtr db = Database::create(true, kMetric);
    // Adds an empty named block and returns its id, to serve as the value of an arrow block field.
    auto addBlock = [&](const char* name) {
        auto b = BlockTableRecord::createObject();
        b->setName(QString::fromLatin1(name));
        return db->getBlockTableId().open<BlockTable>(kForWrite)->add(b);
    };
    auto text = TextStyleTableRecord::createObject();
    text->setName(QStringLiteral("标注字"));
    const ObjectId textId = db->getTextStyleTableId().open<TextStyleTable>(kForWrite)->add(text);
    // One value for each handle field of the saved layout, in the order of the field table: a text
    // style, four blocks and three linetypes. When the number of such fields changes, this list
    // has to change with it.
    const ObjectId handleValues[] = {textId,
                                     addBlock("_LDR"),
                                     addBlock("_ARR"),
                                     addBlock("_ARR1"),
                                     addBlock("_ARR2"),
                                     db->wellKnownId(WellKnown::LinetypeContinuous),
                                     db->getLinetypeByLayerId(),
                                     db->wellKnownId(WellKnown::LinetypeContinuous)};
    // Keeps what was set, by field name, so the same values can be checked after the save.
    std::map<QString, ResBuf> given;
    int i = 0, handles = 0;
    for (const dwg::DimStyleField& f : dwg::kDimStyleFields) {
        // A field counts when the 2007 layout holds it either as data or as a handle. The others
        // are passed over before i grows, and nothing is expected of them.
        const bool data = dwg::dimStyleDataIn(f, dwg::FileVersion::R2007);
        if (!data && !dwg::dimStyleHandleIn(f, dwg::FileVersion::R2007))
            continue;
        const QString name = QLatin1String(f.name);
        // The default is needed only for flags, which have just two values. The other forms get a
        // value made from the running number or taken from the list.
        const ResBuf def = DimStyleTableRecord::defaultDimVar(name, true);
        // Runs over all saved fields, not per form, so two fields of the same form get different
        // values and a swap between them shows.
        ++i;
        switch (f.form) {
        // A flag gets the opposite of its default: 0 where the default is set, 1 where it is 0.
        case dwg::DimForm::B: given[name] = ResBuf(f.code, def.getInt64() ? 0 : 1); break;
        // Odd numbers give positive values and even ones negative: 101 for the first field, -102
        // for the second. A lost sign is caught this way.
        case dwg::DimForm::BS: given[name] = ResBuf(f.code, i % 2 ? 100 + i : -100 - i); break;
        // Gives 1.75, 3, 4.25 and so on. Quarters are exact in binary, so the values can later be
        // compared without a tolerance.
        case dwg::DimForm::BD: given[name] = ResBuf(f.code, 0.5 + 1.25 * i); break;
        case dwg::DimForm::T: given[name] = ResBuf(f.code, QStringLiteral("后缀%1").arg(i)); break;
        // The blue part is the running number, so each colour field has a colour of its own.
        case dwg::DimForm::CMC: given[name] = ResBuf(f.code, int64_t(cm::Color::fromRgb(10, 20, i).packed())); break;
        case dwg::DimForm::H:
            // Stops the test before reading past the list when the layout has more handle fields
            // than there are values.
            ASSERT_LT(handles, int(std::size(handleValues)));
            given[name] = ResBuf(f.code, handleValues[handles++]);
            break;
        // A form with no case here fails at once, so a new kind of field cannot go untested.
        default: FAIL() << f.name;
        }
    }
    // The other direction of the check above: values left over mean that a handle field is no
    // longer visited.
    EXPECT_EQ(handles, int(std::size(handleValues)));
    auto style = DimStyleTableRecord::createObject();
    style->setName(QStringLiteral("探针"));
    for (const auto& [name, value] : given)
        style->setDimVar(name, value);
    const Handle styleHandle = db->getDimStyleTableId().open<DimStyleTable>(kForWrite)->add(style).getHandle();

    DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
    auto read = back->getObjectId(styleHandle).open<DimStyleTableRecord>(kForRead);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getName(), QStringLiteral("探针"));
    for (const auto& [name, value] : given) {
        const ResBuf got = read->dimVar(name);
        // An ObjectId belongs to its own database, so the two sides can agree only by handle.
        // Other values are compared directly.
        if (std::holds_alternative<ObjectId>(value.value()))
            EXPECT_EQ(got.getHandle(), value.getHandle()) << name.toStdString();
        else
            EXPECT_EQ(got, value) << name.toStdString();
    }
}

TEST(DwgWriter, TooLongForAFileIsAnErrorNotAShortenedFile)
{
    DatabasePtr db = Database::create(true, kMetric);
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    auto t = Text::createObject();
    // More than the 65535 that a 16-bit count can hold. An Xrecord gives a text of this length
    // back whole, but for a text entity the save has to refuse.
    t->setTextString(QString(70000, QLatin1Char('x')));
    ms->appendEntity(t);
    ms.reset();
    // Written as try and catch because the message is checked as well as the throw.
    try {
        dwg::writeDwgData(db.get());
        // Reached only when the save did not throw.
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_TRUE(e.description().contains(QLatin1String("too long"))) << e.what();
    }
}

TEST(DwgWriter, FailedSaveLeavesTheOldFile)
{
    // A folder of its own, because the last check lists every file in it.
    const QString dir = testpaths::tempDir() + QStringLiteral("/failed-save");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/hall.dwg");
    DatabasePtr db = makeDrawing();
    dwg::writeDwgFile(db.get(), path);
    const QByteArray saved = fileBytes(path);
    // Also guards the later comparison: if the file could not be read at all, two empty arrays
    // would agree.
    ASSERT_TRUE(saved.startsWith("AC1021"));
    // An XData text longer than the format holds: the writer refuses the drawing.
    {
        ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        ObjectPtr<Line> line = Line::createObject();
        ms->appendEntity(line);
        auto app = RegAppTableRecord::createObject();
        app->setName(QStringLiteral("NOTE"));
        db->getRegAppTableId().open<RegAppTable>(kForWrite)->add(ObjectPtr<SymbolTableRecord>(app));
        // 0x7FF1 is 32753 characters, which take 65506 bytes at two bytes each.
        line->setXData(
            {ResBuf(kDxfRegAppName, QStringLiteral("NOTE")), ResBuf(kDxfXdAsciiString, QString(0x7FF1, u'x'))});
    }
    // Saves to the path that already holds the good file, so the refusal must come without that
    // file having been touched.
    EXPECT_THROW(dwg::writeDwgFile(db.get(), path), Error);
    EXPECT_EQ(fileBytes(path), saved);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // found.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("hall.dwg")});
}

TEST(DwgWriter, SavedFileReadsBack)
{
    // The file name is not plain ASCII, so writing and reading also have to handle such a path.
    const QString path = testpaths::tempDir() + QStringLiteral("/展馆.dwg");
    DatabasePtr a = makeDrawing();
    dwg::writeDwgFile(a.get(), path);
    EXPECT_TRUE(fileBytes(path).startsWith("AC1021"));
    DatabasePtr b = dwg::readDwgFile(path, nullptr);
    expectRoundTrip(a.get(), b.get(), path);
}

// ---- independent readers -------------------------------------------------------------

std::string joined(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

// Texts as the readers give them: \U+XXXX codes decoded.
QString decodedText(QString s)
{
    // Static, so the pattern is compiled once. It takes exactly four hex digits after the plus
    // sign.
    static const QRegularExpression code(QStringLiteral("\\\\U\\+([0-9A-Fa-f]{4})"));
    QRegularExpressionMatch m;
    // Searches from the start after each replacement. Seven characters become one, so the text
    // shrinks and the loop ends: \U+5C55 turns into 展.
    while ((m = code.match(s)).hasMatch())
        s.replace(m.capturedStart(), m.capturedLength(), QChar(char16_t(m.captured(1).toUInt(nullptr, 16))));
    return s;
}

QJsonObject oracle(const QString& file, const QString& reader)
{
    // Output that is not a JSON object ends up as an empty object, which callers test for before
    // they look at any field.
    return QJsonDocument::fromJson(dwgoracle::describe(file, reader).toUtf8()).object();
}

QStringList names(const QJsonArray& a, const char* key)
{
    QStringList out;
    for (const QJsonValue& v : a)
        out << v.toObject().value(QLatin1String(key)).toString();
    // Sorted because a reader may list records in an order of its own. Duplicates stay, so a name
    // given twice is still noticed.
    out.sort();
    return out;
}

QStringList textsOf(const QJsonObject& o)
{
    QStringList out;
    for (const QJsonValue& v : o.value(QLatin1String("texts")).toArray()) {
        const QJsonObject t = v.toObject();
        // The same form that the test builds from our own reader, for example TEXT:A-01, so a text
        // reported under the wrong type does not match.
        out << t.value(QLatin1String("type")).toString() + QLatin1Char(':')
                   + t.value(QLatin1String("contents")).toString();
    }
    out.sort();
    return out;
}

// XData by handle; entities of kinds our files leave out are not compared.
std::map<QString, QJsonValue> xdataOf(const QJsonObject& o, const std::set<QString>& handles)
{
    std::map<QString, QJsonValue> out;
    for (const QJsonValue& v : o.value(QLatin1String("xdata")).toArray()) {
        const QJsonObject x = v.toObject();
        const QString h = x.value(QLatin1String("handle")).toString();
        // Handles are matched as text, so the spelling in the report has to be that of
        // Handle::ascii().
        if (handles.count(h))
            out[h] = x.value(QLatin1String("apps"));
    }
    return out;
}

// XData without the round-trip data of proxies that the save writes as the class they wrap.
QJsonValue withoutRoundTripData(const QJsonValue& apps)
{
    QJsonArray out;
    for (const QJsonValue& a : apps.toArray()) {
        QJsonObject app = a.toObject();
        QJsonArray values = app.value(QLatin1String("values")).toArray();
        // The data to drop is a marker text and the three items after it. With items A, marker, x,
        // y, z, B the marker is at 1, and A, B remain.
        for (qsizetype i = 0; i < values.size(); ++i) {
            // An item is an array of code and value, so the text is at index 1. The second test
            // makes sure that all four items are there before any is removed.
            if (values[i].toArray().at(1).toString() == QLatin1String("AcadProxyRoundTripData")
                && i + 4 <= values.size()) {
                // The list closes up after each removal, so the same index is removed four times.
                for (int n = 0; n < 4; ++n)
                    values.removeAt(i);
                // One run is removed from an application; the search in it ends here, as i and the
                // size no longer fit the loop after the removal.
                break;
            }
        }
        // An application that held nothing else disappears with its items, in the same way as
        // facts() leaves out an ACAD entry with nothing kept.
        if (values.isEmpty())
            continue;
        app.insert(QLatin1String("values"), values);
        out.append(app);
    }
    return out;
}

// One case per drawing: an example of each version, or "" for a new drawing of the program.
class DwgWriterOracle : public ::testing::TestWithParam<const char*> {};

TEST_P(DwgWriterOracle, IndependentReadersReadWhatWeWrite)
{
    // Skipped rather than failed, so the suite can run on a machine without the readers.
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "independent readers not installed";
    const QString version = QLatin1String(GetParam());
    // The empty parameter leaves the source empty, and the rest of the test takes that as the sign
    // for a new drawing.
    const QString source = version.isEmpty()
                               ? QString()
                               : testpaths::samplesDir() + QStringLiteral("/examples/example_%1.dwg").arg(version);
    {
        // Each case gets its own output name: oracle-example_2000.dwg for a sample, oracle-.dwg
        // for the new drawing.
        const QString out = testpaths::tempDir() + QStringLiteral("/oracle-%1.dwg").arg(QFileInfo(source).baseName());
        DatabasePtr db = source.isEmpty() ? Database::create(true, kMetric) : dwg::readDwgFile(source, nullptr);
        dwg::writeDwgFile(db.get(), out);
        // The measure for layers, blocks and texts is our own reading of the saved file, not the
        // source. Objects the save leaves out therefore do not count against the other readers.
        DatabasePtr ours = dwg::readDwgFile(out, nullptr);

        // What our reader reads from our file.
        QStringList layers, blocks, texts;
        std::set<QString> xdataHandles;
        std::map<QString, int> modelKinds;
        for (const ObjectId& id : ours->getLayerTableId().open<LayerTable>()->recordIds())
            layers << id.open<SymbolTableRecord>()->getName();
        for (const ObjectId& id : ours->getBlockTableId().open<BlockTable>()->recordIds())
            blocks << id.open<SymbolTableRecord>()->getName();
        ours->forEachObject([&](Object* o) {
            if (o->isErased())
                return;
            // Collects the handles that carry XData in our file; the reports are narrowed to
            // these, so the source is not asked about objects that were left out.
            if (!o->xDataApps().empty())
                xdataHandles.insert(o->getHandle().ascii());
            // The texts are labelled by type. Plain texts are picked by exact class name, since
            // the cast alone would also take in classes derived from Text.
            if (auto* t = dynamic_cast<MText*>(o))
                texts << QStringLiteral("MTEXT:") + decodedText(t->contents());
            else if (dynamic_cast<Text*>(o) && o->isA().name == QLatin1String("AcDbText"))
                texts << QStringLiteral("TEXT:") + decodedText(static_cast<Text*>(o)->textString());
        });
        layers.sort();
        blocks.sort();
        texts.sort();

        for (const char* reader : {"libredwg", "libdxfrw"}) {
            SCOPED_TRACE(reader);
            const QJsonObject o = oracle(out, QLatin1String(reader));
            // Without a report the checks below would have nothing to read.
            ASSERT_FALSE(o.isEmpty());
            EXPECT_EQ(o.value(QLatin1String("fileHeaderVersion")).toString(), QStringLiteral("AC1021"));
            EXPECT_TRUE(o.value(QLatin1String("ok")).toBool());
            // Both lists are sorted and joined with one name to a line, which lets gtest show a
            // line by line difference.
            EXPECT_EQ(joined(names(o.value(QLatin1String("layers")).toArray(), "name")), joined(layers));
            EXPECT_EQ(joined(names(o.value(QLatin1String("blocks")).toArray(), "name")), joined(blocks));
            EXPECT_EQ(joined(textsOf(o)), joined(texts));
            const QJsonObject ms = o.value(QLatin1String("modelSpace")).toObject();
            // Counted in the drawing read back, as with the names above, so both sides describe
            // the same file.
            const int ourCount = int(ours->getModelSpaceId().open<BlockTableRecord>()->entityIds().size());
            if (QLatin1String(reader) == QLatin1String("libredwg"))
                EXPECT_EQ(ms.value(QLatin1String("entityCount")).toInt(), ourCount);
            else // LibreDWG counts every kind; the second reader only some
                EXPECT_EQ(ms.value(QLatin1String("entityCount")).toInt() > 0, ourCount > 0);
        }
        // XData, from the reader that gives it, against the source file as that reader reads it.
        if (!source.isEmpty()) {
            const auto before = xdataOf(oracle(source, QStringLiteral("libredwg")), xdataHandles);
            const auto after = xdataOf(oracle(out, QStringLiteral("libredwg")), xdataHandles);
            // The loop that follows walks what the source had, so an object whose XData the reader
            // does not see in the new file is caught by this count.
            EXPECT_EQ(after.size(), xdataHandles.size());
            // A handle that is missing afterwards gives a null value, which does not equal the
            // array expected for it.
            for (const auto& [h, apps] : before)
                EXPECT_EQ(after.count(h) ? after.at(h) : QJsonValue(), withoutRoundTripData(apps)) << qPrintable(h);
        } else {
            // A new drawing has no source to compare with, so only the number of objects with
            // XData is checked.
            EXPECT_EQ(xdataOf(oracle(out, QStringLiteral("libredwg")), xdataHandles).size(), xdataHandles.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, DwgWriterOracle,
                         ::testing::Values("r13", "r14", "2000", "2004", "2007", "2010", "2013", "2018", ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // gtest takes letters, digits and underscores in a test name and
                             // refuses an empty one, so the empty parameter needs a name of its
                             // own.
                             return *info.param ? std::string("example_") + info.param : std::string("new_drawing");
                         });

} // namespace dwg_writer_test

namespace dwg_writer_test {

// A table whose own values differ from those of its style (one pasted into a drawing whose
// style of that name has others): the file marks them as the table's, so reading it back
// gives the table's text height, alignment, colours, fill and rows, not the style's.
TEST(DwgWriter, TableKeepsItsValuesWhereItsStyleHasOthers)
{
    DatabasePtr a = Database::create(true, kMetric);
    auto narrow = TextStyleTableRecord::createObject();
    narrow->setName(QStringLiteral("narrow"));
    const ObjectId narrowId = a->getTextStyleTableId().open<TextStyleTable>(kForWrite)->add(narrow);
    auto style = TableStyle::createObject();
    TableStyle::Data d; // text height 0.18, top centre, margins 0.06
    // The style departs from the table in several ways: colour in the title row, height and text
    // style in the header row, a fill in the data row, and a hidden header.
    d.rows[TableStyle::kTitleRow].textColor = cm::Color::fromIndex(1);
    d.rows[TableStyle::kHeaderRow].textHeight = 9.0;
    d.rows[TableStyle::kHeaderRow].textStyle = narrowId;
    d.rows[TableStyle::kDataRow].fillEnabled = true;
    d.rows[TableStyle::kDataRow].fillColor = cm::Color::fromIndex(4);
    d.headerSuppressed = true;
    style->setData(d);
    auto styles = Dictionary::createObject();
    const ObjectId stylesId =
        a->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite)->setAt(QStringLiteral("ACAD_TABLESTYLE"), styles);
    // The style is stored first, because the table refers to it by id.
    const ObjectId styleId = stylesId.open<Dictionary>(kForWrite)->setAt(QStringLiteral("Standard"), style);
    auto table = Table::createObject();
    table->setDatabaseDefaults(a.get()); // text height 4.5, margins 1.5
    // Naming the style must not change what the table is expected to keep: the checks below still
    // look for 4.5 and 1.5, not the 0.18 and 0.06 of the style.
    table->setTableStyle(styleId);
    table->setNumRows(3);
    table->setNumColumns(2);
    // The text gives the position, for example 2.1 for row 2 and column 1, so a text that landed
    // in another cell shows.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            table->setTextString(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
    table->setAlignment(1, 1, Table::kMiddleRight);
    a->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(table);

    DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    ObjectPtr<Table> back;
    // The cast gives null for entities of other kinds, so the first table found is kept and the
    // rest of the walk changes nothing.
    for (const ObjectId& id : b->getModelSpaceId().open<BlockTableRecord>()->entityIds())
        if (!back)
            back = ObjectPtr<Table>::cast(id.openObject(kForRead));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->textHeight(), 4.5);
    EXPECT_EQ(back->horzCellMargin(), 1.5);
    EXPECT_EQ(back->vertCellMargin(), 1.5);
    // The style hides the header and the table does not, so a true value here would have come from
    // the style.
    EXPECT_FALSE(back->isTitleSuppressed());
    EXPECT_FALSE(back->isHeaderSuppressed());
    auto handle = [](const ObjectId& id) { return id.isNull() ? uint64_t(0) : id.getHandle().value(); };
    // The two tables live in different databases, so their text styles are compared by handle.
    EXPECT_EQ(handle(back->textStyle()), handle(table->textStyle()));
    // The source table is the measure for all six cells, not only for the one whose alignment was
    // set.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(QStringLiteral("cell %1,%2").arg(r).arg(c).toStdString());
            EXPECT_EQ(back->textString(r, c), table->textString(r, c));
            EXPECT_EQ(back->alignment(r, c), table->alignment(r, c));
            EXPECT_EQ(back->textHeight(r, c), table->textHeight(r, c));
            EXPECT_EQ(handle(back->textStyle(r, c)), handle(table->textStyle(r, c)));
            EXPECT_EQ(back->contentColor(r, c), table->contentColor(r, c));
            EXPECT_EQ(back->isBackgroundColorNone(r, c), table->isBackgroundColorNone(r, c));
        }
    // A style without a text height of its own gives none: the table's is still written.
    d.rows[TableStyle::kDataRow].textHeight = 0.0;
    // Changes the style inside the source drawing and leaves its table alone, so the second save
    // differs from the first only in what the style gives.
    styleId.open<TableStyle>(kForWrite)->setData(d);
    DatabasePtr c = dwg::readDwgData(dwg::writeDwgData(a.get()));
    int tables = 0;
    for (const ObjectId& id : c->getModelSpaceId().open<BlockTableRecord>()->entityIds()) {
        if (auto t = ObjectPtr<Table>::cast(id.openObject(kForRead))) {
            EXPECT_EQ(t->textHeight(), 4.5);
            ++tables;
        }
    }
    // The height is checked inside the cast, so without this count a lost table would pass.
    EXPECT_EQ(tables, 1);
}

// A table of the program (no style, no block of graphics) is a table to the other readers.
TEST(DwgWriter, IndependentReadersReadOurTables)
{
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "independent readers not installed";
    DatabasePtr db = Database::create(true, kMetric);
    auto block = BlockTableRecord::createObject();
    block->setName(QStringLiteral("booth A-01"));
    const ObjectId blockId = db->getBlockTableId().open<BlockTable>(kForWrite)->add(block);
    auto line = Line::createObject();
    line->setEndPoint(ge::Point3d(3000, 3000, 0));
    // The block gets a line so that the cell that shows it has something to draw.
    blockId.open<BlockTableRecord>(kForWrite)->appendEntity(line);
    db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(makeBoothTable(db.get(), blockId));
    const QString out = testpaths::tempDir() + QStringLiteral("/oracle-table.dwg");
    // Written to disk because the readers are given a file path rather than bytes in memory.
    dwg::writeDwgFile(db.get(), out);
    for (const char* reader : {"libredwg", "libdxfrw"}) {
        SCOPED_TRACE(reader);
        const QJsonObject o = oracle(out, QLatin1String(reader));
        ASSERT_FALSE(o.isEmpty());
        EXPECT_TRUE(o.value(QLatin1String("ok")).toBool());
        // The count by entity type is asked of libredwg only; the other reader has to accept the
        // file and give a report.
        if (QLatin1String(reader) == QLatin1String("libredwg")) {
            const QJsonObject counts =
                o.value(QLatin1String("modelSpace")).toObject().value(QLatin1String("countsByType")).toObject();
            EXPECT_EQ(counts.value(QLatin1String("ACAD_TABLE")).toInt(), 1);
        }
    }
}

} // namespace dwg_writer_test
