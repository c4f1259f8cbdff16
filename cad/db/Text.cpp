/*
 * Lays out a single line of text, fits it to its alignment and places it in the world. place() is
 * the hub: it resolves the style, measures the displayed string and builds the matrix and box that
 * layout(), localFrame(), adjustAlignment(), getGeomExtents() and transformBy() work from. It
 * keeps no result between calls, so it reflects the members as they are at that moment. Outside
 * the default, aligned and fitted modes the position is derived from the alignment point;
 * setHeight() and setWidthFactor() do not refresh it, adjustAlignment() does.
 */
#include "cad/db/Text.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/detail/Setters.h"
#include "cad/db/detail/TextFrame.h"
#include "cad/text/FontManager.h"

#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Text, Entity, "AcDbText", "TEXT")

CAD_DB_SETTER(Text, setPosition, const ge::Point3d&, m_position)
CAD_DB_SETTER(Text, setAlignmentPoint, const ge::Point3d&, m_alignmentPoint)
CAD_DB_SETTER(Text, setHorizontalMode, TextHorzMode, m_horzMode)
CAD_DB_SETTER(Text, setVerticalMode, TextVertMode, m_vertMode)
CAD_DB_SETTER(Text, setTextString, const QString&, m_text)
CAD_DB_SETTER(Text, setOblique, double, m_oblique)
CAD_DB_SETTER(Text, setRotation, double, m_rotation)
CAD_DB_SETTER(Text, setTextStyle, const ObjectId&, m_textStyle)
CAD_DB_SETTER(Text, setThickness, double, m_thickness)
CAD_DB_SETTER(Text, setGenerationFlags, int, m_generation)

namespace detail {

// Tries the given style, then the drawing's current one, then Standard. An erased style is passed
// over like a null one; without a database the result is a null id.
ObjectId effectiveTextStyle(const ObjectId& style, const Database* db)
{
    if (style.isValid() && !style.isErased())
        return style;
    if (!db)
        return ObjectId();
    ObjectId cur = db->getTEXTSTYLE();
    if (cur.isValid() && !cur.isErased())
        return cur;
    return db->getTextStyleStandardId();
}

} // namespace detail

// Assigns the members directly under one write check. A data member added to Text must be added
// here too, or copies lose it.
void Text::copyTextDataFrom(const Text& o)
{
    assertWriteEnabled();
    m_position = o.m_position;
    m_alignmentPoint = o.m_alignmentPoint;
    m_horzMode = o.m_horzMode;
    m_vertMode = o.m_vertMode;
    m_text = o.m_text;
    m_height = o.m_height;
    m_widthFactor = o.m_widthFactor;
    m_oblique = o.m_oblique;
    m_rotation = o.m_rotation;
    m_textStyle = o.m_textStyle;
    m_normal = o.m_normal;
    m_thickness = o.m_thickness;
    m_generation = o.m_generation;
}

