/*
 * Implements a multi-line text entity: its setters, a measured layout with a one-entry cache, and
 * the extents, transforms and drawing built on that layout. Text is laid out in its own plane with
 * the attachment point at the origin, and planeToWorld() carries the result to world space. Code
 * that needs only sizes asks layoutMetrics(), which answers from the cache while the stored key
 * still matches; worldDraw() and layout() need the laid-out text itself and go through
 * localLayout(). Setters never clear the cache, because each lookup compares the key with the
 * present state. Range checks come before any member changes, so a rejected value leaves the text
 * as it was.
 */
#include "cad/db/MText.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/db/detail/Setters.h"
#include "cad/db/detail/TextFrame.h"
#include "cad/text/FontManager.h"

#include <thread>

namespace cad::db {

namespace mtextlayout {

// Looks at the record in place, without opening it. A missing or erased object, or one of another
// class, gives nullptr, which the layout code takes as "no style". The pointer is borrowed, so the
// cache copies the style's values instead of keeping it.
const TextStyleTableRecord* textStyleOf(const ObjectId& id)
{
    Object* o = id.objectPointer();
    if (!o || o->isErased() || !o->isKindOf<TextStyleTableRecord>())
        return nullptr;
    return static_cast<const TextStyleTableRecord*>(o);
}

bool sameString(const QString& a, const QString& b) { return text::sameFontString(a, b); }

} // namespace mtextlayout

CAD_DB_DEFINE_MEMBERS(MText, Entity, "AcDbMText", "MTEXT")

CAD_DB_SETTER(MText, setLocation, const ge::Point3d&, m_location)
CAD_DB_SETTER(MText, setContents, const QString&, m_contents)
CAD_DB_SETTER(MText, setRectHeight, double, m_rectHeight)
CAD_DB_SETTER(MText, setFlowDirection, FlowDirection, m_flow)
CAD_DB_SETTER(MText, setTextStyle, const ObjectId&, m_textStyle)
const MText::Rare MText::RarePart::kNone;

// Replaces all bits at once, unlike setBackgroundFill(), which changes one.
void MText::setBackgroundFlags(int flags)
{
    assertWriteEnabled();
    m_rare.set(&Rare::bgFlags, flags);
}

void MText::setBackgroundFillColor(const cm::Color& c)
{
    assertWriteEnabled();
    m_rare.set(&Rare::bgColor, c);
}

void MText::setBackgroundTransparency(uint32_t t)
{
    assertWriteEnabled();
    m_rare.set(&Rare::bgTransparency, t);
}

// The reference points into the rare part or to the shared defaults. Setting any rare member can
// free that part, so take a copy before calling such a setter, as transformBy() does.
const MText::Columns& MText::columns() const { return m_rare.get().columns; }

void MText::setColumns(const Columns& c)
{
    assertWriteEnabled();
    m_rare.set(&Rare::columns, c);
}

QString MText::text() const { return text::mtextToPlainText(m_contents); }

void MText::setTextHeight(double h)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(h > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("the text height must be above 0"));
    assertWriteEnabled();
    m_height = h;
}

void MText::setWidth(double w)
{
    if (w < 0.0)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("the width must not be negative"));
    assertWriteEnabled();
    m_width = w;
}

void MText::setAttachment(AttachmentPoint a)
{
    if (a < kTopLeft || a > kBottomRight)
        throw Error(ErrorCode::OutOfRange, QStringLiteral("attachment point out of range"));
    assertWriteEnabled();
    m_attachment = a;
}

void MText::setAttachmentMovingLocation(AttachmentPoint a)
{
    if (a < kTopLeft || a > kBottomRight)
        throw Error(ErrorCode::OutOfRange, QStringLiteral("attachment point out of range"));
    // Measured with the old attachment. The point of this frame where the new attachment lies
    // becomes the location: in a frame from (0, -2) to (10, 0), fractions of 0.5 and 0.5 give (5,
    // -1).
    const LayoutMetrics l = layoutMetrics();
    const ge::Extents2d& f = l.frame;
    auto pointOf = [&](int att) {
        double x = f.minPoint().x + (f.maxPoint().x - f.minPoint().x) * text::attachmentFractionX(att);
        double y = f.minPoint().y + (f.maxPoint().y - f.minPoint().y) * text::attachmentFractionY(att);
        return ge::Point3d(x, y, 0.0);
    };
    // Must be computed before the members change, since planeToWorld() reads the old m_location.
    ge::Point3d target = planeToWorld() * pointOf(a);
    assertWriteEnabled();
    m_attachment = a;
    m_location = target;
}

