#include "booth/ExhEntity.h"

#include "booth/ExhStyleMan.h"
#include "cad/Error.h"
#include "cad/db/Database.h"
#include "common/Conversions.h"
#include "common/Progress.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "db/DbReferenceKeys.h"
#include "db/PolygonTool.h"

#include <QDebug>
#include <QSet>
#include <array>
#include <cmath>

using namespace cad::db;
using cad::ge::Extents3d;
using cad::ge::Point3d;

namespace exhentity_detail {

const QString kObjType = QStringLiteral("objtype");
const QString kBoothType = QStringLiteral("lumo_exh");
const QString kEdg = QStringLiteral("_edg");
const QString kNum = QStringLiteral("_num");
const QString kCn = QStringLiteral("_cn");
const QString kEn = QStringLiteral("_en");
const QString kSqu = QStringLiteral("_squ");
const QString kFill = QStringLiteral("_fill");
const QString kHasMeger = QStringLiteral("_hasMeger");
const QString kWidth = QStringLiteral("_width");
const QString kHeigh = QStringLiteral("_heigh");
const QString kStyle = QStringLiteral("_style");
const QString kWe = QStringLiteral("_we");
const QString kWebId = QStringLiteral("_webId");
const QString kMarkCount = QStringLiteral("_edgmark_count");
// The keys of the first marks are made once: every booth read asks for them.
const QString& markKey(int i)
{
    static const std::array<QString, 16> first = [] {
        std::array<QString, 16> keys;
        for (int k = 0; k < int(keys.size()); ++k)
            keys[size_t(k)] = DbReferenceKeys::edgeMarkKey(k);
        return keys;
    }();
    if (i >= 0 && i < int(first.size()))
        return first[size_t(i)];
    thread_local QString other;
    other = DbReferenceKeys::edgeMarkKey(i);
    return other;
}

const QString kLayerEdge = QStringLiteral("lumo_edg");
const QString kLayerFill = QStringLiteral("lumo_fill");
const QString kLayerNum = QStringLiteral("lumo_num");
const QString kLayerCn = QStringLiteral("lumo_cn");
const QString kLayerEn = QStringLiteral("lumo_en");
const QString kLayerSqu = QStringLiteral("lumo_squ");
const QString kLayerMark = QStringLiteral("lumo_mark");

constexpr double kSimplifyTol = 1e-6;

QString text(const Object* obj, const QString& key) { return boothXData(obj, key); }

// The object whose handle the key holds; null when absent or unknown.
ObjectId handleId(const Object* obj, const QString& key)
{
    Handle h;
    if (!obj || !obj->database() || !boothXHandle(obj, key, h) || h.isNull())
        return ObjectId();
    return obj->database()->getObjectId(h, false);
}

// The part the key names when it is a live T owned by the definition; otherwise the first
// T of the definition on the part's layer (copies whose handles name other objects).
// The definition's entities, read on first use.
class DefinitionEntities {
public:
    explicit DefinitionEntities(const ObjectId& definition) : m_definition(definition) {}
    const ObjectIdArray& get()
    {
        if (!m_read) {
            m_read = true;
            if (ObjectPtr<BlockTableRecord> block = m_definition.tryOpen<BlockTableRecord>(kForRead))
                m_ids = block->entityIds(true);
        }
        return m_ids;
    }

private:
    ObjectId m_definition;
    ObjectIdArray m_ids;
    bool m_read = false;
};

template <class T>
ObjectPtr<T> boothPart(const Object* ref, const QString& key, const ObjectId& definition, const QString& layer,
                       DefinitionEntities& entities)
{
    const ObjectId id = handleId(ref, key);
    if (id.isValid() && !id.isErased()) {
        ObjectPtr<T> part = id.tryOpen<T>(kForRead);
        if (part && part->ownerId() == definition)
            return part;
    }
    for (const ObjectId& e : entities.get()) {
        ObjectPtr<T> part = e.tryOpen<T>(kForRead);
        if (part && part->layer() == layer)
            return part;
    }
    return ObjectPtr<T>();
}

// The stored mark count; -1 for damage (not a number, negative, or more marks than the
// definition holds entities), told once per booth.
int storedMarkCount(const Object* ref, DefinitionEntities& entities)
{
    const QString t = text(ref, kMarkCount);
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const long long n = t.trimmed().toLongLong(&ok);
    if (ok && n >= 0 && (n == 0 || n <= (long long)entities.get().size()))
        return int(n);
    static QSet<QPair<const void*, quint64>> told;
    const QPair<const void*, quint64> key(ref->database(), ref->objectId().handle().value());
    if (!told.contains(key)) {
        told.insert(key);
        qWarning() << "booth" << ref->objectId().handle().ascii() << "has a damaged mark count" << t.left(40)
                   << "; its marks are read from its definition";
    }
    return -1;
}

// A mark read whole, or only what hiding marks needs.
ExhLabel loadMark(const ObjectPtr<MText>& mtext, bool whole)
{
    ExhLabel mark;
    if (whole) {
        mark.load(mtext);
    } else {
        mark.id = mtext->objectId();
        mark.visible = mtext->isVisible();
        mark.location = mtext->location();
    }
    return mark;
}

// Height fallbacks are told once per style.
void tellFallback(const QString& style)
{
    static QSet<QString> told;
    if (told.contains(style))
        return;
    told.insert(style);
    qDebug() << "booth style" << style << "has no usable font height; default heights are used";
}

bool runAlongAxis(const Point3d& a, const Point3d& b, const Point3d& c)
{
    return (std::abs(a.x - b.x) < kSimplifyTol && std::abs(b.x - c.x) < kSimplifyTol)
           || (std::abs(a.y - b.y) < kSimplifyTol && std::abs(b.y - c.y) < kSimplifyTol);
}

void writeKey(Object* ref, const QString& key, const QString& value, Database* db)
{
    DbDict::writeXData(ref, key, value, db);
}

QString numberText(double v) { return QString::number(v, 'g', 15); }

// Shoelace area of a ring.
double ringArea(const cad::ge::Point3dArray& pts)
{
    double a = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        a += pts[i].x * pts[i + 1].y - pts[i + 1].x * pts[i].y;
    if (pts.size() > 2 && !pts.front().isEqualTo(pts.back()))
        a += pts.back().x * pts.front().y - pts.front().x * pts.back().y;
    return std::abs(a) / 2;
}

} // namespace exhentity_detail

