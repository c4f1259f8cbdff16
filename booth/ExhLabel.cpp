/*
 * Carries a booth's labels, outline and fill between plain values and the drawing's MText,
 * Polyline and Hatch entities. Creating a label or outline makes the entity and then writes the
 * value's properties to it; loading goes the other way. Offsets and the by-style flags have no
 * entity property of their own, so they travel as XData texts, which the boothX readers at the top
 * parse. applyStyle overwrites only what those flags release, and only in the value: a create,
 * write or update must follow before the drawing shows it.
 */
#include "booth/ExhLabel.h"

#include "cad/Error.h"
#include "cad/db/ResBuf.h"
#include "common/Conversions.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "xmlconfig/CXMLSS.h"

#include <QDebug>
#include <charconv>

using namespace cad::db;
using cad::ge::Point3d;

namespace exhlabel_detail {

// These keys are stored in drawings and shared by writing and loading. With a changed spelling,
// values already stored would no longer be found and would read as 0 or false.
const QString kOffx = QStringLiteral("offx");
const QString kOffy = QStringLiteral("offy");
const QString kFontNameByStyle = QStringLiteral("fontNameWidthStyle");
const QString kFontHeightByStyle = QStringLiteral("fontHeightWidthStyle");
const QString kColorByStyle = QStringLiteral("colorWidthStyle");
const QString kAllByStyle = QStringLiteral("allByStyle");
const QString kLineTypeByStyle = QStringLiteral("lineTypeWidthStyle");

// boothXBool reads these texts back, so the off text has to stay one that it takes as false.
QString boolText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

double readDouble(const Object* obj, const QString& key) { return boothXDouble(obj, key); }

void writeText(DbDocument& doc, Object* obj, const QString& key, const QString& text)
{
    DbDict::writeXData(obj, key, text, doc.database().get());
}

// A style colour: "#rrggbb" or a colour name; anything else is invalid.
QColor styleColor(const QString& text) { return QColor::isValidColorName(text) ? QColor(text) : QColor(); }

cad::db::Visibility visibility(bool visible) { return visible ? cad::db::kVisible : cad::db::kInvisible; }

// f(text) with the text of boothXData(obj, key) in place (QLatin1StringView or
// QStringView); f(QStringView()) when there is none.
template <class F>
auto visitBoothText(const Object* obj, const QString& key, F&& f)
{
    // The first string item under the key decides and later ones are ignored. f runs once on
    // whichever path is taken, so it must accept both view types, return the same type for each
    // and cope with an empty view.
    XDataAppView app;
    if (obj && obj->packedXData().find(key, app))
        for (XDataItem item : app)
            if (item.restype() == kDxfXdAsciiString) {
                if (item.isString())
                    return item.visitString(f);
                // The characters belong to this local string, so f must not keep the view beyond
                // its call.
                const QString text = item.getString();
                return f(QStringView(text));
            }
    return f(QStringView());
}

// A number as QString::number writes it: -?digits[.digits][e[+-]digits], at most 31
// characters. Copied into buf.
template <class View>
bool plainNumber(View t, char (&buf)[32], size_t& n)
{
    // Refuses anything outside the strict form so that the caller can fall back: "-12.5e+3"
    // passes, while ".5", "+5" and "3 mm" do not. The copy in buf has no terminating zero; n gives
    // its length.
    n = size_t(t.size());
    if (n == 0 || n >= sizeof buf)
        return false;
    size_t i = 0;
    auto at = [&](size_t k) { return t[qsizetype(k)].unicode(); };
    auto digits = [&] {
        const size_t from = i;
        while (i < n && at(i) >= u'0' && at(i) <= u'9')
            ++i;
        return i > from;
    };
    if (at(i) == u'-')
        ++i;
    if (!digits())
        return false;
    if (i < n && at(i) == u'.') {
        ++i;
        // The result is ignored on purpose of the grammar: digits after the point are optional, so
        // "3." passes.
        digits();
    }
    if (i < n && (at(i) == u'e' || at(i) == u'E')) {
        ++i;
        if (i < n && (at(i) == u'+' || at(i) == u'-'))
            ++i;
        if (!digits())
            return false;
    }
    if (i != n)
        return false;
    // Narrowing loses nothing, as only digits, signs, the point and the exponent letter get this
    // far.
    for (size_t k = 0; k < n; ++k)
        buf[k] = char(at(k));
    return true;
}

// As QString(t).toDouble(); plain numbers are read without making the text.
template <class View>
double textToDouble(View t)
{
    char buf[32];
    size_t n = 0;
    double v = 0;
    if (plainNumber(t, buf, n)) {
        // from_chars does not depend on the locale. A number out of range, such as "1e999", sets
        // ec and falls through to Qt's conversion below.
        const auto [end, ec] = std::from_chars(buf, buf + n, v);
        if (ec == std::errc() && end == buf + n)
            return v;
    }
    return t.toString().toDouble();
}

} // namespace exhlabel_detail