void Text::setHeight(double h)
{
    // The negated test also refuses NaN, which h <= 0.0 would let through.
    if (!(h > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("the text height must be above 0"));
    assertWriteEnabled();
    m_height = h;
}

void Text::setWidthFactor(double f)
{
    if (!(f > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("the width factor must be above 0"));
    assertWriteEnabled();
    m_widthFactor = f;
}

void Text::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    // Kept at unit length because direction() projects with it and getGeomExtents() multiplies it
    // by the thickness.
    m_normal = n.normal();
}

void Text::mirrorInX(bool on)
{
    assertWriteEnabled();
    // Touches bit 2 alone: flags 6 become 4 when switched off, so upside down stays set.
    m_generation = on ? (m_generation | 2) : (m_generation & ~2);
}

void Text::mirrorInY(bool on)
{
    assertWriteEnabled();
    m_generation = on ? (m_generation | 4) : (m_generation & ~4);
}

ge::Point3d Text::anchorPoint() const
{
    if (isDefaultAlignment() || m_horzMode == kTextAlign || m_horzMode == kTextFit)
        return m_position;
    return m_alignmentPoint;
}

ge::Vector3d Text::direction() const
{
    if (m_horzMode == kTextAlign || m_horzMode == kTextFit) {
        ge::Vector3d d = m_alignmentPoint - m_position;
        // Drops the part along the normal so that the baseline lies in the text's plane.
        // Coinciding points leave no direction, and the rotation is used instead.
        d -= m_normal * d.dotProduct(m_normal);
        if (!d.isZeroLength())
            return d.normal();
    }
    return detail::directionOfAngle(m_normal, m_rotation);
}

Text::Placed Text::place() const
{
    Placed out;
    const Database* db = database();
    ObjectId styleId = detail::effectiveTextStyle(m_textStyle, db);
    ObjectPtr<TextStyleTableRecord> style = styleId.tryOpen<TextStyleTableRecord>(kForRead);
    if (!db)
        db = styleId.database(); // a text outside any database measures with its style's drawing
    text::CharFormat base;
    // The style goes in first so that the text's own height, width factor and oblique angle, set
    // next, win over it.
    text::styleFontOf(textStyleDataOf(style.get()), base);
    base.height = m_height;
    base.widthFactor = m_widthFactor;
    base.oblique = m_oblique;
    out.layout = text::layoutLine(text::parseTextString(displayString(), base), db);

    const double w = out.layout.actualWidth;
    double sx = 1.0, sy = 1.0;
    if (m_horzMode == kTextAlign || m_horzMode == kTextFit) {
        double len = (m_alignmentPoint - m_position).length();
        // Guards the division: empty text or coinciding points keep a scale of 1. With a width of
        // 4 and points 8 apart, sx is 2; aligned text also doubles its height, fitted text keeps
        // it.
        if (len > 0.0 && w > 0.0) {
            sx = len / w;
            sy = m_horzMode == kTextAlign ? sx : 1.0;
        }
    }
    const double ws = w * sx, hs = m_height * sy;
    double ax = 0.0, ay = 0.0;
    switch (m_horzMode) {
    case kTextCenter:
    case kTextMid: ax = ws * 0.5; break;
    case kTextRight: ax = ws; break;
    default: break;
    }
    // Middle mode centres on half the height and ignores the vertical mode; aligned and fitted
    // texts stay on the baseline.
    if (m_horzMode == kTextMid) {
        ay = hs * 0.5;
    } else if (m_horzMode != kTextAlign && m_horzMode != kTextFit) {
        switch (m_vertMode) {
        case kTextBottom: {
            const text::FontFace* face = text::FontManager::instance().face(base, db);
            // Negative, so the baseline is lifted until the descent rests on the anchor: ratio
            // 0.2, 1.5 em per height and height 10 give -3, a baseline 3 above it.
            ay = -face->descentRatio() * face->emPerHeight() * hs;
            break;
        }
        case kTextVertMid: ay = hs * 0.5; break;
        case kTextTop: ay = hs; break;
        default: break;
        }
    }
    const double fx = isMirroredInX() ? -1.0 : 1.0;
    const double fy = isMirroredInY() ? -1.0 : 1.0;
    const detail::TextFrame frame = textFrame();
    // Applies right to left: stretch, move the aligned point to the origin, mirror, go to world.
    // Mirroring after the move keeps the anchor fixed.
    out.localToWorld = detail::frameToWorld(frame) * ge::Matrix3d::scaling(ge::Scale3d(fx, fy, 1.0))
                       * ge::Matrix3d::translation(ge::Vector3d(-ax, -ay, 0.0))
                       * ge::Matrix3d::scaling(ge::Scale3d(sx, sy, 1.0));
    // Mirroring swaps the ends, hence the min and max below. Right-aligned text 4 wide spans -4 to
    // 0, and 0 to 4 when backwards.
    double x0 = -ax * fx, x1 = (ws - ax) * fx, y0 = -ay * fy, y1 = (hs - ay) * fy;
    out.frame =
        ge::Extents2d(ge::Point2d(std::min(x0, x1), std::min(y0, y1)), ge::Point2d(std::max(x0, x1), std::max(y0, y1)));
    return out;
}

detail::TextFrame Text::textFrame() const
{
    detail::TextFrame frame;
    frame.anchor = anchorPoint();
    frame.normal = m_normal;
    frame.xAxis = direction();
    // Aligned and fitted texts advance from the position to the alignment point.
    if ((m_horzMode == kTextAlign || m_horzMode == kTextFit) && isMirroredInX())
        frame.xAxis = -frame.xAxis;
    frame.yAxis = m_normal.crossProduct(frame.xAxis).normal();
    return frame;
}

text::TextLayout Text::layout() const
{
    Placed p = place();
    p.layout.transformBy(p.localToWorld);
    return p.layout;
}

ge::Extents2d Text::localFrame() const { return place().frame; }

void Text::adjustAlignment()
{
    // In these modes the position is given, not derived, so it must not be overwritten.
    if (isDefaultAlignment() || m_horzMode == kTextAlign || m_horzMode == kTextFit)
        return;
    Placed p = place();
    // The layout's origin is the start of the baseline. Unrotated right-aligned text 10 wide with
    // its alignment point at x 20 gets position x 10.
    ge::Point3d start = p.localToWorld * ge::Point3d(0.0, 0.0, 0.0);
    if (!start.isEqualTo(m_position, ge::Tol(1e-12, 1e-12)))
        setPosition(start);
}

void Text::setDatabaseDefaults(Database* db)
{
    Entity::setDatabaseDefaults(db);
    if (!db)
        return;
    m_textStyle = db->getTEXTSTYLE();
    double size = db->getTEXTSIZE();
    if (auto style = m_textStyle.tryOpen<TextStyleTableRecord>(kForRead)) {
        // A style with a text size above 0 overrides TEXTSIZE: 2.5 in the drawing and 5 in the
        // style give 5. If neither is above 0, the height stays as it was.
        if (style->textSize() > 0.0)
            size = style->textSize();
        m_widthFactor = style->xScale() > 0.0 ? style->xScale() : 1.0;
        m_oblique = style->obliquingAngle();
    }
    if (size > 0.0)
        m_height = size;
}

bool Text::getGeomExtents(ge::Extents3d& extents) const
{
    Placed p = place();
    ge::Extents2d box = p.layout.extents.isValidExtents() ? p.layout.extents : ge::Extents2d();
    if (!box.isValidExtents())
        return false;
    ge::Extents3d e;
    const ge::Point2d& a = box.minPoint();
    const ge::Point2d& b = box.maxPoint();
    // All four corners are needed, since under rotation two opposite ones no longer bound the box.
    const ge::Point3d corners[4] = {{a.x, a.y, 0.0}, {b.x, a.y, 0.0}, {b.x, b.y, 0.0}, {a.x, b.y, 0.0}};
    for (const ge::Point3d& c : corners) {
        ge::Point3d w = p.localToWorld * c;
        e.addPoint(w);
        if (m_thickness != 0.0)
            e.addPoint(w + m_normal * m_thickness);
    }
    extents = e;
    return true;
}

bool Text::keepsReadableUnderMirror() const
{
    const Database* db = database();
    return db ? !db->getMIRRTEXT() : true;
}

void Text::transformBy(const ge::Matrix3d& x)
{
    // The placement, length and mirror sign must be taken before any member changes, as they
    // describe the old geometry.
    Placed p = place();
    const bool alignFit = m_horzMode == kTextAlign || m_horzMode == kTextFit;
    const double len = (m_alignmentPoint - m_position).length();
    const double fxOld = isMirroredInX() ? -1.0 : 1.0;
    detail::TextFrameResult r = detail::transformTextFrame(textFrame(), x, p.frame, keepsReadableUnderMirror());
    assertWriteEnabled();
    ge::Vector3d dir = r.frame.xAxis;
    if (r.backwards) {
        // Reversing the axis and toggling the backwards bit cancel out along the baseline, so the
        // glyphs keep their run.
        dir = -dir;
        m_generation ^= 2;
    }
    m_normal = r.frame.normal;
    m_height *= r.scale;
    m_thickness *= r.scale;
    if (alignFit) {
        // textFrame() reverses the axis of backwards text; the old sign turns it back towards the
        // alignment point. The new flag may already be toggled.
        ge::Vector3d advance = r.frame.xAxis * fxOld;
        m_position = r.frame.anchor;
        m_alignmentPoint = m_position + advance * (len * r.scale);
        m_rotation = detail::angleOfDirection(m_normal, advance);
        return;
    }
    m_rotation = detail::angleOfDirection(m_normal, dir);
    if (isDefaultAlignment()) {
        // How far the anchor ended up from the plainly transformed position. The unused alignment
        // point takes the same shift, computed before m_position is overwritten.
        ge::Vector3d shift = r.frame.anchor - x * m_position;
        m_alignmentPoint = x * m_alignmentPoint + shift;
        m_position = r.frame.anchor;
    } else {
        m_alignmentPoint = r.frame.anchor;
        m_position = x * m_position;
        // Runs last because it measures with the new normal, height, rotation and alignment point.
        adjustAlignment();
    }
}

void Text::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                          ge::Point3dArray& pts) const
{
    if (mode == kOsModeIns)
        pts.push_back(anchorPoint());
}

