#pragma once

// Synthetic exhibition halls: booths as block references in rows and columns, each
// booth a block of its own with an outline polyline, a solid hatch, four texts (the
// booth number, the exhibitor's Chinese and English names, the area) and the lengths of
// two edges (one of them turned along its edge), plus the hall's walls and a dashed column
// grid: ten entities a booth. Drawing units are millimetres.

#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Hatch.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"

#include <QString>
#include <cmath>

namespace hallgen {

struct Hall {
    int booths = 0;
    size_t entities = 0; // booth references, their blocks' entities, walls and grid
    double width = 0.0;
    double depth = 0.0;
};

namespace detail {

inline cad::db::ObjectId addLayer(cad::db::Database* db, const QString& name, int color)
{
    using namespace cad;
    db::ObjectPtr<db::LayerTable> t = db->getLayerTableId().open<db::LayerTable>(db::kForWrite);
    if (!t->getAt(name).isNull())
        return t->getAt(name);
    auto l = db::LayerTableRecord::createObject();
    l->setName(name);
    l->setColor(cm::Color::fromIndex(color));
    return t->add(db::ObjectPtr<db::SymbolTableRecord>(l));
}

template <class T>
cad::db::ObjectPtr<T> make(cad::db::Database* db)
{
    cad::db::ObjectPtr<T> e = T::createObject();
    e->setDatabaseDefaults(db);
    return e;
}

inline cad::db::ObjectPtr<cad::db::Polyline> rectangle(cad::db::Database* db, double x0, double y0, double x1,
                                                       double y1)
{
    using namespace cad;
    auto p = make<db::Polyline>(db);
    p->addVertexAt(0, ge::Point2d(x0, y0));
    p->addVertexAt(1, ge::Point2d(x1, y0));
    p->addVertexAt(2, ge::Point2d(x1, y1));
    p->addVertexAt(3, ge::Point2d(x0, y1));
    p->setClosed(true);
    return p;
}

} // namespace detail

// Booth size 3 x 3 m with 1 m aisles (every fifth aisle 3 m), rows of about 1.5 times as
// many columns as rows.
inline Hall generateHall(cad::db::Database* db, int booths, const QString& linetypeFile = QString())
{
    using namespace cad;
    using detail::make;
    Hall hall;
    hall.booths = booths;
    const double bw = 3000.0, bd = 3000.0, aisle = 1000.0, wide = 3000.0;
    int cols = std::max(1, int(std::ceil(std::sqrt(booths * 1.5))));
    int rows = (booths + cols - 1) / cols;
    auto pitch = [&](int i, double size) { return i * (size + aisle) + (i / 5) * (wide - aisle); };
    hall.width = pitch(cols, bw) + 2 * wide;
    hall.depth = pitch(rows, bd) + 2 * wide;

    db::ObjectId boothLayer = detail::addLayer(db, QStringLiteral("展位"), 7);
    db::ObjectId fillLayer = detail::addLayer(db, QStringLiteral("展位填充"), 254);
    db::ObjectId textLayer = detail::addLayer(db, QStringLiteral("展位文字"), 2);
    db::ObjectId wallLayer = detail::addLayer(db, QStringLiteral("WALL"), 1);
    db::ObjectId gridLayer = detail::addLayer(db, QStringLiteral("GRID"), 8);
    db::ObjectId dashed;
    if (!linetypeFile.isEmpty()) {
        db->loadLineTypeFile(QStringLiteral("DASHED"), linetypeFile);
        dashed = db->getLinetypeTableId().open<db::LinetypeTable>(db::kForRead)->getAt(QStringLiteral("DASHED"));
    }

    db::ObjectPtr<db::BlockTable> blocks = db->getBlockTableId().open<db::BlockTable>(db::kForWrite);
    db::ObjectPtr<db::BlockTableRecord> ms = db->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
    static const char* const kNames[] = {"上海会展服务有限公司", "北京国际贸易集团", "深圳智能科技股份公司",
                                         "广州家居用品厂"};
    static const char* const kEnglish[] = {"Shanghai Expo Services Co., Ltd.", "Beijing International Trade Group",
                                           "Shenzhen Smart Technology Inc.", "Guangzhou Home Goods Factory"};
    for (int i = 0; i < booths; ++i) {
        int r = i / cols, c = i % cols;
        auto btr = db::BlockTableRecord::createObject();
        btr->setName(QStringLiteral("BOOTH-%1").arg(i));
        db::ObjectId blockId = blocks->add(db::ObjectPtr<db::SymbolTableRecord>(btr));
        {
            auto hatch = make<db::Hatch>(db);
            hatch->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
            hatch->appendLoop(db::Hatch::kPolyline, {{0, 0}, {bw, 0}, {bw, bd}, {0, bd}}, {0, 0, 0, 0});
            hatch->setLayer(fillLayer);
            hatch->setColorIndex(1 + (i * 37) % 250);
            btr->appendEntity(db::EntityPtr(hatch));
            auto outline = detail::rectangle(db, 0, 0, bw, bd);
            outline->setLayer(boothLayer);
            btr->appendEntity(db::EntityPtr(outline));
            auto number = make<db::Text>(db);
            number->setTextString(
                QStringLiteral("%1%2").arg(QChar(u'A' + (r % 26))).arg(c + 1, 3, 10, QLatin1Char('0')));
            number->setHeight(350.0);
            number->setPosition(ge::Point3d(150, bd - 500, 0));
            number->setLayer(textLayer);
            btr->appendEntity(db::EntityPtr(number));
            auto cn = make<db::MText>(db);
            cn->setContents(QString::fromUtf8(kNames[i % 4]));
            cn->setTextHeight(250.0);
            cn->setWidth(bw - 300);
            cn->setAttachment(db::MText::kMiddleCenter);
            cn->setLocation(ge::Point3d(bw / 2, bd / 2 + 250, 0));
            cn->setLayer(textLayer);
            btr->appendEntity(db::EntityPtr(cn));
            auto en = make<db::MText>(db);
            en->setContents(QString::fromUtf8(kEnglish[i % 4]));
            en->setTextHeight(180.0);
            en->setWidth(bw - 300);
            en->setAttachment(db::MText::kMiddleCenter);
            en->setLocation(ge::Point3d(bw / 2, bd / 2 - 350, 0));
            en->setLayer(textLayer);
            btr->appendEntity(db::EntityPtr(en));
            auto area = make<db::Text>(db);
            area->setTextString(QStringLiteral("%1㎡").arg(bw * bd / 1e6, 0, 'f', 2));
            area->setHeight(200.0);
            area->setPosition(ge::Point3d(bw - 1100, 150, 0));
            area->setLayer(textLayer);
            btr->appendEntity(db::EntityPtr(area));
            auto bottom = make<db::Text>(db);
            bottom->setTextString(QStringLiteral("%1").arg(bw / 1000.0, 0, 'f', 1));
            bottom->setHeight(150.0);
            bottom->setPosition(ge::Point3d(bw / 2 - 100, 30, 0));
            bottom->setLayer(textLayer);
            btr->appendEntity(db::EntityPtr(bottom));
            auto left = make<db::Text>(db);
            left->setTextString(QStringLiteral("%1").arg(bd / 1000.0, 0, 'f', 1));
            left->setHeight(150.0);
            left->setRotation(M_PI / 2);
            left->setPosition(ge::Point3d(180, bd / 2 - 100, 0));
            left->setLayer(textLayer);
            btr->appendEntity(db::EntityPtr(left));
        }
        btr.reset();
        auto ref = make<db::BlockReference>(db);
        ref->setBlockTableRecord(blockId);
        ref->setPosition(ge::Point3d(wide + pitch(c, bw), wide + pitch(r, bd), 0));
        ref->setLayer(boothLayer);
        ms->appendEntity(db::EntityPtr(ref));
        hall.entities += 10;
    }
    // Walls: a wide closed polyline around the hall.
    auto walls = detail::rectangle(db, 0, 0, hall.width, hall.depth);
    walls->setConstantWidth(240.0);
    walls->setLayer(wallLayer);
    ms->appendEntity(db::EntityPtr(walls));
    ++hall.entities;
    // Column grid every 9 m.
    for (double x = 0; x <= hall.width; x += 9000.0) {
        auto l = make<db::Line>(db);
        l->setStartPoint(ge::Point3d(x, -2000, 0));
        l->setEndPoint(ge::Point3d(x, hall.depth + 2000, 0));
        l->setLayer(gridLayer);
        if (!dashed.isNull()) {
            l->setLinetype(dashed);
            l->setLinetypeScale(100.0);
        }
        ms->appendEntity(db::EntityPtr(l));
        ++hall.entities;
    }
    for (double y = 0; y <= hall.depth; y += 9000.0) {
        auto l = make<db::Line>(db);
        l->setStartPoint(ge::Point3d(-2000, y, 0));
        l->setEndPoint(ge::Point3d(hall.width + 2000, y, 0));
        l->setLayer(gridLayer);
        if (!dashed.isNull()) {
            l->setLinetype(dashed);
            l->setLinetypeScale(100.0);
        }
        ms->appendEntity(db::EntityPtr(l));
        ++hall.entities;
    }
    return hall;
}

} // namespace hallgen
