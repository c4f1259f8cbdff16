/*
 * Holds multiline styles and lays out, edits and draws multilines. Edits to the path, style,
 * scale, justification or closure end in layout(), which turns style offsets into a direction, a
 * miter and one distance along the miter per element at each vertex. Drawing, snapping, extents
 * and exploding then work from those stored parameters through elementPoint() and elementPieces(),
 * not from the style offsets. Data read from storage enters through setStoredData() or
 * setVertexData(), which skip layout() so that stored breaks and fill parameters survive. Colours,
 * linetypes, fill, miters and caps are still looked up in the style when needed.
 */
#include "cad/db/Mline.h"

#include "cad/db/Line.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>
#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(MlineStyle, Object, "AcDbMlineStyle", "MLINESTYLE")
CAD_DB_DEFINE_MEMBERS(Mline, Entity, "AcDbMline", "MLINE")

// ---- MlineStyle ----------------------------------------------------------------------

CAD_DB_SETTER(MlineStyle, setName, const QString&, m_name)
CAD_DB_SETTER(MlineStyle, setDescription, const QString&, m_description)
CAD_DB_SETTER(MlineStyle, setFlags, int, m_flags)
CAD_DB_SETTER(MlineStyle, setFillColor, const cm::Color&, m_fillColor)
CAD_DB_SETTER(MlineStyle, setStartAngle, double, m_startAngle)
CAD_DB_SETTER(MlineStyle, setEndAngle, double, m_endAngle)
CAD_DB_SETTER(MlineStyle, setElements, const std::vector<Element>&, m_elements)

int MlineStyle::addElement(double offset, const cm::Color& color, const ObjectId& linetype)
{
    assertWriteEnabled();
    // The search stops at the first smaller offset, so an equal offset lands after those already
    // there. With {0.5, -0.5}, adding 0.0 stops at -0.5 and returns index 1. This relies on the
    // list already running from largest to smallest.
    auto at = std::find_if(m_elements.begin(), m_elements.end(), [&](const Element& e) { return e.offset < offset; });
    at = m_elements.insert(at, Element{offset, color, linetype});
    return int(at - m_elements.begin());
}

void MlineStyle::setStandard()
{
    // The description and the fill colour are left as they were.
    assertWriteEnabled();
    m_name = QStringLiteral("STANDARD");
    m_flags = 0;
    m_startAngle = m_endAngle = 1.5707963267948966;
    m_elements = {Element{0.5, cm::Color::byLayer(), ObjectId()}, Element{-0.5, cm::Color::byLayer(), ObjectId()}};
}

void MlineStyle::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    for (Element& e : m_elements)
        v.visit(e.linetype, ReferenceKind::HardPointer);
}

// ---- Mline ---------------------------------------------------------------------------

namespace {
// With the normal along Z and the direction along X this gives Y, so positive offsets lie to the
// left of the path seen from the tip of the normal.
ge::Vector3d mlineLeftOf(const ge::Vector3d& normal, const ge::Vector3d& dir) { return normal.crossProduct(dir); }
} // namespace

void Mline::setStyle(const ObjectId& style)
{
    assertWriteEnabled();
    m_style = style;
    layout();
}

void Mline::setJustification(Justification j)
{
    assertWriteEnabled();
    m_justification = j;
    layout();
}

void Mline::setScale(double s)
{
    assertWriteEnabled();
    m_scale = s;
    layout();
}