void MText::setDirection(const ge::Vector3d& d)
{
    // Removes the part of d along the normal, which works because the normal has unit length. With
    // normal (0, 0, 1), d = (3, 0, 4) leaves (3, 0, 0) and is stored as (1, 0, 0); a d parallel to
    // the normal leaves nothing and is refused.
    ge::Vector3d v = d - normal() * d.dotProduct(normal());
    if (v.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("the direction must lie in the text's plane"));
    assertWriteEnabled();
    m_direction = v.normal();
}

double MText::rotation() const { return detail::angleOfDirection(normal(), m_direction); }

void MText::setRotation(double angle)
{
    assertWriteEnabled();
    m_direction = detail::directionOfAngle(normal(), angle);
}

void MText::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    const ge::Vector3d unit = n.normal();
    // Compared exactly, without a tolerance: only an identical normal may skip the update. The
    // skip spares the direction a trip through an angle and back, which could round it.
    if (unit.x == normal().x && unit.y == normal().y && unit.z == normal().z) {
        // The direction already lies in this plane.
        assertWriteEnabled();
        return;
    }
    // Read while the old normal is still set. The direction is then rebuilt at this same angle in
    // the new plane, which keeps it perpendicular to the new normal.
    double angle = rotation();
    assertWriteEnabled();
    m_rare.set(&Rare::normal, unit);
    m_direction = detail::directionOfAngle(normal(), angle);
}

void MText::setLineSpacingStyle(int style)
{
    assertWriteEnabled();
    // Any value other than kExactly becomes kAtLeast; nothing is raised.
    m_lineSpacingStyle = style == text::kExactly ? text::kExactly : text::kAtLeast;
}

void MText::setLineSpacingFactor(double f)
{
    if (!(f >= 0.25 && f <= 4.0))
        throw Error(ErrorCode::OutOfRange, QStringLiteral("line spacing factor out of range (0.25 to 4)"));
    assertWriteEnabled();
    m_lineSpacingFactor = f;
}

void MText::setBackgroundFill(bool on)
{
    assertWriteEnabled();
    const int flags = backgroundFlags();
    // Other bits survive: flags 2 become 3 when switched on, and 3 goes back to 2 when switched
    // off.
    m_rare.set(&Rare::bgFlags, on ? (flags | kBackgroundFill) : (flags & ~kBackgroundFill));
}

void MText::setBackgroundScaleFactor(double s)
{
    if (!(s >= 1.0 && s <= 5.0))
        throw Error(ErrorCode::OutOfRange, QStringLiteral("background scale factor out of range (1 to 5)"));
    assertWriteEnabled();
    m_rare.set(&Rare::bgScale, s);
}

MText::LayoutSource MText::layoutSource() const
{
    LayoutSource src;
    src.fontGeneration = text::FontManager::instance().generation();
    src.db = database();
    // A usable id settles the style here, even if textStyleOf() then returns nullptr. Only an
    // invalid or erased id falls back to the database's effective style, and without a database
    // the style stays null.
    if (m_textStyle.isValid() && !m_textStyle.isErased()) {
        src.style = mtextlayout::textStyleOf(m_textStyle);
        if (!src.db)
            src.db = m_textStyle.database(); // a text outside any database measures with its style's drawing
    } else if (src.db) {
        src.style = mtextlayout::textStyleOf(detail::effectiveTextStyle(ObjectId(), src.db));
    }
    return src;
}

// Flow direction, box height and columns are not passed on, so changing them needs no new layout.
// An input added here must also go into LayoutKey, find() and store(), or stale metrics would be
// returned.
text::MTextParams MText::layoutParams(const LayoutSource& src) const
{
    text::MTextParams params;
    params.height = m_height;
    params.referenceWidth = m_width;
    params.attachment = m_attachment;
    params.lineSpacingFactor = m_lineSpacingFactor;
    params.lineSpacingStyle = m_lineSpacingStyle;
    params.base = text::baseFormat(textStyleDataOf(src.style), m_height);
    return params;
}