using namespace exhlabel_detail;

// A missing value compares as empty text, so asking for an empty text is true when the key is
// absent.
bool boothXDataIs(const Object* obj, const QString& key, QStringView text)
{
    return visitBoothText(obj, key, [&](auto t) { return t == text; });
}

// A missing or unreadable text gives 0, the same as a stored "0".
double boothXDouble(const Object* obj, const QString& key)
{
    return visitBoothText(obj, key, [](auto t) { return textToDouble(t); });
}

bool boothXHandle(const Object* obj, const QString& key, Handle& out)
{
    out = Handle();
    return visitBoothText(obj, key, [&](auto t) {
        // ok stays false for an empty text, so a missing handle reports failure with a null
        // handle. Use out only when the result is true.
        bool ok = false;
        out = t.isEmpty() ? Handle() : Handle::fromAscii(t, &ok);
        return ok;
    });
}

bool boothXBool(const Object* obj, const QString& key)
{
    // The text of boothXData(obj, key), read in place: true unless empty, "0" or "false".
    auto isTrue = [](auto t) {
        return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    };
    // Only the listed texts are false: "0" and "FALSE" are, but "00" and "no" read as true. A null
    // object, a missing key or a key without a string item also gives false.
    XDataAppView app;
    if (!obj || !obj->packedXData().find(key, app))
        return false;
    for (XDataItem item : app)
        if (item.restype() == kDxfXdAsciiString)
            return item.isString() ? item.visitString(isTrue) : isTrue(QStringView(item.getString()));
    return false;
}

// A null object, a missing key and a key without a string item all give an empty string, so
// isEmpty() cannot tell them from a stored empty text.
QString boothXData(const Object* obj, const QString& key)
{
    if (!obj)
        return QString();
    XDataAppView app;
    if (!obj->packedXData().find(key, app))
        return QString();
    for (XDataItem item : app)
        if (item.restype() == kDxfXdAsciiString)
            return item.getString();
    return QString();
}

// ---- ExhLabel ------------------------------------------------------------------------

ObjectPtr<MText> ExhLabel::create(DbDocument& doc, bool append)
{
    // The id changes only with append; otherwise the value keeps the id it had and the caller
    // works with the returned MText. The layer is applied here and not in write(), so a changed
    // layer does not reach an existing text through update().
    ObjectPtr<MText> mtext = MText::createObject();
    mtext->setDatabaseDefaults(doc.database().get());
    const ObjectId added = doc.dbDraw()->addEntity(layer, mtext, append);
    if (append)
        id = added;
    write(doc, mtext);
    return mtext;
}

