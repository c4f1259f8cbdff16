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
#include "common/AppContext.h"
#include "cad/text/MTextParser.h"
#include "common/Conversions.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

using namespace cad::db;
using cad::ge::Point3d;

Q_LOGGING_CATEGORY(lcEntityProperty, "morva.property")

namespace entityproperty_detail {

constexpr double kPi = 3.141592653589793;

enum class Kind { None, Polyline, Line, Circle, Arc, MText, BlockReference };

// The kind by exact class name: derived classes match none.
Kind kindOf(const Object* obj)
{
    static const struct {
        const char* name;
        Kind kind;
    } kinds[] = {{"AcDbPolyline", Kind::Polyline}, {"AcDbLine", Kind::Line},   {"AcDbCircle", Kind::Circle},
                 {"AcDbArc", Kind::Arc},           {"AcDbMText", Kind::MText}, {"AcDbBlockReference", Kind::BlockReference}};
    const char* name = obj->isA().name;
    for (const auto& k : kinds)
        if (std::strcmp(name, k.name) == 0)
            return k.kind;
    return Kind::None;
}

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
    case QMetaType::ULongLong:
        v = value.toDouble(&ok);
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        v = value.toString().toDouble(&ok);
        break;
    default:
        break;
    }
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

QColor colorOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>();
    return QColor(value.toString());
}

const QString kPrefixes[] = {QStringLiteral("num_"), QStringLiteral("cn_"), QStringLiteral("en_"),
                             QStringLiteral("squ_")};

// The label a booth key names and the key without its prefix; null for a key of no label.
const ExhLabel* labelOf(const ExhEntity& booth, const QString& key, QString* rest)
{
    const ExhLabel* labels[] = {&booth.numLabel(), &booth.cnLabel(), &booth.enLabel(), &booth.squLabel()};
    for (int i = 0; i < 4; ++i) {
        if (key.startsWith(kPrefixes[i])) {
            *rest = key.mid(kPrefixes[i].size());
            return labels[i];
        }
    }
    return nullptr;
}

ExhLabel* labelOf(ExhEntity& booth, const QString& key, QString* rest)
{
    return const_cast<ExhLabel*>(labelOf(std::as_const(booth), key, rest));
}

bool isPositiveKey(const QString& key)
{
    if (key == QLatin1String("r") || key == QLatin1String("fontHeight") || key == QLatin1String("width")
        || key == QLatin1String("height"))
        return true;
    for (const QString& prefix : kPrefixes)
        if (key.size() == prefix.size() + 16 && key.startsWith(prefix) && key.endsWith(QLatin1String("fontStyle_height")))
            return true;
    return false;
}

bool isNumberKey(const QString& key)
{
    static const char* const keys[] = {"x", "y", "x1", "y1", "x2", "y2", "angle", "angle1", "angle2"};
    for (const char* k : keys)
        if (key == QLatin1String(k))
            return true;
    return false;
}