// Lays out on every call, since the cache keeps metrics but no laid-out text.
text::TextLayout MText::localLayout() const
{
    const LayoutSource src = layoutSource();
    text::TextLayout l = text::layoutMText(m_contents, layoutParams(src), src.db);
    LayoutMetrics kept;
    // The metrics come free with this layout, so they are kept for layoutMetrics(). An entry that
    // already matches is left alone, which saves copying the key again.
    if (!m_layoutCache.find(*this, src, kept))
        m_layoutCache.store(*this, src, LayoutMetrics{l.actualWidth, l.actualHeight, l.lineCount, l.frame, l.extents});
    return l;
}

// The lock is not held during the layout itself. Two threads may both miss and both lay out; with
// equal inputs it does not matter whose entry stays. The result is a copy because another thread
// may replace the entry at any moment.
MText::LayoutMetrics MText::layoutMetrics() const
{
    const LayoutSource src = layoutSource();
    LayoutMetrics m;
    if (m_layoutCache.find(*this, src, m))
        return m;
    const text::TextLayout l = text::layoutMText(m_contents, layoutParams(src), src.db);
    m = LayoutMetrics{l.actualWidth, l.actualHeight, l.lineCount, l.frame, l.extents};
    m_layoutCache.store(*this, src, m);
    return m;
}

MText::LayoutCache::LayoutCache(const LayoutCache& other)
{
    // Only the source needs locking: no other thread can see the new object yet, and its own
    // m_busy starts out false.
    other.lock();
    if (other.m_entry)
        m_entry = std::make_unique<Entry>(*other.m_entry);
    other.unlock();
}

MText::LayoutCache& MText::LayoutCache::operator=(const LayoutCache& other)
{
    if (this == &other)
        return *this;
    // Copies under the source's lock and releases it before taking its own. Two locks are never
    // held together, so a = b and b = a on two threads cannot deadlock.
    other.lock();
    std::unique_ptr<Entry> entry = other.m_entry ? std::make_unique<Entry>(*other.m_entry) : nullptr;
    other.unlock();
    lock();
    m_entry.swap(entry);
    unlock();
    return *this;
}

void MText::LayoutCache::lock() const
{
    // The exchange takes the lock; the inner loop only reads while waiting, which spares the
    // shared cache line from repeated writes. Acquire pairs with the release in unlock(), making
    // the last holder's entry visible. The lock is not reentrant: a holder calling lock() again
    // would spin forever.
    while (m_busy.exchange(true, std::memory_order_acquire))
        while (m_busy.load(std::memory_order_relaxed))
            std::this_thread::yield();
}

bool MText::LayoutCache::find(const MText& t, const LayoutSource& src, LayoutMetrics& out) const
{
    using mtextlayout::sameString;
    const TextStyleTableRecord* st = src.style;
    const HostAppServices* services = src.db ? src.db->appServices() : nullptr;
    lock();
    if (!m_entry) {
        unlock();
        return false;
    }
    const LayoutKey& k = m_entry->key;
    // The key's pointers are only compared, never followed, so a database that is gone does no
    // harm here. The file name also tells apart a renamed database, or a new one at the same
    // address under another name.
    bool hit = k.fontGeneration == src.fontGeneration && k.db == src.db && k.services == services
               && k.height == t.m_height && k.width == t.m_width && k.lineSpacingFactor == t.m_lineSpacingFactor
               && k.attachment == int(t.m_attachment) && k.lineSpacingStyle == t.m_lineSpacingStyle
               && k.hasStyle == (st != nullptr) && sameString(k.contents, t.m_contents)
               && (!src.db || sameString(k.dbFile, src.db->getFilename()));
    // Style values are compared rather than the record's identity, so an edited style misses
    // without having to notify its texts, and a different style with equal values still hits.
    if (hit && st)
        hit = k.bold == st->isBold() && k.italic == st->isItalic() && k.xScale == st->xScale()
              && k.oblique == st->obliquingAngle() && sameString(k.fontFile, st->fileName())
              && sameString(k.bigFontFile, st->bigFontFileName()) && sameString(k.typeface, st->typeface());
    if (hit)
        out = m_entry->metrics;
    unlock();
    return hit;
}

