// Drawings of the shared folders with a DXF that the program which made the DWG exported
// itself: every object of that DXF (read by ezdxf, tests/cad/dwg/dxftwin.py) is found in our
// reading of the DWG under its handle, with the same kind, and each entity with the same
// owner, layer, linetype, colour, transparency and values of its kind; then the same for our
// save of the DWG (tools/dwgdump --write). kKnownDifferences names each difference that
// remains and why; a row that no longer matches a difference fails until it leaves the list.

#include "cad/Error.h"
#include "cad/db/Arc.h"
#include "cad/db/Attribute.h"
#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/Dimension.h"
#include "cad/db/Ellipse.h"
#include "cad/db/Hatch.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Point.h"
#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/RayXline.h"
#include "cad/db/Solid.h"
#include "cad/db/Spline.h"
#include "cad/db/Text.h"
#include "cad/dwg/DwgIo.h"
#include "support/DwgSamples.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>

using namespace cad;

namespace dwg_twin_test {

using dwgsamples::kindOf;

// Read is our reading of the original DWG, Saved our reading of the file dwgdump wrote from it.
// Both appears only in rows of the table below; a comparison runs in one of the other two.
enum class Phase { Read, Saved, Both };

// A difference between a twin and our reading that is not a fault of ours, or not yet
// mended. drawing: the DWG's file name or "*"; object: a handle, a kind (DXF name) or "*";
// field: a field of dxftwin.py's output ("object" when the object is missing, "kind").
struct KnownDifference {
    const char* drawing;
    const char* object;
    const char* field;
    const char* reason;
    // Left out in most rows, which then cover the reading and the save alike. Such a row stays in
    // use if it matches in only one of the two.
    Phase when = Phase::Both;
};

// Rows may overlap: a difference is explained by one matching row, and every row that matches it
// counts as used. A new row should be as narrow as the case allows, since "*" for the object also
// hides later differences of that field in the whole drawing.
const std::vector<KnownDifference> kKnownDifferences = {
    // The author's DXF export, not our reading.
    {"example_r13.dwg", "*", "object",
     "the 2000 DXF of this R13 drawing rebuilds its anonymous blocks under new handles"},
    {"example_r14.dwg", "*", "object",
     "the 2000 DXF of this R14 drawing rebuilds its anonymous blocks under new handles"},
    {"example_r13.dwg", "24F", "block", "the DXF renumbers anonymous blocks (the R13 hatch block)"},
    {"example_r13.dwg", "DIMENSION", "measurement", "R13 stores no measurement; the DXF has none either"},
    {"example_r14.dwg", "DIMENSION", "measurement", "R14 stores no measurement; the DXF has none either"},
    {"example_r13.dwg", "399", "kind",
     "the 2000 DXF writes the arc dimension of the R13 copy as an insert of its block"},
    {"example_r14.dwg", "399", "kind",
     "the 2000 DXF writes the arc dimension of the R14 copy as an insert of its block"},
    {"example_r14.dwg", "*", "owner", "the 2000 DXF gives the R14 model space a block record of its own (E86)"},
    {"example_r13.dwg", "4F2", "kind", "the 2000 DXF writes the table of the R13 copy as an insert of its block"},
    {"example_r14.dwg", "4F2", "kind", "the 2000 DXF writes the table of the R14 copy as an insert of its block"},
    {"example_r14.dwg", "640", "kind", "a proxy entity; we name it by the class it stands for (MULTILEADER)"},
    {"sample_AC1027.dwg", "12EF", "object", "the DXF rebuilds the table's anonymous block *U25 under new handles"},
    {"sample_AC1027.dwg", "12F0", "object", "the DXF rebuilds the table's anonymous block *U25 under new handles"},
    {"sample_AC1027.dwg", "12F1", "object", "the DXF rebuilds the table's anonymous block *U25 under new handles"},
    {"BLOCKLINEARPARAMETER.dwg", "INSERT", "block", "the DXF renumbers anonymous blocks"},
    {"BLOCKPOINTPARAMETER.dwg", "INSERT", "block", "the DXF renumbers anonymous blocks"},
    {"BLOCKPOLARPARAMETER.dwg", "INSERT", "block", "the DXF refers the dynamic block's inserts to its definition"},
    {"BLOCKPOLARPARAMETER.dwg", "*", "object", "the DXF leaves out the anonymous copy of the dynamic block"},
    // Our save.
    {"*", "894", "controlPoints",
     "fit tolerance 1: the author's curve keeps within it of the fit points, ours passes through them"},
    {"*", "894", "knots",
     "fit tolerance 1: the author's curve keeps within it of the fit points, ours passes through them"},
    {"sample_AC1027.dwg", "434", "fitPoints", "the DXF leaves out the fit data of this spline of uniform parameters",
     Phase::Read},
    {"sample_AC1027.dwg", "434", "startTangent", "the DXF leaves out the fit data of this spline of uniform parameters",
     Phase::Read},
    {"sample_AC1027.dwg", "434", "endTangent", "the DXF leaves out the fit data of this spline of uniform parameters",
     Phase::Read},
    {"sample_AC1027.dwg", "434", "flags", "2007 has no uniform parameters: the save keeps the curve as control points",
     Phase::Saved},
};

enum class Root { Samples, More, Third };

// One drawing in both formats. The path is relative to its root folder, and the two files differ
// only in their extension.
struct Twin {
    Root root;
    const char* path; // without ".dwg" / ".dxf"
};

// Both files of a listed pair must exist: a missing one fails the test and is not skipped. The
// file name is also what the rows above match, so the four Constraints drawings would share a row.
const Twin kTwins[] = {
    {Root::Samples, "examples/example_r13"},
    {Root::Samples, "examples/example_r14"},
    {Root::Samples, "examples/example_2000"},
    {Root::Samples, "examples/example_2004"},
    {Root::Samples, "examples/example_2007"},
    {Root::Samples, "examples/example_2010"},
    {Root::Samples, "examples/example_2013"},
    {Root::Samples, "examples/example_2018"},
    {Root::Samples, "2007/Arc"},
    {Root::Samples, "2007/circle"},
    {Root::Samples, "2007/Donut"},
    {Root::Samples, "2007/Ellipse"},
    {Root::Samples, "2007/Line"},
    {Root::Samples, "2007/Polygon"},
    {Root::Samples, "2007/Polyline"},
    {Root::Samples, "2007/Text"},
    {Root::More, "2000/Constraints"},
    {Root::More, "2000/PolyLine2D"},
    {Root::More, "2004/Constraints"},
    {Root::More, "2004/Leader"},
    {Root::More, "2004/Surface"},
    {Root::More, "2004/Underlay"},
    {Root::More, "2007/Constraints"},
    {Root::More, "2007/ConstructionLine"},
    {Root::More, "2007/Helix"},
    {Root::More, "2007/RAY"},
    {Root::More, "2010/Constraints"},
    {Root::More, "2010/Leader"},
    {Root::More, "2013/Constraints"},
    {Root::Third, "sample_AC1027"},
    {Root::Third, "geoloc"},
    {Root::Third, "dynamic-blocks/BLOCKALIGNMENTPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKBASEPOINTPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKFLIPPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKLINEARPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKLOOKUPPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKPOINTPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKPOLARPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKROTATIONPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKVISIBILITYPARAMETER"},
    {Root::Third, "dynamic-blocks/BLOCKXYPARAMETER"},
};

// {Root::More, "2007/RAY"} gives the folder of further samples followed by /2007/RAY; the caller
// adds the extension. An empty root gives an empty result and not a path from the file system's
// root.
QString twinBase(const Twin& t)
{
    const QString root = t.root == Root::Samples ? testpaths::samplesDir()
                         : t.root == Root::More  ? testpaths::moreSamplesDir()
                                                 : testpaths::thirdSamplesDir();
    return root.isEmpty() ? QString() : root + QLatin1Char('/') + QLatin1String(t.path);
}

// ---- our reading, in dxftwin.py's terms ---------------------------------------------------

QJsonArray pt(const ge::Point3d& p) { return {p.x, p.y, p.z}; }
QJsonArray pt(const ge::Vector3d& v) { return {v.x, v.y, v.z}; }
QJsonArray pt2(const ge::Point2d& p) { return {p.x, p.y}; }
// Our angles are in radians; the twin's are compared in degrees.
double deg(double radians) { return radians * 180.0 / std::numbers::pi; }

// An id that does not lead to a symbol table record gives an empty name, which then shows up as a
// difference from the twin's name instead of ending the run.
QString recordName(const db::ObjectId& id)
{
    auto r = id.tryOpen<db::SymbolTableRecord>(db::kForRead, true);
    return r ? r->getName() : QString();
}

// An object without an owner gets "0", so the field is there for each entity and compare can go by
// it.
QString handleOf(const db::ObjectId& id) { return id.isNull() ? QStringLiteral("0") : id.getHandle().ascii(); }


// The keys must be spelled as dxftwin.py spells them. compare looks at the keys of both sides, so
// a name used on one side only is reported as two differences, one for each spelling.
void commonValues(const db::Entity* e, QJsonObject& out)
{
    out[QStringLiteral("owner")] = handleOf(e->ownerId());
    out[QStringLiteral("layer")] = recordName(e->layerId());
    // Linetype names are raised to upper case here, so the twin's must be too; layer names keep
    // their case and must match exactly.
    out[QStringLiteral("linetype")] = recordName(e->linetypeId()).toUpper();
    const cm::Color& c = e->color();
    // Either rgb or color is written, not both. A true colour read as an index therefore differs
    // in two fields, each missing on one side.
    if (c.isByColor())
        out[QStringLiteral("rgb")] = double(c.rgb());
    else
        out[QStringLiteral("color")] = c.colorIndex();
    // Book and name are joined by a dollar sign, which stays when one of them is empty: a name
    // without a book reads "$NAME".
    if (!c.colorName().isEmpty() || !c.bookName().isEmpty())
        out[QStringLiteral("colorName")] = c.bookName() + QLatin1Char('$') + c.colorName();
    // Written only when it is not 0. An entity without a transparency of its own has no such
    // field, and a twin that has one then shows it against "(none)".
    if (e->transparency() != 0)
        out[QStringLiteral("transparency")] = double(e->transparency());
}

void textValues(const db::Text* t, QJsonObject& out)
{
    out[QStringLiteral("position")] = pt(t->position());
    out[QStringLiteral("text")] = t->textString();
    out[QStringLiteral("height")] = t->height();
    out[QStringLiteral("rotation")] = deg(t->rotation());
    out[QStringLiteral("halign")] = int(t->horizontalMode());
    out[QStringLiteral("valign")] = int(t->verticalMode());
    // Text set left on its baseline is placed by its position alone, so the second point is
    // compared only for other alignments.
    if (t->horizontalMode() != db::kTextLeft || t->verticalMode() != db::kTextBase)
        out[QStringLiteral("alignment")] = pt(t->alignmentPoint());
}

void hatchValues(const db::Hatch* h, QJsonObject& out)
{
    out[QStringLiteral("solid")] = int(h->isSolidFill());
    out[QStringLiteral("pattern")] = h->patternName();
    // A solid fill has no pattern to describe. Writing the fields below for it would set them
    // against nothing in the twin.
    if (h->isSolidFill())
        return;
    out[QStringLiteral("patternType")] = int(h->patternType());
    out[QStringLiteral("patternAngle")] = deg(h->patternAngle());
    out[QStringLiteral("patternScale")] = h->patternScale();
    out[QStringLiteral("patternDouble")] = int(h->patternDouble());
    QJsonArray lines;
    for (const db::HatchPatternLine& l : h->patternDefinition()) {
        QJsonArray dashes;
        for (double d : l.dashes)
            dashes.append(d);
        // One family of lines: its angle in degrees, base point, offset to the next line and dash
        // lengths. A continuous line has an empty list of dashes.
        lines.append(QJsonArray{deg(l.angle), pt2(l.base), pt2(ge::Point2d(l.offset.x, l.offset.y)), dashes});
    }
    out[QStringLiteral("patternLines")] = lines;
}

void splineValues(const db::Spline* s, QJsonObject& out)
{
    out[QStringLiteral("degree")] = s->degree();
    // The DXF flags: closed, periodic, rational; made from fit points (1024) with chord,
    // square-root or uniform parameters (32, 64, 128).
    int flags = (s->isClosedFlag() ? 1 : 0) | (s->isPeriodicFlag() ? 2 : 0) | (s->isRational() ? 4 : 0);
    // The shift turns the parameter kinds 0, 1 and 2 into the flags 32, 64 and 128; a kind of 3 or
    // more adds none. A closed spline through fit points with uniform parameters gives 1 + 1024 +
    // 128 = 1153.
    if (s->splineFlags() & 1)
        flags |= 1024 | (s->knotParameterization() < 3 ? 32 << s->knotParameterization() : 0);
    out[QStringLiteral("flags")] = flags;
    QJsonArray ctrl, knots, fit;
    for (const ge::Point3d& p : s->controlPoints())
        ctrl.append(pt(p));
    for (double k : s->knots())
        knots.append(k);
    for (const ge::Point3d& p : s->fitPoints())
        fit.append(pt(p));
    out[QStringLiteral("controlPoints")] = ctrl;
    out[QStringLiteral("knots")] = knots;
    out[QStringLiteral("fitPoints")] = fit;
    // A tangent of zero length means that none was given, so the field is left out instead of
    // being written as a zero vector. The end tangent follows the same rule.
    if (s->hasFitData() && !s->startFitTangent().isZeroLength())
        out[QStringLiteral("startTangent")] = pt(s->startFitTangent());
    if (s->hasFitData() && !s->endFitTangent().isZeroLength())
        out[QStringLiteral("endTangent")] = pt(s->endFitTangent());
}

void mtextValues(const db::MText* m, QJsonObject& out)
{
    out[QStringLiteral("position")] = pt(m->location());
    out[QStringLiteral("text")] = m->contents();
    out[QStringLiteral("height")] = m->textHeight();
    out[QStringLiteral("width")] = m->width();
    out[QStringLiteral("attachment")] = int(m->attachment());
    out[QStringLiteral("background")] = m->backgroundFlags();
    // Only with bit 1 set is there a fill whose scale and colour count. Without it the flags alone
    // are compared.
    if (m->backgroundFlags() & 1) {
        out[QStringLiteral("backgroundScale")] = m->backgroundScaleFactor();
        const cm::Color& c = m->backgroundFillColor();
        if (c.isByColor())
            out[QStringLiteral("backgroundRgb")] = double(c.rgb());
        else
            out[QStringLiteral("backgroundColor")] = c.colorIndex();
    }
}

// The place of a vertex without a bulge: of a 3-D polyline or a mesh; a face record is at
// the origin, as the DXF writes it.
std::optional<ge::Point3d> vertexPosition(const db::Entity* e)
{
    if (auto* v = dynamic_cast<const db::Vertex3d*>(e))
        return v->position();
    if (auto* v = dynamic_cast<const db::PolyFaceMeshVertex*>(e))
        return v->position();
    if (auto* v = dynamic_cast<const db::PolygonMeshVertex*>(e))
        return v->position();
    if (dynamic_cast<const db::FaceRecord*>(e))
        return ge::Point3d();
    // No value lets kindValues go on to its next branch, so an entity that is no vertex is still
    // tried against the remaining kinds.
    return std::nullopt;
}

// The first cast that succeeds decides what is written, so a class derived from one handled here
// must be tested before its base. An entity that fits no branch keeps only its common values, and
// the further fields the twin has for it are then reported as missing on our side.
void kindValues(const db::Entity* e, QJsonObject& out)
{
    if (auto* l = dynamic_cast<const db::Line*>(e)) {
        out[QStringLiteral("start")] = pt(l->startPoint());
        out[QStringLiteral("end")] = pt(l->endPoint());
    } else if (auto* p = dynamic_cast<const db::Point*>(e)) {
        out[QStringLiteral("position")] = pt(p->position());
    } else if (auto* a = dynamic_cast<const db::Arc*>(e)) {
        out[QStringLiteral("center")] = pt(a->center());
        out[QStringLiteral("radius")] = a->radius();
        out[QStringLiteral("startAngle")] = deg(a->startAngle());
        out[QStringLiteral("endAngle")] = deg(a->endAngle());
    } else if (auto* c = dynamic_cast<const db::Circle*>(e)) {
        out[QStringLiteral("center")] = pt(c->center());
        out[QStringLiteral("radius")] = c->radius();
    } else if (auto* el = dynamic_cast<const db::Ellipse*>(e)) {
        out[QStringLiteral("center")] = pt(el->center());
        out[QStringLiteral("majorAxis")] = pt(el->majorAxis());
        out[QStringLiteral("ratio")] = el->radiusRatio();
        // The ellipse's parameters are not turned into degrees, and isAngle does not match their
        // names, so they compare as plain numbers.
        out[QStringLiteral("startParam")] = el->startParam();
        out[QStringLiteral("endParam")] = el->endParam();
    } else if (auto* t = dynamic_cast<const db::Text*>(e)) {
        textValues(t, out);
        // Attributes and their definitions are texts too: they get the text fields first and their
        // tag in addition.
        if (auto* ad = dynamic_cast<const db::AttributeDefinition*>(e))
            out[QStringLiteral("tag")] = ad->tag();
        else if (auto* at = dynamic_cast<const db::Attribute*>(e))
            out[QStringLiteral("tag")] = at->tag();
    } else if (auto* m = dynamic_cast<const db::MText*>(e)) {
        mtextValues(m, out);
    } else if (auto* br = dynamic_cast<const db::BlockReference*>(e)) {
        out[QStringLiteral("block")] = recordName(br->blockTableRecord());
        out[QStringLiteral("position")] = pt(br->position());
        const ge::Scale3d s = br->scaleFactors();
        out[QStringLiteral("scale")] = QJsonArray{s.sx, s.sy, s.sz};
        out[QStringLiteral("rotation")] = deg(br->rotation());
    } else if (auto* pl = dynamic_cast<const db::Polyline*>(e)) {
        QJsonArray v;
        // Point and bulge go into one triple per vertex, so a vertex too many or too few shows as
        // a difference in the length of the list.
        for (const db::Polyline::Vertex& x : pl->vertices())
            v.append(QJsonArray{x.point.x, x.point.y, x.bulge});
        out[QStringLiteral("vertices")] = v;
        out[QStringLiteral("closed")] = int(pl->isClosed());
    } else if (auto* v2 = dynamic_cast<const db::Vertex2d*>(e)) {
        out[QStringLiteral("position")] = pt(v2->position());
        out[QStringLiteral("bulge")] = v2->bulge();
    } else if (const std::optional<ge::Point3d> at = vertexPosition(e)) {
        out[QStringLiteral("position")] = pt(*at);
        // A bulge of 0 is written for these vertices as well, so that all vertex kinds have the
        // same two fields.
        out[QStringLiteral("bulge")] = 0.0;
    } else if (auto* so = dynamic_cast<const db::Solid*>(e)) {
        QJsonArray pts;
        // Four corners are written in any case; a triangle is not shortened to three.
        for (int i = 0; i < 4; ++i)
            pts.append(pt(so->ocsPointAt(i)));
        out[QStringLiteral("points")] = pts;
    } else if (auto* f = dynamic_cast<const db::Face*>(e)) {
        QJsonArray pts;
        for (int i = 0; i < 4; ++i)
            pts.append(pt(f->getVertexAt(i)));
        out[QStringLiteral("points")] = pts;
    } else if (auto* h = dynamic_cast<const db::Hatch*>(e)) {
        hatchValues(h, out);
    } else if (auto* sp = dynamic_cast<const db::Spline*>(e)) {
        splineValues(sp, out);
    } else if (auto* d = dynamic_cast<const db::Dimension*>(e)) {
        out[QStringLiteral("measurement")] = d->storedMeasurement();
        out[QStringLiteral("dimText")] = d->dimensionText();
    } else if (auto* x = dynamic_cast<const db::Xline*>(e)) {
        out[QStringLiteral("position")] = pt(x->basePoint());
        out[QStringLiteral("direction")] = pt(x->unitDir());
    } else if (auto* r = dynamic_cast<const db::Ray*>(e)) {
        out[QStringLiteral("position")] = pt(r->basePoint());
        out[QStringLiteral("direction")] = pt(r->unitDir());
    }
}

// handle -> values, for the handles the twin has.
std::map<QString, QJsonObject> ourValues(db::Database* d, const QSet<QString>& handles)
{
    // Objects the twin does not have are passed over, so something extra in our reading is not
    // reported. What the twin has and we lack is found by compare, as a handle missing from this
    // map.
    std::map<QString, QJsonObject> values;
    d->forEachObject([&](db::Object* o) {
        // An erased object is left out and so counts as missing if the twin has its handle. The
        // return ends the visit of this object only.
        if (o->isErased())
            return;
        const QString h = o->getHandle().ascii();
        if (!handles.contains(h))
            return;
        QJsonObject out;
        out[QStringLiteral("kind")] = kindOf(o);
        // Other objects get their kind and nothing else. They have no owner field, by which
        // compare tells them from entities.
        if (auto* e = dynamic_cast<const db::Entity*>(o)) {
            commonValues(e, out);
            kindValues(e, out);
        }
        values[h] = out;
    });
    return values;
}

// ---- the comparison ------------------------------------------------------------------------

struct Difference {
    QString object; // handle
    QString kind;   // the twin's
    // "object", "kind" or a key of the values; this is what a row of kKnownDifferences has to
    // name.
    QString field;
    // For the reader of a failure only; matching a known difference does not look at it.
    QString what;
};

// Goes by the spelling: startAngle and patternAngle end in "Angle", and rotation is named by
// itself. A new angle field has to follow this to be compared as one.
bool isAngle(const QString& field)
{
    return field.endsWith(QLatin1String("Angle")) || field == QLatin1String("rotation");
}

// Texts compare with their \\U+XXXX escapes replaced by the characters (DWG and DXF files
// of different versions escape different characters).
QString unescaped(QString s)
{
    // Matches a backslash, U+ and four hexadecimal digits. Being static, the expression is
    // compiled once and not for each text.
    static const QRegularExpression escape(QStringLiteral("\\\\U\\+([0-9A-Fa-f]{4})"));
    QRegularExpressionMatch m;
    // The search starts anew after each replacement, because the positions behind it have moved.
    // It ends since each one puts a single character in place of seven: \U+00E9 becomes é.
    while ((m = escape.match(s)).hasMatch())
        s.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toUShort(nullptr, 16)));
    return s;
}