const ObjectPtr<MText>& ExhLabel::write(DbDocument& doc, const ObjectPtr<MText>& mtext) const
{
    if (!mtext)
        return mtext;
    mtext->setContents(text);
    // The core refuses heights that are not above 0; a label never written with one.
    const double height = fontHeight > 0 ? fontHeight : kDefaultLabelHeight;
    mtext->setTextHeight(height);
    mtext->setLocation(location);
    // A number outside the attachment range leaves the MText's attachment as it is, since the cast
    // would otherwise yield a value the enum does not have.
    if (attachment >= MText::kTopLeft && attachment <= MText::kBottomRight)
        mtext->setAttachment(MText::AttachmentPoint(attachment));
    // Takes the corrected height, not fontHeight, so that the text style and the text agree when
    // the default was substituted.
    mtext->setTextStyle(doc.dbDraw()->ensureTextStyle(fontName, height));
    mtext->setVisibility(visibility(visible), true);
    // An invalid colour means none is given, and the entity keeps its own.
    if (color.isValid())
        mtext->setColor(toOdCmColor(color), true);
    Object* obj = mtext.get();
    // Fifteen significant digits bring a decimal entry such as 0.1 back as "0.1", without binary
    // rounding digits.
    writeText(doc, obj, kOffx, QString::number(offx, 'g', 15));
    writeText(doc, obj, kOffy, QString::number(offy, 'g', 15));
    writeText(doc, obj, kFontNameByStyle, boolText(fontNameWidthStyle));
    writeText(doc, obj, kFontHeightByStyle, boolText(fontHeightWidthStyle));
    writeText(doc, obj, kColorByStyle, boolText(colorWidthStyle));
    writeText(doc, obj, kAllByStyle, boolText(allByStyle));
    return mtext;
}

// An id that does not open as MText is skipped without a report.
void ExhLabel::update(DbDocument& doc) const
{
    if (ObjectPtr<MText> mtext = id.tryOpen<MText>(kForWrite))
        write(doc, mtext);
}

bool ExhLabel::load(const ObjectId& labelId)
{
    // Set before the check, so after a failed load the id is the one asked for while the other
    // members keep their old values.
    id = labelId;
    if (!labelId.isValid())
        return false;
    ObjectPtr<MText> mtext = labelId.open<MText>(kForRead);
    return load(mtext);
}

bool ExhLabel::load(const ObjectPtr<MText>& mtext)
{
    if (!mtext)
        return false;
    id = mtext->objectId();
    layer = mtext->layer();
    text = mtext->contents();
    fontHeight = mtext->textHeight();
    fontName = DbDraw::recordName(mtext->textStyle());
    color = toQColor(mtext->color());
    visible = mtext->isVisible();
    location = mtext->location();
    attachment = int(mtext->attachment());
    const Object* obj = mtext.get();
    // On a text without these keys the offsets become 0 and the flags false, so applyStyle then
    // leaves its font, height and colour alone.
    offx = readDouble(obj, kOffx);
    offy = readDouble(obj, kOffy);
    fontNameWidthStyle = boothXBool(obj, kFontNameByStyle);
    fontHeightWidthStyle = boothXBool(obj, kFontHeightByStyle);
    colorWidthStyle = boothXBool(obj, kColorByStyle);
    allByStyle = boothXBool(obj, kAllByStyle);
    return true;
}

// True means only that the style gave no usable height and the fallback was taken; false does not
// mean that nothing was applied.
bool ExhLabel::applyStyle(const CSSItemInfo* item, const QRectF& rect, double fallbackHeight)
{
    if (!item)
        return false;
    bool fellBack = false;
    if (fontNameWidthStyle)
        fontName = item->vaValue(QStringLiteral("fongstyle"), QString());
    if (fontHeightWidthStyle) {
        fontHeight = item->vaValue(QStringLiteral("fontheight"), QString()).toDouble();
        if (!(fontHeight > 0)) {
            fontHeight = fallbackHeight;
            fellBack = true;
        }
    }
    // The default is not a colour name Qt accepts, so a style without a colour gives an invalid
    // one and write() leaves the entity's colour.
    if (colorWidthStyle)
        color = styleColor(item->vaValue(QStringLiteral("color"), QStringLiteral("0xffffffff")));
    // A rectangle without area gives no position, but the font, height and colour set above stay.
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return fellBack;
    const int px = item->vaValue(QStringLiteral("positionx"), QString()).toInt();
    const int py = item->vaValue(QStringLiteral("positiony"), QString()).toInt();
    const double ox = item->vaValue(QStringLiteral("offx"), QString()).toDouble();
    const double oy = item->vaValue(QStringLiteral("offy"), QString()).toDouble();
    // Offsets at the outer positions run inward. In a rectangle from (0, 0) to (3000, 2000) with
    // both offsets 100, positionx 2 gives x 2900 and positiony 0 gives y 1900, because QRectF's
    // bottom() is the larger y, the upper edge in the drawing. A missing position reads as 0: left
    // and top.
    location.x = px == 0 ? rect.left() + ox : px == 1 ? rect.center().x() + ox : rect.right() - ox;
    location.y = py == 0 ? rect.bottom() - oy : py == 1 ? rect.center().y() + oy : rect.top() + oy;
    const int column = px == 0 ? 0 : px == 1 ? 1 : 2;
    // Adding the column relies on left, centre and right following each other in the enum. The
    // middle and lower rows both use bottom attachment; another positiony leaves the attachment
    // unchanged.
    if (py == 0)
        attachment = MText::kTopLeft + column;
    else if (py == 1 || py == 2)
        attachment = MText::kBottomLeft + column;
    return fellBack;
}