using namespace exhentity_detail;

ExhEntity::ExhEntity(DbDocument* doc) : m_doc(doc), m_style(defaultStyleName()) {}

ExhEntity::ExhEntity(DbDocument* doc, const ObjectId& id) : m_doc(doc)
{
    // Defined values for an id that does not load.
    m_width = 0;
    m_height = 0;
    loadEntity(id);
}

QString ExhEntity::defaultStyleName() { return QStringLiteral("标摊"); }
QString ExhEntity::layerPrefix() { return QStringLiteral("展位-"); }

void ExhEntity::setSize(double width, double height)
{
    m_width = width;
    m_height = height;
    m_edge.points = DbModify::rectOutline(Point3d(0, 0, 0), width, height);
}

void ExhEntity::setWebId(const QString& webId, bool write)
{
    m_webId = webId;
    if (write && m_id.isValid() && !m_id.isErased())
        writeDocument().dbDict()->setXData(m_id, kWebId, webId);
}

DbDocument& ExhEntity::writeDocument() const
{
    DbDocument* doc = m_doc;
    if (!doc || !doc->database())
        throw cad::Error(cad::ErrorCode::NotApplicable, QStringLiteral("booth without a drawing"));
    if (m_id.isValid() && m_id.database() != doc->database().get())
        throw cad::Error(cad::ErrorCode::NotApplicable, QStringLiteral("booth of another drawing"));
    return *doc;
}

void ExhEntity::updateWorldOutline()
{
    m_edge.worldPoints = DbModify::translatePoints(m_basePoint.asVector(), m_edge.points);
    m_extents = localExtents();
    if (m_extents.isValidExtents())
        m_extents.set(m_extents.minPoint() + m_basePoint.asVector(), m_extents.maxPoint() + m_basePoint.asVector());
}

// ---- writing -------------------------------------------------------------------------