void Mline::setNormal(const ge::Vector3d& n)
{
    // Checked before write access is asserted, so a rejected normal leaves the object untouched.
    // The stored normal has unit length.
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

void Mline::setFlags(int flags)
{
    assertWriteEnabled();
    // The caller's kHasVertices bit is dropped and worked out from the vertex list. Unlike
    // setClosed(), this runs no layout, so the stored miters stay as they are.
    m_flags = (flags & ~kHasVertices) | (m_vertices.empty() ? 0 : kHasVertices);
}

void Mline::setClosed(bool closed)
{
    assertWriteEnabled();
    m_flags = closed ? (m_flags | kClosed) : (m_flags & ~kClosed);
    // Closing changes the miters of the first and last vertices, which become corners instead of
    // square ends.
    layout();
}

void Mline::setSuppressStartCaps(bool on)
{
    assertWriteEnabled();
    m_flags = on ? (m_flags | kNoStartCaps) : (m_flags & ~kNoStartCaps);
}

void Mline::setSuppressEndCaps(bool on)
{
    assertWriteEnabled();
    m_flags = on ? (m_flags | kNoEndCaps) : (m_flags & ~kNoEndCaps);
}

ge::Point3d Mline::vertexAt(int i) const
{
    if (i < 0 || size_t(i) >= m_vertices.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("multiline vertex %1").arg(i));
    return m_vertices[size_t(i)].point;
}

void Mline::setVertexData(const std::vector<Vertex>& vertices, int numElements)
{
    assertWriteEnabled();
    m_vertices = vertices;
    m_numElements = std::max(0, numElements);
    // Gives every vertex exactly m_numElements parameter sets: missing ones are added empty, which
    // elementPoint() reads as offset 0, and surplus ones are cut off.
    for (Vertex& v : m_vertices)
        v.elements.resize(size_t(m_numElements));
    m_flags = (m_flags & ~kHasVertices) | (m_vertices.empty() ? 0 : kHasVertices);
}

void Mline::setStoredData(const ObjectId& style, Justification j, double scale, const ge::Vector3d& normal, int flags,
                          const std::vector<Vertex>& vertices, int numElements)
{
    assertWriteEnabled();
    m_style = style;
    m_justification = j;
    m_scale = scale;
    // A zero normal is ignored here and the previous one kept, where setNormal() would throw.
    if (!normal.isZeroLength())
        m_normal = normal.normal();
    // Must come before setVertexData(), which corrects the kHasVertices bit within these flags.
    m_flags = flags;
    setVertexData(vertices, numElements);
}

void Mline::appendSeg(const ge::Point3d& p)
{
    assertWriteEnabled();
    Vertex v;
    v.point = p;
    m_vertices.push_back(v);
    m_flags |= kHasVertices;
    // The new vertex has no element parameters yet; layout() fills them and also turns the former
    // last vertex into a mitered corner.
    layout();
}

void Mline::removeLastSeg()
{
    // Removing from an empty multiline does nothing and asks for no write access.
    if (m_vertices.empty())
        return;
    assertWriteEnabled();
    m_vertices.pop_back();
    if (m_vertices.empty())
        m_flags &= ~kHasVertices;
    layout();
}

void Mline::moveVertexAt(int index, const ge::Point3d& p)
{
    // Called for its range check alone: it throws before anything is changed.
    vertexAt(index);
    assertWriteEnabled();
    m_vertices[size_t(index)].point = p;
    layout();
}

std::vector<MlineStyle::Element> Mline::styleElements() const
{
    if (ObjectPtr<MlineStyle> s = m_style.isNull() ? ObjectPtr<MlineStyle>() : m_style.tryOpen<MlineStyle>(kForRead))
        return s->elements();
    // Without its style a multiline keeps two elements a unit apart.
    return {MlineStyle::Element{0.5, cm::Color::byLayer(), ObjectId()},
            MlineStyle::Element{-0.5, cm::Color::byLayer(), ObjectId()}};
}

// Directions, miters and element offsets from the vertices, the style, the scale and the
// justification.
void Mline::layout()
{
    // Element count and parameters are rebuilt from the style, so breaks and fill parameters held
    // by the vertices are replaced.
    const std::vector<MlineStyle::Element> els = styleElements();
    m_numElements = int(els.size());
    const size_t n = m_vertices.size();
    if (n == 0)
        return;
    // Seeded from the first element instead of zero, so a style whose offsets all lie on one side
    // still gets its true extremes.
    double hi = 0.0, lo = 0.0;
    for (size_t i = 0; i < els.size(); ++i) {
        hi = i == 0 ? els[i].offset : std::max(hi, els[i].offset);
        lo = i == 0 ? els[i].offset : std::min(lo, els[i].offset);
    }
    // Moves the chosen outer element onto the path. For offsets 0.5 and -0.5, kTop shifts by -0.5
    // to give 0 and -1, and kBottom shifts by 0.5 to give 1 and 0.
    const double shift = m_justification == kTop ? -hi : m_justification == kBottom ? -lo : 0.0;
    // Two vertices cannot enclose anything, so the closed flag has no effect below three.
    const bool closed = isClosed() && n > 2;
    std::vector<ge::Vector3d> dirs(n, ge::Vector3d(1.0, 0.0, 0.0));
    for (size_t i = 0; i < n; ++i) {
        // The value n stands for "no next vertex", which happens at the last vertex of an open
        // path.
        const size_t j = i + 1 < n ? i + 1 : (closed ? 0 : n);
        ge::Vector3d d = j < n ? m_vertices[j].point - m_vertices[i].point : ge::Vector3d();
        if (j >= n && i > 0)
            d = dirs[i - 1];
        // Coincident vertices take over the previous direction, or X at the start, so that no zero
        // vector is normalised.
        dirs[i] = d.isZeroLength() ? (i > 0 ? dirs[i - 1] : ge::Vector3d(1.0, 0.0, 0.0)) : d.normal();
    }
    for (size_t i = 0; i < n; ++i) {
        Vertex& v = m_vertices[i];
        v.direction = dirs[i];
        const ge::Vector3d left = mlineLeftOf(m_normal, dirs[i]);
        ge::Vector3d miter = left;
        const bool end = !closed && (i == 0 || i + 1 == n);
        if (!end) {
            const ge::Vector3d prev = mlineLeftOf(m_normal, dirs[i == 0 ? n - 1 : i - 1]);
            const ge::Vector3d sum = prev + left;
            // When the path folds straight back the two left vectors cancel, and the miter stays
            // square to the outgoing segment.
            if (!sum.isZeroLength())
                miter = sum.normal();
        } else if (i + 1 == n && n > 1) {
            miter = mlineLeftOf(m_normal, dirs[i - 1]);
        }
        v.miter = miter;
        // Cosine of the angle between the miter and the segment's left side. Dividing by it
        // lengthens the offset so that the element keeps its distance from the path: at a
        // right-angle corner it is about 0.707, so an offset of 1 becomes about 1.414 along the
        // miter.
        double along = miter.dotProduct(left);
        // Avoids dividing by almost zero on a near reversal; the plain offset is used instead.
        if (std::fabs(along) < 1e-9)
            along = 1.0;
        v.elements.assign(els.size(), ElementParams());
        for (size_t e = 0; e < els.size(); ++e)
            v.elements[e].segParams = {(els[e].offset + shift) * m_scale / along, 0.0};
    }
}

ge::Point3d Mline::elementPoint(int element, int vertex) const
{
    // A bad vertex index throws std::out_of_range, while an unknown element or one without
    // parameters falls back to the vertex point itself.
    const Vertex& v = m_vertices.at(size_t(vertex));
    double off = 0.0;
    if (element >= 0 && size_t(element) < v.elements.size() && !v.elements[size_t(element)].segParams.empty())
        off = v.elements[size_t(element)].segParams.front();
    return v.point + v.miter * off;
}

// An element runs from where it crosses the miter of its vertex towards where it crosses
// the next miter. The second parameter is where it starts along its direction; further
// pairs (distance from the start, length) are breaks.
std::vector<std::pair<ge::Point3d, ge::Point3d>> Mline::elementPieces(int element, int vertex) const
{
    std::vector<std::pair<ge::Point3d, ge::Point3d>> out;
    const size_t n = m_vertices.size();
    if (n < 2 || vertex < 0 || size_t(vertex) >= n)
        return out;
    size_t next = size_t(vertex) + 1;
    if (next == n) {
        // The last vertex starts a segment only on a closed path of three or more vertices, the
        // same limit layout() uses.
        if (!isClosed() || n < 3)
            return out;
        next = 0;
    }
    const ge::Point3d a = elementPoint(element, vertex);
    const ge::Point3d b = elementPoint(element, int(next));
    const double len = (b - a).length();
    if (len <= 0.0)
        return out;
    const ge::Vector3d d = (b - a) / len;
    const Vertex& v = m_vertices[size_t(vertex)];
    std::vector<double> p;
    if (element >= 0 && size_t(element) < v.elements.size())
        p = v.elements[size_t(element)].segParams;
    // From here on from never exceeds len, which std::clamp needs as its lower bound below. For a
    // length of 10 and parameters {0.5, 0, 4, 2}, the gap runs from 4 to 6 and the pieces are 0 to
    // 4 and 6 to 10.
    double from = p.size() > 1 ? std::clamp(p[1], 0.0, len) : 0.0;
    // A last value without a partner is ignored.
    for (size_t k = 2; k + 1 < p.size(); k += 2) {
        const double gapStart = std::clamp(p[k], from, len);
        const double gapEnd = std::clamp(p[k] + std::max(0.0, p[k + 1]), gapStart, len);
        if (gapStart > from)
            out.emplace_back(a + d * from, a + d * gapStart);
        from = gapEnd;
    }
    if (len > from)
        out.emplace_back(a + d * from, a + d * len);
    return out;
}

bool Mline::getGeomExtents(ge::Extents3d& ext) const
{
    if (m_vertices.empty())
        return false;
    ext = ge::Extents3d();
    for (int v = 0; v < numVertices(); ++v) {
        // The path vertices count too, even where no element passes through them.
        ext.addPoint(m_vertices[size_t(v)].point);
        for (int e = 0; e < m_numElements; ++e)
            ext.addPoint(elementPoint(e, v));
    }
    return true;
}

void Mline::transformBy(const ge::Matrix3d& x)
{
    // One factor s rescales every stored length below, which holds only for a uniform scale.
    detail::requireUniform(x, "multiline");
    const double s = detail::uniformScale(x);
    const ge::Vector3d n = detail::transformNormal(x, m_normal);
    assertWriteEnabled();
    for (Vertex& v : m_vertices) {
        v.point = x * v.point;
        const ge::Vector3d d = x * v.direction;
        const ge::Vector3d m = x * v.miter;
        if (!d.isZeroLength())
            v.direction = d.normal();
        if (!m.isZeroLength())
            v.miter = m.normal();
        for (ElementParams& e : v.elements) {
            // Offsets, starts and breaks are all lengths, so they grow together and breaks survive
            // a transform without a new layout.
            for (double& p : e.segParams)
                p *= s;
            for (double& p : e.fillParams)
                p *= s;
        }
    }
    m_normal = n;
    // Keeps a later layout() in agreement with the scaled parameters: at twice the size, offset
    // 0.5 with scale 1 is stored as 1.0 and recomputed as 0.5 * 2.
    m_scale *= s;
}

void Mline::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                           ge::Point3dArray& pts) const
{
    for (int v = 0; v < numVertices(); ++v) {
        if (mode == kOsModeEnd) {
            for (int e = 0; e < m_numElements; ++e)
                pts.push_back(elementPoint(e, v));
        } else if (mode == kOsModeMid) {
            for (int e = 0; e < m_numElements; ++e)
                for (const auto& piece : elementPieces(e, v))
                    pts.push_back(piece.first + (piece.second - piece.first) * 0.5);
        }
    }
}