// applyStyle looks at the three separate flags and not at allByStyle, so all four have to change
// together.
void ExhLabel::setAllByStyle(bool on)
{
    allByStyle = on;
    fontNameWidthStyle = on;
    fontHeightWidthStyle = on;
    colorWidthStyle = on;
}

bool ExhLabel::matches(const QString& filter) const
{
    // Two line breaks alone count as no filter, and every label matches.
    if (filter.isEmpty() || filter == QLatin1String("\n\n"))
        return true;
    return text.toLower().contains(filter.toLower());
}

// ---- ExhEdge -------------------------------------------------------------------------

ObjectPtr<Polyline> ExhEdge::create(DbDocument& doc, const ObjectPtr<BlockTableRecord>& block, bool append)
{
    ObjectPtr<Polyline> polyline = doc.dbDraw()->addPolyline(layer, points, append);
    // A given block decides where the outline goes and which id is kept, whatever append says.
    // With neither, the id stays as it was.
    if (block) {
        id = block->appendEntity(polyline);
    } else if (append) {
        id = polyline->objectId();
    }
    // Has to follow the appending: write() sets the line type only on a polyline that already has
    // a database.
    write(doc, polyline);
    return polyline;
}

const ObjectPtr<Polyline>& ExhEdge::write(DbDocument& doc, const ObjectPtr<Polyline>& polyline) const
{
    if (!polyline)
        return polyline;
    if (color.isValid())
        polyline->setColor(toOdCmColor(color), true);
    if (!lineType.isEmpty() && polyline->database()) {
        // A line type the drawing refuses must not stop the booth from being written; the outline
        // then keeps the one it had. The static flag limits the message to the first failure of
        // the run, whatever line type fails later.
        try {
            polyline->setLinetype(lineType, true);
        } catch (const cad::Error& e) {
            static bool told = false;
            if (!told)
                qDebug() << "booth outline linetype" << lineType << "not set:" << e.description();
            told = true;
        }
    }
    writeText(doc, polyline.get(), kColorByStyle, boolText(colorWidthStyle));
    writeText(doc, polyline.get(), kLineTypeByStyle, boolText(lineTypeWidthStyle));
    return polyline;
}

bool ExhEdge::load(const ObjectId& edgeId)
{
    if (!edgeId.isValid())
        return false;
    return load(edgeId.open<Polyline>(kForRead));
}

bool ExhEdge::load(const ObjectPtr<Polyline>& polyline)
{
    if (!polyline)
        return false;
    id = polyline->objectId();
    // Read first, because these flags decide below whether colour and line type are taken from the
    // entity. Where a flag is set, the member keeps its former value until applyStyle fills it.
    colorWidthStyle = boothXBool(polyline.get(), kColorByStyle);
    lineTypeWidthStyle = boothXBool(polyline.get(), kLineTypeByStyle);
    points = DbModify::polylinePoints(polyline);
    for (Point3d& p : points)
        p.z = 0;
    // Closed polylines of other programs: the ring repeats its first point here.
    if (points.size() > 1 && polyline->isClosed() && !points.front().isEqualTo(points.back()))
        points.push_back(points.front());
    // Kept properties come back with the outline while the style does not give them.
    if (!colorWidthStyle)
        color = toQColor(polyline->color());
    if (!lineTypeWidthStyle)
        lineType = polyline->linetype();
    return true;
}

