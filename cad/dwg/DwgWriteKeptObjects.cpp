// Kept records of unmodelled non-graphical kinds whose data is laid out alike in the file's
// version and in 2007: written with a 2007 header and the object's own bits as they are.

#include "cad/Error.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgBitWriter.h"
#include "cad/dwg/DwgCodePage.h"
#include "cad/dwg/DwgKeptKinds.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgUtil.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <span>
#include <vector>

namespace cad::dwg {

namespace dwg_write_kept {

// Fields that other files lay out otherwise than 2007 (texts inside the data, colours as an
// index, class versions): the walkers of DwgKeptKinds.h note where they lie.
using Fields = KeptFields;
using FieldWalker = KeptFieldWalker;

bool inlineText(BitReader& r, Fields& texts) { return keptInlineText(r, texts); }

// The action parameter's class version (0 in these files), then its name (the named path
// parameters of surfaces show the order).
bool actionParam(BitReader& r, Fields& texts) { return r.BL() == 0 && inlineText(r, texts); }

bool osnapPointRefParam(BitReader& r, FileVersion v, Fields& texts)
{
    if (v >= FileVersion::R2007)
        return true;
    if (!actionParam(r, texts))
        return false;
    r.BL(); // compound parameter
    r.BL();
    r.BL(); // parameters it holds (handles)
    r.BL();
    r.B();
    r.BL(); // osnap point reference
    r.B();
    r.BD();
    return r.remaining() == 0;
}

bool vertexParam(BitReader& r, FileVersion v, Fields& texts)
{
    if (v >= FileVersion::R2007)
        return true;
    if (!actionParam(r, texts))
        return false;
    r.BL(); // single dependency parameter
    r.BL(); // vertex parameter
    r.BD();
    r.BD();
    r.BD();
    return r.remaining() == 0;
}

// A curve of an edge parameter by its kind: a circular arc (centre, normal, reference axis,
// radius, angles), an elliptical arc (centre, axes, radii, parameters), a line segment
// (point and vector) or a composite of such curves.
bool edgeCurve(BitReader& r, bool inComposite)
{
    const uint32_t kind = r.BL();
    switch (kind) {
    case 11:
    case 17:
        for (int i = 0; i < 3; ++i)
            r.BD3();
        for (int i = kind == 11 ? 3 : 4; i > 0; --i)
            r.BD();
        return true;
    case 23:
        r.BD3();
        r.BD3();
        return true;
    case 47: {
        const uint32_t n = r.BL();
        if (inComposite || n > r.remaining())
            return false;
        for (uint32_t i = 0; i < n; ++i)
            if (!edgeCurve(r, true))
                return false;
        return true;
    }
    default: return false;
    }
}

// An edge parameter: the single dependency parameter, its own version, a flag and the curve.
bool edgeParam(BitReader& r, FileVersion, Fields& texts)
{
    if (!actionParam(r, texts) || r.BL() != 0 || r.BL() != 0)
        return false;
    r.B();
    return edgeCurve(r, false) && r.remaining() == 0;
}

// A path parameter: the compound parameter (its version, a long and the parameters it holds,
// handles) and its own version.
bool pathParam(BitReader& r, FileVersion, Fields& texts)
{
    if (!actionParam(r, texts) || r.BL() != 0)
        return false;
    r.BL();
    r.BL();
    return r.BL() == 0 && r.remaining() == 0;
}

// A surface action body: the action body (version 1), the parameter-based body (the
// parameters it holds, then its value parameters: a version, the name, a unit and values of
// a double or a short), the surface body and the path-based body; then `own`, the fields of
// the kind (L long, B bit). Only files before 2007 show these kinds.
bool surfaceActionBody(BitReader& r, Fields& texts, const char* own)
{
    if (r.BL() != 1 || r.BL() != 0)
        return false;
    r.BL();
    r.BL(); // parameters (handles)
    r.BL();
    const uint32_t values = r.BL();
    if (values > r.remaining())
        return false;
    for (uint32_t i = 0; i < values; ++i) {
        if (r.BL() != 0 || !inlineText(r, texts))
            return false;
        r.BL(); // unit
        const uint32_t n = r.BL();
        if (n > r.remaining())
            return false;
        for (uint32_t k = 0; k < n; ++k) {
            const int code = r.BSs();
            if (code == 40)
                r.BD();
            else if (code == 70)
                r.BS();
            else
                return false;
        }
    }
    if (r.BL() != 0)
        return false;
    r.B();
    r.BL();
    r.B();
    r.BS();
    if (r.BL() != 0)
        return false;
    for (const char* f = own; *f; ++f) {
        if (*f == 'L')
            r.BL();
        else
            r.B();
    }
    return r.remaining() == 0;
}

bool surfaceBody(BitReader& r, FileVersion, Fields& texts) { return surfaceActionBody(r, texts, "L"); }
bool revolvedSurfaceBody(BitReader& r, FileVersion, Fields& texts) { return surfaceActionBody(r, texts, "LB"); }

// The dependency, then the geometry dependency's version and a flag.
void geomDependencyPart(BitReader& r)
{
    r.BL(); // class version
    r.BL(); // status
    for (int i = 0; i < 4; ++i)
        r.B();
    r.BL(); // order
    r.B();
    r.BL();
    r.BL(); // geometry dependency
    r.B();
}

// Then the class of its persistent subentity id by name; only the simple id (three longs)
// and the single edge id (no data of its own) are taken.
bool geomDependency(BitReader& r, FileVersion v, Fields& texts)
{
    if (v >= FileVersion::R2007)
        return true;
    geomDependencyPart(r);
    if (!inlineText(r, texts))
        return false;
    const QString& id = texts.back().text;
    if (id == QLatin1String("AcDbAssocSimplePersSubentId")) {
        r.BL();
        r.BL();
        r.BL();
    } else if (id != QLatin1String("AcDbAssocSingleEdgePersSubentId")) {
        return false;
    }
    r.B();
    return r.remaining() == 0;
}

// From 2013 on the subentity id is named by a flag and a number instead of its class name:
// only the single edge id is taken (0 and 1, as the drawing whose DXF export names that
// class has it; the solid subentity id of the examples is 5).
bool geomDependency2013(BitReader& r, FileVersion, Fields& fields)
{
    geomDependencyPart(r);
    KeptConversion::Field id;
    id.begin = r.pos();
    if (r.B() || r.BL() != 1)
        return false;
    id.end = r.pos();
    id.text = QStringLiteral("AcDbAssocSingleEdgePersSubentId");
    fields.push_back(id);
    r.B();
    return r.remaining() == 0;
}

// The action part of an action: class version 1, status, index, the highest dependency
// index and a flag for each dependency (the dependencies are handles).
bool assocAction(BitReader& r)
{
    if (r.BL() != 1)
        return false;
    r.BL();
    r.BL();
    r.BL();
    const uint32_t deps = r.BL();
    if (deps > r.remaining())
        return false;
    for (uint32_t i = 0; i < deps; ++i)
        r.B();
    return true;
}

// The action part of 2013 and later: version 2, and after the dependencies four longs (the
// parameters the action holds among them) that 2007 has no place for. Taken only when they
// are all zero: the action then holds what one of version 1 holds.
bool assocAction2013(BitReader& r, FileVersion, Fields& fields)
{
    KeptConversion::Field version;
    version.begin = r.pos();
    if (r.BL() != 2)
        return false;
    version.end = r.pos();
    version.longValue = 1;
    fields.push_back(version);
    r.BL();
    r.BL();
    r.BL();
    const uint32_t deps = r.BL();
    if (deps > r.remaining())
        return false;
    for (uint32_t i = 0; i < deps; ++i)
        r.B();
    KeptConversion::Field added;
    added.begin = r.pos();
    for (int i = 0; i < 4; ++i)
        if (r.BL() != 0)
            return false;
    added.end = r.pos();
    added.drop = true;
    fields.push_back(added);
    return true;
}

// The nodes of a 2D constraint group: geometries (after their geometry dependency, a
// handle) and constraints, each with its own fields after the common ones.
struct ConstraintNode {
    const char* className;
    bool geometry;
    const char* fields; // L long, C char, B bit, D double, P point
};
constexpr ConstraintNode kConstraintNodes[] = {
    {"AcConstrainedCircle", true, "LPPPDDD"},     // centre, normal, reference axis, radius, angles
    {"AcConstrainedBoundedLine", true, "LPPBPP"}, // point, direction, a flag, ends
    {"AcConstrainedImplicitPoint", true, "LCLL"}, // its kind, index and the curve it lies on
    {"AcCenterPointConstraint", false, "LBB"},      {"AcPointCurveConstraint", false, "LBB"},
    {"AcPointCoincidenceConstraint", false, "LBB"},
};

const ConstraintNode* constraintNode(const QString& className)
{
    for (const ConstraintNode& k : kConstraintNodes)
        if (className == QLatin1String(k.className))
            return &k;
    return nullptr;
}

void constraintNodeFields(BitReader& r, const ConstraintNode& kind)
{
    for (const char* f = kind.fields; *f; ++f) {
        switch (*f) {
        case 'L': r.BL(); break;
        case 'C': r.RC(); break;
        case 'B': r.B(); break;
        case 'D': r.BD(); break;
        default: r.BD3(); break;
        }
    }
}

bool connectedNodes(BitReader& r)
{
    const uint32_t connected = r.BL();
    if (connected > r.remaining())
        return false;
    for (uint32_t c = 0; c < connected; ++c)
        r.BL();
    return true;
}

// The group's part before its nodes; `nodes` their number. The number comes twice in
// these files: only groups where both agree are taken.
bool constraintGroupHead(BitReader& r, uint32_t& nodes)
{
    r.B();
    for (int i = 0; i < 9; ++i)
        r.BD();
    r.BL(); // dependencies
    nodes = r.BL();
    return nodes <= r.remaining();
}

// A 2D constraint group: the action, its version (2), a flag, its work plane (origin and
// two axes), its dependencies (handles) and its nodes, each named by the class it is of:
// an id, a flag (1 for a geometry), the nodes it is connected to and its own fields.
// A node of another class fails the record: its fields are not known.
bool constraintGroup(BitReader& r, FileVersion v, Fields& texts)
{
    if (v >= FileVersion::R2007)
        return true;
    uint32_t nodes = 0;
    if (!assocAction(r) || r.BL() != 2 || !constraintGroupHead(r, nodes) || r.BL() != nodes)
        return false;
    for (uint32_t i = 0; i < nodes; ++i) {
        if (!inlineText(r, texts))
            return false;
        const ConstraintNode* kind = constraintNode(texts.back().text);
        if (!kind)
            return false;
        r.BL(); // id
        if (r.RC() != (kind->geometry ? 1 : 0) || !connectedNodes(r))
            return false;
        constraintNodeFields(r, *kind);
    }
    return r.remaining() == 0;
}

// A text of the text stream of 2007 and later (a length, then UTF-16 units); 7-bit only.
bool streamText(BitReader& s, QString& text)
{
    const unsigned n = s.BS();
    text.clear();
    for (unsigned i = 0; i < n; ++i) {
        const uint16_t c = s.RS();
        if (c >= 0x80)
            return false;
        text.append(QChar(c));
    }
    while (!text.isEmpty() && text.back() == QChar(0))
        text.chop(1);
    return !text.contains(QChar(0));
}

KeptConversion::Field droppedBits(uint64_t begin, uint64_t end)
{
    KeptConversion::Field f;
    f.begin = begin;
    f.end = end;
    f.drop = true;
    return f;
}

// A 2D constraint group of 2013: after the number of nodes two longs and a flag (all zero
// here), the class names (in the text stream) and for each node the number of its name and
// its id; a node then holds its flag after the connected nodes, and a circle one more
// double (zero here). Written as 2007 has it: each node named, the flag after its id.
bool constraintGroup2013(BitReader& r, KeptConversion& out)
{
    Fields& f = out.fields;
    uint32_t nodes = 0;
    if (!assocAction2013(r, FileVersion::R2013, f) || r.BL() != 2 || !constraintGroupHead(r, nodes))
        return false;
    const uint64_t addedBegin = r.pos();
    if (r.BL() != 0 || r.BL() != 0 || r.B())
        return false;
    const uint32_t nameCount = r.BL();
    f.push_back(droppedBits(addedBegin, r.pos()));
    BitReader s(r.data(), r.sizeBytes());
    s.setEnd(out.layout.textsEnd);
    s.setPos(out.layout.textsBegin);
    if (nameCount > s.remaining())
        return false;
    std::vector<QString> names(nameCount);
    for (QString& name : names)
        if (!streamText(s, name))
            return false;
    if (s.remaining() != 0 || r.BL() != nodes || nodes > r.remaining())
        return false;
    const uint64_t tableBegin = r.pos();
    std::vector<std::pair<const ConstraintNode*, uint32_t>> named; // class, id
    for (uint32_t i = 0; i < nodes; ++i) {
        if (r.B())
            return false;
        const uint32_t name = r.BL();
        const uint32_t id = r.BL();
        if (name == 0 || name > nameCount || !constraintNode(names[name - 1]))
            return false;
        named.emplace_back(constraintNode(names[name - 1]), id);
    }
    f.push_back(droppedBits(tableBegin, r.pos()));
    for (const auto& [kind, id] : named) {
        KeptConversion::Field name;
        name.begin = name.end = r.pos();
        name.text = QLatin1String(kind->className);
        f.push_back(name);
        if (r.BL() != id)
            return false;
        KeptConversion::Field flag;
        flag.begin = flag.end = r.pos();
        const size_t flagAt = f.size();
        f.push_back(flag);
        if (!connectedNodes(r))
            return false;
        f[flagAt].copyBegin = r.pos();
        if (r.RC() != (kind->geometry ? 1 : 0))
            return false;
        f[flagAt].copyEnd = r.pos();
        f.push_back(droppedBits(f[flagAt].copyBegin, f[flagAt].copyEnd));
        constraintNodeFields(r, *kind);
        if (QLatin1String(kind->className) == QLatin1String("AcConstrainedCircle")) {
            const uint64_t at = r.pos();
            if (r.BD() != 0.0)
                return false;
            f.push_back(droppedBits(at, r.pos()));
        }
    }
    out.ownTexts = false;
    return r.remaining() == 0;
}

// A node of the solid history: the evaluation node (an id, two counts, an empty value), the
// history node (two counts, its 4x4 transform) and its colour, an index before 2004; from
// 2004 on the true colour, taken only without names (texts inside the data before 2007).
// Only a node without a value is taken: a value would change where the colour lies.
bool historyNode(BitReader& r, FileVersion v, Fields& fields)
{
    r.BL();
    r.BL();
    r.BL();
    if (r.BSs() != -9999)
        return false;
    r.BL();
    r.BL();
    r.BL();
    for (int i = 0; i < 16; ++i)
        r.BD();
    if (v >= FileVersion::R2004) {
        r.BS();
        r.BL();
        return r.RC() == 0;
    }
    KeptConversion::Field c;
    c.begin = r.pos();
    c.colorIndex = r.BS();
    c.end = r.pos();
    if (c.colorIndex > 256)
        return false;
    fields.push_back(c);
    return true;
}

bool sweepColor(BitReader& r, FileVersion v, Fields& fields)
{
    return v >= FileVersion::R2004 || historyNode(r, v, fields);
}

// A cone of the solid history: the node, the primitive (three longs, as each part of the
// node begins), its height, the two radii of its base and the major radius of its top.
bool cone(BitReader& r, FileVersion v, Fields& fields)
{
    if (!historyNode(r, v, fields))
        return false;
    r.BL();
    r.BL();
    r.BL();
    for (int i = 0; i < 4; ++i)
        r.BD();
    return r.remaining() == 0;
}

// The context data of a leader for one annotation scale (the scale is a handle): the
// class version (3 before 2010, 4 from then on, with the same fields), whether it is the
// default context, the leader's points, its x direction, a flag and two offsets.
bool leaderContext(BitReader& r, FileVersion v, Fields& fields)
{
    KeptConversion::Field f;
    f.begin = r.pos();
    if (r.BS() != (v >= FileVersion::R2010 ? 4 : 3))
        return false;
    f.end = r.pos();
    f.shortValue = 3;
    if (v >= FileVersion::R2010)
        fields.push_back(f);
    r.B();
    const uint32_t points = r.BL();
    if (points > r.remaining() / 6)
        return false;
    for (uint32_t i = 0; i < points; ++i)
        r.BD3();
    r.BD3();
    r.B();
    r.BD3();
    r.BD3();
    return r.remaining() == 0;
}

// Data another program stores as one binary chunk (its size as a short, the bytes). Only a
// chunk with a zero byte before its last one is taken: an older file keeps a text the same
// way (without such a zero), and a 2007 file keeps a text elsewhere.
bool binaryChunk(BitReader& r, FileVersion, Fields&)
{
    const unsigned size = r.BS();
    if (uint64_t(size) * 8 != r.remaining())
        return false;
    bool inner = false;
    for (unsigned i = 0; i < size; ++i)
        inner |= r.RC() == 0 && i + 1 < size;
    return inner;
}

// An image definition: class version, size in pixels, its file, whether it is loaded, the
// resolution unit and the size of a pixel.
bool imageDef(BitReader& r, FileVersion v, Fields& texts)
{
    if (v >= FileVersion::R2007)
        return true;
    r.BL();
    r.RD();
    r.RD();
    if (!inlineText(r, texts))
        return false;
    r.B();
    r.RC();
    r.RD();
    r.RD();
    return r.remaining() == 0;
}

// An underlay definition: its file and the name of the sheet or page in it.
bool underlayDef(BitReader& r, FileVersion v, Fields& texts)
{
    if (v >= FileVersion::R2007)
        return true;
    return inlineText(r, texts) && inlineText(r, texts) && r.remaining() == 0;
}

// A colour-book colour: index, RGB, which names follow, the names (inside the data before
// 2007).
bool dbColor(BitReader& r, FileVersion v, Fields& texts)
{
    r.BS();
    r.BL();
    const unsigned names = r.RC();
    if (v < FileVersion::R2007) {
        if ((names & 1) && !inlineText(r, texts))
            return false;
        if ((names & 2) && !inlineText(r, texts))
            return false;
    }
    return v >= FileVersion::R2007 || r.remaining() == 0;
}

// An image: from 2010 on a clip mode follows its fade; 2007 has no place for it.
bool imageClipMode(BitReader& r, FileVersion v, Fields& fields)
{
    if (v < FileVersion::R2010)
        return true;
    r.BL();
    r.BD3();
    r.BD3();
    r.BD3();
    r.RD();
    r.RD();
    r.BS();
    r.B();
    r.RC();
    r.RC();
    r.RC();
    KeptConversion::Field f;
    f.begin = r.pos();
    r.B();
    f.end = r.pos();
    f.drop = true;
    fields.push_back(f);
    return true;
}

// A text of the table objects: inside the data before 2007, in the text stream after.
bool tableText(BitReader& r, FileVersion v, Fields& texts) { return v >= FileVersion::R2007 || inlineText(r, texts); }

// A colour of the table objects: the true-colour form in every version (an index, the
// colour, its flags). No sample shows one with a name, whose place before 2007 is not known;
// from 2007 on names are in the text stream.
bool tableObjectColor(BitReader& r, FileVersion v)
{
    r.BS();
    r.BL();
    return r.RC() == 0 || v >= FileVersion::R2007;
}

// A content format: overrides, property flags, data and unit type, the format text, rotation,
// block scale, alignment, colour and text height (the text style is a handle).
bool tableContentFormat(BitReader& r, FileVersion v, Fields& texts)
{
    for (int i = 0; i < 4; ++i)
        r.BL();
    if (!tableText(r, v, texts))
        return false;
    r.BD();
    r.BD();
    r.BL();
    if (!tableObjectColor(r, v))
        return false;
    r.BD();
    return true;
}

// A cell style: its type, whether data follows, then overrides, merge flags, background,
// content layout, the content format, the margins and the borders by edge (line type,
// overrides, colour, lineweight, visibility, double line spacing; the linetype is a handle).
bool tableCellStyle(BitReader& r, FileVersion v, Fields& texts)
{
    r.BL();
    if (r.BS() == 0)
        return true;
    r.BL();
    r.BL();
    if (!tableObjectColor(r, v))
        return false;
    r.BL();
    if (!tableContentFormat(r, v, texts))
        return false;
    if (r.BS() != 0)
        for (int i = 0; i < 6; ++i)
            r.BD();
    const uint32_t borders = r.BL();
    for (uint32_t i = 0; i < borders; ++i) {
        if (r.BL() == 0)
            continue;
        r.BL();
        r.BL();
        if (!tableObjectColor(r, v))
            return false;
        r.BL();
        r.BL();
        r.BD();
    }
    return true;
}

// The cell styles of a table style: each with its id, class and name.
bool cellStyleMap(BitReader& r, FileVersion v, Fields& texts)
{
    const uint32_t n = r.BL();
    for (uint32_t i = 0; i < n; ++i) {
        if (!tableCellStyle(r, v, texts))
            return false;
        r.BL();
        r.BL();
        if (!tableText(r, v, texts))
            return false;
    }
    return r.remaining() == 0;
}

// A value of the table content as 2007 and later files hold it: flags (1: no data), its
// type, the data, the unit type, the format and the text shown (handles elsewhere).
bool tableValue(BitReader& r, FileVersion v, Fields& texts)
{
    const uint32_t flags = r.BL();
    const uint32_t type = r.BL();
    if (!(flags & 1)) {
        switch (type) {
        case 0: break;
        case 1: r.BL(); break;
        case 2: r.BD(); break;
        case 64: break; // an object: a handle
        case 4:
        case 8:
        case 16:
        case 32:
        case 128:
        case 256:
        case 512: {
            const uint32_t size = r.BL();
            if (size > r.remaining() / 8)
                return false;
            r.skip(uint64_t(size) * 8);
            break;
        }
        default: return false;
        }
    }
    r.BL();
    return tableText(r, v, texts) && tableText(r, v, texts);
}

// Named values of a column, row or cell.
bool tableCustomData(BitReader& r, FileVersion v, Fields& texts)
{
    const uint32_t n = r.BL();
    for (uint32_t i = 0; i < n; ++i)
        if (!tableText(r, v, texts) || !tableValue(r, v, texts))
            return false;
    return true;
}

// One cell's geometry: its flags, width and height, then the placement of each content.
void cellGeometry(BitReader& r)
{
    r.BL();
    r.BD();
    r.BD();
    const uint32_t contents = r.BL();
    for (uint32_t k = 0; k < contents; ++k) {
        for (int j = 0; j < 10; ++j)
            r.BD();
        r.BL();
    }
}

// A cell: its state, tool tip, named values, linked data, contents (a value, a field or a
// block, their attributes and content format), its style and geometry.
bool tableCell(BitReader& r, FileVersion v, Fields& texts)
{
    r.BL();
    if (!tableText(r, v, texts))
        return false;
    r.BL();
    if (!tableCustomData(r, v, texts))
        return false;
    if (r.BL() != 0) {
        r.BL();
        r.BL();
        r.BL();
    }
    const uint32_t contents = r.BL();
    for (uint32_t i = 0; i < contents; ++i) {
        const uint32_t type = r.BL();
        if (type == 1 && !tableValue(r, v, texts))
            return false;
        if (type != 0 && type != 1 && type != 2 && type != 4)
            return false;
        const uint32_t attributes = r.BL();
        for (uint32_t k = 0; k < attributes; ++k)
            if (!tableText(r, v, texts))
                return false;
        if (r.BS() != 0 && !tableContentFormat(r, v, texts))
            return false;
    }
    if (!tableCellStyle(r, v, texts))
        return false;
    r.BL();
    if (r.BL() != 0)
        cellGeometry(r);
    return true;
}

// The content of a table in the form of 2007 and later: name and description, the columns
// and the rows with their cells, the fields, the table's cell style and the merged ranges.
// Older files keep a part of each value elsewhere; they are not taken.
bool tableContent(BitReader& r, FileVersion v, Fields& texts)
{
    if (v < FileVersion::R2007 || !tableText(r, v, texts) || !tableText(r, v, texts))
        return false;
    const uint32_t columns = r.BL();
    for (uint32_t i = 0; i < columns; ++i) {
        if (!tableText(r, v, texts))
            return false;
        r.BL();
        if (!tableCustomData(r, v, texts) || !tableCellStyle(r, v, texts))
            return false;
        r.BL();
        r.BD();
    }
    const uint32_t rows = r.BL();
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t cells = r.BL();
        for (uint32_t k = 0; k < cells; ++k)
            if (!tableCell(r, v, texts))
                return false;
        r.BL();
        if (!tableCustomData(r, v, texts) || !tableCellStyle(r, v, texts))
            return false;
        r.BL();
        r.BD();
    }
    r.BL(); // fields (handles)
    if (!tableCellStyle(r, v, texts))
        return false;
    const uint32_t merged = r.BL();
    for (uint32_t i = 0; i < merged; ++i)
        for (int k = 0; k < 4; ++k)
            r.BL();
    return r.remaining() == 0;
}

// The geometry of a table's cells: rows, columns, then each cell's flags, sizes and the
// placements of its contents. It holds neither texts nor colours; the walk checks the layout.
bool tableGeometry(BitReader& r, FileVersion, Fields&)
{
    r.BL();
    r.BL();
    const uint32_t cells = r.BL();
    for (uint32_t i = 0; i < cells; ++i)
        cellGeometry(r);
    return r.remaining() == 0;
}

// Checked against the examples of every version: the object's own data, texts and handles
// are the same bits as in the 2007 file (for older files once their texts are moved to the
// text stream and their colours take the true-colour form). A kind goes only where the
// objects it works with go too: the associative network with its actions, dependencies and
// parameters, the evaluation graph with the solid history it evaluates. From 2013 on an
// action has four more fields (its parameters among them, which 2007 keeps in the action
// body), so a network of 2013 and later goes only with actions that hold no parameters
// (constraint groups; not the parameter-based action bodies of dimensions). The table
// objects: the cell styles of a table style, the geometry of a table's cells and, from 2010
// on, its content (the content of 2018 holds other value flags in the same layout; older
// files keep parts of the values elsewhere).
constexpr KeptKind kKeptKinds[] = {
    {"ACDBASSOCNETWORK", FileVersion::R14, FileVersion::R2010},
    {"ACDBASSOCNETWORK", FileVersion::R2013, FileVersion::R2018, assocAction2013},
    {"ACDBASSOCACTION", FileVersion::R14, FileVersion::R2010},
    {"ACDBASSOCACTION", FileVersion::R2013, FileVersion::R2018, assocAction2013},
    {"ACDBASSOC2DCONSTRAINTGROUP", FileVersion::R14, FileVersion::R2010, constraintGroup},
    {"ACDBASSOC2DCONSTRAINTGROUP", FileVersion::R2013, FileVersion::R2013, nullptr, constraintGroup2013},
    {"ACDBASSOCALIGNEDDIMACTIONBODY", FileVersion::R14, FileVersion::R2010},
    {"ACDBASSOCDEPENDENCY", FileVersion::R14, FileVersion::R2018},
    {"ACDBASSOCGEOMDEPENDENCY", FileVersion::R14, FileVersion::R2010, geomDependency},
    {"ACDBASSOCGEOMDEPENDENCY", FileVersion::R2013, FileVersion::R2018, geomDependency2013},
    {"ACDBASSOCOSNAPPOINTREFACTIONPARAM", FileVersion::R14, FileVersion::R2010, osnapPointRefParam},
    {"ACDBASSOCVERTEXACTIONPARAM", FileVersion::R14, FileVersion::R2010, vertexParam},
    {"ACDBASSOCEDGEACTIONPARAM", FileVersion::R14, FileVersion::R2004, edgeParam},
    {"ACDBASSOCPATHACTIONPARAM", FileVersion::R14, FileVersion::R2004, pathParam},
    {"ACDBASSOCEXTRUDEDSURFACEACTIONBODY", FileVersion::R14, FileVersion::R2004, surfaceBody},
    {"ACDBASSOCLOFTEDSURFACEACTIONBODY", FileVersion::R14, FileVersion::R2004, surfaceBody},
    {"ACDBASSOCPLANESURFACEACTIONBODY", FileVersion::R14, FileVersion::R2004, surfaceBody},
    {"ACDBASSOCSWEPTSURFACEACTIONBODY", FileVersion::R14, FileVersion::R2004, surfaceBody},
    {"ACDBASSOCREVOLVEDSURFACEACTIONBODY", FileVersion::R14, FileVersion::R2004, revolvedSurfaceBody},
    {"ACDBASSOCPERSSUBENTMANAGER", FileVersion::R14, FileVersion::R2010},
    {"ACDBPERSSUBENTMANAGER", FileVersion::R14, FileVersion::R2010},
    {"ACAD_EVALUATION_GRAPH", FileVersion::R14, FileVersion::R2018},
    {"ACSH_HISTORY_CLASS", FileVersion::R14, FileVersion::R2018},
    {"ACSH_SWEEP_CLASS", FileVersion::R14, FileVersion::R2018, sweepColor},
    {"ACSH_CONE_CLASS", FileVersion::R14, FileVersion::R2004, cone},
    {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", FileVersion::R2004, FileVersion::R2010, leaderContext},
    {"CSACDOCUMENTOPTIONS", FileVersion::R2000, FileVersion::R2004, binaryChunk},
    {"RASTERVARIABLES", FileVersion::R13, FileVersion::R2018},
    {"DBCOLOR", FileVersion::R2004, FileVersion::R2018, dbColor},
    {"IMAGEDEF_REACTOR", FileVersion::R13, FileVersion::R2018},
    {"IMAGEDEF", FileVersion::R13, FileVersion::R2018, imageDef},
    {"PDFDEFINITION", FileVersion::R2000, FileVersion::R2018, underlayDef},
    {"DWFDEFINITION", FileVersion::R2000, FileVersion::R2018, underlayDef},
    {"DGNDEFINITION", FileVersion::R2000, FileVersion::R2018, underlayDef},
    {"CELLSTYLEMAP", FileVersion::R13, FileVersion::R2004, cellStyleMap},
    {"TABLEGEOMETRY", FileVersion::R13, FileVersion::R2018, tableGeometry},
    {"TABLECONTENT", FileVersion::R2010, FileVersion::R2018, tableContent},
};

// Entity kinds whose own data (after the common entity data) is laid out as in 2007 and
// holds no text inside it, apart from the fields the walker rewrites. Surfaces of 2013 and
// later keep their body in another section, so only earlier ones are taken.
constexpr KeptKind kKeptEntityKinds[] = {
    {"HELIX", FileVersion::R2000, FileVersion::R2018, keptSplineKind},
    {"IMAGE", FileVersion::R13, FileVersion::R2018, imageClipMode},
    {"PDFUNDERLAY", FileVersion::R2000, FileVersion::R2018},
    {"DWFUNDERLAY", FileVersion::R2000, FileVersion::R2018},
    {"DGNUNDERLAY", FileVersion::R2000, FileVersion::R2018},
    {"MESH", FileVersion::R2000, FileVersion::R2018},
    {"SHAPE", FileVersion::R13, FileVersion::R2018},
    {"OLE2FRAME", FileVersion::R2000, FileVersion::R2018},
    {"EXTRUDEDSURFACE", FileVersion::R2000, FileVersion::R2010},
    {"LOFTEDSURFACE", FileVersion::R2000, FileVersion::R2010},
    {"REVOLVEDSURFACE", FileVersion::R2000, FileVersion::R2010},
    {"SWEPTSURFACE", FileVersion::R2000, FileVersion::R2010},
    {"PLANESURFACE", FileVersion::R2000, FileVersion::R2010},
};

const KeptKind* keptKind(std::span<const KeptKind> kinds, const db::ProxyData& pd, int version)
{
    for (const KeptKind& k : kinds)
        if ((k.type ? pd.objectType == k.type : pd.dxfName == QLatin1String(k.dxfName)) && version >= int(k.from)
            && version <= int(k.to))
            return &k;
    return nullptr;
}

// The kind of a kept record: of a class (whose records of R13 proxies name it only by their
// round-trip data) or of a fixed type.
const KeptKind* keptKindOf(bool entity, const db::ProxyData& pd, int version, bool unwrapped)
{
    if (entity) {
        const KeptKind* k = keptKind(kKeptEntityKinds, pd, version);
        return k ? k : keptKind(keptFixedEntityKinds(), pd, version);
    }
    const KeptKind* k = keptKind(kKeptKinds, pd, version);
    return k || unwrapped ? k : keptKind(keptFixedObjectKinds(), pd, version);
}

// The file version of a drawing format number as proxies name it (2000 and later).
int versionOfDrawingFormat(int64_t format)
{
    switch (format & 0xFFFF) {
    case 23: return int(FileVersion::R2000);
    case 25: return int(FileVersion::R2004);
    case 27: return int(FileVersion::R2007);
    case 29: return int(FileVersion::R2010);
    case 31: return int(FileVersion::R2013);
    case 33: return int(FileVersion::R2018);
    default: return -1;
    }
}

// The drawing format a proxy of an older file wraps, from the round-trip XData its writer
// attached ("ACAD": marker, class number, format, data kind 0 = DWG); -1 when there is none
// or it says something else. The other XData of the application is left in `rest`.
int wrappedDataVersion(const db::ResBufChain& acad, db::ResBufChain& rest)
{
    rest.clear();
    for (size_t i = 1; i < acad.size(); ++i) {
        if (acad[i].restype() != db::kDxfXdAsciiString
            || acad[i].getString() != QLatin1String("AcadProxyRoundTripData"))
            continue;
        if (i + 3 >= acad.size() || acad[i + 1].restype() != db::kDxfXdInteger32
            || acad[i + 2].restype() != db::kDxfXdInteger32 || acad[i + 3].restype() != db::kDxfXdInteger16
            || acad[i + 3].getInt64() != 0)
            return -1;
        rest.assign(acad.begin() + 1, acad.begin() + qsizetype(i));
        rest.insert(rest.end(), acad.begin() + qsizetype(i) + 4, acad.end());
        return versionOfDrawingFormat(acad[i + 2].getInt64());
    }
    return -1;
}

void copyBits(BitReader& r, BitWriter& w, uint64_t from, uint64_t to)
{
    r.setPos(from);
    for (uint64_t n = to - from; n > 0;) {
        const unsigned take = unsigned(std::min<uint64_t>(n, 32));
        w.bits(r.bits(take), take);
        n -= take;
    }
}

// Where the data from out.dataBegin ends and the texts of 2007 and later lie: the last data
// bit before handleStart says whether texts follow in their own stream, which ends with its size.
bool splitTexts(const db::ProxyData& pd, FileVersion v, uint64_t handleStart, KeptRecordLayout& out)
{
    out.dataEnd = handleStart;
    out.textsBegin = out.textsEnd = 0;
    if (v < FileVersion::R2007)
        return handleStart >= out.dataBegin;
    if (handleStart <= out.dataBegin)
        return false;
    BitReader f(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    f.setPos(handleStart - 1);
    out.dataEnd = handleStart - 1;
    if (f.B()) {
        if (out.dataEnd < out.dataBegin + 16)
            return false;
        uint64_t p = out.dataEnd - 16;
        f.setPos(p);
        uint64_t size = f.RS();
        if (size & 0x8000) {
            if (p < out.dataBegin + 16)
                return false;
            p -= 16;
            f.setPos(p);
            size = (size & 0x7FFF) | (uint64_t(f.RS()) << 15);
        }
        if (size > p - out.dataBegin)
            return false;
        out.textsEnd = p;
        out.textsBegin = p - size;
        out.dataEnd = out.textsBegin;
    }
    return true;
}

// The own handles from `begin`: whole handles only, the bits after the last one pad the record.
bool wholeHandles(const db::ProxyData& pd, uint64_t begin, KeptRecordLayout& out)
{
    const uint64_t total = uint64_t(pd.record.size()) * 8;
    if (begin > total)
        return false;
    BitReader h(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    h.setPos(begin);
    out.handlesBegin = begin;
    while (total - h.pos() >= 8) {
        const uint64_t at = h.pos();
        const unsigned counter = h.bits(8) & 0xF;
        if (counter > 8)
            return false; // no handle: a damaged record
        if (total - h.pos() < uint64_t(counter) * 8) {
            h.setPos(at);
            break;
        }
        h.skip(uint64_t(counter) * 8);
    }
    out.handlesEnd = h.pos();
    return true;
}

} // namespace dwg_write_kept

using namespace dwg_write_kept;

bool keptRecordLayout(const db::ProxyData& pd, uint64_t handle, KeptRecordLayout& out)
{
    if (pd.record.isEmpty() || pd.fileVersion < int(FileVersion::R13) || pd.fileVersion > int(FileVersion::R2018))
        return false;
    const auto v = FileVersion(pd.fileVersion);
    const uint64_t total = uint64_t(pd.record.size()) * 8;
    try {
        BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        r.OT(v);
        uint64_t handleStart = pd.recordBits;
        if (v >= FileVersion::R2000 && v < FileVersion::R2010)
            r.RL();
        if (r.H().value != handle)
            return false;
        for (;;) {
            const unsigned size = r.BS();
            if (size == 0)
                break;
            r.H();
            r.skip(uint64_t(size) * 8);
        }
        if (v <= FileVersion::R14)
            handleStart = r.RL();
        const uint32_t reactors = r.BL();
        const bool xdicMissing = v >= FileVersion::R2004 && r.B();
        if (v >= FileVersion::R2013)
            r.B();
        if (handleStart > total || handleStart < r.pos() || uint64_t(reactors) * 8 > total - handleStart)
            return false;
        out.dataBegin = r.pos();
        if (!splitTexts(pd, v, handleStart, out))
            return false;
        BitReader h(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        h.setPos(handleStart);
        h.H(); // owner
        for (uint32_t i = 0; i < reactors; ++i)
            h.H();
        if (!xdicMissing)
            h.H();
        return wholeHandles(pd, h.pos(), out);
    } catch (const Error&) {
        return false;
    }
}

std::vector<uint64_t> keptRecordReferences(const db::ProxyData& pd, uint64_t handle)
{
    std::vector<uint64_t> out;
    KeptRecordLayout l;
    if (!keptRecordLayout(pd, handle, l))
        return out;
    BitReader h(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    h.setEnd(l.handlesEnd);
    h.setPos(l.handlesBegin);
    while (h.pos() < l.handlesEnd) {
        const uint64_t target = h.H().absolute(handle);
        if (target)
            out.push_back(target);
    }
    return out;
}

bool keptRecordConversion(const db::ProxyData& pd, uint64_t handle, const db::ResBufChain& acadXData,
                          KeptConversion& out)
{
    out = KeptConversion();
    if (pd.fileVersion == int(FileVersion::R2007))
        return false; // written back as it is
    if (!keptRecordLayout(pd, handle, out.layout))
        return false;
    out.dataBegin = out.layout.dataBegin;
    out.dataVersion = pd.fileVersion;
    try {
        BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        r.setEnd(out.layout.dataEnd);
        r.setPos(out.layout.dataBegin);
        if (pd.objectType == kTypeProxyObject) {
            // A proxy of a file before 2000 whose writer wrapped an object of its own
            // version: the proxy's class numbers, then the object's data in that format.
            if (pd.fileVersion > int(FileVersion::R14) || pd.dxfName == QLatin1String("ACAD_PROXY_OBJECT"))
                return false;
            out.dataVersion = wrappedDataVersion(acadXData, out.acadKept);
            if (out.dataVersion < 0 || r.BL() != kTypeProxyObject)
                return false;
            r.BL();
            out.dataBegin = r.pos();
            out.unwrapped = true;
        }
        const KeptKind* kind = keptKindOf(false, pd, out.dataVersion, out.unwrapped);
        if (pd.dxfName == QLatin1String("FIELDLIST") && !out.unwrapped) {
            // The fields (handles), their number and a flag, alike in every version.
            const uint32_t fields = r.BL();
            r.B();
            BitReader h(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
            h.setEnd(out.layout.handlesEnd);
            h.setPos(out.layout.handlesBegin);
            uint32_t handles = 0;
            for (; h.remaining() > 0; ++handles)
                h.H();
            return r.remaining() == 0 && handles == fields && out.layout.textsEnd == out.layout.textsBegin;
        }
        if (!kind || out.dataVersion == int(FileVersion::R2007))
            return false;
        if (kind->walker && !kind->walker(r, FileVersion(out.dataVersion), out.fields))
            return false;
        if (kind->recordWalker && !kind->recordWalker(r, out))
            return false;
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool keptRecordConvertible(const db::ProxyData& pd, uint64_t handle, const db::ResBufChain& acadXData)
{
    KeptConversion c;
    return keptRecordConversion(pd, handle, acadXData, c);
}

bool DwgWriter::Impl::writeKeptObject(const db::ProxyObject* obj)
{
    const db::ProxyData& pd = obj->proxyData();
    const uint64_t handle = obj->getHandle().value();
    KeptConversion c;
    if (asProxy.count(handle) || !keptRecordConversion(pd, handle, obj->xData(QStringLiteral("ACAD")), c))
        return false;
    BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    const bool fixed = pd.objectType < 500 && !c.unwrapped;
    beginObject(fixed ? pd.objectType : classNumber(pd.dxfName, pd.className, pd.appName, pd.proxyFlags, false),
                handle);
    // The round-trip XData of a proxy describes the wrapping, which the 2007 record drops.
    std::vector<db::XDataApp> apps;
    db::XData packed;
    if (c.unwrapped) {
        for (const db::XDataApp& app : obj->xDataApps()) {
            if (app.app.compare(QLatin1String("ACAD"), Qt::CaseInsensitive) != 0)
                apps.push_back(app);
            else if (!c.acadKept.empty())
                apps.push_back({app.app, c.acadKept});
        }
        packed = db::XData::pack(apps);
        eedApps = &packed;
    }
    commonObject(obj);
    eedApps = nullptr;
    copyKeptData(r, c);
    commonObjectHandles(obj);
    copyKeptHandles(r, c);
    endObject();
    return true;
}

void DwgWriter::Impl::copyKeptData(BitReader& r, const KeptConversion& c)
{
    // Texts of older files mean what the reader made of them in the drawing's code page.
    std::unique_ptr<DwgTextDecoder> decoder;
    uint64_t at = c.dataBegin;
    for (const KeptConversion::Field& f : c.fields) {
        copyBits(r, dat, at, f.begin);
        at = f.end;
        if (f.drop)
            continue;
        if (f.zeroDouble) {
            dat.BD(0.0);
        } else if (f.copyEnd > f.copyBegin) {
            copyBits(r, dat, f.copyBegin, f.copyEnd);
        } else if (f.putBits > 0) {
            BitReader p(reinterpret_cast<const uint8_t*>(f.put.constData()), size_t(f.put.size()));
            copyBits(p, dat, 0, f.putBits);
        } else if (f.longValue >= 0) {
            dat.BL(uint32_t(f.longValue));
        } else if (f.shortValue >= 0) {
            dat.BS(uint16_t(f.shortValue));
        } else if (f.colorIndex >= 0) {
            CMC(colorFromIndex(f.colorIndex));
        } else if (!f.encoded.isNull()) {
            if (!decoder)
                decoder = std::make_unique<DwgTextDecoder>(out.codepage);
            T(decoder->decode(f.encoded.constData(), size_t(f.encoded.size())));
        } else {
            T(f.text);
        }
    }
    copyBits(r, dat, at, c.layout.dataEnd);
    if (c.ownTexts)
        copyBits(r, str, c.layout.textsBegin, c.ownTextsEnd ? c.ownTextsEnd : c.layout.textsEnd);
}

void DwgWriter::Impl::copyKeptHandles(BitReader& r, const KeptConversion& c)
{
    if (c.handleInserts.empty()) {
        copyBits(r, hdl, c.layout.handlesBegin, c.layout.handlesEnd);
        return;
    }
    BitReader h(reinterpret_cast<const uint8_t*>(r.data()), r.sizeBytes());
    h.setEnd(c.layout.handlesEnd);
    h.setPos(c.layout.handlesBegin);
    auto insert = c.handleInserts.begin();
    for (size_t index = 0;; ++index) {
        for (; insert != c.handleInserts.end() && insert->before <= index; ++insert)
            hdl.H(unsigned(insert->code), 0);
        if (h.pos() >= c.layout.handlesEnd)
            break;
        const uint64_t from = h.pos();
        h.H();
        copyBits(r, hdl, from, h.pos());
    }
}

namespace dwg_write_kept {

// Where the handles of an entity record of R13 or R14 start: its common data gives their
// place (after the type, handle, XData and graphics).
uint64_t entityHandleStartR14(const db::ProxyData& pd)
{
    BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    r.OT(FileVersion(pd.fileVersion));
    r.H();
    for (;;) {
        const unsigned size = r.BS();
        if (size == 0)
            break;
        r.H();
        r.skip(uint64_t(size) * 8);
    }
    if (r.B())
        r.skip(uint64_t(r.RL()) * 8);
    return r.RL();
}

// Drawing format numbers by FileVersion, as proxies name the format of the data they wrap.
constexpr uint32_t kDrawingFormat[] = {19, 21, 23, 25, 27, 29, 31, 33};

} // namespace dwg_write_kept

bool keptEntityLayout(const db::ProxyData& pd, KeptRecordLayout& out)
{
    if (pd.record.isEmpty() || pd.ownDataBit == 0 || pd.fileVersion < int(FileVersion::R13)
        || pd.fileVersion > int(FileVersion::R2018))
        return false;
    try {
        out.dataBegin = pd.ownDataBit;
        const auto v = FileVersion(pd.fileVersion);
        const uint64_t handleStart = v <= FileVersion::R14 ? entityHandleStartR14(pd) : pd.recordBits;
        if (handleStart > uint64_t(pd.record.size()) * 8 || pd.ownHandlesBit < handleStart)
            return false;
        return splitTexts(pd, v, handleStart, out) && wholeHandles(pd, pd.ownHandlesBit, out);
    } catch (const Error&) {
        return false;
    }
}

namespace dwg_write_kept {

// The fields of a proxy record from `at`: the class number it wraps, and with `out` the
// format of the data and where the data begins. Records of R13 and R14 name the proxy's own
// class first and no format (their data is in the file's format, or the one the round-trip
// XData names); from 2018 on the version and the maintenance version are two fields.
int proxyFields(BitReader& r, const db::ProxyData& pd, KeptProxy* out)
{
    const auto v = FileVersion(pd.fileVersion);
    if (v <= FileVersion::R14) {
        if (int(r.BL()) != pd.objectType)
            return -1;
        const int number = int(r.BL());
        if (out)
            out->dataBegin = r.pos();
        return number;
    }
    const int number = int(r.BL());
    uint32_t format = r.BL();
    if (v >= FileVersion::R2018)
        format = (format & 0xFFFF) | (r.BL() << 16);
    const bool dxf = r.B();
    if (out) {
        out->drawingFormat = format;
        out->dxfData = dxf;
        out->dataBegin = r.pos();
    }
    return number;
}

bool isProxyRecord(const db::ProxyData& pd)
{
    return pd.objectType == kTypeProxyEntity || pd.objectType == kTypeProxyObject;
}

} // namespace dwg_write_kept

int keptProxyClassNumber(const db::ProxyData& pd, uint64_t handle)
{
    if (!isProxyRecord(pd))
        return -1;
    KeptRecordLayout l;
    const bool entity = pd.objectType == kTypeProxyEntity;
    if (entity ? !keptEntityLayout(pd, l) : !keptRecordLayout(pd, handle, l))
        return -1;
    try {
        BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        r.setEnd(l.dataEnd);
        r.setPos(l.dataBegin);
        const int number = proxyFields(r, pd, nullptr);
        return number >= 500 ? number : -1;
    } catch (const Error&) {
        return -1;
    }
}

bool keptProxy(const db::Object* obj, const db::ProxyData& pd, KeptProxy& out)
{
    out = KeptProxy();
    const bool entity = obj->isKindOf<db::Entity>();
    const uint64_t handle = obj->getHandle().value();
    // Only kinds of a class can be proxies; kept records of the fixed types cannot.
    if (pd.dxfName.isEmpty() || pd.dxfName.startsWith(QLatin1String("ACAD_PROXY_"))
        || (pd.objectType < 500 && !isProxyRecord(pd)))
        return false;
    if (entity ? !keptEntityLayout(pd, out.layout) : !keptRecordLayout(pd, handle, out.layout))
        return false;
    out.dataBegin = out.layout.dataBegin;
    out.drawingFormat = kDrawingFormat[pd.fileVersion] | (uint32_t(std::clamp(pd.maintenanceVersion, 0, 0xFFFF)) << 16);
    if (!isProxyRecord(pd))
        return true;
    try {
        BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        r.setEnd(out.layout.dataEnd);
        r.setPos(out.layout.dataBegin);
        if (proxyFields(r, pd, &out) < 500)
            return false;
        if (pd.fileVersion <= int(FileVersion::R14)) {
            db::ResBufChain rest;
            const int wrapped = wrappedDataVersion(obj->xData(QStringLiteral("ACAD")), rest);
            if (wrapped >= 0)
                out.drawingFormat = kDrawingFormat[wrapped];
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool DwgWriter::Impl::writeKeptProxy(const db::Object* obj, const db::ProxyData& pd)
{
    KeptProxy k;
    if (!keptProxy(obj, pd, k))
        return false;
    const auto* e = kindCast<const db::Entity>(obj);
    const int number = classNumber(pd.dxfName, pd.className, pd.appName, pd.proxyFlags, e != nullptr);
    BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    beginObject(e ? kTypeProxyEntity : kTypeProxyObject, obj->getHandle().value());
    if (e) {
        curBare = false;
        curOwner = 0;
        curEntMode = entMode(e);
        commonEntity(e, &pd.graphics);
    } else {
        commonObject(obj);
    }
    dat.BL(uint32_t(number));
    dat.BL(k.drawingFormat);
    dat.B(k.dxfData);
    copyBits(r, dat, k.dataBegin, k.layout.dataEnd);
    // An entity's colour names lead its texts; the header written anew has none.
    uint64_t texts = k.layout.textsBegin;
    if (e && k.layout.textsEnd > texts) {
        const int names = int(!e->color().colorName().isEmpty()) + int(!e->color().bookName().isEmpty());
        BitReader t(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        t.setEnd(k.layout.textsEnd);
        t.setPos(texts);
        for (int i = 0; i < names; ++i)
            t.skip(uint64_t(t.RS()) * 16);
        texts = t.pos();
    }
    copyBits(r, str, texts, k.layout.textsEnd);
    if (e)
        commonEntityHandles(e);
    else
        commonObjectHandles(obj);
    copyBits(r, hdl, k.layout.handlesBegin, k.layout.handlesEnd);
    if (e)
        endEntity(e);
    else
        endObject();
    return true;
}

bool keptEntityConversion(const db::ProxyEntity* entity, KeptConversion& out)
{
    out = KeptConversion();
    const db::ProxyData& pd = entity->proxyData();
    if (pd.fileVersion == int(FileVersion::R2007) || pd.fileVersion < int(FileVersion::R13)
        || pd.fileVersion > int(FileVersion::R2018) || pd.record.isEmpty() || pd.ownDataBit == 0
        || pd.objectType == kTypeProxyEntity)
        return false;
    // Colour names go into the text stream before the entity's own texts; the header
    // written anew has none.
    if (!entity->color().colorName().isEmpty() || !entity->color().bookName().isEmpty())
        return false;
    const KeptKind* kind = keptKindOf(true, pd, pd.fileVersion, false);
    if (!kind)
        return false;
    const auto v = FileVersion(pd.fileVersion);
    try {
        out.dataBegin = pd.ownDataBit;
        out.dataVersion = pd.fileVersion;
        if (!keptEntityLayout(pd, out.layout))
            return false;
        BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
        r.setEnd(out.layout.dataEnd);
        r.setPos(out.layout.dataBegin);
        return (!kind->walker || kind->walker(r, v, out.fields)) && (!kind->recordWalker || kind->recordWalker(r, out));
    } catch (const Error&) {
        return false;
    }
}

bool DwgWriter::Impl::writeKeptEntity(const db::ProxyEntity* e)
{
    KeptConversion c;
    if (asProxy.count(e->getHandle().value()) || !keptEntityConversion(e, c))
        return false;
    const db::ProxyData& pd = e->proxyData();
    BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    const int type =
        pd.objectType >= 500 ? classNumber(pd.dxfName, pd.className, pd.appName, pd.proxyFlags, true) : pd.objectType;
    // As beginEntity, with the entity's own picture kept.
    beginObject(type, e->getHandle().value());
    curBare = false;
    curOwner = 0;
    curEntMode = entMode(e);
    commonEntity(e, &pd.graphics);
    copyKeptData(r, c);
    commonEntityHandles(e);
    copyKeptHandles(r, c);
    endEntity(e);
    return true;
}

const DwgClass* wrappedProxyClass(const db::Object* obj, const std::vector<DwgClass>& classes)
{
    // The application may not be named yet while the objects are read: its items tell.
    for (const db::XDataApp& app : obj->xDataApps()) {
        const db::ResBufChain& items = app.items;
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            if (items[i].restype() != db::kDxfXdAsciiString
                || items[i].getString() != QLatin1String("AcadProxyRoundTripData")
                || items[i + 1].restype() != db::kDxfXdInteger32)
                continue;
            const int64_t number = items[i + 1].getInt64();
            if (number < 500 || number - 500 >= int64_t(classes.size()))
                return nullptr;
            const DwgClass& c = classes[size_t(number - 500)];
            return c.itemClassId == 0x1F3 && !c.dxfName.isEmpty() ? &c : nullptr;
        }
    }
    return nullptr;
}

} // namespace cad::dwg

namespace cad::dwg {

void DwgWriter::Impl::dropKeptWithLostReferences()
{
    // A converted object of a class whose owner or own references go as proxies or are left
    // out goes as a proxy too (a kind goes only where the objects it works with go in the same form);
    // one whose owner is left out goes, and so does any object whose owner is left out,
    // until no written one points at a missing object.
    std::vector<const db::ProxyObject*> kept(keptConverted.begin(), keptConverted.end());
    auto missing = [&](uint64_t h) {
        if (dropped.count(h))
            return true;
        const db::ObjectId id = db->getObjectId(db::Handle(h), false);
        return id.isNull() || id.isErased() || !id.openObject(db::kForRead);
    };
    auto lost = [&](uint64_t h) { return asProxy.count(h) || missing(h); };
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = kept.begin(); it != kept.end();) {
            const db::ProxyObject* p = *it;
            const uint64_t h = p->getHandle().value();
            const std::vector<uint64_t> refs = keptRecordReferences(p->proxyData(), h);
            // (An owner the file names but does not hold is not one the save leaves out.)
            const bool orphan =
                !p->ownerId().isNull() && (dropped.count(p->ownerId().getHandle().value()) || p->ownerId().isErased());
            // Records of the fixed kinds kept unread go back as they were read, references and all.
            const bool fixed = p->proxyData().objectType < 500;
            const bool ownerProxy = !p->ownerId().isNull() && asProxy.count(p->ownerId().getHandle().value());
            if (orphan || (!fixed && (ownerProxy || std::any_of(refs.begin(), refs.end(), lost)))) {
                KeptProxy k;
                if (!orphan && keptProxy(p, p->proxyData(), k)) {
                    asProxy.insert(h);
                } else {
                    dropped.insert(h);
                    ++droppedKinds[p->proxyData().dxfName];
                }
                changed = true;
                it = kept.erase(it);
            } else {
                ++it;
            }
        }
        // Objects owned by one left out go with it (the records a table's data holds, the
        // entities of a block record, the vertices of a polyline); a block's markers are
        // written with it and are not counted.
        if (dropped.empty())
            break;
        for (db::Object* o : inHandleOrder) {
            const uint64_t h = o->getHandle().value();
            if (o->isErased() || o->ownerId().isNull() || dropped.count(h)
                || !dropped.count(o->ownerId().getHandle().value()))
                continue;
            dropped.insert(h);
            const db::ProxyData* pd = nullptr;
            if (const auto* po = kindCast<const db::ProxyObject>(o))
                pd = &po->proxyData();
            else if (const auto* pe = kindCast<const db::ProxyEntity>(o))
                pd = &pe->proxyData();
            const bool marker = pd && (pd->objectType == kTypeBlock || pd->objectType == kTypeEndblk);
            if (!marker)
                ++droppedKinds[pd ? pd->dxfName : QLatin1String(o->isA().dxfName)];
            changed = true;
        }
    }
}

} // namespace cad::dwg