void Mline::getGripPoints(ge::Point3dArray& grips) const
{
    // Grip indices equal vertex indices, which moveGripPointsAt() depends on.
    for (const Vertex& v : m_vertices)
        grips.push_back(v.point);
}

void Mline::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    assertWriteEnabled();
    for (int i : indices)
        if (i >= 0 && size_t(i) < m_vertices.size())
            m_vertices[size_t(i)].point += offset;
    // Runs once after all the moves, since each miter depends on the neighbouring vertices.
    layout();
}

void Mline::explode(EntityPtrArray& out) const
{
    const std::vector<MlineStyle::Element> els = styleElements();
    for (int e = 0; e < m_numElements; ++e)
        for (int v = 0; v < numVertices(); ++v)
            for (const auto& piece : elementPieces(e, v)) {
                auto line = Line::createObject();
                // Comes first so that the element's own colour and linetype can then override the
                // multiline's.
                line->setPropertiesFrom(this);
                if (size_t(e) < els.size()) {
                    // A ByBlock element takes the multiline's colour; if that is ByBlock as well,
                    // nothing is set here.
                    if (!els[size_t(e)].color.isByBlock() || !color().isByBlock())
                        line->setColor(els[size_t(e)].color.isByBlock() ? color() : els[size_t(e)].color);
                    if (!els[size_t(e)].linetype.isNull())
                        line->setLinetype(els[size_t(e)].linetype);
                }
                line->setStartPoint(piece.first);
                line->setEndPoint(piece.second);
                out.push_back(line);
            }
}

