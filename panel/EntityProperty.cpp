/*
 * Reads, checks and writes properties of drawing objects by a key text. Tables of rows join each
 * key to its read, its write and the values it takes, and kKinds ties a class name to such a
 * table. The public write functions check the value before they change anything; writeProperty
 * then writes to the open object or, for a booth's own keys, loads an image of the booth, changes
 * it and creates the booth anew. The booth may then have another id, so callers go on with the id
 * they get back.
 */
#include "panel/EntityProperty.h"
#include "panel/EntityPropertyReadCache.h"

#include "booth/ExhEntity.h"
#include "booth/SdqMan.h"
#include "cad/db/Arc.h"
#include "cad/db/BlockReference.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/SymbolTables.h"
#include "cad/text/MTextParser.h"
#include "common/AppContext.h"
#include "common/Conversions.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

using namespace cad::db;
using cad::ge::Point3d;

Q_LOGGING_CATEGORY(lcEntityProperty, "morva.property")

namespace entityproperty_detail {

constexpr double kPi = 3.141592653589793;

// Free functions have no tr() of their own; the context here must match the one in the translation
// files.
QString tr(const char* text) { return QCoreApplication::translate("EntityProperty", text); }

// A number from a numeric value or from a text that is a whole number text; NaN and
// infinities are no numbers.
bool numberOf(const QVariant& value, double* out)
{
    bool ok = false;
    double v = 0;
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: v = value.toDouble(&ok); break;
    case QMetaType::QString:
    case QMetaType::QByteArray: v = value.toString().toDouble(&ok); break;
    // Other types, bool among them, leave ok false, so a true is not taken for the number 1.
    default: break;
    }
    // A failure leaves *out alone, which is why number() gives 0 for a value that is no number.
    // The test for finite values is needed because the text "inf" converts with ok set.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The number of a value that was checked before it is written.
double number(const QVariant& value)
{
    double v = 0;
    numberOf(value, &v);
    return v;
}

// Takes a QColor as it is and any other value by its text, such as "#ff0000" or "red". A text that
// names no colour gives an invalid QColor.
QColor colorOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>();
    return QColor(value.toString());
}