bool ExhEntity::createEntity(const Point3d& basePoint, bool rebuildMarks)
{
    m_basePoint = basePoint;
    applyStyle();
    DbDocument& doc = writeDocument();
    DbDraw* draw = doc.dbDraw();
    ObjectPtr<BlockTableRecord> block = draw->createBlock(QString(), true);
    if (!block)
        return false;
    simplifyOutline();
    m_edge.create(doc, block, false);
    if (ObjectPtr<Hatch> hatch = m_fill.create(doc, m_edge.id, false))
        m_fill.id = block->appendEntity(hatch);
    for (ExhLabel* label : {&m_numLabel, &m_cnLabel, &m_enLabel, &m_squLabel}) {
        ObjectPtr<MText> mtext = label->create(doc, false);
        label->id = block->appendEntity(mtext);
    }
    ObjectPtr<BlockReference> ref = draw->addBlockReference(m_layer, block->objectId(), m_basePoint, true);
    if (!ref) {
        block->erase();
        return false;
    }
    m_id = ref->objectId();
    if (const CSSItem* style = ExhStyleMan::styleSheet()->findStyle(m_style))
        ref->setVisibility(style->isVisible() ? cad::db::kVisible : cad::db::kInvisible);
    buildEdgeMarks(block, rebuildMarks);
    writeReferenceXData(ref);
    updateWorldOutline();
    return true;
}

void ExhEntity::writeReferenceXData(const ObjectPtr<BlockReference>& ref) const
{
    Database* db = ref->database();
    Object* obj = ref.get();
    writeKey(obj, kEdg, m_edge.id.handle().ascii(), db);
    writeKey(obj, kNum, m_numLabel.id.handle().ascii(), db);
    writeKey(obj, kCn, m_cnLabel.id.handle().ascii(), db);
    writeKey(obj, kEn, m_enLabel.id.handle().ascii(), db);
    writeKey(obj, kSqu, m_squLabel.id.handle().ascii(), db);
    writeKey(obj, kFill, m_fill.id.handle().ascii(), db);
    writeKey(obj, kHasMeger, m_hasMeger ? QStringLiteral("true") : QStringLiteral("false"), db);
    writeKey(obj, kWidth, numberText(m_width), db);
    writeKey(obj, kHeigh, numberText(m_height), db);
    writeKey(obj, kStyle, m_style, db);
    writeKey(obj, kWe, m_we, db);
    writeKey(obj, kWebId, m_webId, db);
    writeKey(obj, kObjType, kBoothType, db);
    writeKey(obj, kMarkCount, QString::number(m_edgeMarks.size()), db);
    for (int i = 0; i < m_edgeMarks.size(); ++i)
        writeKey(obj, markKey(i), m_edgeMarks[i].id.handle().ascii(), db);
}

bool ExhEntity::recreate(bool rebuildMarks) { return recreate(rebuildMarks, nullptr); }

bool ExhEntity::recreate(bool rebuildMarks, BoothDefinitionUse* use)
{
    // Refused before anything is erased.
    writeDocument();
    eraseExh(m_id, use);
    const bool ok = createEntity(m_basePoint, rebuildMarks);
    if (ok && use) {
        if (ObjectPtr<BlockReference> ref = m_id.tryOpen<BlockReference>(kForRead))
            use->add(ref->blockTableRecord());
    }
    return ok;
}

ObjectId ExhEntity::copy() const
{
    ExhEntity other(*this);
    other.m_edgeMarks.clear();
    other.createEntity(m_basePoint, true);
    return other.m_id;
}

void ExhEntity::eraseExh(const ObjectId& id) { eraseExh(id, nullptr); }

void ExhEntity::eraseExh(const ObjectId& id, BoothDefinitionUse* use)
{
    if (!id.isValid() || id.isErased())
        return;
    ObjectPtr<BlockReference> ref = id.tryOpen<BlockReference>(kForWrite);
    if (!ref)
        return;
    const ObjectId definition = ref->blockTableRecord();
    ref->erase();
    ref.reset();
    bool unused;
    if (use) {
        unused = use->release(definition);
    } else {
        const BoothDefinitionUse counted(id.database());
        unused = counted.count(definition) == 0;
    }
    if (!unused)
        return;
    if (ObjectPtr<BlockTableRecord> block = definition.tryOpen<BlockTableRecord>(kForWrite))
        if (!block->isLayout() && !block->isModelSpace())
            block->erase();
}