bool isLineWeight(int code)
{
    static const int codes[] = {kLnWtByLayer, kLnWtByBlock, kLnWtByLwDefault, 0,  5,  9,   13,  15,  18,
                                20,           25,           30,               35, 40, 50,  53,  60,  70,
                                80,           90,           100,              106, 120, 140, 158, 200, 211};
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

DbDocument* document() { return AppContext::instance()->currentDocument(); }

bool hasLinetype(const QString& name)
{
    DatabasePtr db = document()->database();
    if (!db || name.isEmpty())
        return false;
    ObjectPtr<LinetypeTable> table = db->getLinetypeTableId().tryOpen<LinetypeTable>(kForRead);
    return table && table->has(name);
}

// ---- reading ---------------------------------------------------------------------------

Point3d pointWith(const Point3d& p, const QString& key, double v)
{
    // "x…" keeps y, "y…" keeps x; z becomes 0
    return key.startsWith(QLatin1Char('x')) ? Point3d(v, p.y, 0) : Point3d(p.x, v, 0);
}

double coordinate(const Point3d& p, const QString& key) { return key.startsWith(QLatin1Char('x')) ? p.x : p.y; }

bool isKey(const QString& key, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        if (key == QLatin1String(k))
            return true;
    return false;
}

// The keys every entity kind but the block reference has besides "layer".
std::optional<QVariant> readEntityKey(const Entity* e, const QString& key, bool lineType, bool lineWeight)
{
    if (key == QLatin1String("layer"))
        return QVariant(e->layer());
    if (key == QLatin1String("color"))
        return QVariant(toQColor(e->color()));
    if (lineType && key == QLatin1String("lineType"))
        return QVariant(e->linetype());
    if (lineWeight && key == QLatin1String("lineWeight"))
        return QVariant(int(e->lineWeight()));
    return std::nullopt;
}

std::optional<QVariant> readPlain(const Object* obj, Kind kind, const QString& key)
{
    switch (kind) {
    case Kind::Polyline:
        return readEntityKey(static_cast<const Entity*>(obj), key, true, false);
    case Kind::Line: {
        const auto* line = static_cast<const Line*>(obj);
        if (isKey(key, {"x1", "y1"}))
            return QVariant(coordinate(line->startPoint(), key));
        if (isKey(key, {"x2", "y2"}))
            return QVariant(coordinate(line->endPoint(), key));
        return readEntityKey(line, key, true, true);
    }
    case Kind::Circle: {
        const auto* circle = static_cast<const Circle*>(obj);
        if (key == QLatin1String("r"))
            return QVariant(circle->radius());
        if (isKey(key, {"x", "y"}))
            return QVariant(coordinate(circle->center(), key));
        return readEntityKey(circle, key, true, false);
    }
    case Kind::Arc: {
        const auto* arc = static_cast<const Arc*>(obj);
        if (key == QLatin1String("r"))
            return QVariant(arc->radius());
        if (isKey(key, {"x", "y"}))
            return QVariant(coordinate(arc->center(), key));
        if (key == QLatin1String("angle1"))
            return QVariant(arc->startAngle());
        if (key == QLatin1String("angle2"))
            return QVariant(arc->endAngle());
        return readEntityKey(arc, key, true, false);
    }
    case Kind::MText: {
        const auto* text = static_cast<const MText*>(obj);
        if (isKey(key, {"x", "y"}))
            return QVariant(coordinate(text->location(), key));
        if (key == QLatin1String("fontHeight"))
            return QVariant(text->textHeight());
        if (key == QLatin1String("fontName"))
            return QVariant(DbDraw::recordName(text->textStyle()));
        if (key == QLatin1String("text"))
            return QVariant(text->contents());
        return readEntityKey(text, key, false, false);
    }
    case Kind::BlockReference: {
        const auto* ref = static_cast<const BlockReference*>(obj);
        if (key == QLatin1String("layer"))
            return QVariant(ref->layer());
        if (isKey(key, {"x", "y"}))
            return QVariant(coordinate(ref->position(), key));
        if (key == QLatin1String("angle"))
            return QVariant(ref->rotation() * 180.0 / kPi);
        return std::nullopt;
    }
    case Kind::None:
        break;
    }
    return std::nullopt;
}

QVariant readBooth(const ExhEntity& booth, const QString& key)
{
    QString rest;
    if (const ExhLabel* label = labelOf(booth, key, &rest)) {
        if (rest == QLatin1String("text"))
            return cad::text::mtextToPlainText(label->text);
        if (rest == QLatin1String("bystyle"))
            return label->isAllByStyle();
        if (rest == QLatin1String("fontStyle_name"))
            return label->fontName;
        if (rest == QLatin1String("fontStyle_height"))
            return label->fontHeight;
        if (rest == QLatin1String("fontStyle_color"))
            return label->color;
        return QString();
    }
    if (key == QLatin1String("width"))
        return booth.width() / 1000.0;
    if (key == QLatin1String("height"))
        return booth.height() / 1000.0;
    if (key == QLatin1String("we"))
        return booth.we();
    if (key == QLatin1String("zxzt"))
        return booth.style();
    if (key == QLatin1String("fill"))
        return booth.fill().visible;
    if (key == QLatin1String("fillcolor"))
        return booth.fill().color;
    return QString();
}

// ---- writing ---------------------------------------------------------------------------

// True when the key is one of the entity's common keys and was written.
bool writeEntityKey(Entity* e, const QString& key, const QVariant& value, bool lineType, bool lineWeight)
{
    if (key == QLatin1String("layer")) {
        e->setLayer(value.toString(), true, false);
        return true;
    }
    if (key == QLatin1String("color")) {
        e->setColor(toOdCmColor(colorOf(value)), true);
        return true;
    }
    if (lineType && key == QLatin1String("lineType")) {
        e->setLinetype(value.toString(), true);
        return true;
    }
    if (lineWeight && key == QLatin1String("lineWeight")) {
        e->setLineWeight(LineWeight(value.toInt()), true);
        return true;
    }
    return false;
}

// Writes a key of the first five kinds or of a block reference itself; false when the
// kind has no such key (nothing written).
bool writePlain(Object* obj, Kind kind, const QString& key, const QVariant& value)
{
    double v = 0;
    numberOf(value, &v); // the value was checked before
    switch (kind) {
    case Kind::Polyline:
        return writeEntityKey(static_cast<Entity*>(obj), key, value, true, false);
    case Kind::Line: {
        auto* line = static_cast<Line*>(obj);
        if (isKey(key, {"x1", "y1"}))
            line->setStartPoint(pointWith(line->startPoint(), key, v));
        else if (isKey(key, {"x2", "y2"}))
            line->setEndPoint(pointWith(line->endPoint(), key, v));
        else
            return writeEntityKey(line, key, value, true, true);
        return true;
    }
    case Kind::Circle: {
        auto* circle = static_cast<Circle*>(obj);
        if (key == QLatin1String("r"))
            circle->setRadius(v);
        else if (isKey(key, {"x", "y"}))
            circle->setCenter(pointWith(circle->center(), key, v));
        else
            return writeEntityKey(circle, key, value, true, false);
        return true;
    }
    case Kind::Arc: {
        auto* arc = static_cast<Arc*>(obj);
        if (key == QLatin1String("r"))
            arc->setRadius(v);
        else if (isKey(key, {"x", "y"}))
            arc->setCenter(pointWith(arc->center(), key, v));
        else if (key == QLatin1String("angle1"))
            arc->setStartAngle(v);
        else if (key == QLatin1String("angle2"))
            arc->setEndAngle(v);
        else
            return writeEntityKey(arc, key, value, true, false);
        return true;
    }
    case Kind::MText: {
        auto* text = static_cast<MText*>(obj);
        if (isKey(key, {"x", "y"}))
            text->setLocation(pointWith(text->location(), key, v));
        else if (key == QLatin1String("fontHeight"))
            text->setTextHeight(v);
        else if (key == QLatin1String("fontName"))
            text->setTextStyle(document()->dbModify()->textStyleId(value.toString()));
        else if (key == QLatin1String("text"))
            text->setContents(value.toString());
        else
            return writeEntityKey(text, key, value, false, false);
        return true;
    }
    case Kind::BlockReference: {
        auto* ref = static_cast<BlockReference*>(obj);
        if (key == QLatin1String("layer"))
            ref->setLayer(value.toString(), true, false);
        else if (isKey(key, {"x", "y"}))
            ref->setPosition(pointWith(ref->position(), key, v));
        else if (key == QLatin1String("angle"))
            ref->setRotation(v * kPi / 180.0);
        else
            return false;
        return true;
    }
    case Kind::None:
        break;
    }
    return false;
}

bool isPlainKey(Kind kind, const QString& key)
{
    // Which keys each kind answers; the block reference's four also for booths and symbols.
    switch (kind) {
    case Kind::Polyline:
        return isKey(key, {"layer", "lineType", "color"});
    case Kind::Line:
        return isKey(key, {"layer", "x1", "y1", "x2", "y2", "lineType", "lineWeight", "color"});
    case Kind::Circle:
        return isKey(key, {"layer", "r", "x", "y", "lineType", "color"});
    case Kind::Arc:
        return isKey(key, {"layer", "r", "x", "y", "angle1", "angle2", "lineType", "color"});
    case Kind::MText:
        return isKey(key, {"layer", "x", "y", "fontHeight", "fontName", "text", "color"});
    case Kind::BlockReference:
        return isKey(key, {"layer", "x", "y", "angle"});
    case Kind::None:
        break;
    }
    return false;
}

// Writes a booth key into the loaded image; true for "width" and "height" (new marks).
bool writeBooth(ExhEntity& booth, const QString& key, const QVariant& value, bool* reload)
{
    double v = 0;
    numberOf(value, &v);
    QString rest;
    if (ExhLabel* label = labelOf(booth, key, &rest)) {
        if (rest == QLatin1String("text")) {
            label->text = cad::text::escapeMText(value.toString());
        } else if (rest == QLatin1String("bystyle")) {
            label->setAllByStyle(value.toBool());
            if (reload)
                *reload = true;
        } else if (rest == QLatin1String("fontStyle_name")) {
            label->fontName = value.toString();
        } else if (rest == QLatin1String("fontStyle_height")) {
            label->fontHeight = v;
        } else if (rest == QLatin1String("fontStyle_color")) {
            label->color = colorOf(value);
        }
        return false;
    }
    if (key == QLatin1String("we")) {
        booth.setWe(value.toString());
    } else if (key == QLatin1String("zxzt")) {
        booth.setStyle(value.toString());
    } else if (key == QLatin1String("width")) {
        booth.setSize(v * 1000.0, booth.height());
        return true;
    } else if (key == QLatin1String("height")) {
        booth.setSize(booth.width(), v * 1000.0);
        return true;
    } else if (key == QLatin1String("fill")) {
        booth.fill().visible = value.toBool();
    } else if (key == QLatin1String("fillcolor")) {
        booth.fill().color = colorOf(value);
    }
    return false;
}

ObjectId writeProperty(const ObjectId& id, const QString& key, const QVariant& value, bool* reload,
                       std::optional<BoothDefinitionUse>* use)
{
    ObjectPtr<Object> obj = id.safeOpenObject(kForRead);
    const Kind kind = kindOf(obj.get());
    qCDebug(lcEntityProperty) << "writing" << key << "of" << obj->isA().name;
    EntityPropertyReadCache::clearAll();
    if (kind == Kind::None)
        return id;
    if (isPlainKey(kind, key)) {
        obj->upgradeOpen();
        writePlain(obj.get(), kind, key, value);
        return id;
    }
    if (kind != Kind::BlockReference || !ExhEntity::isExhEntity(obj.get()))
        return id;

    ExhEntity booth;
    booth.loadEntity(ObjectPtr<BlockReference>::cast(obj));
    obj.reset();
    const bool rebuildMarks = writeBooth(booth, key, value, reload);
    if (use) {
        if (!*use)
            use->emplace(id.database());
        booth.recreate(rebuildMarks, &**use);
    } else {
        booth.recreate(rebuildMarks);
    }
    return booth.id();
}

} // namespace entityproperty_detail