// Numbers compare with a tolerance, lists element by element, texts without regard to escapes;
// everything else must be equal. A value present on one side only is undefined on the other and so
// counts as different.
bool sameValue(const QJsonValue& a, const QJsonValue& b, bool angle)
{
    if (a.isDouble() && b.isDouble()) {
        double d = std::abs(a.toDouble() - b.toDouble());
        // 359.9999 and 0 lie 359.9999 apart, but only 0.0001 the other way round, which is within
        // the tolerance of 0.00036 that the larger number gives.
        if (angle)
            d = std::min(d, std::abs(360.0 - std::fmod(d, 360.0)));
        // Relative to the larger number, but not below 1e-6: values around 1000 may differ by
        // 0.001, values near 0 by a millionth. Without the floor of 1.0, rounding noise next to 0
        // would count as a difference.
        return d <= 1e-6 * std::max({1.0, std::abs(a.toDouble()), std::abs(b.toDouble())});
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i], angle && i == 0))
                return false;
        return true;
    }
    if (a.isString() && b.isString())
        return unescaped(a.toString()) == unescaped(b.toString());
    return a == b;
}

QString shortText(const QJsonValue& v)
{
    if (v.isUndefined())
        return QStringLiteral("(none)");
    // A JSON document holds only a list or an object, so the value is wrapped in a list and the
    // brackets are cut off again: [1.5] is shown as 1.5.
    QString s = v.isString()
                    ? v.toString()
                    : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // Long lists of points or knots are cut to 117 characters and three dots, 120 in all.
    return s.size() > 120 ? s.left(117) + QStringLiteral("...") : s;
}