void MText::LayoutCache::store(const MText& t, const LayoutSource& src, const LayoutMetrics& m) const
{
    LayoutKey k;
    k.contents = t.m_contents;
    k.height = t.m_height;
    k.width = t.m_width;
    k.lineSpacingFactor = t.m_lineSpacingFactor;
    k.attachment = int(t.m_attachment);
    k.lineSpacingStyle = t.m_lineSpacingStyle;
    // Without a style these fields keep their defaults; find() skips them when there is no style.
    if (const TextStyleTableRecord* st = src.style) {
        k.hasStyle = true;
        k.bold = st->isBold();
        k.italic = st->isItalic();
        k.fontFile = st->fileName();
        k.bigFontFile = st->bigFontFileName();
        k.typeface = st->typeface();
        k.xScale = st->xScale();
        k.oblique = st->obliquingAngle();
    }
    k.db = src.db;
    if (src.db) {
        k.services = src.db->appServices();
        k.dbFile = src.db->getFilename();
    }
    k.fontGeneration = src.fontGeneration;
    // Allocated before locking, and the swapped-out entry is freed after unlocking, so the lock
    // covers just a pointer swap.
    auto entry = std::make_unique<Entry>(Entry{std::move(k), m});
    lock();
    m_entry.swap(entry);
    unlock();
}

ge::Matrix3d MText::planeToWorld() const
{
    // Completes a right-handed frame: normal (0, 0, 1) and direction (0, 1, 0) give y = (-1, 0,
    // 0), so local (2, 0) lands 2 units along world Y from the location.
    ge::Vector3d y = normal().crossProduct(m_direction).normal();
    return ge::Matrix3d::coordSystem(m_location, m_direction, y, normal());
}

text::TextLayout MText::layout() const
{
    text::TextLayout l = localLayout();
    l.transformBy(planeToWorld());
    return l;
}

double MText::actualWidth() const { return layoutMetrics().actualWidth; }

double MText::actualHeight() const { return layoutMetrics().actualHeight; }

ge::Point3dArray MText::boundingPoints() const
{
    const LayoutMetrics l = layoutMetrics();
    const ge::Matrix3d m = planeToWorld();
    const ge::Point2d& a = l.frame.minPoint();
    const ge::Point2d& b = l.frame.maxPoint();
    return {m * ge::Point3d(a.x, a.y, 0.0), m * ge::Point3d(b.x, a.y, 0.0), m * ge::Point3d(b.x, b.y, 0.0),
            m * ge::Point3d(a.x, b.y, 0.0)};
}

void MText::setDatabaseDefaults(Database* db)
{
    Entity::setDatabaseDefaults(db);
    if (!db)
        return;
    m_textStyle = db->getTEXTSTYLE();
    // The style's own size wins over TEXTSIZE, and if neither is above 0 the present height stays.
    // With TEXTSIZE 2.5, a style size of 0 gives 2.5 and a style size of 5 gives 5.
    double size = db->getTEXTSIZE();
    if (auto style = m_textStyle.tryOpen<TextStyleTableRecord>(kForRead))
        if (style->textSize() > 0.0)
            size = style->textSize();
    if (size > 0.0)
        m_height = size;
}

bool MText::getGeomExtents(ge::Extents3d& extents) const
{
    const LayoutMetrics l = layoutMetrics();
    // Nothing measurable: the caller's extents stay untouched.
    if (!l.extents.isValidExtents())
        return false;
    const ge::Matrix3d m = planeToWorld();
    const ge::Point2d& a = l.extents.minPoint();
    const ge::Point2d& b = l.extents.maxPoint();
    ge::Extents3d e;
    // All four corners are needed once the text is rotated. At 45 degrees the opposite corners (0,
    // 0) and (10, 10) of a square both fall on x = 0 and alone would give a box without width.
    e.addPoint(m * ge::Point3d(a.x, a.y, 0.0));
    e.addPoint(m * ge::Point3d(b.x, a.y, 0.0));
    e.addPoint(m * ge::Point3d(b.x, b.y, 0.0));
    e.addPoint(m * ge::Point3d(a.x, b.y, 0.0));
    extents = e;
    return true;
}