using namespace entityproperty_detail;

QString propertyClassName(const ObjectId& id)
{
    ObjectPtr<Object> obj = id.safeOpenObject(kForRead);
    QString name = QString::fromLatin1(obj->isA().name);
    if (kindOf(obj.get()) == Kind::BlockReference) {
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
    const Kind kind = kindOf(obj.get());
    if (kind == Kind::None)
        return QString();
    if (std::optional<QVariant> v = readPlain(obj.get(), kind, key))
        return *v;
    if (kind != Kind::BlockReference)
        return QString();
    if (ExhEntity::isExhEntity(obj.get())) {
        const ObjectPtr<BlockReference> ref = ObjectPtr<BlockReference>::cast(obj);
        if (EntityPropertyReadCache* cache = EntityPropertyReadCache::current())
            return readBooth(cache->booth(ref), key);
        ExhEntity booth;
        booth.loadEntity(ref);
        return readBooth(booth, key);
    }
    if (key == QLatin1String("path") && SdqMan::isSymbol(obj)) {
        obj.reset();
        return SdqMan().symbolFile(id);
    }
    return QString();
}

ObjectId setEntityProperty(const ObjectId& id, const QString& key, const QVariant& value, bool* reload)
{
    if (!checkEntityProperty(key, value).isEmpty()) {
        id.safeOpenObject(kForRead);
        return id;
    }
    return writeProperty(id, key, value, reload, nullptr);
}

bool applyEntityProperty(ObjectIdArray& ids, const QString& key, const QVariant& value, bool* reload,
                         const std::function<void(size_t)>& progress)
{
    if (!checkEntityProperty(key, value).isEmpty())
        return false;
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

QString checkEntityProperty(const QString& key, const QVariant& value)
{
    double v = 0;
    if (isPositiveKey(key)) {
        if (!numberOf(value, &v) || v <= 0)
            return tr("%1: \"%2\" is not a number above zero").arg(key, value.toString());
    } else if (isNumberKey(key)) {
        if (!numberOf(value, &v))
            return tr("%1: \"%2\" is not a number").arg(key, value.toString());
    } else if (key == QLatin1String("lineWeight")) {
        bool ok = false;
        const int code = value.toString().toInt(&ok);
        if (!ok || !isLineWeight(code))
            return tr("%1: \"%2\" is not a line weight").arg(key, value.toString());
    } else if (key == QLatin1String("layer")) {
        if (!document()->dbLayer()->hasLayer(value.toString()))
            return tr("the drawing has no layer \"%1\"").arg(value.toString());
    } else if (key == QLatin1String("lineType")) {
        if (!hasLinetype(value.toString()))
            return tr("the drawing has no linetype \"%1\"").arg(value.toString());
    } else if (key == QLatin1String("fontName")) {
        if (value.toString().isEmpty() || document()->dbModify()->textStyleId(value.toString()).isNull())
            return tr("the drawing has no text style \"%1\"").arg(value.toString());
    }
    return QString();
}

bool symbolLibraryPath(const QString& path, QString* type, QString* name)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty() || !SdqMan::isLibraryFile(file))
        return false;
    const QString t = lastDirName(file);
    const QString n = fileBaseName(file);
    // Only a file that the library itself resolves from this type and name.
    if (SdqMan::libraryFile(t, n) != file)
        return false;
    if (type)
        *type = t;
    if (name)
        *name = n;
    return true;
}