std::vector<Difference> compare(const QJsonObject& twin, const std::map<QString, QJsonObject>& ours)
{
    std::vector<Difference> diffs;
    for (auto it = twin.begin(); it != twin.end(); ++it) {
        const QJsonObject theirs = it.value().toObject();
        const QString kind = theirs[QStringLiteral("kind")].toString();
        const auto found = ours.find(it.key());
        // A missing object is one difference, not one for each field it would have had.
        if (found == ours.end()) {
            diffs.push_back({it.key(), kind, QStringLiteral("object"), QStringLiteral("missing")});
            continue;
        }
        const QJsonObject& mine = found->second;
        // With different kinds the fields have little in common, so the kind alone is reported,
        // with ours as the detail.
        if (mine[QStringLiteral("kind")].toString() != kind) {
            diffs.push_back({it.key(), kind, QStringLiteral("kind"), mine[QStringLiteral("kind")].toString()});
            continue;
        }
        if (!theirs.contains(QStringLiteral("owner")))
            continue; // not an entity: its kind is what is compared
        // The twin's fields and those that only we have. Going through the twin's alone would pass
        // over a value we made up, such as a colour name it does not have.
        QStringList fields = theirs.keys();
        for (const QString& k : mine.keys())
            if (!theirs.contains(k))
                fields << k;
        for (const QString& f : fields) {
            if (f == QLatin1String("kind"))
                continue;
            if (!sameValue(theirs.value(f), mine.value(f), isAngle(f)))
                diffs.push_back(
                    {it.key(), kind, f,
                     QStringLiteral("twin %1, ours %2").arg(shortText(theirs.value(f)), shortText(mine.value(f)))});
        }
    }
    return diffs;
}