bool ExhEntity::isExhEntity(const Object* object) { return boothXDataIs(object, kObjType, kBoothType); }

bool ExhEntity::isExhEntity(const ObjectId& id)
{
    ObjectPtr<Object> obj = id.openObject(kForRead);
    return isExhEntity(obj.get());
}

QString ExhEntity::numberOf(const ObjectPtr<BlockReference>& ref, bool* found)
{
    if (found)
        *found = false;
    if (!ref)
        return QString();
    const ObjectId definition = ref->blockTableRecord();
    DefinitionEntities entities(definition);
    ObjectPtr<MText> mtext = boothPart<MText>(ref.get(), kNum, definition, kLayerNum, entities);
    if (!mtext)
        return QString();
    if (found)
        *found = true;
    return mtext->contents();
}

QString ExhEntity::styleOf(const Object* object) { return object ? text(object, kStyle) : QString(); }

void ExhEntity::updateNumLabel()
{
    ensureOwnDefinition();
    m_numLabel.update(writeDocument());
    refreshReference();
}

void ExhEntity::updateNumLabel(BoothDefinitionUse* use)
{
    ensureOwnDefinition(use);
    m_numLabel.update(writeDocument());
    refreshReference();
}

void ExhEntity::refreshReference() const
{
    if (ObjectPtr<BlockReference> ref = m_id.tryOpen<BlockReference>(kForWrite))
        ref->assertWriteEnabled();
}

bool ExhEntity::ensureOwnDefinition()
{
    BoothDefinitionUse use(m_id.database());
    return ensureOwnDefinition(&use);
}

bool ExhEntity::ensureOwnDefinition(BoothDefinitionUse* use)
{
    ObjectPtr<BlockReference> ref = m_id.tryOpen<BlockReference>(kForRead);
    if (!ref)
        return false;
    const ObjectId definition = ref->blockTableRecord();
    ref.reset();
    if (use->count(definition) < 2)
        return false;
    // The old reference goes; the definition stays for the other references.
    writeDocument();
    const ObjectId old = m_id;
    ExhEntity::eraseExh(old, use);
    createEntity(m_basePoint, false);
    if (ObjectPtr<BlockReference> created = m_id.tryOpen<BlockReference>(kForRead))
        use->add(created->blockTableRecord());
    return true;
}

// ---- reading -------------------------------------------------------------------------

bool ExhEntity::loadEntity(const ObjectId& id)
{
    if (!id.isValid() || id.isErased())
        return false;
    // Anything else marked as a booth does not load.
    return loadEntity(id.tryOpen<BlockReference>(kForRead));
}

bool ExhEntity::loadEntity(const ObjectPtr<BlockReference>& ref)
{
    if (!ref)
        return false;
    m_id = ref->objectId();
    m_basePoint = ref->position();
    readParts(ref, true, true);
    const Object* obj = ref.get();
    m_hasMeger = boothXBool(obj, kHasMeger);
    m_width = boothXDouble(obj, kWidth);
    m_height = boothXDouble(obj, kHeigh);
    m_style = text(obj, kStyle);
    m_we = text(obj, kWe);
    m_webId = text(obj, kWebId);
    // A reference moved off its style's layer keeps its layer.
    const QString refLayer = ref->layer();
    if (m_layer.isEmpty() && refLayer != layerPrefix() + m_style)
        m_layer = refLayer;
    updateWorldOutline();
    return true;
}

bool ExhEntity::loadGeometry(const ObjectPtr<BlockReference>& ref, bool marks)
{
    if (!ref)
        return false;
    m_id = ref->objectId();
    m_basePoint = ref->position();
    readParts(ref, false, marks);
    updateWorldOutline();
    return true;
}

