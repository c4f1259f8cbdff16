/*
 * Builds a synthetic drawing for benchmarks in a database the caller supplies. generate() first
 * gets the layers and registers the XData application, then goes through the booths once, filling
 * a block definition and placing one reference to it. The detail helpers make the table records
 * and preset the entities, and boothNumber() gives the number used in the block name, a text and
 * the XData. Everything derives from the booth's index, with no randomness, so equal counts give
 * equal content.
 */
#pragma once

// A generated hall for saving and reading: each booth a block definition of its own (a
// closed outline polyline, a solid hatch and four multi-line texts: number, Chinese and
// English exhibitor names, area) and a reference to it in model space that carries the
// booth's XData. Millimetres, 3 x 3 m booths in rows with 1 m aisles.

#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Hatch.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/ResBuf.h"
#include "cad/db/SymbolTables.h"

#include <QString>
#include <cmath>

namespace dwghall {

// The application of the booths' XData.
inline const QString& appName()
{
    static const QString name = QStringLiteral("EXPO_BOOTH");
    return name;
}

namespace detail {

// Finds or makes a layer. One that already has this name is returned as it stands, and color is
// then ignored.
inline cad::db::ObjectId hallLayer(cad::db::Database* db, const QString& name, int color)
{
    using namespace cad;
    db::ObjectPtr<db::LayerTable> t = db->getLayerTableId().open<db::LayerTable>(db::kForWrite);
    if (!t->getAt(name).isNull())
        return t->getAt(name);
    auto l = db::LayerTableRecord::createObject();
    l->setName(name);
    l->setColor(cm::Color::fromIndex(color));
    l->setLinetypeObjectId(db->getLinetypeContinuousId());
    return t->add(db::ObjectPtr<db::SymbolTableRecord>(l));
}

// Registers name once; a repeated call changes nothing. XData names its application, so this has
// to run before the booths' data is attached.
inline void hallRegApp(cad::db::Database* db, const QString& name)
{
    using namespace cad;
    db::ObjectPtr<db::RegAppTable> t = db->getRegAppTableId().open<db::RegAppTable>(db::kForWrite);
    if (!t->getAt(name).isNull())
        return;
    auto r = db::RegAppTableRecord::createObject();
    r->setName(name);
    t->add(db::ObjectPtr<db::SymbolTableRecord>(r));
}

template <class T>
cad::db::ObjectPtr<T> hallEntity(cad::db::Database* db, const cad::db::ObjectId& layer)
{
    // The layer is set after the database defaults so that they can't replace it.
    cad::db::ObjectPtr<T> e = T::createObject();
    e->setDatabaseDefaults(db);
    e->setLayer(layer);
    return e;
}

// x and y are the middle of the text, not its corner. The 2700 mm width, centred in a 3000 mm
// booth, leaves 150 mm on each side.
inline cad::db::ObjectPtr<cad::db::MText> hallText(cad::db::Database* db, const cad::db::ObjectId& layer,
                                                   const QString& contents, double height, double x, double y)
{
    auto t = hallEntity<cad::db::MText>(db, layer);
    t->setContents(contents);
    t->setTextHeight(height);
    t->setWidth(2700.0);
    t->setAttachment(cad::db::MText::kMiddleCenter);
    t->setLocation(cad::ge::Point3d(x, y, 0));
    return t;
}

} // namespace detail

// The booth number of booth i: row letters and column, e.g. "B012", "AC105".
inline QString boothNumber(int i, int cols)
{
    // With 13 columns, booth 14 is in row 1, column index 1, giving "B002". Row 26 starts the
    // two-letter names at "AA", and row 28 is "AC". Letters repeat from row 702, which is "AA"
    // again, so numbers are unique only below that.
    const int row = i / cols;
    QString letters(QChar(u'A' + row % 26));
    if (row >= 26)
        letters.prepend(QChar(u'A' + (row / 26 - 1) % 26));
    return letters + QStringLiteral("%1").arg(i % cols + 1, 3, 10, QLatin1Char('0'));
}

// Adds `booths` booths to the model space of db; returns the number of columns.
inline int generate(cad::db::Database* db, int booths)
{
    using namespace cad;
    using namespace cad::db;
    const double size = 3000.0, aisle = 1000.0;
    // About 1.5 times as many columns as rows: 100 booths give ceil(12.25) = 13 columns, thus 8
    // rows. The minimum of 1 keeps the result usable as a divisor when booths is 0.
    const int cols = std::max(1, int(std::ceil(std::sqrt(booths * 1.5))));
    const ObjectId outlineLayer = detail::hallLayer(db, QStringLiteral("展位"), 7);
    const ObjectId fillLayer = detail::hallLayer(db, QStringLiteral("展位填充"), 254);
    const ObjectId textLayer = detail::hallLayer(db, QStringLiteral("展位文字"), 2);
    detail::hallRegApp(db, appName());
    // Both name lists are indexed by i % 4, so a booth's Chinese and English names belong
    // together; keep four entries in each.
    static const char* const kChinese[] = {"上海会展服务有限公司", "北京国际贸易集团", "深圳智能科技股份公司",
                                           "广州家居用品厂"};
    static const char* const kEnglish[] = {"Shanghai Expo Services Co., Ltd.", "Beijing International Trade Group",
                                           "Shenzhen Smart Technology Inc.", "Guangzhou Home Goods Factory"};

    ObjectPtr<BlockTable> blocks = db->getBlockTableId().open<BlockTable>(kForWrite);
    ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    for (int i = 0; i < booths; ++i) {
        const QString number = boothNumber(i, cols);
        auto btr = BlockTableRecord::createObject();
        btr->setName(QStringLiteral("BOOTH-") + number);
        // Added before it is filled, which yields the id the reference needs further down.
        const ObjectId blockId = blocks->add(ObjectPtr<SymbolTableRecord>(btr));

        auto outline = detail::hallEntity<Polyline>(db, outlineLayer);
        outline->addVertexAt(0, ge::Point2d(0, 0));
        outline->addVertexAt(1, ge::Point2d(size, 0));
        outline->addVertexAt(2, ge::Point2d(size, size));
        outline->addVertexAt(3, ge::Point2d(0, size));
        outline->setClosed(true);
        btr->appendEntity(EntityPtr(outline));
        auto fill = detail::hallEntity<Hatch>(db, fillLayer);
        fill->setPattern(Hatch::kPreDefined, QStringLiteral("SOLID"));
        fill->appendLoop(Hatch::kPolyline, {{0, 0}, {size, 0}, {size, size}, {0, size}}, {0, 0, 0, 0});
        // Stays within 1 to 250; booth 7 gets 1 + 259 % 250 = 10. As 37 and 250 share no factor,
        // 250 consecutive booths all differ.
        fill->setColorIndex(1 + (i * 37) % 250);
        btr->appendEntity(EntityPtr(fill));
        btr->appendEntity(EntityPtr(detail::hallText(db, textLayer, number, 350.0, size / 2, size - 450)));
        btr->appendEntity(EntityPtr(
            detail::hallText(db, textLayer, QString::fromUtf8(kChinese[i % 4]), 250.0, size / 2, size / 2 + 250)));
        btr->appendEntity(EntityPtr(
            detail::hallText(db, textLayer, QString::fromUtf8(kEnglish[i % 4]), 180.0, size / 2, size / 2 - 350)));
        btr->appendEntity(EntityPtr(detail::hallText(
            db, textLayer, QStringLiteral("%1㎡").arg(size * size / 1e6, 0, 'f', 2), 200.0, size / 2, 350)));
        // Lets go of the block record before a reference to it is made; from here on only blockId
        // is used.
        btr.reset();

        auto ref = detail::hallEntity<BlockReference>(db, outlineLayer);
        ref->setBlockTableRecord(blockId);
        const int r = i / cols, c = i % cols;
        // The block's origin is the booth's lower left corner, so positions step by 4000 mm: row
        // 1, column 1 is at (4000, 4000).
        ref->setPosition(ge::Point3d(c * (size + aisle), r * (size + aisle), 0));
        // The application name must come first, as it says whose values follow.
        ref->setXData({ResBuf(kDxfRegAppName, appName()), ResBuf(1000, number),
                       ResBuf(1000, QString::fromUtf8(kChinese[i % 4])), ResBuf(1040, size * size / 1e6),
                       ResBuf(1070, int64_t(i % 3)), ResBuf(1071, int64_t(100000 + i))});
        ms->appendEntity(EntityPtr(ref));
    }
    return cols;
}

} // namespace dwghall