bool Mline::worldDraw(gi::WorldDraw* wd) const
{
    const int n = numVertices();
    if (n == 0 || m_numElements == 0)
        return true;
    ObjectPtr<MlineStyle> style = m_style.isNull() ? ObjectPtr<MlineStyle>() : m_style.tryOpen<MlineStyle>(kForRead);
    const std::vector<MlineStyle::Element> els = styleElements();
    const int styleFlags = style ? style->flags() : 0;
    gi::SubEntityTraits& t = wd->subEntityTraits();
    // Saved before any trait changes: these stand in for ByBlock colours and null linetypes and
    // are put back after the elements are drawn.
    const cm::Color own = t.trueColor();
    const ObjectId ownLt = t.lineType();
    // First and last are the outermost elements as long as the style is sorted by offset, as
    // addElement() keeps it.
    const int first = 0, last = m_numElements - 1;
    const bool closed = isClosed() && n > 2;

    if ((styleFlags & MlineStyle::kFillOn) && n > 1) {
        // The area between the outermost elements (a ring when closed).
        ge::Point3dArray outline;
        for (int v = 0; v < n; ++v)
            outline.push_back(elementPoint(first, v));
        const int outer = int(outline.size());
        // Walking the last element backwards makes one continuous outline for an open path. When
        // closed, the same array is passed as two loops of n points each.
        for (int v = n - 1; v >= 0; --v)
            outline.push_back(elementPoint(last, v));
        const gi::FillType fill = t.fillType();
        // Without a style the flags are 0, so this point is reached only with an open one.
        const cm::Color fc = style->fillColor();
        t.setTrueColor(fc.isByBlock() ? own : fc);
        t.setFillType(gi::kFillAlways);
        if (closed) {
            const int sizes[2] = {outer, int(outline.size()) - outer};
            wd->geometry().shell(2, sizes, outline.data());
        } else {
            wd->geometry().polygon(int(outline.size()), outline.data());
        }
        t.setFillType(fill);
    }
    for (int e = 0; e < m_numElements; ++e) {
        const cm::Color c = size_t(e) < els.size() ? els[size_t(e)].color : cm::Color::byLayer();
        t.setTrueColor(c.isByBlock() ? own : c);
        const ObjectId lt = size_t(e) < els.size() ? els[size_t(e)].linetype : ObjectId();
        t.setLineType(lt.isNull() ? ownLt : lt);
        for (int v = 0; v < n; ++v)
            for (const auto& piece : elementPieces(e, v)) {
                const ge::Point3d pts[2] = {piece.first, piece.second};
                wd->geometry().polyline(2, pts);
            }
    }
    t.setTrueColor(own);
    t.setLineType(ownLt);
    auto across = [&](int v) {
        const ge::Point3d pts[2] = {elementPoint(first, v), elementPoint(last, v)};
        wd->geometry().polyline(2, pts);
    };
    if ((styleFlags & MlineStyle::kShowMiters) && m_numElements > 1)
        for (int v = closed ? 0 : 1; v < (closed ? n : n - 1); ++v)
            across(v);
    if (closed || n < 2 || m_numElements < 2)
        return true;
    // Caps: a line across the end, or a half circle joining the outermost elements.
    auto cap = [&](int v, bool square, bool round, const ge::Vector3d& outward) {
        if (square)
            across(v);
        if (round) {
            const ge::Point3d a = elementPoint(first, v), b = elementPoint(last, v);
            // The half circle is centred midway between the outer elements, with half their
            // distance as its radius.
            const ge::Point3d c = a + (b - a) * 0.5;
            const double r = (a - c).length();
            if (r <= 0.0)
                return;
            ge::Vector3d start = a - c;
            // The arc turns about the normal, so normal x start is the way it sets off. With the
            // normal along Z and a start at +Y that is -X, right for the start of a path running
            // along X; at its other end the arc starts from b instead.
            if (m_normal.crossProduct(start).dotProduct(outward) < 0.0)
                start = b - c;
            wd->geometry().circularArc(c, r, m_normal, start.normal(), M_PI);
        }
    };
    if (!suppressStartCaps())
        cap(0, styleFlags & MlineStyle::kStartSquareCap, styleFlags & MlineStyle::kStartRoundCap,
            -m_vertices.front().direction);
    if (!suppressEndCaps())
        cap(n - 1, styleFlags & MlineStyle::kEndSquareCap, styleFlags & MlineStyle::kEndRoundCap,
            m_vertices[size_t(n - 2)].direction);
    return true;
}

void Mline::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_style, ReferenceKind::HardPointer);
}

} // namespace cad::db