// Only the listed codes count and nothing is rounded: 25 passes, 26 does not.
bool isLineWeight(int code)
{
    static const int codes[] = {kLnWtByLayer,
                                kLnWtByBlock,
                                kLnWtByLwDefault,
                                0,
                                5,
                                9,
                                13,
                                15,
                                18,
                                20,
                                25,
                                30,
                                35,
                                40,
                                50,
                                53,
                                60,
                                70,
                                80,
                                90,
                                100,
                                106,
                                120,
                                140,
                                158,
                                200,
                                211};
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

DbDocument* document() { return AppContext::instance()->currentDocument(); }

// An empty name and a document without a database count as no linetype, so the check in
// checkEntityProperty refuses them.
bool hasLinetype(const QString& name)
{
    DatabasePtr db = document()->database();
    if (!db || name.isEmpty())
        return false;
    ObjectPtr<LinetypeTable> table = db->getLinetypeTableId().tryOpen<LinetypeTable>(kForRead);
    return table && table->has(name);
}

// ---- the keys of each kind -------------------------------------------------------------

// The values a key takes; checkEntityProperty refuses the others.
// XDataText: any text a drawing can keep as a property of its object.
enum class Accepts { Anything, XDataText, Number, PositiveNumber, BoothSize, LineWeight, Layer, Linetype, TextStyle };

// A booth's side in metres.
constexpr double kMinBoothSize = 0.1;
// Both limits are allowed values. They are compared in metres, before the write multiplies by
// 1000, so the stored sides run from 100 to 1000000. The refusal text in checkEntityProperty
// spells the limits out and has to change with them.
constexpr double kMaxBoothSize = 1000;

// What the re-creation of a booth does besides writing its image.
enum class Then { Nothing, NewMarks, Reload };

// One key of an object of type T: its read, its write (null: not written here) and the
// values it takes. A key may stand in several tables; it takes the same values in each.
template <class T>
struct Row {
    // A view of a string literal, which lives as long as the program, so the rows can be
    // constants.
    QStringView key;
    Accepts accepts;
    QVariant (*read)(const T&);
    // Plain function pointers, so the lambdas in the tables must not capture anything.
    void (*write)(T&, const QVariant&);
    // Looked at for booth and label rows only; TableKind::write ignores it.
    Then then = Then::Nothing;
};

// Compares the whole key, case included, and gives the first match. The result points into the
// static table, so callers may keep it.
template <class T, std::size_t N>
const Row<T>* findRow(const Row<T> (&rows)[N], QStringView key)
{
    for (const Row<T>& row : rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

// The keys of every drawing entity, each kind taking those it has.
template <class T>
constexpr Row<T> kLayer{u"layer", Accepts::Layer, [](const T& e) { return QVariant(e.layer()); },
                        [](T& e, const QVariant& v) { e.setLayer(v.toString(), true, false); }};
template <class T>
constexpr Row<T> kLinetype{u"lineType", Accepts::Linetype, [](const T& e) { return QVariant(e.linetype()); },
                           [](T& e, const QVariant& v) { e.setLinetype(v.toString(), true); }};
// Read as the plain integer code, the same form isLineWeight checks, so a value that was read can
// be written back.
template <class T>
constexpr Row<T> kLineWeight{u"lineWeight", Accepts::LineWeight,
                             [](const T& e) { return QVariant(int(e.lineWeight())); },
                             [](T& e, const QVariant& v) { e.setLineWeight(LineWeight(v.toInt()), true); }};
template <class T>
constexpr Row<T> kColor{u"color", Accepts::Anything, [](const T& e) { return QVariant(toQColor(e.color())); },
                        [](T& e, const QVariant& v) { e.setColor(toOdCmColor(colorOf(v)), true); }};
template <class T>
constexpr Row<T> kRadius{u"r", Accepts::PositiveNumber, [](const T& c) { return QVariant(c.radius()); },
                         [](T& c, const QVariant& v) { c.setRadius(number(v)); }};

// The x and y keys of a point of T: a write keeps the other coordinate and sets z to 0.
template <class T, Point3d (T::*Get)() const, void (T::*Set)(const Point3d&)>
struct PointKeys {
    // The getter and setter are template arguments, not captures, so the lambdas still convert to
    // the function pointers of Row. Writing x = 10 to a point (3, 4, 7) gives (10, 4, 0).
    static constexpr Row<T> x(QStringView key)
    {
        return {key, Accepts::Number, [](const T& o) { return QVariant((o.*Get)().x); },
                [](T& o, const QVariant& v) { (o.*Set)(Point3d(number(v), (o.*Get)().y, 0)); }};
    }
    static constexpr Row<T> y(QStringView key)
    {
        return {key, Accepts::Number, [](const T& o) { return QVariant((o.*Get)().y); },
                [](T& o, const QVariant& v) { (o.*Set)(Point3d((o.*Get)().x, number(v), 0)); }};
    }
};

using LineStart = PointKeys<Line, &Line::startPoint, &Line::setStartPoint>;
using LineEnd = PointKeys<Line, &Line::endPoint, &Line::setEndPoint>;
using CircleCenter = PointKeys<Circle, &Circle::center, &Circle::setCenter>;
using ArcCenter = PointKeys<Arc, &Arc::center, &Arc::setCenter>;
using TextLocation = PointKeys<MText, &MText::location, &MText::setLocation>;
using ReferencePosition = PointKeys<BlockReference, &BlockReference::position, &BlockReference::setPosition>;

constexpr Row<Polyline> kPolylineKeys[] = {kLayer<Polyline>, kLinetype<Polyline>, kColor<Polyline>};

// The order of the rows is the order in which entityPropertyKeys lists them.
constexpr Row<Line> kLineKeys[] = {
    kLayer<Line>,      LineStart::x(u"x1"), LineStart::y(u"y1"), LineEnd::x(u"x2"),
    LineEnd::y(u"y2"), kLinetype<Line>,     kLineWeight<Line>,   kColor<Line>,
};

constexpr Row<Circle> kCircleKeys[] = {
    kLayer<Circle>, kRadius<Circle>, CircleCenter::x(u"x"), CircleCenter::y(u"y"), kLinetype<Circle>, kColor<Circle>,
};

// Angles in radians, as they stand.
constexpr Row<Arc> kArcKeys[] = {
    kLayer<Arc>,
    kRadius<Arc>,
    ArcCenter::x(u"x"),
    ArcCenter::y(u"y"),
    {u"angle1", Accepts::Number, [](const Arc& a) { return QVariant(a.startAngle()); },
     [](Arc& a, const QVariant& v) { a.setStartAngle(number(v)); }},
    {u"angle2", Accepts::Number, [](const Arc& a) { return QVariant(a.endAngle()); },
     [](Arc& a, const QVariant& v) { a.setEndAngle(number(v)); }},
    kLinetype<Arc>,
    kColor<Arc>,
};

// The contents as stored, format codes included.
constexpr Row<MText> kTextKeys[] = {
    kLayer<MText>,
    TextLocation::x(u"x"),
    TextLocation::y(u"y"),
    {u"fontHeight", Accepts::PositiveNumber, [](const MText& t) { return QVariant(t.textHeight()); },
     [](MText& t, const QVariant& v) { t.setTextHeight(number(v)); }},
    {u"fontName", Accepts::TextStyle, [](const MText& t) { return QVariant(DbDraw::recordName(t.textStyle())); },
     [](MText& t, const QVariant& v) { t.setTextStyle(document()->dbModify()->textStyleId(v.toString())); }},
    {u"text", Accepts::Anything, [](const MText& t) { return QVariant(t.contents()); },
     [](MText& t, const QVariant& v) { t.setContents(v.toString()); }},
    kColor<MText>,
};

// Every block reference, booths and symbols included: these act on the reference itself,
// so a booth keeps its id. The angle in degrees.
constexpr Row<BlockReference> kReferenceKeys[] = {
    kLayer<BlockReference>,
    ReferencePosition::x(u"x"),
    ReferencePosition::y(u"y"),
    {u"angle", Accepts::Number, [](const BlockReference& r) { return QVariant(r.rotation() * 180.0 / kPi); },
     [](BlockReference& r, const QVariant& v) { r.setRotation(number(v) * kPi / 180.0); }},
};

// A booth's own keys, on its loaded image; the size in metres.
constexpr Row<ExhEntity> kBoothKeys[] = {
    {u"width", Accepts::BoothSize, [](const ExhEntity& b) { return QVariant(b.width() / 1000.0); },
     [](ExhEntity& b, const QVariant& v) { b.setSize(number(v) * 1000.0, b.height()); }, Then::NewMarks},
    {u"height", Accepts::BoothSize, [](const ExhEntity& b) { return QVariant(b.height() / 1000.0); },
     [](ExhEntity& b, const QVariant& v) { b.setSize(b.width(), number(v) * 1000.0); }, Then::NewMarks},
    {u"we", Accepts::XDataText, [](const ExhEntity& b) { return QVariant(b.we()); },
     [](ExhEntity& b, const QVariant& v) { b.setWe(v.toString()); }},
    {u"zxzt", Accepts::XDataText, [](const ExhEntity& b) { return QVariant(b.style()); },
     [](ExhEntity& b, const QVariant& v) { b.setStyle(v.toString()); }},
    {u"fill", Accepts::Anything, [](const ExhEntity& b) { return QVariant(b.fill().visible); },
     [](ExhEntity& b, const QVariant& v) { b.fill().visible = v.toBool(); }},
    {u"fillcolor", Accepts::Anything, [](const ExhEntity& b) { return QVariant(b.fill().color); },
     [](ExhEntity& b, const QVariant& v) { b.fill().color = colorOf(v); }},
};

// The keys of each label of a booth, after the label's prefix. Texts read plain and are
// written escaped, so that they show as typed.
constexpr Row<ExhLabel> kLabelKeys[] = {
    {u"text", Accepts::Anything, [](const ExhLabel& l) { return QVariant(cad::text::mtextToPlainText(l.text)); },
     [](ExhLabel& l, const QVariant& v) { l.text = cad::text::escapeMText(v.toString()); }},
    {u"bystyle", Accepts::Anything, [](const ExhLabel& l) { return QVariant(l.isAllByStyle()); },
     [](ExhLabel& l, const QVariant& v) { l.setAllByStyle(v.toBool()); }, Then::Reload},
    {u"fontStyle_name", Accepts::Anything, [](const ExhLabel& l) { return QVariant(l.fontName); },
     [](ExhLabel& l, const QVariant& v) { l.fontName = v.toString(); }},
    {u"fontStyle_height", Accepts::PositiveNumber, [](const ExhLabel& l) { return QVariant(l.fontHeight); },
     [](ExhLabel& l, const QVariant& v) { l.fontHeight = number(v); }},
    {u"fontStyle_color", Accepts::Anything, [](const ExhLabel& l) { return QVariant(l.color); },
     [](ExhLabel& l, const QVariant& v) { l.color = colorOf(v); }},
};

// The labels of a booth share one table of keys, and the prefix tells them apart:
// "num_fontStyle_height" is the row "fontStyle_height" applied to numLabel().
struct LabelPrefix {
    QStringView prefix;
    const ExhLabel& (*of)(const ExhEntity&);
    // The booth computes the text itself (the area): it is only read.
    bool derivedText = false;
};

constexpr LabelPrefix kLabels[] = {
    {u"num_", [](const ExhEntity& b) -> const ExhLabel& { return b.numLabel(); }},
    {u"cn_", [](const ExhEntity& b) -> const ExhLabel& { return b.cnLabel(); }},
    {u"en_", [](const ExhEntity& b) -> const ExhLabel& { return b.enLabel(); }},
    {u"squ_", [](const ExhEntity& b) -> const ExhLabel& { return b.squLabel(); }, true},
};

// Besides rows without a write this holds back "squ_text" alone; the other keys of that label,
// such as "squ_fontStyle_height", can still be written.
bool labelKeyWritable(const LabelPrefix& label, const Row<ExhLabel>& row)
{
    return row.write && !(label.derivedText && row.key == u"text");
}

// A utility symbol that is no booth; the panel replaces symbols through its buttons.
constexpr Row<ObjectId> kSymbolKeys[] = {
    {u"path", Accepts::Anything, [](const ObjectId& id) { return QVariant(SdqMan(document()).symbolFile(id)); },
     nullptr},
};

// The row of a label key and its label; null for a key of no label.
const Row<ExhLabel>* findLabelRow(QStringView key, const LabelPrefix** label)
{
    for (const LabelPrefix& l : kLabels) {
        // The first matching prefix decides, which works because no prefix begins another one. A
        // new prefix must keep to that, and must not begin a key of the other tables, since label
        // keys are looked up before the booth's own.
        if (key.startsWith(l.prefix)) {
            *label = &l;
            // Null for a key like "num_foo", although *label is already set. Callers must test the
            // row, not the label.
            return findRow(kLabelKeys, key.mid(l.prefix.size()));
        }
    }
    return nullptr;
}

// The key and the values it takes, of every table at compile time.
struct KeyCheck {
    // Held as a u16string_view because that can be compared at compile time.
    std::u16string_view key;
    Accepts accepts;
};

// Drops the object type and the functions of the rows, so that tables for different types can be
// compared with each other.
template <class T, std::size_t N>
constexpr std::array<KeyCheck, N> checksOf(const Row<T> (&rows)[N])
{
    std::array<KeyCheck, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = {std::u16string_view(rows[i].key.utf16(), std::size_t(rows[i].key.size())), rows[i].accepts};
    return out;
}

// Joins the tables into one array and compares each pair of entries. "x" stands in the tables of
// circles, arcs, texts and references and takes a Number in each, so it passes; changing it in one
// table alone stops the build. Label keys are not part of this, as they carry a prefix.
template <std::size_t... N>
constexpr bool keysAgree(const std::array<KeyCheck, N>&... tables)
{
    constexpr std::size_t count = (N + ...);
    std::array<KeyCheck, count> all{};
    std::size_t n = 0;
    ((std::copy(tables.begin(), tables.end(), all.begin() + n), n += tables.size()), ...);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (all[i].key == all[j].key && all[i].accepts != all[j].accepts)
                return false;
    return true;
}

// checkEntityProperty knows the key alone, not the kind.
static_assert(keysAgree(checksOf(kPolylineKeys), checksOf(kLineKeys), checksOf(kCircleKeys), checksOf(kArcKeys),
                        checksOf(kTextKeys), checksOf(kReferenceKeys), checksOf(kBoothKeys), checksOf(kSymbolKeys)),
              "a key takes the same values in every kind");

// ---- the kinds -------------------------------------------------------------------------

// A kind whose keys act on the open object, by the table of its keys.
template <class T, const auto& Rows>
struct TableKind {
    // The cast relies on kindOf having matched the class name to T. An empty optional means that
    // the kind has no such key, which differs from a key whose value is empty.
    static std::optional<QVariant> read(const Object& obj, QStringView key)
    {
        if (const Row<T>* row = findRow(Rows, key))
            return row->read(static_cast<const T&>(obj));
        return std::nullopt;
    }
    // Opens the object for write and writes the key; false when the kind has no such key.
    static bool write(ObjectPtr<Object>& obj, QStringView key, const QVariant& value)
    {
        const Row<T>* row = findRow(Rows, key);
        if (!row)
            return false;
        if (row->write) {
            // Done only once a writable row is found, so a key that changes nothing leaves the
            // object open for read.
            obj->upgradeOpen();
            row->write(static_cast<T&>(*obj), value);
        }
        // Also true for a row without a write: the key belongs to this kind, and writeProperty
        // must not go on to look for it among the booth keys.
        return true;
    }
    static std::optional<Accepts> accepts(QStringView key)
    {
        if (const Row<T>* row = findRow(Rows, key))
            return row->accepts;
        return std::nullopt;
    }
    static void keys(std::vector<EntityPropertyKey>* out)
    {
        for (const Row<T>& row : Rows)
            out->push_back({row.key.toString(), row.write != nullptr});
    }
};

// Function pointers hide the object type, so that kinds of different classes fit in one array and
// can be chosen at run time.
struct Kind {
    const char* className;
    std::optional<QVariant> (*read)(const Object&, QStringView key);
    bool (*write)(ObjectPtr<Object>&, QStringView key, const QVariant& value);
    std::optional<Accepts> (*accepts)(QStringView key);
    void (*keys)(std::vector<EntityPropertyKey>*);
};

template <class T, const auto& Rows>
constexpr Kind tableKind(const char* className)
{
    using K = TableKind<T, Rows>;
    return {className, &K::read, &K::write, &K::accepts, &K::keys};
}

// By exact class name, in this order: derived classes match none.
constexpr Kind kKinds[] = {
    tableKind<Polyline, kPolylineKeys>("AcDbPolyline"), tableKind<Line, kLineKeys>("AcDbLine"),
    tableKind<Circle, kCircleKeys>("AcDbCircle"),       tableKind<Arc, kArcKeys>("AcDbArc"),
    tableKind<MText, kTextKeys>("AcDbMText"),           tableKind<BlockReference, kReferenceKeys>("AcDbBlockReference"),
};

// The block reference: a booth or a symbol has keys besides.
constexpr const Kind* kReference = &kKinds[std::size(kKinds) - 1];

// Needs a non-null object. The result points into kKinds, so callers can compare it with
// kReference by address. kReference is taken as the last entry of kKinds, so a new kind has to go
// in before the block reference.
const Kind* kindOf(const Object* obj)
{
    const char* name = obj->isA().name;
    for (const Kind& k : kKinds)
        if (std::strcmp(name, k.className) == 0)
            return &k;
    return nullptr;
}

// Labels come first, then the booth's own keys. An unknown key gives an empty text, the same
// answer getEntityProperty has for the other kinds.
QVariant readBooth(const ExhEntity& booth, QStringView key)
{
    const LabelPrefix* label = nullptr;
    if (const Row<ExhLabel>* row = findLabelRow(key, &label))
        return row->read(label->of(booth));
    if (const Row<ExhEntity>* row = findRow(kBoothKeys, key))
        return row->read(booth);
    return QString();
}

// Writes a booth key into the loaded image; what the re-creation has to do besides.
Then writeBooth(ExhEntity& booth, QStringView key, const QVariant& value)
{
    const LabelPrefix* label = nullptr;
    if (const Row<ExhLabel>* row = findLabelRow(key, &label)) {
        // The prefix table hands out const labels because reading shares it. The booth here is an
        // image that may be changed, and the cast lets the write reach its label.
        if (labelKeyWritable(*label, *row))
            row->write(const_cast<ExhLabel&>(label->of(booth)), value);
        return row->then;
    }
    if (const Row<ExhEntity>* row = findRow(kBoothKeys, key)) {
        if (row->write)
            row->write(booth, value);
        return row->then;
    }
    return Then::Nothing;
}

// Writes one value that has already been checked and returns the id to go on with: the same id for
// a write to the object itself, the id of the new booth after a re-creation. use is null for a
// single write; otherwise it points to a count that several calls share.
ObjectId writeProperty(const ObjectId& id, const QString& key, const QVariant& value, bool* reload,
                       std::optional<BoothDefinitionUse>* use)
{
    ObjectPtr<Object> obj = id.safeOpenObject(kForRead);
    const Kind* kind = kindOf(obj.get());
    qCDebug(lcEntityProperty) << "writing" << key << "of" << obj->isA().name;
    // Cleared before the write, so that a later read does not get a booth image from before the
    // change.
    EntityPropertyReadCache::clearAll();
    // An object of a class without a table stays as it is. If the kind knows the key, the work is
    // done on the open object; so moving or turning a booth does not create it anew.
    if (!kind || kind->write(obj, key, value))
        return id;
    if (kind != kReference || !ExhEntity::isExhEntity(obj.get()))
        return id;
    // A key the booth only reads leaves it as it is.
    const LabelPrefix* label = nullptr;
    if (const Row<ExhLabel>* row = findLabelRow(key, &label); row && !labelKeyWritable(*label, *row))
        return id;

    ExhEntity booth(document());
    booth.loadEntity(ObjectPtr<BlockReference>::cast(obj));
    // The open object must be let go before recreate() erases the booth it belongs to. From here
    // on only the loaded image is used.
    obj.reset();
    const Then then = writeBooth(booth, key, value);
    // Set to true but not reset to false, so the caller has to start it at false. In a run over
    // several booths one that needs the reload is enough.
    if (then == Then::Reload && reload)
        *reload = true;
    // Asked for by "width" and "height" alone; the other booth keys keep the marks.
    const bool rebuildMarks = then == Then::NewMarks;
    if (use) {
        // The count is set up by the first booth that gets here and reused by the next ones, so a
        // selection without booths does not pay for it.
        if (!*use)
            use->emplace(id.database());
        booth.recreate(rebuildMarks, &**use);
    } else {
        booth.recreate(rebuildMarks);
    }
    return booth.id();
}

// Asks the tables by key alone; the first hit is enough because keysAgree holds for them. A key
// can therefore be checked for an object that lacks it: "r" on a line must be above zero, and the
// write then changes nothing.
std::optional<Accepts> acceptsOf(QStringView key)
{
    for (const Kind& k : kKinds)
        if (std::optional<Accepts> a = k.accepts(key))
            return a;
    const LabelPrefix* label = nullptr;
    if (const Row<ExhLabel>* row = findLabelRow(key, &label))
        return row->accepts;
    if (const Row<ExhEntity>* row = findRow(kBoothKeys, key))
        return row->accepts;
    if (const Row<ObjectId>* row = findRow(kSymbolKeys, key))
        return row->accepts;
    return std::nullopt;
}

} // namespace entityproperty_detail

using namespace entityproperty_detail;

// Gives the names that entityPropertyKeys expects, such as "AcDbBlockReferenceExh" for a booth.
// The booth test comes first, so an object that met both tests would count as a booth. A plain
// reference keeps its class name.
QString propertyClassName(const ObjectId& id)
{
    ObjectPtr<Object> obj = id.safeOpenObject(kForRead);
    QString name = QString::fromLatin1(obj->isA().name);
    if (kindOf(obj.get()) == kReference) {
        if (ExhEntity::isExhEntity(obj.get()))
            name += QStringLiteral("Exh");
        else if (SdqMan::isSymbol(obj))
            name += QStringLiteral("Sdq");
    }
    return name;
}

QVariant getEntityProperty(const ObjectId& id, const QString& key)
{
    ObjectPtr<Object> obj = id.safeOpenObject(kForRead);
    const Kind* kind = kindOf(obj.get());
    if (!kind)
        return QString();
    // Position, angle and layer of a booth are answered here, without loading its image.
    if (std::optional<QVariant> v = kind->read(*obj, key))
        return *v;
    if (kind != kReference)
        return QString();
    if (ExhEntity::isExhEntity(obj.get())) {
        const ObjectPtr<BlockReference> ref = ObjectPtr<BlockReference>::cast(obj);
        // While a read cache is current, the booth image comes from it; otherwise one is loaded
        // for this single read and dropped afterwards.
        if (EntityPropertyReadCache* cache = EntityPropertyReadCache::current())
            return readBooth(cache->booth(ref), key);
        ExhEntity booth(document());
        booth.loadEntity(ref);
        return readBooth(booth, key);
    }
    // The key is compared first, so isSymbol() is asked only for a key of the symbol table.
    if (const Row<ObjectId>* row = findRow(kSymbolKeys, key); row && SdqMan::isSymbol(obj)) {
        obj.reset();
        return row->read(id);
    }
    return QString();
}

// A refused value changes nothing and gives the same id back without a reason; a caller that needs
// the reason asks checkEntityPropertyOn. Unlike applyEntityProperty, this starts no undo record.
ObjectId setEntityProperty(const ObjectId& id, const QString& key, const QVariant& value, bool* reload)
{
    if (!checkEntityPropertyOn({id}, key, value).isEmpty()) {
        id.safeOpenObject(kForRead);
        return id;
    }
    return writeProperty(id, key, value, reload, nullptr);
}

// The value is checked against the whole selection before the first write, so a refusal leaves
// each object as it was. On success the ids are replaced in place, because booths may have been
// created anew.
bool applyEntityProperty(ObjectIdArray& ids, const QString& key, const QVariant& value, bool* reload,
                         const std::function<void(size_t)>& progress)
{
    if (!checkEntityPropertyOn(ids, key, value).isEmpty())
        return false;
    // Started after the check, so that a refused value leaves no empty undo step, and once for the
    // whole selection, so that one undo takes back the change on each object.
    if (DatabasePtr db = document()->database())
        db->startUndoRecord();
    // Booths erased and written again share one count of their definitions' references.
    std::optional<BoothDefinitionUse> use;
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = writeProperty(ids[i], key, value, reload, &use);
        if (progress)
            progress(i + 1);
    }
    return true;
}

// Gives the text of the refusal, or an empty text for a good number. With aboveZero, 0 and -2 are
// refused like a text that is no number; without it both pass.
QString numberRefusal(const QString& name, const QVariant& value, bool aboveZero)
{
    double v = 0;
    if (aboveZero && (!numberOf(value, &v) || v <= 0))
        return tr("%1: \"%2\" is not a number above zero").arg(name, value.toString());
    if (!aboveZero && !numberOf(value, &v))
        return tr("%1: \"%2\" is not a number").arg(name, value.toString());
    return QString();
}

// Returns the reason for a refusal, or an empty text when the value is good. It looks at the key
// and the value only; a key found in no table passes as Anything, since its write has no row to
// act on.
QString checkEntityProperty(const QString& key, const QVariant& value)
{
    double v = 0;
    switch (const Accepts accepts = acceptsOf(key).value_or(Accepts::Anything)) {
    case Accepts::Anything: break;
    case Accepts::XDataText:
        if (!DbDict::fitsXData(value.toString()))
            return tr("%1: the text has %2 characters, more than the %3 a drawing can keep")
                .arg(key)
                .arg(value.toString().size())
                .arg(DbDict::kMaxXDataText);
        break;
    case Accepts::PositiveNumber:
    case Accepts::Number: return numberRefusal(key, value, accepts == Accepts::PositiveNumber);
    case Accepts::BoothSize:
        if (!numberOf(value, &v) || v < kMinBoothSize || v > kMaxBoothSize)
            return tr("%1: \"%2\" is not a size from 0.1 m to 1000 m").arg(key, value.toString());
        break;
    case Accepts::LineWeight: {
        bool ok = false;
        // Read by way of the text, so the number 25 and the text "25" are treated alike, while the
        // text "25.5" is refused and not cut to 25.
        const int code = value.toString().toInt(&ok);
        if (!ok || !isLineWeight(code))
            return tr("%1: \"%2\" is not a line weight").arg(key, value.toString());
        break;
    }
    case Accepts::Layer:
        if (!document()->dbLayer()->hasLayer(value.toString()))
            return tr("the drawing has no layer \"%1\"").arg(value.toString());
        break;
    case Accepts::Linetype:
        if (!hasLinetype(value.toString()))
            return tr("the drawing has no linetype \"%1\"").arg(value.toString());
        break;
    case Accepts::TextStyle:
        // The same lookup that the write uses, so a name without a style is stopped here and no
        // null id reaches the text.
        if (value.toString().isEmpty() || document()->dbModify()->textStyleId(value.toString()).isNull())
            return tr("the drawing has no text style \"%1\"").arg(value.toString());
        break;
    }
    return QString();
}

// Adds to the check of the value the one rule that depends on the objects. That rule is for label
// heights alone; for another key, or a value already refused, the first answer stands and no
// object is opened.
QString checkEntityPropertyOn(const ObjectIdArray& ids, const QString& key, const QVariant& value)
{
    QString why = checkEntityProperty(key, value);
    const LabelPrefix* label = nullptr;
    const Row<ExhLabel>* row = findLabelRow(key, &label);
    if (!why.isEmpty() || !row || row->key != u"fontStyle_height")
        return why;
    // A label no higher than the booth's longer side.
    const double height = number(value);
    for (const ObjectId& id : ids) {
        ObjectPtr<Object> obj = id.safeOpenObject(kForRead);
        // Other objects in a mixed selection have no labels and do not limit the height.
        if (kindOf(obj.get()) != kReference || !ExhEntity::isExhEntity(obj.get()))
            continue;
        ExhEntity booth(document());
        booth.loadEntity(ObjectPtr<BlockReference>::cast(obj));
        // Both sides of the comparison are in drawing units, not in the metres of the "width" key.
        // A booth of 3000 by 2000 takes a label height of 3000 but not 3001, and the first booth
        // that is too small refuses the value for the whole selection.
        if (height > std::max(booth.width(), booth.height()))
            return tr("%1: \"%2\" is higher than the booth").arg(key, value.toString());
    }
    return QString();
}

// Takes a name as propertyClassName gives it. A booth lists the keys of the reference, then those
// of each label with its prefix, then its own; an unknown class gives an empty list.
std::vector<EntityPropertyKey> entityPropertyKeys(const QString& className)
{
    std::vector<EntityPropertyKey> keys;
    const QString reference = QString::fromLatin1(kReference->className);
    if (className == reference + QStringLiteral("Exh")) {
        kReference->keys(&keys);
        for (const LabelPrefix& l : kLabels)
            for (const Row<ExhLabel>& row : kLabelKeys)
                keys.push_back({l.prefix.toString().append(row.key), labelKeyWritable(l, row)});
        for (const Row<ExhEntity>& row : kBoothKeys)
            keys.push_back({row.key.toString(), row.write != nullptr});
    } else if (className == reference + QStringLiteral("Sdq")) {
        kReference->keys(&keys);
        for (const Row<ObjectId>& row : kSymbolKeys)
            keys.push_back({row.key.toString(), row.write != nullptr});
    } else {
        // A block reference that is neither booth nor symbol ends up here too, by its plain class
        // name.
        for (const Kind& k : kKinds)
            if (className == QLatin1String(k.className))
                k.keys(&keys);
    }
    return keys;
}

bool symbolLibraryPath(const QString& path, QString* type, QString* name)
{
    // The canonical path follows links and "..", and is empty for a file that does not exist, so
    // the comparison below works on the resolved path.
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty() || !SdqMan::isLibraryFile(file))
        return false;
    const QString t = lastDirName(file);
    const QString n = fileBaseName(file);
    // Only a file that the library itself resolves from this type and name.
    if (SdqMan::libraryFile(t, n) != file)
        return false;
    // Written only after the tests have passed, so a false result leaves the caller's texts alone.
    // Either pointer may be null.
    if (type)
        *type = t;
    if (name)
        *name = n;
    return true;
}