bool ExhEntity::readParts(const ObjectPtr<BlockReference>& ref, bool labels, bool marks)
{
    const ObjectId definition = ref->blockTableRecord();
    DefinitionEntities entities(definition);
    const Object* obj = ref.get();

    if (ObjectPtr<Polyline> outline = boothPart<Polyline>(obj, kEdg, definition, kLayerEdge, entities))
        m_edge.load(outline);
    if (labels) {
        struct Part {
            ExhLabel* label;
            const QString& key;
            const QString& layer;
        } parts[] = {{&m_numLabel, kNum, kLayerNum},
                     {&m_cnLabel, kCn, kLayerCn},
                     {&m_enLabel, kEn, kLayerEn},
                     {&m_squLabel, kSqu, kLayerSqu}};
        for (const Part& p : parts) {
            if (ObjectPtr<MText> mtext = boothPart<MText>(obj, p.key, definition, p.layer, entities))
                p.label->load(mtext);
            else
                p.label->id = handleId(obj, p.key);
        }
        if (ObjectPtr<Hatch> hatch = boothPart<Hatch>(obj, kFill, definition, kLayerFill, entities))
            m_fill.load(hatch);
        else
            m_fill.id = handleId(obj, kFill);
    }

    // Marks in index order; when none of the stored handles names a mark of this
    // definition, the definition's marks by layer.
    m_edgeMarks.clear();
    const int count = marks ? storedMarkCount(obj, entities) : 0;
    bool anyStored = false;
    for (int i = 0; i < count; ++i) {
        const ObjectId id = handleId(obj, markKey(i));
        if (!id.isValid() || id.isErased())
            continue;
        ObjectPtr<MText> mtext = id.tryOpen<MText>(kForRead);
        if (!mtext || mtext->ownerId() != definition)
            continue;
        m_edgeMarks.append(loadMark(mtext, labels));
        anyStored = true;
    }
    if (marks && (count < 0 || (count > 0 && !anyStored))) {
        for (const ObjectId& e : entities.get()) {
            ObjectPtr<MText> mtext = e.tryOpen<MText>(kForRead);
            if (!mtext || mtext->layer() != kLayerMark)
                continue;
            m_edgeMarks.append(loadMark(mtext, labels));
        }
    }

    // A rotated, scaled or mirrored reference: its transform goes into the local geometry,
    // the next writing puts the booth upright at scale 1.
    const cad::ge::Matrix3d local = cad::ge::Matrix3d::translation(-m_basePoint.asVector()) * ref->blockTransform();
    if (!local.isEqualTo(cad::ge::Matrix3d::kIdentity())) {
        m_edge.transformBy(local);
        for (ExhLabel* label : {&m_numLabel, &m_cnLabel, &m_enLabel, &m_squLabel})
            label->location.transformBy(local);
        for (ExhLabel& mark : m_edgeMarks)
            mark.location.transformBy(local);
        for (Point3d& p : m_edge.points)
            p.z = 0;
    }
    return true;
}

// ---- outline -------------------------------------------------------------------------