// The object of a row can be a handle or the twin's kind: DIMENSION with the field measurement
// covers that field of all dimensions in the drawing, but not their dimText. The field has no
// wildcard. The row's phase is not looked at here; the caller has to check it.
bool matches(const KnownDifference& k, const QString& drawing, const Difference& d)
{
    const QString object = QLatin1String(k.object);
    return (QLatin1String(k.drawing) == QLatin1String("*") || drawing == QLatin1String(k.drawing))
           && (object == QLatin1String("*") || object == d.object || object == d.kind)
           && d.field == QLatin1String(k.field);
}

// ---- the twin's side -----------------------------------------------------------------------

QString python()
{
    // Debian's interpreter has python3-ezdxf (./dev installs it); another one on PATH may not.
    const QString debian = QStringLiteral("/usr/bin/python3");
    // If there is no interpreter at all the result is empty, the process does not start and
    // readTwin reports the error.
    return QFileInfo::exists(debian) ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// error is set on failure and left alone otherwise, so the caller must pass it in empty and test
// it before using the result. An empty object by itself is no error: a drawing without entities
// gives one.
QJsonObject readTwin(const QString& dxf, QString& error)
{
    QProcess p;
    p.start(python(), {testpaths::sourceDir() + QStringLiteral("/tests/cad/dwg/dxftwin.py"), dxf});
    // Covers a reader that does not start, takes more than two minutes, crashes or ends with a
    // status other than 0. Only the end of its messages is kept, since a Python traceback names
    // its cause last.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("the DXF reader failed (python3-ezdxf installed?): ")
                + QString::fromUtf8(p.readAllStandardError()).right(600);
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parse);
    if (parse.error != QJsonParseError::NoError)
        error = parse.errorString();
    return doc.object();
}