void ExhEdge::applyStyle(const CSSItemInfo* item)
{
    if (!item)
        return;
    if (colorWidthStyle)
        color = styleColor(item->vaValue(QStringLiteral("color"), QStringLiteral("0xffffffff")));
    // Only the value 1 gives dashes; a missing or unreadable entry counts as 0.
    if (lineTypeWidthStyle)
        lineType = item->vaValue(QStringLiteral("linear"), QStringLiteral("0")).toInt() == 1
                       ? QStringLiteral("DASHED")
                       : QStringLiteral("ByLayer");
}

// Moves the local points only. worldPoints keep the former outline until they are computed again,
// for which ExhEntity has updateWorldOutline().
void ExhEdge::transformBy(const cad::ge::Matrix3d& xform)
{
    for (Point3d& p : points)
        p.transformBy(xform);
}

// ---- ExhFill -------------------------------------------------------------------------

ObjectPtr<Hatch> ExhFill::create(DbDocument& doc, const ObjectId& boundary, bool append)
{
    // The hatch can come back null, which the caller must check. The id is not stored here; it can
    // be read from the returned hatch.
    ObjectPtr<Hatch> hatch = doc.dbDraw()->addHatch(layer, boundary, append, color, QStringLiteral("SOLID"));
    if (hatch)
        hatch->setVisibility(visibility(visible), true);
    return hatch;
}

bool ExhFill::load(const ObjectId& fillId)
{
    id = fillId;
    if (!fillId.isValid())
        return false;
    return load(fillId.open<Hatch>(kForRead));
}

bool ExhFill::load(const ObjectPtr<Hatch>& hatch)
{
    if (!hatch)
        return false;
    id = hatch->objectId();
    visible = hatch->isVisible();
    color = toQColor(hatch->color());
    layer = hatch->layer();
    return true;
}

// ---- free functions ------------------------------------------------------------------

QString areaUnitText(const QString& unit) { return unit == QLatin1String("m2") ? QStringLiteral("m\\U+00b2") : unit; }

// The attachment names the point of the text that sits on its location, so the text extends the
// opposite way: side 0 puts it to the left, 1 to the right, 2 above, and any other side below.
int markAttachment(int side)
{
    switch (side) {
    case 0: return MText::kMiddleRight;
    case 1: return MText::kMiddleLeft;
    case 2: return MText::kBottomCenter;
    default: return MText::kTopCenter;
    }
}

// Changes the values only; writeLabelsVisibility brings them to the drawing.
void setLabelsVisible(QList<ExhLabel>& labels, bool visible)
{
    for (ExhLabel& l : labels)
        l.visible = visible;
}

bool writeLabelsVisibility(const QList<ExhLabel>& labels)
{
    bool written = false;
    for (const ExhLabel& l : labels) {
        // Opened for reading and upgraded only on a difference, so labels that already agree are
        // not modified. The result is true once one was written, which hideMarks uses to decide on
        // a redraw.
        ObjectPtr<MText> mtext = l.id.tryOpen<MText>(kForRead);
        if (!mtext || mtext->isVisible() == l.visible)
            continue;
        mtext->upgradeOpen();
        mtext->setVisibility(visibility(l.visible), true);
        written = true;
    }
    return written;
}

void eraseLabels(QList<ExhLabel>& labels)
{
    for (const ExhLabel& l : labels)
        if (ObjectPtr<MText> mtext = l.id.tryOpen<MText>(kForWrite))
            mtext->erase();
    // The list is emptied even when some ids did not open, so no value keeps pointing at an erased
    // text.
    labels.clear();
}