void ExhEntity::simplifyOutline()
{
    cad::ge::Point3dArray& pts = m_edge.points;
    if (pts.size() < 3)
        return;
    for (size_t i = 1; i + 1 < pts.size();) {
        if (runAlongAxis(pts[i - 1], pts[i], pts[i + 1]))
            pts.erase(pts.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    if (pts.size() < 4)
        return;
    if (runAlongAxis(pts[pts.size() - 2], pts.back(), pts[1])) {
        pts.back() = pts[1];
        pts.erase(pts.begin());
    }
}

Extents3d ExhEntity::localExtents() const
{
    if (m_edge.points.empty())
        return Extents3d();
    Extents3d e = DbModify::pointsExtents(m_edge.points);
    return e;
}

QRectF ExhEntity::localRect() const
{
    const Extents3d e = localExtents();
    if (!e.isValidExtents())
        return QRectF();
    return QRectF(e.minPoint().x, e.minPoint().y, e.maxPoint().x - e.minPoint().x, e.maxPoint().y - e.minPoint().y);
}

double ExhEntity::exhArea() const
{
    if (!m_hasMeger)
        return m_width * m_height;
    if (m_edge.points.size() < 3)
        return m_width * m_height;
    return ringArea(m_edge.points);
}

// ---- style and marks -----------------------------------------------------------------

void ExhEntity::applyStyle()
{
    const CSSItem* style = ExhStyleMan::styleSheet()->findStyle(m_style);
    if (!style)
        return;
    if (m_layer.isEmpty())
        m_layer = layerPrefix() + style->name();
    const QRectF rect = localRect();
    bool fellBack = m_numLabel.applyStyle(style->itemInfo(QStringLiteral("1")), rect);
    m_numLabel.layer = kLayerNum;
    fellBack |= m_cnLabel.applyStyle(style->itemInfo(QStringLiteral("2")), rect);
    m_cnLabel.layer = kLayerCn;
    fellBack |= m_enLabel.applyStyle(style->itemInfo(QStringLiteral("3")), rect);
    m_enLabel.layer = kLayerEn;
    if (const CSSItemInfo* area = style->itemInfo(QStringLiteral("4"))) {
        fellBack |= m_squLabel.applyStyle(area, rect);
        const QString figure = trimNumber(QString::number(exhArea() / 1000.0 / 1000.0, 'f', 2));
        m_squLabel.text = figure + areaUnitText(area->vaValue(QStringLiteral("areaunit"), QStringLiteral("sqm")));
    }
    m_squLabel.layer = kLayerSqu;
    m_fill.layer = kLayerFill;
    m_edge.applyStyle(style->itemInfo(QStringLiteral("6")));
    if (fellBack)
        tellFallback(m_style);
}

void ExhEntity::buildEdgeMarks(const ObjectPtr<BlockTableRecord>& block, bool rebuild)
{
    const CSSItem* style = ExhStyleMan::styleSheet()->findStyle(m_style);
    const CSSItemInfo* item5 = style ? style->itemInfo(QStringLiteral("5")) : nullptr;
    if (block && !block->isWriteEnabled())
        block->upgradeOpen();
    bool fellBack = false;
    if (rebuild) {
        eraseLabels(m_edgeMarks);
        const cad::ge::Point3dArray& pts = m_edge.points;
        PolygonTool tool;
        for (int i = 0; pts.size() >= 3 && i + 1 < int(pts.size()); ++i) {
            Point3d at;
            int side = 0;
            tool.outwardSide(pts, i, at, side, 100.0);
            ExhLabel mark;
            if (item5)
                fellBack |= mark.applyStyle(item5, QRectF(), ExhLabel::kDefaultMarkHeight);
            mark.layer = kLayerMark;
            mark.location = at;
            mark.attachment = markAttachment(side);
            mark.text = trimNumber(QString::number(pts[size_t(i)].distanceTo(pts[size_t(i) + 1]) / 1000.0, 'f', 1));
            ObjectPtr<MText> mtext = mark.create(writeDocument(), false);
            if (block)
                mark.id = block->appendEntity(mtext);
            m_edgeMarks.append(mark);
        }
    } else {
        for (ExhLabel& mark : m_edgeMarks) {
            fellBack |= mark.applyStyle(item5, QRectF(), ExhLabel::kDefaultMarkHeight);
            ObjectPtr<MText> mtext = mark.create(writeDocument(), false);
            if (block)
                mark.id = block->appendEntity(mtext);
        }
    }
    if (fellBack)
        tellFallback(m_style);
}

// ---- definition use ------------------------------------------------------------------

BoothDefinitionUse::BoothDefinitionUse(const Database* db, Progress* progress)
{
    if (!db)
        return;
    ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().tryOpen<BlockTableRecord>(kForRead);
    if (!ms)
        return;
    qsizetype done = 0;
    for (const ObjectId& id : ms->entityIds(true)) {
        if (progress && !progress->step(done++))
            return;
        if (ObjectPtr<BlockReference> ref = id.tryOpen<BlockReference>(kForRead))
            ++m_counts[ref->blockTableRecord()];
    }
}

bool BoothDefinitionUse::release(const ObjectId& definition)
{
    auto it = m_counts.find(definition);
    if (it == m_counts.end())
        return true;
    if (--it->second > 0)
        return false;
    m_counts.erase(it);
    return true;
}

void BoothDefinitionUse::add(const ObjectId& definition) { ++m_counts[definition]; }

int BoothDefinitionUse::count(const ObjectId& definition) const
{
    auto it = m_counts.find(definition);
    return it == m_counts.end() ? 0 : it->second;
}