void Text::getGripPoints(ge::Point3dArray& g) const
{
    // moveGripPointsAt() relies on this order: 0 is the anchor, 1 the far end of aligned and
    // fitted texts.
    g.push_back(anchorPoint());
    if (m_horzMode == kTextAlign || m_horzMode == kTextFit)
        g.push_back(m_alignmentPoint);
}

void Text::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    assertWriteEnabled();
    const bool alignFit = m_horzMode == kTextAlign || m_horzMode == kTextFit;
    for (int i : indices) {
        if (i == 0) {
            // Moving one end of an aligned or fitted text changes its length and direction; other
            // texts move both points and keep their shape. An index given twice moves twice.
            m_position += offset;
            if (!alignFit)
                m_alignmentPoint += offset;
        } else if (i == 1 && alignFit) {
            m_alignmentPoint += offset;
        }
    }
}

bool Text::worldDraw(gi::WorldDraw* wd) const
{
    text::TextLayout l = layout();
    text::drawLayout(l, wd);
    return true;
}

void Text::subClose()
{
    Entity::subClose();
    // Fills in a missing style only when open for writing; otherwise it stays null and place()
    // resolves it for each use.
    if (m_textStyle.isNull() && isDatabaseResident() && isWriteEnabled())
        if (Database* db = database())
            m_textStyle = detail::effectiveTextStyle(ObjectId(), db);
}

void Text::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_textStyle, ReferenceKind::HardPointer);
}

} // namespace cad::db