// The path is returned whether or not the save worked, so only error tells the caller about a
// failure.
QString saveWithDwgdump(const QString& dwg, const QString& out, QString& error)
{
    QProcess p;
    p.start(testpaths::binDir() + QStringLiteral("/dwgdump"), {QStringLiteral("--write"), out, dwg});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        error = QString::fromUtf8(p.readAllStandardError()).right(600);
    return out;
}

// Per kind: objects with a difference and differences, for the summary printed by each run.
QString summary(const std::vector<Difference>& diffs)
{
    std::map<QString, std::pair<QSet<QString>, int>> perKind;
    for (const Difference& d : diffs) {
        perKind[d.kind].first.insert(d.object);
        ++perKind[d.kind].second;
    }
    QStringList parts;
    for (const auto& [kind, v] : perKind) {
        QStringList fields;
        for (const Difference& d : diffs)
            if (d.kind == kind && !fields.contains(d.field))
                fields << d.field;
        parts << QStringLiteral("%1 %2 objects/%3 fields (%4)")
                     .arg(kind)
                     .arg(v.first.size())
                     .arg(v.second)
                     .arg(fields.join(QLatin1Char(',')));
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral("; "));
}

// Sums over the drawings of one phase; add is called once for each drawing with its whole list of
// differences.
struct Totals {
    std::map<QString, std::pair<int, int>> perKind; // objects with a difference, differences
    void add(const std::vector<Difference>& diffs)
    {
        // Kept for one call only. Handles repeat from drawing to drawing, so a set kept over all
        // of them would take different objects for the same one.
        QSet<QString> seen;
        for (const Difference& d : diffs) {
            if (!seen.contains(d.object))
                ++perKind[d.kind].first;
            seen.insert(d.object);
            ++perKind[d.kind].second;
        }
    }
    QString text() const
    {
        QStringList parts;
        for (const auto& [kind, n] : perKind)
            parts << QStringLiteral("%1 %2/%3").arg(kind).arg(n.first).arg(n.second);
        return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
    }
};