void MText::transformBy(const ge::Matrix3d& x)
{
    detail::TextFrame frame;
    frame.anchor = m_location;
    frame.xAxis = m_direction;
    frame.normal = normal();
    frame.yAxis = normal().crossProduct(m_direction).normal();
    // Multi-line text always stays readable.
    detail::TextFrameResult r = detail::transformTextFrame(frame, x, layoutMetrics().frame, true);
    assertWriteEnabled();
    m_location = r.frame.anchor;
    m_direction = r.frame.xAxis;
    m_rare.set(&Rare::normal, r.frame.normal);
    m_height *= r.scale;
    // A width of 0 stays 0, so unwrapped text remains unwrapped.
    m_width *= r.scale;
    m_rectHeight *= r.scale;
    if (columns() != Columns()) {
        // A copy is scaled, since columns() gives read-only access to the stored data.
        Columns c = columns();
        c.width *= r.scale;
        c.gutter *= r.scale;
        for (double& h : c.heights)
            h *= r.scale;
        m_rare.set(&Rare::columns, c);
    }
}

void MText::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                           ge::Point3dArray& pts) const
{
    if (mode == kOsModeIns)
        pts.push_back(m_location);
}

void MText::getGripPoints(ge::Point3dArray& g) const { g.push_back(m_location); }

void MText::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    for (int i : indices) {
        // The location is the sole grip, so other indices are ignored.
        if (i == 0) {
            assertWriteEnabled();
            m_location += offset;
        }
    }
}

bool MText::worldDraw(gi::WorldDraw* wd) const
{
    text::TextLayout l = localLayout();
    const ge::Matrix3d m = planeToWorld();
    const Rare& rare = m_rare.get();
    if ((rare.bgFlags & kBackgroundFill) && l.frame.isValidExtents()) {
        // Extra space on each side, in proportion to the text height: scale 1.5 at height 2 gives
        // 1, and scale 1 gives none.
        const double margin = (rare.bgScale - 1.0) * m_height;
        const ge::Point2d& a = l.frame.minPoint();
        const ge::Point2d& b = l.frame.maxPoint();
        ge::Point3d pts[4] = {
            m * ge::Point3d(a.x - margin, a.y - margin, 0.0), m * ge::Point3d(b.x + margin, a.y - margin, 0.0),
            m * ge::Point3d(b.x + margin, b.y + margin, 0.0), m * ge::Point3d(a.x - margin, b.y + margin, 0.0)};
        gi::SubEntityTraits& t = wd->subEntityTraits();
        // Colour and fill type are saved and put back after the polygon, so that the text drawn
        // next keeps its own. The background goes first to lie beneath the text.
        const cm::Color own = t.trueColor();
        const gi::FillType fill = t.fillType();
        if (!(rare.bgFlags & kBackgroundUseDrawingColor))
            t.setTrueColor(rare.bgColor);
        t.setFillType(gi::kFillAlways);
        wd->geometry().polygon(4, pts);
        t.setFillType(fill);
        t.setTrueColor(own);
    }
    // Moved to world only now, because the background above reads the frame in local coordinates
    // and applies the matrix itself.
    l.transformBy(m);
    text::drawLayout(l, wd);
    return true;
}

void MText::subClose()
{
    Entity::subClose();
    // Fills in a null style only, and only on a text open for writing, because closing one opened
    // for reading must not modify it. The style comes from the same call that layoutSource() falls
    // back to.
    if (m_textStyle.isNull() && isDatabaseResident() && isWriteEnabled())
        if (Database* db = database())
            m_textStyle = detail::effectiveTextStyle(ObjectId(), db);
}

void MText::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    // The text style is the one object id this class adds; a further id member would have to be
    // reported here as well.
    v.visit(m_textStyle, ReferenceKind::HardPointer);
}

} // namespace cad::db