// One test for the whole table, so that a row no drawing matches any more is found.
TEST(DwgTwin, readingAndSaveMatchTheAuthorsDxf)
{
    if (testpaths::samplesDir().isEmpty() || testpaths::moreSamplesDir().isEmpty()
        || testpaths::thirdSamplesDir().isEmpty())
        GTEST_SKIP() << "shared drawings missing";
    // One mark for each row of kKnownDifferences, at the same index. It is kept over all drawings
    // and both phases and looked at only after the last.
    std::vector<bool> used(kKnownDifferences.size(), false);
    Totals totals[2];
    for (const Twin& t : kTwins) {
        SCOPED_TRACE(t.path);
        const QString base = twinBase(t);
        const QString dwg = base + QStringLiteral(".dwg");
        // This assertion and those below end the whole test: the drawings after this one are not
        // visited and the check for unused rows is not reached.
        ASSERT_TRUE(QFileInfo::exists(dwg) && QFileInfo::exists(base + QStringLiteral(".dxf"))) << dwg.toStdString();
        QString error;
        const QJsonObject twin = readTwin(base + QStringLiteral(".dxf"), error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // A twin with nothing to compare is a reader's fault, but for geoloc, which holds no entities.
        ASSERT_TRUE(!twin.isEmpty() || QFileInfo(base).fileName() == QLatin1String("geoloc")) << base.toStdString();
        // These handles limit what ourValues collects, for the reading and the save alike.
        QSet<QString> handles;
        for (auto it = twin.begin(); it != twin.end(); ++it)
            handles.insert(it.key());

        const QString drawing = QFileInfo(dwg).fileName();
        // The save keeps the drawing's file name, in the temporary folder. Drawings of the same
        // name overwrite each other there, which does no harm because each is read back before the
        // next is written.
        const QString saved = testpaths::tempDir() + QLatin1Char('/') + drawing;
        saveWithDwgdump(dwg, saved, error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        // Both phases are held against the same twin, so a value lost in reading shows up in both
        // and one lost in saving only in the second.
        for (const Phase phase : {Phase::Read, Phase::Saved}) {
            RefPtr<db::Database> d = dwg::readDwgFile(phase == Phase::Read ? dwg : saved, nullptr);
            const std::vector<Difference> diffs = compare(twin, ourValues(d.get(), handles));
            const char* name = phase == Phase::Read ? "read" : "saved";
            // Printed for passing drawings too, because known differences appear only here and in
            // the totals.
            std::printf("twin %s %s: %s\n", drawing.toUtf8().constData(), name, summary(diffs).toUtf8().constData());
            totals[phase == Phase::Read ? 0 : 1].add(diffs);
            QStringList unexplained;
            for (const Difference& diff : diffs) {
                bool known = false;
                // The loop does not stop at the first match. If it did, a row behind a broader one
                // that also fits would look unused and be reported as out of date.
                for (size_t i = 0; i < kKnownDifferences.size(); ++i) {
                    const KnownDifference& k = kKnownDifferences[i];
                    if ((k.when == Phase::Both || k.when == phase) && matches(k, drawing, diff)) {
                        known = true;
                        used[i] = true;
                    }
                }
                if (!known)
                    unexplained << QStringLiteral("%1 %2 %3: %4").arg(diff.object, diff.kind, diff.field, diff.what);
            }
            // An expectation and not an assertion, so that one run shows the unexplained
            // differences of all drawings and still reaches the check of the rows.
            EXPECT_TRUE(unexplained.isEmpty())
                << drawing.toStdString() << " " << name << ", " << unexplained.size() << " differences:\n"
                << unexplained.join(QLatin1Char('\n')).toStdString();
        }
    }
    std::printf("twin total read (kind objects/fields): %s\n", totals[0].text().toUtf8().constData());
    std::printf("twin total saved (kind objects/fields): %s\n", totals[1].text().toUtf8().constData());
    // This has to follow the loop over the drawings, since a row for the last of them is marked
    // only there. Shortening kTwins therefore also means taking out the rows that only the removed
    // drawings matched.
    for (size_t i = 0; i < kKnownDifferences.size(); ++i) {
        const KnownDifference& k = kKnownDifferences[i];
        EXPECT_TRUE(used[i]) << "no longer seen, remove the row: " << k.drawing << " " << k.object << " " << k.field
                             << " (" << k.reason << ")";
    }
}

// Fit-point splines lie on the author's curve, given by the control points and knots of the
// twin: through the fit points with chord-length parameters (within the fit tolerance where
// the author's is not 0), drawn and snapped there.
TEST(DwgTwin, fitPointSplinesLieOnTheAuthorsCurve)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "shared drawings missing";
    const struct {
        const char* drawing;
        const char* handle;
        // The greatest distance allowed between our curve and the author's, in drawing units.
        double within;
    } cases[] = {
        {"examples/example_2018", "16E", 1e-6},
        {"examples/example_2018", "894", 1.0}, // its fit tolerance
        {"examples/example_r14", "16E", 1e-6},
        {"examples/example_2000", "894", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.drawing) + " " + c.handle);
        const QString base = testpaths::samplesDir() + QLatin1Char('/') + QLatin1String(c.drawing);
        QString error;
        const QJsonObject twin = readTwin(base + QStringLiteral(".dxf"), error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const QJsonObject theirs = twin[QLatin1String(c.handle)].toObject();
        // A handle the twin lacks gives an empty object; stopping here keeps the test from
        // building a curve without points.
        ASSERT_FALSE(theirs.isEmpty()) << c.handle;
        ge::Point3dArray ctrl;
        for (const QJsonValue& p : theirs[QLatin1String("controlPoints")].toArray())
            ctrl.push_back(ge::Point3d(p[0].toDouble(), p[1].toDouble(), p[2].toDouble()));
        std::vector<double> knots;
        for (const QJsonValue& k : theirs[QLatin1String("knots")].toArray())
            knots.push_back(k.toDouble());
        auto author = db::Spline::createObject();
        // The author's curve is built from control points and knots without fit points, so it does
        // not depend on the way we pass a curve through them.
        author->setNurbsData(3, false, false, false, ctrl, knots, {});

        RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
        // The handle is hexadecimal text here: "16E" is looked up as 0x16E, or 366.
        auto ours =
            d->getObjectId(db::Handle(QLatin1String(c.handle).toULongLong(nullptr, 16)), false).tryOpen<db::Spline>();
        ASSERT_TRUE(ours);
        // Without fit data our spline would be drawn from stored control points, and the
        // comparison would say nothing about interpolation.
        ASSERT_TRUE(ours->hasFitData());
        double off = 0.0;
        // Keeps the worst of the sampled points: one stretch that leaves the author's curve is
        // enough to fail, however close the rest lies.
        for (const ge::Point3d& p : ours->samplePoints(0.01))
            off = std::max(off, author->getClosestPointTo(p).distanceTo(p));
        EXPECT_LE(off, c.within);
        // A snap to the nearest point of the curve lands on it too.
        ge::Point3dArray snaps;
        // A point on the author's curve at 0.37 of the last knot, moved aside by about 3.6 units
        // (the root of 9 + 4). The pick itself is not taken from the curve, so the snap has to
        // find the way back.
        const ge::Point3d pick = author->getPointAtParam(0.37 * knots.back()) + ge::Vector3d(3.0, -2.0, 0.0);
        ours->getOsnapPoints(db::kOsModeNear, 0, pick, pick, ge::Matrix3d(), snaps);
        // Exactly one point is expected; the assertion also keeps the next line from reading an
        // empty list.
        ASSERT_EQ(snaps.size(), 1u);
        EXPECT_LE(author->getClosestPointTo(snaps[0]).distanceTo(snaps[0]), c.within);
    }
}

// Patterned hatches of the drawings, predefined (ANGLE, AR-PARQ1) or custom, keep the pattern
// lines their DWG stores and are drawn from them.
TEST(DwgTwin, patternedHatchesAreDrawnFromTheirLines)
{
    if (testpaths::samplesDir().isEmpty() || testpaths::thirdSamplesDir().isEmpty())
        GTEST_SKIP() << "shared drawings missing";
    const struct {
        QString file;
        uint64_t handle;
        const char* name;
        db::Hatch::HatchPatternType type;
        // The number of line families in the pattern definition, not of the segments drawn from
        // them.
        size_t lines;
    } cases[] = {
        {testpaths::samplesDir() + QStringLiteral("/examples/example_2018.dwg"), 0x24F, "ANGLE", db::Hatch::kPreDefined,
         2},
        {testpaths::samplesDir() + QStringLiteral("/examples/example_2000.dwg"), 0x24F, "ANGLE", db::Hatch::kPreDefined,
         2},
        {testpaths::thirdSamplesDir() + QStringLiteral("/sample_AC1027.dwg"), 0x36E, "AR-PARQ1", db::Hatch::kPreDefined,
         14},
        {testpaths::thirdSamplesDir() + QStringLiteral("/sample_AC1027.dwg"), 0xBBB, "HSBDR3E0",
         db::Hatch::kCustomDefined, 78},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<db::Database> d = dwg::readDwgFile(c.file, nullptr);
        // Opened for writing because evaluateHatch below works on the hatch itself.
        auto h = d->getObjectId(db::Handle(c.handle), false).tryOpen<db::Hatch>(db::kForWrite);
        ASSERT_TRUE(h);
        EXPECT_FALSE(h->isSolidFill());
        EXPECT_EQ(h->patternName(), QLatin1String(c.name));
        EXPECT_EQ(h->patternType(), c.type);
        // Checked before the evaluation, so the count is that of the definition as it was read
        // from the file.
        ASSERT_EQ(h->patternDefinition().size(), c.lines);
        // The segments are looked at only after this call, which works them out from the pattern
        // lines and the boundary.
        h->evaluateHatch();
        ASSERT_FALSE(h->patternSegments().empty());
        // Only this pattern is simple enough to check by direction: the two ends of a dash must
        // agree in x or in y. For the other patterns it is enough that segments were drawn.
        if (QLatin1String(c.name) == QLatin1String("ANGLE")) {
            // Its two families of dashes, along x and along y.
            for (const auto& [a, b] : h->patternSegments())
                EXPECT_TRUE(std::abs(a.x - b.x) < 1e-6 || std::abs(a.y - b.y) < 1e-6);
        }
    }
}

} // namespace dwg_twin_test
